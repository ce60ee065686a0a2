/* AES-CBC over OpenSSL's EVP interface, the secrets kept encrypted in memory and hex text. */
#include "vyra_encrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Encrypts and decrypts with AES-CBC, wraps that in calls that make their own key and IV, and
// converts between bytes and hex digits. The cipher calls all end in Run, which does one complete
// operation on a fresh context that CipherCtxFree releases on every return path. The text calls
// encrypt the terminating NUL along with the text and take it off the length again when
// decrypting, while the binary calls pass the bytes through unchanged. Cipher calls return 0 for
// success and 1 for failure, and no state is kept between calls.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

uint32_t Run(bool encrypt, uint32_t id, const unsigned char *key, const unsigned char *iv, const unsigned char *in,
             uint32_t length, unsigned char *out, uint32_t *outLength)
{
    const EVP_CIPHER *cipher = get_evp_cipher_by_id(id);
    // EVP counts lengths in int. The margin of 32 leaves room for the padding block, so neither
    // the cast nor n + tail can overflow.
    if (cipher == nullptr || key == nullptr || iv == nullptr || out == nullptr || outLength == nullptr ||
        (in == nullptr && length != 0) || length > static_cast<uint32_t>(INT_MAX) - 32u) {
        return 1;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) {
        encrypt_log("EVP_CipherInit_ex failed");
        return 1;
    }
    int n = 0;
    int tail = 0;
    // Update is skipped for empty input, yet encrypting nothing still yields one block of padding
    // from Final. Final continues at out + n, so an encrypting caller needs room for the input
    // rounded up to the next full block. On failure out may already hold partial output, while
    // *outLength is left unchanged.
    if ((length != 0 && EVP_CipherUpdate(ctx.get(), out, &n, in, static_cast<int>(length)) != 1) ||
        EVP_CipherFinal_ex(ctx.get(), out + n, &tail) != 1) {
        encrypt_log(encrypt ? "EVP_EncryptFinal_ex failed" : "EVP_DecryptFinal_ex failed");
        return 1;
    }
    *outLength = static_cast<uint32_t>(n + tail);
    return 0;
}

uint32_t PaddedTextSize(uint32_t length)
{
    // Counts the NUL that is encrypted with the text, then the padding, which adds at least one
    // byte. With 16-byte blocks, 14 characters give 15 / 16 + 1 = 1 block, and 15 characters give
    // 16 / 16 + 1 = 2 blocks.
    return VYRA_CRYPT_AES_BLOCK * ((length + 1u) / VYRA_CRYPT_AES_BLOCK + 1u);
}

} // namespace

extern "C" {

VYRA_ENCRYPT_API const EVP_CIPHER *get_evp_cipher_by_id(uint32_t id)
{
    // Only the low 16 bits select the cipher; the upper bits of an id are ignored.
    switch (id & 0xFFFFu) {
    case VYRA_CRYPT_AES256_CBC:
        return EVP_aes_256_cbc();
    case VYRA_CRYPT_AES128_CBC:
        return EVP_aes_128_cbc();
    default:
        return nullptr;
    }
}

VYRA_ENCRYPT_API uint32_t VYRA_CRYPT_GetkeyLen(uint32_t id)
{
    const EVP_CIPHER *c = get_evp_cipher_by_id(id);
    return c != nullptr ? static_cast<uint32_t>(EVP_CIPHER_get_key_length(c)) : 0u;
}

VYRA_ENCRYPT_API uint32_t VYRA_CRYPT_GetivLen(uint32_t id)
{
    return VYRA_CRYPT_GetkeyLen(id);
}

VYRA_ENCRYPT_API uint32_t VYRA_CRYPT_GetblockSize(uint32_t id)
{
    const EVP_CIPHER *c = get_evp_cipher_by_id(id);
    return c != nullptr ? static_cast<uint32_t>(EVP_CIPHER_get_block_size(c)) : 0u;
}

VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_EncryptForBinary(uint32_t id, const unsigned char *key, uint32_t,
                                                      const unsigned char *iv, uint32_t, const unsigned char *data,
                                                      uint32_t length, unsigned char *out, uint32_t *outLength)
{
    if (data == nullptr) {
        return 1;
    }
    return Run(true, id, key, iv, data, length, out, outLength);
}

VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_Encrypt(uint32_t id, const unsigned char *key, uint32_t,
                                             const unsigned char *iv, uint32_t, const char *text, uint32_t length,
                                             unsigned char *out, uint32_t *outLength)
{
    // UINT32_MAX is refused because length + 1 would wrap to 0.
    if (text == nullptr || length == UINT32_MAX) {
        return 1;
    }
    // The extra byte is the terminating NUL, so text[length] must be readable. The decrypted
    // result is then a C string as it stands.
    return Run(true, id, key, iv, reinterpret_cast<const unsigned char *>(text), length + 1u, out, outLength);
}

VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_DecryptForBinary(uint32_t id, const unsigned char *key, uint32_t,
                                                      const unsigned char *iv, uint32_t, const unsigned char *cipher,
                                                      uint32_t length, unsigned char *out, uint32_t *outLength)
{
    return Run(false, id, key, iv, cipher, length, out, outLength);
}

VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_Decrypt(uint32_t id, const unsigned char *key, uint32_t,
                                             const unsigned char *iv, uint32_t, const unsigned char *cipher,
                                             uint32_t length, char *out, uint32_t *outLength)
{
    uint32_t n = 0;
    // At least the NUL has to come out, so an empty result counts as a failure; otherwise n - 1
    // would wrap.
    if (Run(false, id, key, iv, cipher, length, reinterpret_cast<unsigned char *>(out), &n) != 0 || n == 0) {
        return 1;
    }
    *outLength = n - 1u;
    return 0;
}

VYRA_ENCRYPT_API uint32_t VYRA_CommonEncrypt(const char *text, uint32_t length, unsigned char *key,
                                             uint32_t keyLength, unsigned char *iv, uint32_t ivLength,
                                             unsigned char *out, uint32_t *outLength, uint32_t capacity)
{
    if (text == nullptr || key == nullptr || iv == nullptr || out == nullptr || outLength == nullptr ||
        capacity == 0 || *outLength == 0) {
        return 1;
    }
    // *outLength carries the room on entry and the cipher length on return; the smaller of it and
    // capacity applies. From here on, a failure leaves it at 0.
    uint32_t room = *outLength < capacity ? *outLength : capacity;
    *outLength = 0;
    // Empty text is stored as length 0 without making a key or IV, and VYRA_CommonDecrypt turns
    // length 0 back into an empty string.
    if (length == 0) {
        out[0] = 0;
        return 0;
    }
    // AES-256-CBC reads 32 bytes of key and 16 of IV: shorter caller buffers would be read past.
    if (keyLength < VYRA_CRYPT_SECRET_KEY_LEN || ivLength < VYRA_CRYPT_SECRET_IV_LEN ||
        length > UINT32_MAX - 2u * VYRA_CRYPT_AES_BLOCK) {
        return 1;
    }
    // Each encryption gets a fresh key and IV, written over the caller's buffers. They are already
    // replaced when a later step fails, so an older cipher text made with them can no longer be
    // read.
    if (VYRA_CPYPT_RealRandom(key, keyLength) != 0 || VYRA_CPYPT_RealRandom(iv, ivLength) != 0) {
        return 1;
    }
    if (room < PaddedTextSize(length)) {
        return 1;
    }
    uint32_t n = 0;
    if (VYRA_CPYPT_Encrypt(VYRA_CRYPT_AES256_CBC, key, keyLength, iv, ivLength, text, length, out, &n) != 0) {
        return 1;
    }
    *outLength = n;
    return 0;
}

VYRA_ENCRYPT_API uint32_t VYRA_CommonDecrypt(const unsigned char *cipher, uint32_t length, const unsigned char *key,
                                             uint32_t keyLength, const unsigned char *iv, uint32_t ivLength,
                                             char *out, uint32_t *outLength)
{
    if (out == nullptr || outLength == nullptr) {
        return 1;
    }
    if (length == 0) {
        out[0] = '\0';
        *outLength = 0;
        return 0;
    }
    return VYRA_CPYPT_Decrypt(VYRA_CRYPT_AES256_CBC, key, keyLength, iv, ivLength, cipher, length, out, outLength);
}

VYRA_ENCRYPT_API uint32_t VYRA_CommonEncryptEx(const char *text, uint32_t length, VyraCryptSecret *secret,
                                               uint32_t capacity)
{
    if (secret == nullptr || secret->cipher == nullptr) {
        return 1;
    }
    // secret->cipherLength has to hold the room behind secret->cipher before the call, and holds
    // the cipher length afterwards. Set it again before reusing the secret: a 0 left by empty text
    // makes the next call fail.
    return VYRA_CommonEncrypt(text, length, secret->key, sizeof(secret->key), secret->iv, sizeof(secret->iv),
                              secret->cipher, &secret->cipherLength, capacity);
}

VYRA_ENCRYPT_API uint32_t VYRA_CommonDecryptEx(const VyraCryptSecret *secret, char *out, uint32_t *outLength)
{
    if (secret == nullptr) {
        return 1;
    }
    // A null secret->cipher is refused by Run unless cipherLength is 0, which means empty text.
    return VYRA_CommonDecrypt(secret->cipher, secret->cipherLength, secret->key, sizeof(secret->key), secret->iv,
                              sizeof(secret->iv), out, outLength);
}

VYRA_ENCRYPT_API void kxup_cvt_bin(const char *hex, uint32_t textLength, unsigned char *out, uint32_t count)
{
    if (hex == nullptr || out == nullptr) {
        encrypt_log("secure func return fail! lLen = %d", static_cast<int>(textLength));
        return;
    }
    // Stops at whichever ends first, count or the text; bytes of out beyond the text keep their
    // old values. The 64-bit product cannot wrap for a large i.
    for (uint32_t i = 0; i < count && 2ull * i < textLength; ++i) {
        // A last digit without a partner is read alone: "abc" gives 0xAB and 0x0C. A pair that
        // does not start with a hex digit gives 0.
        char pair[3] = {hex[2 * i], 2ull * i + 1 < textLength ? hex[2 * i + 1] : '\0', '\0'};
        out[i] = static_cast<unsigned char>(std::strtoul(pair, nullptr, 16));
    }
}

VYRA_ENCRYPT_API void kxup_cvt_hex(const unsigned char *bytes, uint32_t count, char *out, uint32_t capacity)
{
    if (bytes == nullptr || out == nullptr || capacity == 0) {
        encrypt_log("secure func strcpy_s return fail! err = %d", -1);
        return;
    }
    out[0] = '\0';
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < count; ++i) {
        // Two digits and the terminator must fit, so the full text needs 2 * count + 1 characters.
        // With capacity 6 and three bytes, the third stops at 6 >= 6 and leaves four digits,
        // properly terminated.
        if (2ull * i + 2 >= capacity) {
            encrypt_log("secure func strcat_s return fail! err = %d", 34);
            return;
        }
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
        out[2 * i + 2] = '\0';
    }
}

} // extern "C"
