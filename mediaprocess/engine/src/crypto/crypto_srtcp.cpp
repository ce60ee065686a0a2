// The SRTCP session: protection with the E flag and 31-bit index, the MKI and tag trailer, key
// lifetimes by index, and on receipt the tag check and a replay window of 128 indices.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "srtp_internal.h"

namespace {

// The fixed RTCP header stays in clear in both directions. It is copied as it is, AES-GCM takes it
// as associated data, and the other ciphers start right behind it.
constexpr uint32_t kHeader = CRYPTO_RTCP_HEADER_LEN;
constexpr uint32_t kEFlag = 0x80000000u;
// Size of the local tag buffers; a keyed hash used here must not write more than this.
constexpr uint32_t kTagMax = 64;
constexpr uint8_t kPaddingBit = 0x20;

// The modulo keeps the read inside masterKey for any keyIndex. SrtcpCreate already demands a
// keyIndex below mkiNum, so it changes nothing at the start.
const SrtpMasterKey &CurrentKey(const SrtcpSession *s)
{
    return s->param.masterKey[s->param.keyIndex % MEDIAPROCESS_SRTP_KEYS_ROOM];
}

// With any mkiMethod but 1 the length is 0, so the copy of the MKI in SrtcpEncrypt writes nothing
// and the trailer on receipt shrinks to the tag.
uint32_t MkiLen(const SrtcpSession *s)
{
    return s->param.mkiMethod == 1 ? CurrentKey(s).mkiLen : 0u;
}

// A keyed hash tags every packet but AES-GCM's, which carry their own tag; without a cipher the
// packet goes in clear (the NULL cipher) and is still tagged.
bool TagDue(const SrtcpSession *s)
{
    return !SrtpIsGcm(s->cipher) && s->auth != nullptr;
}

// Whether packets carry the E word and index: with a cipher or a keyed hash.
bool Indexed(const SrtcpSession *s)
{
    return s->cipher != nullptr || s->auth != nullptr;
}

// The view points at the session's own param, algorithms and salt, so a change of key made through
// it takes effect in this session. The final true marks the RTCP side; the SRTP session passes
// false.
SrtpKeyView Keys(SrtcpSession *s)
{
    return SrtpKeyView{&s->param, &s->cipher, &s->auth, s->salt, s->keys, true};
}

int32_t SrtcpEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<SrtcpSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    // Without this check inLen - kHeader would wrap round to a huge length below.
    if (inLen < kHeader) {
        SLOG("Head copy error");
        return 1;
    }
    std::memcpy(out, in, kHeader);
    uint32_t run = 0;
    if (s->cipher != nullptr) {
        // The E flag is the top bit and the index the lower 31, so an encrypted packet with index
        // 5 carries 0x80000005.
        const uint32_t e = kEFlag | (s->index & 0x7FFFFFFFu);
        uint8_t iv[kSrtpCmIvLen];
        uint32_t ivLen = 0;
        (void)SrtpMakeIv(s->cipher, s->salt, s->param.rtcpSaltLen, SrtpGet32(in + 4), 0, s->index, true, iv, &ivLen);
        uint32_t n = 0;
        int32_t ret = 0;
        // AES-GCM gets the packet from its first byte, with aadLen saying where the header ends,
        // though the length passed counts the payload alone. The E word travels in the cipher
        // object because encrypt has no parameter for it.
        if (SrtpIsGcm(s->cipher)) {
            s->cipher->aadLen = kHeader;
            s->cipher->rtcpIndex = e;
            ret = s->cipher->encrypt(s->cipher, iv, ivLen, in, inLen - kHeader, out + kHeader, &n);
        } else {
            ret = s->cipher->encrypt(s->cipher, iv, ivLen, in + kHeader, inLen - kHeader, out + kHeader, &n);
        }
        // Wiped before ret is looked at, so that the error path leaves no IV on the stack either.
        OPENSSL_cleanse(iv, sizeof(iv));
        if (ret != 0) {
            SLOG("algorithm encrypt error");
            return 1;
        }
        // n is what the cipher wrote, which for AES-GCM includes its tag. The E word therefore
        // follows that tag, the layout OpenGcm expects.
        run = kHeader + n;
        SrtpPut32(out + run, e);
        run += 4;
    } else {
        std::memcpy(out + kHeader, in + kHeader, inLen - kHeader);
        run = inLen;
        if (s->auth != nullptr) {
            // Authenticated in clear: the index with the E flag clear.
            SrtpPut32(out + run, s->index & 0x7FFFFFFFu);
            run += 4;
        }
    }
    uint8_t tag[kTagMax];
    uint32_t tagLen = 0;
    // The hash covers header, payload and E word, so those must be in out by now. The MKI is added
    // afterwards and is not covered. When no tag is due, tagLen stays 0 and the copy below adds
    // nothing.
    if (TagDue(s) && s->auth->tag(s->auth, out, run, tag, &tagLen) != 0) {
        SLOG("auth error");
        return 1;
    }
    const uint32_t mki = MkiLen(s);
    // The MKI must be written before the key lifetime step below, which can change the current
    // key. Example without a cipher: 40 bytes of packet, 4 of index, 4 of MKI and 10 of tag make
    // 58.
    std::memcpy(out + run, CurrentKey(s).mki, mki);
    std::memcpy(out + run + mki, tag, tagLen);
    *outLen = run + mki + tagLen;
    // Without cipher and hash no index was sent, so there is none to advance and no lifetime to
    // count.
    if (!Indexed(s)) {
        return 0;
    }
    // The index is 31 bits wide: 0x7FFFFFFF is followed by 0, and the E flag's bit is never set in
    // it.
    s->index = (s->index + 1u) & 0x7FFFFFFFu;
    const uint32_t life = CurrentKey(s).keyLife;
    // keyLife is an exponent. With life 2 the limit is 4, and the index, counted from 0, passes it
    // after the fifth packet; the next key then starts at index 0. Of three keys, number 2 is
    // followed by number 0. A life of 0, or of 31 and more, sets no limit, which also keeps the
    // shift in range.
    if (s->param.mkiMethod == 1 && life != 0 && life < 31 && s->index > (1u << life)) {
        s->index = 0;
        (void)SrtpUseKey(Keys(s), (s->param.keyIndex + 1u) % s->param.mkiNum);
    }
    return 0;
}

// Returns false in every case, so a check can end in "ok || Refuse(...)". It counts failed
// authentication; length errors and replays do not pass through here.
bool Refuse(SrtcpSession *s, const char *what)
{
    s->authFailures += 1;
    SLOG("srtcp %s (%u refused)", what, s->authFailures);
    return false;
}

// The AES-GCM forms: with E set the text is encrypted and its tag ends it; with E clear the
// whole packet before its tag is associated data (then the E word and index), the tag still
// checked. The packet's text without the trailer goes to out.
bool OpenGcm(SrtcpSession *s, const uint8_t *in, uint32_t body, uint32_t e, uint8_t *out, uint32_t *len)
{
    // The index comes from the packet itself, so unlike SRTP nothing has to be estimated before
    // the IV is built.
    const uint32_t index = e & 0x7FFFFFFFu;
    uint8_t iv[kSrtpCmIvLen];
    uint32_t ivLen = 0;
    (void)SrtpMakeIv(s->cipher, s->salt, s->param.rtcpSaltLen, SrtpGet32(in + 4), 0, index, true, iv, &ivLen);
    s->cipher->rtcpIndex = e;
    // Stays false for a clear packet too short to hold header, tag and E word, which is then
    // refused like one with a wrong tag.
    bool ok = false;
    if ((e & kEFlag) != 0) {
        uint32_t n = 0;
        s->cipher->aadLen = kHeader;
        // The length leaves out the E word but keeps the tag, which decrypt needs. With an 8-byte
        // header, 24 bytes of text and a 16-byte tag, body is 52 and 40 bytes are passed.
        ok = s->cipher->decrypt(s->cipher, iv, ivLen, in, body - 4u - kHeader, out + kHeader, &n) == 0;
        *len = kHeader + n;
    } else if (body >= kHeader + 4u + CRYPTO_GCM_TAG_LEN) {
        const uint32_t clear = body - 4u - CRYPTO_GCM_TAG_LEN;
        ok = CryptoGcmCheckTag(s->cipher, iv, ivLen, in, clear, in + clear) == 0;
        // The text reaches out only once its tag has matched.
        if (ok) {
            std::memcpy(out + kHeader, in + kHeader, clear - kHeader);
            *len = clear;
        }
    }
    OPENSSL_cleanse(iv, sizeof(iv));
    return ok || Refuse(s, "auth failed");
}

// Works with whichever key is current when it is called. SrtcpDecrypt runs it through
// SrtpDecryptWithKey, so the lengths are measured again here: another key may bring another MKI
// length.
int32_t DecryptCurrent(SrtcpSession *s, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    const uint32_t tagLen = TagDue(s) ? CryptoGetTagLen(s->auth) : 0u;
    const uint32_t trailer = MkiLen(s) + tagLen;
    // 12 is the 8-byte header and the 4-byte E word. It guarantees body >= 12, so the subtractions
    // from body below cannot wrap.
    if (inLen < 12u + trailer) {
        SLOG("check length error");
        return 1;
    }
    std::memcpy(out, in, kHeader);
    const uint32_t body = inLen - trailer; // up to and with the E word
    uint32_t len = 0;
    if (!Indexed(s)) {
        std::memcpy(out + kHeader, in + kHeader, body - kHeader);
        len = body;
    } else {
        const uint32_t e = SrtpGet32(in + body - 4u);
        const uint32_t index = e & 0x7FFFFFFFu;
        if (tagLen != 0) {
            uint8_t tag[kTagMax];
            uint32_t n = 0;
            // The tag is computed over everything up to and with the E word. Its length is
            // compared first, then the bytes in constant time, so timing does not tell how many
            // matched.
            if (s->auth->tag(s->auth, in, body, tag, &n) != 0 || n != tagLen ||
                CRYPTO_memcmp(tag, in + inLen - tagLen, tagLen) != 0) {
                (void)Refuse(s, "auth failed");
                return 1;
            }
        }
        // The replay window is used only for authenticated packets; otherwise a made-up index
        // could move it and shut out genuine packets.
        const bool authenticated = tagLen != 0 || SrtpIsGcm(s->cipher);
        if (authenticated && !SrtpReplayCheck(s->replay, index, SRTCP_REPLAY_WINDOW)) {
            SrtpLogReplay(&s->replayLogMs, __FUNCTION__, index);
            return 1;
        }
        if (SrtpIsGcm(s->cipher)) {
            if (!OpenGcm(s, in, body, e, out, &len)) {
                return 1;
            }
        } else if (s->cipher != nullptr && (e & kEFlag) != 0) {
            uint8_t iv[kSrtpCmIvLen];
            uint32_t ivLen = 0;
            (void)SrtpMakeIv(s->cipher, s->salt, s->param.rtcpSaltLen, SrtpGet32(in + 4), 0, index, true, iv, &ivLen);
            uint32_t n = 0;
            const int32_t ret =
                s->cipher->decrypt(s->cipher, iv, ivLen, in + kHeader, body - 4u - kHeader, out + kHeader, &n);
            OPENSSL_cleanse(iv, sizeof(iv));
            if (ret != 0) {
                SLOG("algorithm decrypt error");
                return 1;
            }
            len = kHeader + n;
        } else {
            std::memcpy(out + kHeader, in + kHeader, body - 4u - kHeader);
            len = body - 4u;
        }
        // The window is marked only after the tag and the decryption have passed, so a forged
        // index leaves no trace in it.
        if (authenticated) {
            SrtpReplayAccept(&s->replay, index, SRTCP_REPLAY_WINDOW);
        }
    }
    // The count is the last byte of the text, so it can be read only after decryption. With an
    // 8-byte header and 40 bytes of text, a count of 4 leaves 36, while 0 or 33 is refused. The P
    // bit is then cleared, as the padding it announced is gone.
    if ((out[0] & kPaddingBit) != 0) {
        const uint32_t pad = len > kHeader ? out[len - 1u] : 0u;
        if (pad == 0 || pad > len - kHeader) {
            SLOG("padding %u of a %u-byte packet refused", pad, len);
            return 1;
        }
        len -= pad;
        out[0] = static_cast<uint8_t>(out[0] & ~kPaddingBit);
    }
    *outLen = len;
    return 0;
}

// A packet that names another master key is checked with that key's session keys; only one
// that is accepted makes the key current.
int32_t SrtcpDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<SrtcpSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const uint32_t tagLen = TagDue(s) ? CryptoGetTagLen(s->auth) : 0u;
    // Measured with the current key, before the end of the packet is searched for an MKI.
    if (inLen < 12u + MkiLen(s) + tagLen) {
        SLOG("check length error");
        return 1;
    }
    return SrtpDecryptWithKey(Keys(s), SrtpNamedKey(s->param, in, inLen, tagLen),
                              [&] { return DecryptCurrent(s, in, inLen, out, outLen); });
}

// Returns the length of the text, or 0 when it did not fit, since snprintf then reports a length
// of at least size. A missing cipher or hash shows as -1, and of the MKI only the first byte is
// shown.
uint32_t SrtcpDisplay(char *text, uint32_t size, void *session)
{
    auto *s = static_cast<SrtcpSession *>(session);
    if (s == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    const SrtpMasterKey &key = CurrentKey(s);
    const int n = std::snprintf(text, size,
                                "SRTCP\r\nSrtcp index:%u\r\nCipherType:%d\r\nAutherType:%d\r\nKeyDeriveMethod:%u\r\n"
                                "MkiLen:%u Life:%u Value:%u\r\n\r\n",
                                s->index, s->cipher != nullptr ? static_cast<int>(s->cipher->id) : -1,
                                s->auth != nullptr ? static_cast<int>(s->auth->id) : -1, s->param.mkiMethod,
                                key.mkiLen, key.keyLife, key.mki[0]);
    return n < 0 || static_cast<uint32_t>(n) >= size ? 0u : static_cast<uint32_t>(n);
}

// Algorithms and key sets are released before the wipe, which would destroy the pointers to them.
// Clearing the caller's handle makes a second call with it harmless.
void SrtcpDestroy(void **session)
{
    if (session == nullptr || *session == nullptr) {
        return;
    }
    auto *s = static_cast<SrtcpSession *>(*session);
    SrtpFreeAlgorithms(&s->cipher, &s->auth);
    SrtpFreeKeySets(s->keys);
    CryptoWipe(s, sizeof(*s));
    std::free(s);
    *session = nullptr;
}

// mkiNum must not be 0 because the key change divides by it, and its upper bound keeps the key
// index inside masterKey. The caller's handle is set only on success.
int32_t SrtcpCreate(const CryptoSessionType *type, const void *param, void **session)
{
    const auto *p = static_cast<const SrtpParam *>(param);
    if (type == nullptr || p == nullptr || session == nullptr || p->mkiNum == 0 ||
        p->mkiNum > MEDIAPROCESS_SRTP_KEYS_ROOM || p->keyIndex >= p->mkiNum) {
        SLOG("param invaild");
        return 1;
    }
    // The zeroed memory is the starting state: index 0, an empty replay window and no failures
    // counted.
    auto *s = static_cast<SrtcpSession *>(std::calloc(1, sizeof(SrtcpSession)));
    if (s == nullptr) {
        SLOG("malloc");
        return 1;
    }
    s->type = *type;
    s->param = *p;
    if (!SrtpMakeAlgorithms(s->param, true, &s->cipher, &s->auth)) {
        CryptoWipe(s, sizeof(*s));
        std::free(s);
        return 1;
    }
    // Needs the algorithms made above, since it is handed both of them along with the salt to
    // fill.
    SrtpDeriveKeys(s->param, kSrtcpLabelKey, s->cipher, s->auth, s->salt);
    *session = s;
    return 0;
}

} // namespace

// A const object at namespace scope has internal linkage by default; extern makes this table
// visible to other source files.
extern const CryptoSessionType kSrtcpSessionType = {CRYPTO_SESSION_SRTCP, SrtcpEncrypt, SrtcpDecrypt, nullptr, nullptr,
                                                    SrtcpCreate, SrtcpDestroy, SrtcpDisplay, nullptr};
