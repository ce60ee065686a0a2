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

// The AES-GCM context of an object: its own, kept for its life, or a fresh one per packet.
EVP_CIPHER_CTX *GcmContext(CryptoAlgorithm *alg, Ctx &fresh)
{
    if (g_contextPerPacket.load(std::memory_order_relaxed)) {
        fresh.reset(EVP_CIPHER_CTX_new());
        return fresh.get();
    }
    if (alg->context == nullptr) {
        alg->context = EVP_CIPHER_CTX_new();
    }
    return static_cast<EVP_CIPHER_CTX *>(alg->context);
}

// Where the text of a packet begins and which bytes are authenticated before it.
struct GcmLayout {
    const uint8_t *aad;
    uint32_t aadLen;
    const uint8_t *text;
};

GcmLayout Layout(const CryptoAlgorithm *alg, const uint8_t *in)
{
    if (alg->mode != 0) {
        const uint32_t h = alg->rtcp != 0 ? CRYPTO_RTCP_HEADER_LEN : CryptoRtpHeaderLen(in);
        return GcmLayout{in, alg->aadLen, in + h};
    }
    return GcmLayout{alg->aad, alg->aadLen, in};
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
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX *>(a->context));
    OPENSSL_cleanse(a, sizeof(*a));
    delete a;
}

extern "C" int32_t AlgorithmSetKey(CryptoAlgorithm *alg, const uint8_t *key, uint32_t len)
{
    if (alg == nullptr || key == nullptr || len > CRYPTO_KEY_MAX) {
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

extern "C" uint32_t CryptoRtpHeaderLen(const uint8_t *packet)
{
    if (packet == nullptr) {
        return 0;
    }
    uint32_t h = 12u + 4u * (packet[0] & 0x0Fu);
    if ((packet[0] & 0x10u) != 0) {
        const uint32_t words = (static_cast<uint32_t>(packet[h + 2]) << 8) | packet[h + 3];
        h += 4u + 4u * words;
    }
    return h;
}

extern "C" int32_t CryptoGenericEncrypt(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t, const uint8_t *in,
                                        uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    const EVP_CIPHER *cipher = alg == nullptr ? nullptr : EncryptCipher(alg->id);
    if (cipher == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const bool packet = alg->mode != 0;
    const uint32_t n = packet && alg->id != CRYPTO_AES_EOFB_128 ? inLen + CryptoPaddingLen(inLen, kBlock) : inLen;
    Ctx ctx(EVP_CIPHER_CTX_new());
    int got = 0;
    int last = 0;
    if (ctx == nullptr || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, alg->key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), packet ? 0 : 1) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &got, in, static_cast<int>(n)) != 1 ||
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
    const bool padding = alg->id == CRYPTO_AES_CBC_256 || alg->id == CRYPTO_AES_GCM_256;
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
    Ctx fresh;
    EVP_CIPHER_CTX *ctx = GcmContext(alg, fresh);
    if (ctx == nullptr) {
        return 1;
    }
    const GcmLayout layout = Layout(alg, in);
    int got = 0;
    if (EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivLen), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, alg->key, iv) != 1 || !FeedAad(ctx, alg, layout, true) ||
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
    Ctx fresh;
    EVP_CIPHER_CTX *ctx = GcmContext(alg, fresh);
    if (ctx == nullptr) {
        CryptoLog("ERROR", "[%s][%d] ctx is null", kFn, __LINE__);
        return -1;
    }
    const GcmLayout layout = Layout(alg, in);
    const uint32_t textLen = inLen - CRYPTO_GCM_TAG_LEN;
    uint8_t tag[CRYPTO_GCM_TAG_LEN];
    std::memcpy(tag, layout.text + textLen, sizeof(tag));
    int got = 0;
    int line = 0;
    if (EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) {
        line = __LINE__;
        CryptoLog("ERROR", "[%s][%d] EVP_DecryptInit_ex falied", kFn, line);
    } else if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivLen), nullptr) != 1) {
        line = __LINE__;
        CryptoLog("ERROR", "[%s][%d] EVP_CTRL_GCM_SET_IVLEN falied", kFn, line);
    } else if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, alg->key, iv) != 1 || !FeedAad(ctx, alg, layout, false) ||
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
