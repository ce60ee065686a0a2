// The pieces SRTP and SRTCP share: algorithm objects from the parameters, the AES-CM key
// derivation with a rate of 0, IVs, MKI key numbers and the replay window.
#include <cstring>
#include <ctime>

#include <openssl/crypto.h>

#include "srtp_internal.h"

namespace {

// Turns a parameter record into working cipher and hash objects, derives their session keys and
// salt, and builds the per-packet IV from that salt. Algorithms must be made before keys are
// derived, since derivation writes into the objects; SrtpUseKey runs that same pair for another
// master key and swaps the result in. A packet's MKI byte selects the key, and the replay window
// judges its index in two steps, a check that changes nothing and an accept that records. No state
// lives here between calls: keys, windows and log times belong to the caller.
constexpr uint32_t kPrfIvLen = 16;
// The derivation IV is a 14-byte salt followed by a 2-byte block counter; with a rate of 0 the
// label is the only nonzero byte of the key id, and it lands on byte 7.
constexpr uint32_t kLabelByte = 7;

// Truncation to 32 bits makes this wrap after about 49.7 days, so compare two readings only by
// unsigned subtraction.
uint32_t NowMs()
{
    struct timespec t;
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

uint32_t DeriveLength(const SrtpParam &param, uint32_t label)
{
    // The order is the label numbering itself: 0 to 2 for RTP and 3 to 5 for RTCP, each as key,
    // hash key, salt. Reordering would give a key another one's length.
    const uint32_t lengths[6] = {param.rtpKeyLen,  param.rtpAuthKeyLen,  param.rtpSaltLen,
                                 param.rtcpKeyLen, param.rtcpAuthKeyLen, param.rtcpSaltLen};
    return label < 6 ? lengths[label] : 0u;
}

// L bytes of the PRF's key stream for a label into out (zero when it cannot run).
void Kdr(const SrtpParam &param, const SrtpMasterKey &key, uint32_t label, uint32_t len, uint8_t *out)
{
    std::memset(out, 0, len);
    if (key.saltLen > kPrfIvLen) {
        SLOG("Write kdr error");
        return;
    }
    const uint32_t prfId = param.encAlg == CRYPTO_AES_CTR_256 || param.encAlg == CRYPTO_AES_GCM_256
                               ? CRYPTO_AES_CTR_256
                               : CRYPTO_AES_CTR_128;
    CryptoAlgorithm *prf = nullptr;
    if (CryptoCreateAlgorithm(prfId, &prf) != 0 || AlgorithmSetKey(prf, key.key, key.keyLen) != 0) {
        SLOG("AesCmEncrypt error");
        CryptoDestroyAlgorithm(&prf);
        return;
    }
    // A nonzero mode turns padding off in the generic cipher, so the output is exactly len bytes.
    prf->mode = 1;
    uint8_t iv[kPrfIvLen] = {0};
    std::memcpy(iv, key.salt, key.saltLen);
    iv[kLabelByte] ^= static_cast<uint8_t>(label);
    // Encrypting zeros yields the bare key stream. The buffer bounds len to SRTP_SALT_MAX, which
    // SrtpDeriveKeys enforces before calling.
    uint8_t zeros[SRTP_SALT_MAX] = {0};
    uint32_t got = 0;
    if (prf->encrypt(prf, iv, sizeof(iv), zeros, len, out, &got) != 0 || got != len) {
        SLOG("AesCmEncrypt error");
        std::memset(out, 0, len);
    }
    OPENSSL_cleanse(iv, sizeof(iv));
    CryptoDestroyAlgorithm(&prf);
}

} // namespace

bool SrtpMakeAlgorithms(const SrtpParam &param, bool rtcp, CryptoAlgorithm **cipher, CryptoAlgorithm **auth)
{
    *cipher = nullptr;
    *auth = nullptr;
    // A cleared flag leaves its pointer null on success too; SrtpDeriveKeys skips a null object.
    const bool enc = rtcp ? param.isRtcpEnc != 0 : param.isRtpEnc != 0;
    const bool hash = rtcp ? param.isRtcpAuth != 0 : param.isRtpAuth != 0;
    const uint32_t mode = param.encAlg == CRYPTO_AES_GCM_256 ? 2u : 1u;
    if (enc) {
        if (CryptoCreateAlgorithm(param.encAlg, cipher) != 0) {
            SLOG("CryptoCreateAlgorithm cipher failed");
            return false;
        }
        (*cipher)->mode = mode;
        (*cipher)->rtcp = rtcp ? 1 : 0;
    }
    if (hash) {
        // The 32-bit tag is RTP's only: SRTCP under that suite carries the 80-bit one.
        const uint32_t authAlg = rtcp && param.authAlg == CRYPTO_HMAC_SHA1_32 ? CRYPTO_HMAC_SHA1_80 : param.authAlg;
        if (CryptoCreateAlgorithm(authAlg, auth) != 0) {
            SLOG("CryptoCreateAlgorithm auther failed");
            // The cipher may already exist here, or be null when encryption is off; destroying
            // accepts both and leaves null behind.
            CryptoDestroyAlgorithm(cipher);
            return false;
        }
        if ((*auth)->tag == nullptr) {
            // Asked to authenticate with what is no keyed hash: no session that authenticates nothing.
            SLOG("algorithm %u is no keyed hash", authAlg);
            SrtpFreeAlgorithms(cipher, auth);
            return false;
        }
        (*auth)->mode = mode;
        (*auth)->rtcp = rtcp ? 1 : 0;
    }
    return true;
}

void SrtpFreeAlgorithms(CryptoAlgorithm **cipher, CryptoAlgorithm **auth)
{
    CryptoDestroyAlgorithm(cipher);
    CryptoDestroyAlgorithm(auth);
}

// Works as a swap that moves ownership. Going from key 0 to key 2 parks the live objects in
// keys[0], makes those of keys[2] live and empties keys[2]. The current key's slot thus owns
// nothing, and no object is reachable both from the live pointers and from a slot, which would
// free it twice.
bool SrtpUseKey(const SrtpKeyView &view, uint32_t k)
{
    SrtpParam &param = *view.param;
    const uint32_t was = param.keyIndex;
    if (k == was) {
        return true;
    }
    if (k >= MEDIAPROCESS_SRTP_KEYS_ROOM || was >= MEDIAPROCESS_SRTP_KEYS_ROOM) {
        return false;
    }
    SrtpKeySet &next = view.keys[k];
    if (next.ready == 0) {
        // The copy lets derivation read master key k while the session's own keyIndex stays put
        // until success. It holds master keys, hence the wipe below on both outcomes.
        SrtpParam named = param;
        named.keyIndex = k;
        const bool made = SrtpMakeAlgorithms(named, view.rtcp, &next.cipher, &next.auth);
        if (made) {
            SrtpDeriveKeys(named, view.rtcp ? kSrtcpLabelKey : kSrtpLabelRtpKey, next.cipher, next.auth, next.salt);
        }
        OPENSSL_cleanse(&named, sizeof(named));
        if (!made) {
            SLOG("keys of master key %u cannot be made", k);
            return false;
        }
        next.ready = 1;
    }
    // The live pointers must be parked before they are overwritten, or the previous key's objects
    // would be lost.
    SrtpKeySet &previous = view.keys[was];
    previous.ready = 1;
    previous.cipher = *view.cipher;
    previous.auth = *view.auth;
    std::memcpy(previous.salt, view.salt, SRTP_SALT_MAX);
    *view.cipher = next.cipher;
    *view.auth = next.auth;
    std::memcpy(view.salt, next.salt, SRTP_SALT_MAX);
    next.ready = 0;
    next.cipher = nullptr;
    next.auth = nullptr;
    OPENSSL_cleanse(next.salt, SRTP_SALT_MAX);
    param.keyIndex = k;
    return true;
}

uint32_t SrtpNamedKey(const SrtpParam &param, const uint8_t *in, uint32_t inLen, uint32_t tagLen)
{
    const uint32_t current = param.keyIndex;
    const uint32_t mkiLen = param.masterKey[current % MEDIAPROCESS_SRTP_KEYS_ROOM].mkiLen;
    uint32_t named = current;
    // The length test must precede the read of the MKI byte, as it keeps the subtraction from
    // wrapping. With inLen 100, tagLen 10 and mkiLen 4, the byte read is in[86].
    if (param.mkiMethod != 1 || mkiLen == 0 || inLen <= tagLen + mkiLen ||
        !SrtpMkiKeyIndex(param, in[inLen - tagLen - mkiLen], &named)) {
        return current;
    }
    return named;
}

// Covers only the parked keys; the live objects need their own release. Pointers end up null, so a
// second call does no harm.
void SrtpFreeKeySets(SrtpKeySet *keys)
{
    for (uint32_t k = 0; k < MEDIAPROCESS_SRTP_KEYS_ROOM; ++k) {
        SrtpFreeAlgorithms(&keys[k].cipher, &keys[k].auth);
        OPENSSL_cleanse(keys[k].salt, SRTP_SALT_MAX);
        keys[k].ready = 0;
    }
}

void SrtpDeriveKeys(const SrtpParam &param, uint32_t first, CryptoAlgorithm *cipher, CryptoAlgorithm *auth,
                    uint8_t *salt)
{
    const SrtpMasterKey &key = param.masterKey[param.keyIndex % MEDIAPROCESS_SRTP_KEYS_ROOM];
    uint8_t derived[SRTP_SALT_MAX];
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t label = first + k;
        uint32_t len = DeriveLength(param, label);
        // Both the buffer here and the zero block in Kdr hold SRTP_SALT_MAX bytes, so a longer
        // request must not get through.
        if (len > SRTP_SALT_MAX) {
            SLOG("key length %u of label %u refused", len, label);
            len = 0;
        }
        Kdr(param, key, label, len, derived);
        if (k == 0 && cipher != nullptr && AlgorithmSetKey(cipher, derived, len) != 0) {
            SLOG("AlgorithmSetKey cipher error");
        } else if (k == 1 && auth != nullptr && AlgorithmSetKey(auth, derived, len) != 0) {
            SLOG("AlgorithmSetKey auther error");
        } else if (k == 2) {
            // The whole room is cleared because a new salt may be shorter than the old one and
            // would leave its tail.
            OPENSSL_cleanse(salt, SRTP_SALT_MAX);
            std::memcpy(salt, derived, len);
        }
    }
    OPENSSL_cleanse(derived, sizeof(derived));
}

// iv needs room for 16 bytes even for GCM, since all 16 are cleared first. A null cipher takes the
// AES-CM layout.
bool SrtpMakeIv(const CryptoAlgorithm *cipher, const uint8_t *salt, uint32_t saltLen, uint32_t ssrc, uint32_t roc,
                uint32_t seq, bool rtcp, uint8_t *iv, uint32_t *ivLen)
{
    std::memset(iv, 0, kSrtpCmIvLen);
    if (SrtpIsGcm(cipher)) {
        *ivLen = kSrtpGcmIvLen;
        if (saltLen < kSrtpGcmIvLen) {
            SLOG("invalid iv len %u", saltLen);
            return false;
        }
        SrtpPut32(iv + 2, ssrc);
        if (rtcp) {
            SrtpPut32(iv + 8, seq & 0x7FFFFFFFu); // bytes 6-7 zero, the 31-bit index
        } else {
            // Rollover counter and sequence number form one 48-bit index, so the IV stays distinct
            // when the sequence number wraps. A seq of 0x1234 puts 0x12 in byte 10 and 0x34 in
            // byte 11.
            SrtpPut32(iv + 6, roc);
            iv[10] = static_cast<uint8_t>(seq >> 8);
            iv[11] = static_cast<uint8_t>(seq);
        }
        for (uint32_t i = 0; i < kSrtpGcmIvLen; ++i) {
            iv[i] ^= salt[i];
        }
        return true;
    }
    *ivLen = kSrtpCmIvLen;
    SrtpPut32(iv + 4, ssrc);
    if (rtcp) {
        // The mask drops the top bit, which SRTCP uses as its encryption flag and which is no part
        // of the index.
        SrtpPut32(iv + 10, seq & 0x7FFFFFFFu);
    } else {
        // The index ends at byte 13; bytes 14 and 15 start at zero as the block counter, enough
        // for 65536 blocks before it would carry into the index.
        SrtpPut32(iv + 8, roc);
        iv[12] = static_cast<uint8_t>(seq >> 8);
        iv[13] = static_cast<uint8_t>(seq);
    }
    if (saltLen > kSrtpCmIvLen) {
        SLOG("Write salt error");
        return false;
    }
    // The salt ends at byte 13; 15 or 16 bytes start at byte 0.
    const uint32_t start = saltLen <= 14 ? 14u - saltLen : 0u;
    // A 12-byte salt starts at 2 and covers bytes 2 to 13; a 16-byte one covers the counter bytes
    // as well.
    for (uint32_t i = 0; i < saltLen; ++i) {
        iv[start + i] ^= salt[i];
    }
    return true;
}

bool SrtpMkiKeyIndex(const SrtpParam &param, uint8_t first, uint32_t *index)
{
    // The first MKI byte is the key's number from 1: 0, 128 and above name no key.
    const int32_t k = static_cast<int32_t>(static_cast<int8_t>(first)) - 1;
    // With mkiNum 2, bytes 1 and 2 give indices 0 and 1, while 3 is refused and *index stays
    // untouched.
    if (k < 0 || static_cast<uint32_t>(k) >= param.mkiNum) {
        return false;
    }
    *index = static_cast<uint32_t>(k);
    return true;
}

// Window must be nonzero, fit the bit array and be the same value in check and accept, because a
// bit's place is index % window.
bool SrtpReplayCheck(const SrtpReplayWindow &w, uint64_t index, uint32_t window)
{
    if (w.any == 0 || index > w.top) {
        return true;
    }
    const uint64_t behind = w.top - index;
    // With window 64 and top 100, index 37 is 63 behind and still has its own bit; index 36 is 64
    // behind and would share bit 36 with index 100, so it is refused.
    if (behind >= window) {
        return false;
    }
    const uint32_t bit = static_cast<uint32_t>(index % window);
    return (w.bits[bit / 64u] & (uint64_t{1} << (bit % 64u))) == 0;
}

// Expects an index that passed SrtpReplayCheck: one older than the window would mark the bit of a
// newer index. A late index within the window sets its bit and leaves top alone.
void SrtpReplayAccept(SrtpReplayWindow *w, uint64_t index, uint32_t window)
{
    if (w->any == 0 || index > w->top) {
        const uint64_t ahead = w->any == 0 ? window : index - w->top;
        if (ahead >= window) {
            std::memset(w->bits, 0, sizeof(w->bits));
        } else {
            // Skipped indices must lose the marks of those one window earlier. With window 64,
            // moving top from 100 to 103 clears bits 37 to 39, so a late 101 is still accepted.
            for (uint64_t i = w->top + 1; i <= index; ++i) {
                const uint32_t bit = static_cast<uint32_t>(i % window);
                w->bits[bit / 64u] &= ~(uint64_t{1} << (bit % 64u));
            }
        }
        w->top = index;
        w->any = 1;
    }
    const uint32_t bit = static_cast<uint32_t>(index % window);
    w->bits[bit / 64u] |= uint64_t{1} << (bit % 64u);
}

void SrtpLogReplay(uint32_t *lastMs, const char *function, uint64_t index)
{
    const uint32_t now = NowMs();
    // Zero means nothing logged yet, so a clock reading of 0 is stored as 1. Unsigned subtraction
    // survives the wrap: from 0xFFFFFF00 to 0x300 is 1024 ms.
    if (*lastMs == 0 || now - *lastMs >= 1000u) {
        *lastMs = now == 0 ? 1u : now;
        CryptoLog("ERROR", "[%s][%d] replayed or too old index %llu refused", function, __LINE__,
                  static_cast<unsigned long long>(index));
    }
}
