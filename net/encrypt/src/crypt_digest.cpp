/* SHA-256 over OpenSSL's EVP interface: one-shot and by context. */
#include "vyra_encrypt.h"

#include <openssl/evp.h>

extern "C" {

// Computes SHA-256 either in one call or piece by piece, with the algorithm looked up by the low
// 16 bits of the id. The stepwise calls share an EVP_MD_CTX behind an opaque pointer: digestInit
// creates it, digestUpdate feeds it, and digestFinal or digestFree releases it and clears the
// caller's pointer. Apart from the size query, the int results are 1 for success and 0 for
// failure, the reverse of the cipher calls.
VYRA_ENCRYPT_API const EVP_MD *get_evp_md_by_id(uint32_t id)
{
    return (id & 0xFFFFu) == VYRA_CRYPT_SHA256 ? EVP_sha256() : nullptr;
}

VYRA_ENCRYPT_API int VYRA_CRYPT_MD_size(uint32_t id)
{
    const EVP_MD *md = get_evp_md_by_id(id);
    return md != nullptr ? EVP_MD_get_size(md) : -1;
}

VYRA_ENCRYPT_API int VYRA_CRYPT_digest(uint32_t id, const unsigned char *data, uint32_t length, unsigned char *out,
                                       uint32_t *outLength, void *)
{
    const EVP_MD *md = get_evp_md_by_id(id);
    if (md == nullptr) {
        return 0;
    }
    // *outLength is the room in out on entry and the digest length on return, so it must be set
    // before the call.
    if ((data == nullptr && length != 0) || out == nullptr || outLength == nullptr ||
        *outLength < VYRA_CRYPT_SHA256_LEN) {
        return 0;
    }
    unsigned int len = 0;
    static const unsigned char empty = 0;
    if (EVP_Digest(data != nullptr ? data : &empty, length, out, &len, md, nullptr) != 1) {
        encrypt_log("EVP_Digest failed");
        return 0;
    }
    *outLength = len;
    return 1;
}

VYRA_ENCRYPT_API int VYRA_CRYPT_digestInit(void **context, uint32_t id)
{
    if (context == nullptr) {
        return 0;
    }
    *context = nullptr;
    const EVP_MD *md = get_evp_md_by_id(id);
    if (md == nullptr) {
        return 0;
    }
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) {
        return 0;
    }
    if (EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
        encrypt_log("EVP_DigestInit_ex failed");
        EVP_MD_CTX_free(ctx);
        return 0;
    }
    *context = ctx;
    return 1;
}

VYRA_ENCRYPT_API int VYRA_CRYPT_digestUpdate(void *context, const void *data, uint32_t length)
{
    if (context == nullptr || (data == nullptr && length != 0)) {
        return 0;
    }
    if (length == 0) {
        return 1;
    }
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(context), data, length) == 1 ? 1 : 0;
}

VYRA_ENCRYPT_API int VYRA_CRYPT_digestFinal(void **context, unsigned char *out, uint32_t *outLength)
{
    if (context == nullptr || *context == nullptr) {
        return 0;
    }
    auto *ctx = static_cast<EVP_MD_CTX *>(*context);
    int ok = 0;
    unsigned int len = 0;
    if (out != nullptr && outLength != nullptr && EVP_DigestFinal_ex(ctx, out, &len) == 1) {
        *outLength = len;
        ok = 1;
    }
    // The context is released even when out is null or the digest fails, so a failed call cannot
    // be repeated with the same context.
    EVP_MD_CTX_free(ctx);
    *context = nullptr;
    return ok;
}

VYRA_ENCRYPT_API void VYRA_CRYPT_digestFree(void **context)
{
    if (context != nullptr && *context != nullptr) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(*context));
        *context = nullptr;
    }
}

VYRA_ENCRYPT_API int VYRA_CRYPT_digestReset(void *context)
{
    if (context == nullptr) {
        return 0;
    }
    auto *ctx = static_cast<EVP_MD_CTX *>(context);
    // EVP_MD_CTX_reset also clears the algorithm, so it has to be set again. SHA-256 can be fixed
    // here because get_evp_md_by_id offers nothing else.
    return (EVP_MD_CTX_reset(ctx) == 1 && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1) ? 1 : 0;
}

} // extern "C"
