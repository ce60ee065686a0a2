/* One-shot SHA-256 over OpenSSL's EVP interface. */
#include "vyra_encrypt.h"

#include <openssl/evp.h>

extern "C" int VYRA_CRYPT_digest(uint32_t id, const unsigned char *data, uint32_t length,
                                 unsigned char *out, uint32_t *outLength)
{
    if ((id & 0xFFFFu) != VYRA_CRYPT_SHA256) {
        return 0;
    }
    if ((data == nullptr && length != 0) || out == nullptr || outLength == nullptr ||
        *outLength < VYRA_CRYPT_SHA256_LEN) {
        return 0;
    }
    unsigned int len = 0;
    static const unsigned char empty = 0;
    if (EVP_Digest(data != nullptr ? data : &empty, length, out, &len, EVP_sha256(), nullptr) != 1) {
        encrypt_log("EVP_Digest failed");
        return 0;
    }
    *outLength = len;
    return 1;
}
