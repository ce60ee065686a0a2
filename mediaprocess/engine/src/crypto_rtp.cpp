// Cipher channels, their EVP operations, keyed hashes and the AES-256-GCM packet protection.
#include "vyra_crypto_rtp.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto_rtp_internal.h"

namespace {

constexpr uint32_t kBlock = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Templates, searched in this order.
const CryptoAlgorithm kChannels[] = {
    {CRYPTO_AES_CBC_1024, "AES_CBC_1024", CryptoGenericEncrypt, CryptoGenericDecrypt, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_AES_CBC_4096, "AES_CBC_4096", CryptoGenericEncrypt, CryptoGenericDecrypt, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_AES_EOFB_128, "AES_EOFB_128", CryptoGenericEncrypt, CryptoGenericDecrypt, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_AES_CTR_128, "AES_CTR_128", CryptoGenericEncrypt, CryptoGenericDecrypt, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_AES_CTR_256, "AES_CTR_256", CryptoGenericEncrypt, CryptoGenericDecrypt, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_SM4_CTR, "SM4_CTR", CryptoGenericEncrypt, CryptoGenericDecrypt, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_HMAC_SHA1_96, "HMAC_SHA1_96", CryptoGenericEncrypt, CryptoGenericDecrypt, CryptoGenericTag, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_HMAC_SHA1_80, "HMAC_SHA1_80", CryptoGenericEncrypt, CryptoGenericDecrypt, CryptoGenericTag, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_HMAC_SHA1_32, "HMAC_SHA1_32", CryptoGenericEncrypt, CryptoGenericDecrypt, CryptoGenericTag, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_HMAC_SM3_80, "HMAC_SM3_80", CryptoGenericEncrypt, CryptoGenericDecrypt, CryptoGenericTag, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_AES_CBC_256, "AES_CBC_256", CryptoGenericEncrypt, CryptoGenericDecrypt, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
    {CRYPTO_AES_GCM_256, "AES_GCM_256", CipherGcmEncryptWithOpenSSL, CipherDecrypotGcmWithOpenSSL, nullptr, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0, 0, 0, nullptr},
};

std::atomic<bool> g_contextPerPacket{false};

const EVP_CIPHER *EncryptCipher(uint32_t id)
{
    switch (id) {
        case CRYPTO_AES_CBC_1024: return EVP_aes_128_cbc();
        case CRYPTO_AES_CBC_4096: return EVP_aes_256_cbc();
        case CRYPTO_SM4_CTR: return EVP_sm4_ctr();
        case CRYPTO_AES_CTR_128: return EVP_aes_128_ctr();
        case CRYPTO_AES_CTR_256: return EVP_aes_256_ctr();
        case CRYPTO_AES_GCM_256: return EVP_aes_256_gcm();
        case CRYPTO_AES_EOFB_128: return EVP_aes_128_ofb();
        default: return nullptr; // the keyed hashes, and channel 9, which only decrypts
    }
}

const EVP_CIPHER *DecryptCipher(uint32_t id)
{
    return id == CRYPTO_AES_CBC_256 ? EVP_aes_256_cbc() : EncryptCipher(id);
}

// The key length a cipher channel takes; 0 for the keyed hashes, which take any.
uint32_t ChannelKeyLen(uint32_t id)
{
    const EVP_CIPHER *cipher = DecryptCipher(id);
    return cipher == nullptr ? 0u : static_cast<uint32_t>(EVP_CIPHER_get_key_length(cipher));
}

// Whether the object holds a key of its channel's length (a shorter one would be read on with
// whatever the key array holds behind it).
bool KeyFits(const CryptoAlgorithm *alg, const EVP_CIPHER *cipher)
{
    return alg->keyLen == static_cast<uint32_t>(EVP_CIPHER_get_key_length(cipher));
}

// The AES-GCM state an object keeps for its life: one context per direction, each initialised
// with the cipher, the IV length and the key once; a packet then sets only its IV. The key the
// contexts were made with is kept to notice a new one.
struct GcmKept {
    EVP_CIPHER_CTX *ctx[2] = {nullptr, nullptr}; // encrypt, decrypt
    uint8_t key[2][CRYPTO_GCM_KEY_LEN] = {};
    uint32_t ivLen[2] = {0, 0};
    bool ready[2] = {false, false};

    ~GcmKept()
    {
        EVP_CIPHER_CTX_free(ctx[0]);
        EVP_CIPHER_CTX_free(ctx[1]);
        OPENSSL_cleanse(key, sizeof(key));
    }
};

void FreeKept(CryptoAlgorithm *alg)
{
    delete static_cast<GcmKept *>(alg->context);
    alg->context = nullptr;
}

bool InitGcm(EVP_CIPHER_CTX *ctx, bool encrypt, const uint8_t *key, uint32_t ivLen)
{
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    return init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivLen), nullptr) == 1 &&
           init(ctx, nullptr, nullptr, key, nullptr) == 1;
}

// The AES-GCM context of an object for one direction, ready for the packet's IV: the object's
// own (initialised again only for a new key or IV length), or a fresh one per packet. Null when
// no context can be made or the initialisation fails (*made tells which).
EVP_CIPHER_CTX *GcmContext(CryptoAlgorithm *alg, bool encrypt, uint32_t ivLen, Ctx &fresh, bool *made)
{
    *made = false;
    if (g_contextPerPacket.load(std::memory_order_relaxed)) {
        fresh.reset(EVP_CIPHER_CTX_new());
        if (fresh == nullptr) {
            return nullptr;
        }
        *made = true;
        return InitGcm(fresh.get(), encrypt, alg->key, ivLen) ? fresh.get() : nullptr;
    }
    if (alg->context == nullptr) {
        alg->context = new (std::nothrow) GcmKept();
        if (alg->context == nullptr) {
            return nullptr;
        }
    }
    auto *kept = static_cast<GcmKept *>(alg->context);
    const int d = encrypt ? 0 : 1;
    if (kept->ctx[d] == nullptr) {
        kept->ctx[d] = EVP_CIPHER_CTX_new();
        if (kept->ctx[d] == nullptr) {
            return nullptr;
        }
    }
    *made = true;
    if (!kept->ready[d] || kept->ivLen[d] != ivLen || CRYPTO_memcmp(kept->key[d], alg->key, CRYPTO_GCM_KEY_LEN) != 0) {
        kept->ready[d] = false;
        if (!InitGcm(kept->ctx[d], encrypt, alg->key, ivLen)) {
            return nullptr;
        }
        std::memcpy(kept->key[d], alg->key, CRYPTO_GCM_KEY_LEN);
        kept->ivLen[d] = ivLen;
        kept->ready[d] = true;
    }
    return kept->ctx[d];
}

// Where the text of a packet begins and which bytes are authenticated before it.
struct GcmLayout {
    const uint8_t *aad;
    uint32_t aadLen;
    const uint8_t *text;
};

// In packet mode the datagram is the header (as long as the additional data the caller set)
// followed by inLen bytes; the header the packet itself claims must be exactly that long, so
// that nothing is read past the datagram and no header byte goes unauthenticated. False when
// it is not.
bool Layout(const CryptoAlgorithm *alg, const uint8_t *in, uint32_t inLen, GcmLayout *out)
{
    if (alg->mode == 0) {
        *out = GcmLayout{alg->aad, alg->aadLen, in};
        return true;
    }
    const uint64_t total = static_cast<uint64_t>(alg->aadLen) + inLen;
    if (total > UINT32_MAX) {
        return false;
    }
    const uint32_t len = static_cast<uint32_t>(total);
    uint32_t h = CRYPTO_RTCP_HEADER_LEN;
    if (alg->rtcp == 0) {
        h = CryptoRtpHeaderLen(in, len);
    } else if (len < h) {
        h = 0;
    }
    if (h == 0 || h != alg->aadLen) {
        return false;
    }
    *out = GcmLayout{in, h, in + h};
    return true;
}

bool FeedAad(EVP_CIPHER_CTX *ctx, const CryptoAlgorithm *alg, const GcmLayout &layout, bool encrypt)
{
    int n = 0;
    const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    if (layout.aadLen != 0 && update(ctx, nullptr, &n, layout.aad, static_cast<int>(layout.aadLen)) != 1) {
        return false;
    }
    if (alg->rtcp != 0) {
        const uint8_t index[4] = {static_cast<uint8_t>(alg->rtcpIndex >> 24), static_cast<uint8_t>(alg->rtcpIndex >> 16),
                                  static_cast<uint8_t>(alg->rtcpIndex >> 8), static_cast<uint8_t>(alg->rtcpIndex)};
        if (update(ctx, nullptr, &n, index, sizeof(index)) != 1) {
            return false;
        }
    }
    return true;
}

} // namespace

void CryptoSetContextPerPacketForTest(bool perPacket)
{
    g_contextPerPacket.store(perPacket, std::memory_order_relaxed);
}

extern "C" int32_t CryptoCreateAlgorithm(uint32_t id, CryptoAlgorithm **alg)
{
    if (alg == nullptr) {
        return 1;
    }
    for (const CryptoAlgorithm &channel : kChannels) {
        if (channel.id != id) {
            continue;
        }
        auto *copy = new (std::nothrow) CryptoAlgorithm(channel);
        if (copy == nullptr) {
            return 1;
        }
        *alg = copy;
        return 0;
    }
    return 1;
}

extern "C" void CryptoDestroyAlgorithm(CryptoAlgorithm **alg)
{
    if (alg == nullptr || *alg == nullptr) {
        return;
    }
    CryptoAlgorithm *a = *alg;
    *alg = nullptr;
    a->release = nullptr;
    FreeKept(a);
    CryptoWipe(a, sizeof(*a));
    delete a;
}

extern "C" int32_t AlgorithmSetKey(CryptoAlgorithm *alg, const uint8_t *key, uint32_t len)
{
    if (alg == nullptr || key == nullptr || len > CRYPTO_KEY_MAX) {
        return 1;
    }
    // A cipher takes a key of its own length only; the keyed hashes take any.
    const uint32_t want = ChannelKeyLen(alg->id);
    if (want != 0 && len != want) {
        CryptoLog("ERROR", "[%s][%d] key of %u bytes for %s, which takes %u", __FUNCTION__, __LINE__, len, alg->name,
                  want);
        return 1;
    }
    std::memcpy(alg->key, key, len);
    alg->keyLen = len;
    return 0;
}

extern "C" int32_t AlgorithmSetAad(CryptoAlgorithm *alg, const uint8_t *aad, uint32_t len)
{
    if (alg == nullptr || (aad == nullptr && len != 0) || len > CRYPTO_KEY_MAX) {
        return 1;
    }
    if (len != 0) {
        std::memcpy(alg->aad, aad, len);
    }
    alg->aadLen = len;
    return 0;
}

extern "C" uint32_t CryptoGetTagLen(const CryptoAlgorithm *alg)
{
    if (alg == nullptr) {
        return 0;
    }
    switch (alg->id) {
        case CRYPTO_HMAC_SHA1_96: return 12;
        case CRYPTO_HMAC_SHA1_80: return 10;
        case CRYPTO_HMAC_SHA1_32: return 4;
        case CRYPTO_HMAC_SM3_80: return 10;
        default: return 0;
    }
}

extern "C" uint32_t CryptoPaddingLen(uint32_t len, uint32_t block)
{
    if (block == 0 || len % block == 0) {
        return 0;
    }
    return block - len % block;
}

extern "C" uint32_t CryptoRtpHeaderLen(const uint8_t *packet, uint32_t len)
{
    if (packet == nullptr || len < CRYPTO_RTP_FIXED_HEADER_LEN) {
        return 0;
    }
    uint32_t h = CRYPTO_RTP_FIXED_HEADER_LEN + 4u * (packet[0] & 0x0Fu);
    if ((packet[0] & 0x10u) != 0) {
        // The extension's own 4-byte header, which holds its length in words, must be there.
        if (len < h + 4u) {
            return 0;
        }
        const uint32_t words = (static_cast<uint32_t>(packet[h + 2]) << 8) | packet[h + 3];
        h += 4u + 4u * words;
    }
    return h <= len ? h : 0;
}

extern "C" int32_t CryptoGenericEncrypt(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t, const uint8_t *in,
                                        uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    const EVP_CIPHER *cipher = alg == nullptr ? nullptr : EncryptCipher(alg->id);
    if (cipher == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const bool packet = alg->mode != 0;
    if (!KeyFits(alg, cipher)) {
        return 1;
    }
    // Exactly the given bytes: a block cipher without padding (packet mode) then takes whole
    // blocks only, and refuses a length that is not one.
    if (packet && EVP_CIPHER_get_block_size(cipher) > 1 && CryptoPaddingLen(inLen, kBlock) != 0) {
        CryptoLog("ERROR", "[%s][%d] %u bytes are no whole number of blocks", __FUNCTION__, __LINE__, inLen);
        return 1;
    }
    Ctx ctx(EVP_CIPHER_CTX_new());
    int got = 0;
    int last = 0;
    if (ctx == nullptr || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, alg->key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), packet ? 0 : 1) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &got, in, static_cast<int>(inLen)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + got, &last) != 1) {
        return 1;
    }
    *outLen = packet ? inLen : static_cast<uint32_t>(got + last);
    return 0;
}

extern "C" int32_t CryptoGenericDecrypt(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t, const uint8_t *in,
                                        uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    const EVP_CIPHER *cipher = alg == nullptr ? nullptr : DecryptCipher(alg->id);
    if (cipher == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    if (!KeyFits(alg, cipher)) {
        return 1;
    }
    // Payload mode pads the CBC ciphers on the way out, so the way back removes that padding
    // again; packet mode works on whole blocks only.
    const bool cbcPayload = alg->mode == 0 && (alg->id == CRYPTO_AES_CBC_1024 || alg->id == CRYPTO_AES_CBC_4096);
    const bool padding = alg->id == CRYPTO_AES_CBC_256 || alg->id == CRYPTO_AES_GCM_256 || cbcPayload;
    Ctx ctx(EVP_CIPHER_CTX_new());
    int got = 0;
    int last = 0;
    if (ctx == nullptr || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, alg->key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &got, in, static_cast<int>(inLen)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + got, &last) != 1) {
        return 1;
    }
    *outLen = static_cast<uint32_t>(got + last);
    return 0;
}

extern "C" int32_t CryptoGenericTag(CryptoAlgorithm *alg, const uint8_t *data, uint32_t len, uint8_t *tag,
                                    uint32_t *tagLen)
{
    if (alg == nullptr || data == nullptr || tag == nullptr || tagLen == nullptr) {
        return 1;
    }
    const EVP_MD *md = alg->id == CRYPTO_HMAC_SM3_80 ? EVP_sm3() : (CryptoGetTagLen(alg) != 0 ? EVP_sha1() : nullptr);
    if (md == nullptr) {
        return 1;
    }
    // The whole digest is made here; the caller's room is the tag's length only.
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (HMAC(md, alg->key, static_cast<int>(alg->keyLen), data, len, digest, &n) == nullptr) {
        return 1;
    }
    const uint32_t want = CryptoGetTagLen(alg);
    std::memcpy(tag, digest, want);
    OPENSSL_cleanse(digest, sizeof(digest));
    *tagLen = want;
    return 0;
}

extern "C" int32_t CipherGcmEncryptWithOpenSSL(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen,
                                               const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    if (alg == nullptr || iv == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    *outLen = 0;
    GcmLayout layout;
    if (alg->keyLen != CRYPTO_GCM_KEY_LEN || !Layout(alg, in, inLen, &layout)) {
        CryptoLog("ERROR", "[%s][%d] key of %u bytes or header of %u bytes refused", __FUNCTION__, __LINE__,
                  alg->keyLen, alg->aadLen);
        return 1;
    }
    Ctx fresh;
    bool made = false;
    EVP_CIPHER_CTX *ctx = GcmContext(alg, true, ivLen, fresh, &made);
    int got = 0;
    if (ctx == nullptr || EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv) != 1 ||
        !FeedAad(ctx, alg, layout, true) ||
        EVP_EncryptUpdate(ctx, out, &got, layout.text, static_cast<int>(inLen)) != 1) {
        return 1;
    }
    *outLen = static_cast<uint32_t>(got);
    int last = 0;
    if (EVP_EncryptFinal_ex(ctx, out + got, &last) != 1) {
        return 1;
    }
    *outLen += static_cast<uint32_t>(last);
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, CRYPTO_GCM_TAG_LEN, out + *outLen) != 1) {
        return 1;
    }
    *outLen += CRYPTO_GCM_TAG_LEN;
    return 0;
}

int32_t CryptoGcmCheckTag(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen, const uint8_t *aad,
                          uint32_t aadLen, const uint8_t *tag)
{
    if (alg == nullptr || iv == nullptr || aad == nullptr || tag == nullptr || alg->keyLen != CRYPTO_GCM_KEY_LEN ||
        aadLen > static_cast<uint32_t>(INT32_MAX)) {
        return 1;
    }
    Ctx fresh;
    bool made = false;
    EVP_CIPHER_CTX *ctx = GcmContext(alg, false, ivLen, fresh, &made);
    uint8_t expect[CRYPTO_GCM_TAG_LEN];
    std::memcpy(expect, tag, sizeof(expect));
    int last = 0;
    if (ctx == nullptr || EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv) != 1 ||
        !FeedAad(ctx, alg, GcmLayout{aad, aadLen, nullptr}, false) ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, CRYPTO_GCM_TAG_LEN, expect) != 1 ||
        EVP_DecryptFinal_ex(ctx, expect, &last) != 1) {
        return 1;
    }
    return 0;
}

extern "C" int32_t CipherDecrypotGcmWithOpenSSL(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen,
                                                const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    static const char kFn[] = "CipherDecrypotGcmWithOpenSSL";
    if (alg == nullptr || iv == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    *outLen = 0;
    // The tag is the last 16 bytes: a shorter text has none and is never decrypted.
    if (inLen < CRYPTO_GCM_TAG_LEN) {
        CryptoLog("ERROR", "[%s][%d] text of %u bytes has no tag", kFn, __LINE__, inLen);
        return 1;
    }
    GcmLayout layout;
    const uint32_t textLen = inLen - CRYPTO_GCM_TAG_LEN;
    // Every refusal clears the text's room, as a failed tag does.
    if (alg->keyLen != CRYPTO_GCM_KEY_LEN) {
        CryptoLog("ERROR", "[%s][%d] key of %u bytes refused", kFn, __LINE__, alg->keyLen);
        OPENSSL_cleanse(out, textLen);
        return 1;
    }
    if (!Layout(alg, in, inLen, &layout)) {
        CryptoLog("ERROR", "[%s][%d] header does not fit the packet of %u bytes", kFn, __LINE__, alg->aadLen + inLen);
        OPENSSL_cleanse(out, textLen);
        return 1;
    }
    Ctx fresh;
    bool made = false;
    EVP_CIPHER_CTX *ctx = GcmContext(alg, false, ivLen, fresh, &made);
    if (!made) {
        CryptoLog("ERROR", "[%s][%d] ctx is null", kFn, __LINE__);
        OPENSSL_cleanse(out, textLen);
        return -1;
    }
    uint8_t tag[CRYPTO_GCM_TAG_LEN];
    std::memcpy(tag, layout.text + textLen, sizeof(tag));
    int got = 0;
    int line = 0;
    if (ctx == nullptr || EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv) != 1) {
        line = __LINE__;
        CryptoLog("ERROR", "[%s][%d] EVP_DecryptInit_ex falied", kFn, line);
    } else if (!FeedAad(ctx, alg, layout, false) ||
               EVP_DecryptUpdate(ctx, out, &got, layout.text, static_cast<int>(textLen)) != 1) {
        line = __LINE__;
        CryptoLog("ERROR", "[%s][%d] EVP_DecryptUpdate falied", kFn, line);
    } else if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, CRYPTO_GCM_TAG_LEN, tag) != 1) {
        line = __LINE__;
        CryptoLog("ERROR", "[%s][%d] EVP_CIPHER_CTX_ctrl is null", kFn, line);
    } else {
        int last = 0;
        if (EVP_DecryptFinal_ex(ctx, out + got, &last) == 1) {
            *outLen = static_cast<uint32_t>(got + last);
            return 0;
        }
        line = __LINE__;
        CryptoLog("ERROR", "[%s][%d] EVP_DecryptFinal_ex falied", kFn, line);
    }
    // Nothing unauthenticated leaves.
    OPENSSL_cleanse(out, textLen);
    return 1;
}
