// SEC protection: the RTP payload encrypted under an IV built from the header, the payload type
// replaced, an optional keyed-hash tag over the header carried in RTP padding; and the SEC pair
// that chooses between two SEC sessions by the payload type of received packets.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "srtp_internal.h"

namespace {

constexpr uint32_t kBlock = 16;
// Half of the 16-bit sequence range: a jump of more than this between two numbers is read as a
// wrap, not as loss or reordering.
constexpr uint32_t kHalf = 32768;
constexpr uint32_t kTagMax = 64;
// The P bit in the first byte of an RTP header; while it is set, the packet's last byte says how
// many trailing bytes to drop.
constexpr uint8_t kPaddingBit = 0x20;

// MakeIv mixes in exactly 16 salt bytes, so a shorter salt counts as none.
bool SaltedOfb(const SecSession *s)
{
    return s->param.saltKeySize >= 16;
}

// Gives the roll-over count that seq belongs to without changing the session. With maxSeq 65530,
// seq 5 lies past the wrap (5 + 32768 < 65530) and gets roc + 1. With maxSeq 5, seq 65530 is a
// late packet from before the wrap and gets roc - 1, held at 0 so that it cannot underflow.
uint32_t Estimate(const SecSession *s, uint16_t seq)
{
    if (s->maxSeq >= kHalf && static_cast<uint32_t>(seq) + kHalf < s->maxSeq) {
        return s->roc + 1u;
    }
    if (s->maxSeq < kHalf && static_cast<uint32_t>(s->maxSeq) + kHalf < seq) {
        return s->roc == 0 ? 0u : s->roc - 1u;
    }
    return s->roc;
}

// Moves the session's roc and maxSeq on after a packet has gone through. SecEncrypt and SecDecrypt
// share these fields, and Estimate reads them for the next packet's IV.
void Update(SecSession *s, uint16_t seq, uint32_t ssrc)
{
    // Another SSRC starts a new count at its own first number, because the old stream's wraps mean
    // nothing for it.
    if (ssrc != s->ssrc) {
        s->roc = 0;
        s->maxSeq = seq;
        s->ssrc = ssrc;
        return;
    }
    const uint32_t v = Estimate(s, seq);
    if (v == s->roc && seq > s->maxSeq) {
        s->maxSeq = seq;
    } else if (v == s->roc + 1u) {
        // The wrap is stored together with the small new maxSeq; if maxSeq kept its old high
        // value, the following packets would each look like one more wrap.
        s->roc = v;
        s->maxSeq = seq;
    }
}

// Writes the low n bytes of v, lowest first, whatever the host's byte order: 0x1234 with n = 2
// becomes 34 12.
void PutLe(uint8_t *p, uint32_t v, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The IV of a packet from its header (sequence number and timestamp as on the wire).
uint32_t MakeIv(const SecSession *s, const uint8_t *header, uint8_t *iv)
{
    // The whole buffer is cleared first because the branches below fill different lengths, and the
    // last return hands out all SEC_IV_MAX bytes.
    std::memset(iv, 0, SEC_IV_MAX);
    const uint32_t id = s->cipher->id;
    if (id == CRYPTO_AES_CBC_1024 || id == CRYPTO_AES_CBC_4096) {
        const uint32_t len = id == CRYPTO_AES_CBC_1024 ? 16u : 32u;
        // The six header bytes 2 to 7 are repeated until the IV is full, the last copy being cut
        // by at + k < len: 6 + 6 + 4 bytes for 16, five whole copies and 2 bytes for 32.
        for (uint32_t at = 0; at < len; at += 6) {
            for (uint32_t k = 0; k < 6 && at + k < len; ++k) {
                iv[at + k] = header[2 + k]; // sequence number then timestamp
            }
        }
        return len;
    }
    if (id == CRYPTO_AES_EOFB_128) {
        if (!SaltedOfb(s)) {
            // Without a usable salt the cipher is called with an IV length of 0.
            return 0;
        }
        const uint16_t seq = static_cast<uint16_t>((header[2] << 8) | header[3]);
        const uint32_t roc = Estimate(s, seq);
        // The 16 bytes are number (2), roll-over count (4), timestamp as on the wire (4), number
        // (2) and count (4), then XORed with the salt. Both ends must reach the same count here,
        // or the payload decrypts to noise.
        PutLe(iv, seq, 2);
        PutLe(iv + 2, roc, 4);
        std::memcpy(iv + 6, header + 4, 4);
        PutLe(iv + 10, seq, 2);
        PutLe(iv + 12, roc, 4);
        for (uint32_t i = 0; i < 16; ++i) {
            iv[i] ^= s->param.saltKey[i];
        }
        return 16;
    }
    return SEC_IV_MAX;
}

// True for the settings under which MakeIv takes nothing from the header. It repeats MakeIv's case
// distinctions, so a cipher added there has to be added here too; SecCreate uses it only to log.
bool ConstantIv(const SecParam &p)
{
    const uint32_t id = p.EncryptAlgorith;
    return !(id == CRYPTO_AES_CBC_1024 || id == CRYPTO_AES_CBC_4096 || (id == CRYPTO_AES_EOFB_128 && p.saltKeySize >= 16));
}

int32_t SecEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<SecSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const uint32_t h = CryptoRtpHeaderLen(in, inLen);
    if (h == 0) {
        SLOG("Write header error");
        return 1;
    }
    std::memcpy(out, in, h);
    // The marker bit stays and only the seven type bits are replaced. SecSynchDecrypt picks its
    // session by this SyncFlag value.
    out[1] = static_cast<uint8_t>((out[1] & 0x80u) | (s->param.SyncFlag & 0x7Fu));
    uint32_t pad = 0;
    uint32_t run = 0;
    if (s->cipher != nullptr) {
        const uint32_t payload = inLen - h;
        // The OFB mode keeps the payload's length; the other ciphers get text filled up to whole
        // 16-byte blocks, so a 20-byte payload takes 12 bytes of padding.
        pad = s->cipher->id == CRYPTO_AES_EOFB_128 ? 0u : CryptoPaddingLen(payload, kBlock);
        // The padded text is built here, never behind the caller's packet.
        if (inLen + kBlock - 1u > SEC_BUFFER_ROOM) {
            SLOG("no room for padding of a %u-byte packet", inLen);
            return 1;
        }
        uint8_t text[SEC_BUFFER_ROOM];
        std::memcpy(text, in + h, payload);
        if (pad != 0) {
            std::memset(text + payload, 0, pad);
            // RTP padding form: zeros, then a last byte holding the padding length, itself
            // included. It is encrypted with the text, so a receiver can read it only after
            // decrypting.
            text[payload + pad - 1u] = static_cast<uint8_t>(pad);
            out[0] = static_cast<uint8_t>(out[0] | kPaddingBit);
        } else {
            // No padding was added, so a set bit would make the receiver take the last payload
            // byte for a padding length.
            out[0] = static_cast<uint8_t>(out[0] & ~kPaddingBit);
        }
        uint8_t iv[SEC_IV_MAX];
        // Built from the output header, whose number and timestamp are still those of the input;
        // the changes to bytes 0 and 1 do not enter the IV.
        const uint32_t ivLen = MakeIv(s, out, iv);
        uint32_t n = 0;
        const int32_t ret = s->cipher->encrypt(s->cipher, iv, ivLen, text, payload + pad, out + h, &n);
        // Wiped before the result is looked at, so that neither the plain text nor the IV stays on
        // the stack when the cipher fails.
        OPENSSL_cleanse(text, payload + pad);
        OPENSSL_cleanse(iv, sizeof(iv));
        if (ret != 0) {
            SLOG("algorithm encrypt error");
            return 1;
        }
        run = h + n;
    } else {
        std::memcpy(out + h, in + h, inLen - h);
        run = inLen;
    }
    if (s->auth != nullptr) {
        // Set before the tag is computed, since the tag covers this byte and the receiver computes
        // it over the header as it arrived.
        out[0] = static_cast<uint8_t>(out[0] | kPaddingBit);
        uint32_t tagLen = 0;
        if (s->auth->tag(s->auth, out, h, out + run, &tagLen) != 0) {
            SLOG("auth error");
            return 1;
        }
        run += tagLen;
        // The last byte counts everything behind the payload: cipher padding, tag and itself. With
        // 12 bytes of padding and a 10-byte tag it is 23.
        out[run] = static_cast<uint8_t>(pad + tagLen + 1u);
        run += 1;
    }
    *outLen = run;
    // Comes last: MakeIv has to estimate from the state before this packet, and a packet that
    // failed above must not move the count.
    Update(s, static_cast<uint16_t>((in[2] << 8) | in[3]), SrtpGet32(in + 8));
    return 0;
}

int32_t SecDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<SecSession *>(session);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const uint32_t h = CryptoRtpHeaderLen(in, inLen);
    if (h == 0) {
        SLOG("error len CipherTextLen %u, UnencryptHdr %u", inLen, h);
        return 1;
    }
    std::memcpy(out, in, h);
    const uint16_t seq = static_cast<uint16_t>((in[2] << 8) | in[3]);
    uint32_t len = inLen;
    if (s->auth != nullptr) {
        int32_t count = 0;
        if ((in[0] & kPaddingBit) != 0) {
            // Read as a signed byte, so values above 127 turn negative and are refused along with
            // 0. The upper limit keeps the count from reaching into the header.
            count = static_cast<int8_t>(in[inLen - 1u]);
            if (count <= 0 || static_cast<uint32_t>(count) > inLen - h) {
                SLOG("invaild packet padding %d %d", count, static_cast<int>(inLen));
                SLOG("sec auth check error");
                return 1;
            }
        }
        const uint32_t tagLen = CryptoGetTagLen(s->auth);
        uint8_t tag[kTagMax];
        uint32_t n = 0;
        // The length test must stay first, because the comparison reads the tag just in front of
        // the last byte and would otherwise start before the payload.
        if (inLen < h + tagLen + 1u || s->auth->tag(s->auth, in, h, tag, &n) != 0 || n != tagLen ||
            CRYPTO_memcmp(tag, in + inLen - 1u - tagLen, tagLen) != 0) {
            SLOG("auth check failed %d", static_cast<int>(seq));
            SLOG("sec auth check error");
            return 1;
        }
        len = inLen - static_cast<uint32_t>(count);
        // The trailing count already included the cipher padding, so the bit is cleared to keep
        // the padding step further down from cutting a second time.
        out[0] = static_cast<uint8_t>(out[0] & ~kPaddingBit);
        if (len < h) {
            SLOG("sec auth check error");
            return 1;
        }
    }
    if (s->cipher != nullptr) {
        const uint32_t payload = len - h;
        // With a tag, len has already lost the cipher padding and is rounded up again to get the
        // full ciphertext: 20 bytes left of the payload mean 32 to decrypt. The check below keeps
        // that within the received packet.
        const uint32_t text = s->cipher->id == CRYPTO_AES_EOFB_128 ? payload : payload + CryptoPaddingLen(payload, kBlock);
        if (h + text > inLen) {
            SLOG("algorithm decrypt error");
            return 1;
        }
        uint8_t iv[SEC_IV_MAX];
        const uint32_t ivLen = MakeIv(s, out, iv);
        uint32_t n = 0;
        const int32_t ret = s->cipher->decrypt(s->cipher, iv, ivLen, in + h, text, out + h, &n);
        OPENSSL_cleanse(iv, sizeof(iv));
        if (ret != 0) {
            SLOG("algorithm decrypt error");
            return 1;
        }
        // The bit is still set only when no tag was checked; with a tag, len already ends at the
        // real payload and must not grow again.
        if ((out[0] & kPaddingBit) != 0) {
            len = h + text; // the cipher padding is still there and says how long it is
        }
    } else if (len > CRYPTO_RTP_FIXED_HEADER_LEN) {
        std::memcpy(out + CRYPTO_RTP_FIXED_HEADER_LEN, in + CRYPTO_RTP_FIXED_HEADER_LEN,
                    len - CRYPTO_RTP_FIXED_HEADER_LEN);
    }
    if ((out[0] & kPaddingBit) != 0) {
        const uint32_t pad = len > h ? out[len - 1u] : 0u;
        // The padding length comes from the packet. Zero is not valid, as the byte counts itself,
        // and more than the payload would make len fall below the header.
        if (pad == 0 || pad > len - h) {
            SLOG("padding %u of a %u-byte payload refused", pad, len - h);
            return 1;
        }
        len -= pad;
        out[0] = static_cast<uint8_t>(out[0] & ~kPaddingBit);
    }
    // Reached only by packets that passed every check, so a refused one leaves the roll-over count
    // alone.
    Update(s, seq, SrtpGet32(in + 8));
    // The reverse of the sending side: the type on the wire gives way to the configured pt, with
    // the marker kept.
    out[1] = static_cast<uint8_t>((out[1] & 0x80u) | (s->param.pt & 0x7Fu));
    *outLen = len;
    return 0;
}

uint32_t SecDisplay(char *text, uint32_t size, void *session)
{
    auto *s = static_cast<SecSession *>(session);
    if (s == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    char cipher[96] = "";
    char auther[96] = "";
    if (s->cipher != nullptr) {
        (void)std::snprintf(cipher, sizeof(cipher), "key_len=%ubits mode=%s roc=%u", s->cipher->keyLen * 8u,
                            s->cipher->hardware != 0 ? "HARD" : "SOFT", s->roc);
    }
    if (s->auth != nullptr) {
        (void)std::snprintf(auther, sizeof(auther), "key_len=%ubits mode=%s", s->auth->keyLen * 8u,
                            s->auth->hardware != 0 ? "HARD" : "SOFT");
    }
    const int n = std::snprintf(text, size, "SEC Session:\r\nCipher:%s %s\r\nAuther:%s %s\r\nSyncFlg=%u Raw=%u\r\n",
                                s->cipher != nullptr ? s->cipher->name : "Null", cipher,
                                s->auth != nullptr ? s->auth->name : "Null", auther, s->param.SyncFlag, s->param.pt);
    // Text that was cut off counts as 0 characters, like an error, so a caller that appends by
    // this count does not move on.
    return n < 0 || static_cast<uint32_t>(n) >= size ? 0u : static_cast<uint32_t>(n);
}

void SecDestroy(void **session)
{
    if (session == nullptr || *session == nullptr) {
        return;
    }
    auto *s = static_cast<SecSession *>(*session);
    // Also runs for a session that SecCreate left half built; calloc has made the pointers it did
    // not reach null.
    SrtpFreeAlgorithms(&s->cipher, &s->auth);
    // The record holds a copy of the parameters with their keys, so it is wiped before the memory
    // goes back to the heap.
    CryptoWipe(s, sizeof(*s));
    std::free(s);
    *session = nullptr;
}

void SecHook(void *, void *, uint8_t)
{
    // No hardware hook is ever installed.
}

// Builds the hash first, then the cipher, each only if asked for. With neither, packets are copied
// through and only their header and any RTP padding change. A failure sets ok to false and leaves
// through SecDestroy, with *session not written.
int32_t SecCreate(const CryptoSessionType *type, const void *param, void **session)
{
    const auto *p = static_cast<const SecParam *>(param);
    if (type == nullptr || p == nullptr || session == nullptr) {
        return 1;
    }
    auto *s = static_cast<SecSession *>(std::calloc(1, sizeof(SecSession)));
    if (s == nullptr) {
        SLOG("malloc failed");
        return 1;
    }
    s->type = *type;
    s->param = *p;
    bool ok = true;
    if (p->needAuthed != 0) {
        if (CryptoCreateAlgorithm(p->autnAlg, &s->auth) != 0) {
            SLOG("CryptoCreateAlgorithm auther failed");
            ok = false;
        } else if (AlgorithmSetKey(s->auth, p->authKey, p->authKeyLen) != 0) {
            SLOG("AlgorithmSetKey auther failed");
            ok = false;
        } else {
            s->auth->mode = 3;
        }
    }
    if (ok && p->needEncrypted != 0) {
        if (CryptoCreateAlgorithm(p->EncryptAlgorith, &s->cipher) != 0 ||
            AlgorithmSetKey(s->cipher, p->cipherKey, p->cipherKeySize) != 0) {
            SLOG("CryptoCreateAlgorithm cipher failed");
            ok = false;
        } else {
            s->cipher->mode = 3;
            if (ConstantIv(*p)) {
                CryptoLog("INFO", "[%s][%d] SEC cipher %u runs under one constant IV", __FUNCTION__, __LINE__,
                          p->EncryptAlgorith);
            }
        }
    }
    if (!ok) {
        void *made = s;
        SecDestroy(&made);
        return 1;
    }
    *session = s;
    return 0;
}

// ---- The pair ------------------------------------------------------------------------------

int32_t SecSynchEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    // Sends with whichever session is current: the first one after creation, later the one
    // SecSynchDecrypt last chose, so the sending side follows the payload type being received.
    auto *s = static_cast<SecSynchSession *>(session);
    if (s == nullptr) {
        return 1;
    }
    if (s->Asynchronous != 0) {
        SLOG("error state %d", 1);
        return 1;
    }
    return CryptoSessionEncrypt(s->current->session, in, inLen, out, outLen);
}

int32_t SecSynchDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *s = static_cast<SecSynchSession *>(session);
    if (s == nullptr || in == nullptr || inLen < CRYPTO_RTP_FIXED_HEADER_LEN) {
        return 1;
    }
    if (s->Asynchronous != 0) {
        SLOG("error state %d", 1);
        return 1;
    }
    const uint32_t pt = in[1] & 0x7Fu;
    // The lookup is skipped while the type stays the same. Otherwise the first pair with a session
    // and this SyncFlag wins, so with equal flags the second is not reached; an unknown type is
    // refused and current stays as it was.
    if (s->current->session == nullptr || (s->current->param.SyncFlag & 0x7Fu) != pt) {
        SecSynchPair *match = nullptr;
        for (SecSynchPair &pair : s->pair) {
            if (pair.session != nullptr && (pair.param.SyncFlag & 0x7Fu) == pt) {
                match = &pair;
                break;
            }
        }
        if (match == nullptr) {
            SLOG("Match pt to cryption failed pt=%d", static_cast<int>(pt));
            return 1;
        }
        s->current = match;
    }
    return CryptoSessionDecrypt(s->current->session, in, inLen, out, outLen);
}

int32_t SecSynchAsyncEncrypt(void *, void *, CryptoDone, const uint8_t *, uint32_t, uint8_t *, uint32_t *)
{
    // The pair works synchronously only; both asynchronous entries just report failure.
    return 1;
}

int32_t SecSynchAsyncDecrypt(void *, void *, CryptoDone, const uint8_t *, uint32_t, uint8_t *, uint32_t *)
{
    return 1;
}

uint32_t SecSynchDisplay(char *text, uint32_t size, void *session)
{
    auto *s = static_cast<SecSynchSession *>(session);
    if (s == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    uint32_t used = 0;
    text[0] = '\0';
    for (SecSynchPair &pair : s->pair) {
        if (pair.session != nullptr && used < size) {
            // Each session's text is put directly behind the previous one, with only the remaining
            // room offered to it.
            used += CryptoSessionDisplay(text + used, size - used, pair.session);
        }
    }
    return used;
}

void SecSynchDestroy(void **session)
{
    if (session == nullptr || *session == nullptr) {
        return;
    }
    auto *s = static_cast<SecSynchSession *>(*session);
    for (SecSynchPair &pair : s->pair) {
        CryptoSessionDestroy(&pair.session);
    }
    CryptoWipe(s, sizeof(*s));
    std::free(s);
    *session = nullptr;
}

int32_t SecSynchCreate(const CryptoSessionType *type, const void *param, void **session)
{
    const auto *p = static_cast<const SecSynchParam *>(param);
    if (type == nullptr || p == nullptr || session == nullptr || p->num == 0) {
        SLOG("Param inavild");
        return 1;
    }
    auto *s = static_cast<SecSynchSession *>(std::calloc(1, sizeof(SecSynchSession)));
    if (s == nullptr) {
        SLOG("malloc failed");
        return 1;
    }
    s->type = *type;
    // Sets beyond the second are ignored. With one set, the second pair keeps a null session,
    // which the lookup and the display pass over.
    const uint32_t sets = p->num < 2 ? p->num : 2u;
    for (uint32_t i = 0; i < sets; ++i) {
        s->pair[i].param = p->param[i];
        if (CryptoSessionCreate(CRYPTO_SESSION_SEC, &p->param[i], &s->pair[i].session) != 0) {
            SLOG("CryptoSessionCreate FAILED");
            void *made = s;
            // Destroying the pair also releases a first session that was already created.
            SecSynchDestroy(&made);
            return 1;
        }
    }
    // Points into the record itself, so a SecSynchSession must not be copied or moved in memory.
    s->current = &s->pair[0];
    *session = s;
    return 0;
}

} // namespace

// The extern is needed because a const object at namespace scope would otherwise be visible in
// this source file only. The null entries after SecDecrypt are the asynchronous calls, which a
// plain SEC session does not offer.
extern const CryptoSessionType kSecSessionType = {CRYPTO_SESSION_SEC, SecEncrypt, SecDecrypt, nullptr, nullptr,
                                                  SecCreate, SecDestroy, SecDisplay, SecHook};
extern const CryptoSessionType kSecSynchSessionType = {CRYPTO_SESSION_SEC_SYNCH, SecSynchEncrypt, SecSynchDecrypt,
                                                       SecSynchAsyncEncrypt,     SecSynchAsyncDecrypt, SecSynchCreate,
                                                       SecSynchDestroy,          SecSynchDisplay,      nullptr};
