/*
 * What the client does itself: random bytes, the irreversible transformation, the output
 * sizes, and the key-pair calls that have no key pair on this platform.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

#include "boundsafe.h"
#include "keym_internal.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"

namespace {

// Answers the calls that need no message to the service. The length queries return fixed maximum
// sizes for callers to allocate, the irreversible transformation and the random bytes come from
// OpenSSL, and the key-pair calls check their arguments but cannot succeed in any encryption or
// decryption. Apart from the log no state is shared, so the calls need neither VyraOmKeymInit nor
// a particular order. Results are 0 for success and 1 for failure.
constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
// Two hex digits per derived byte and the terminator: 32 derived bytes, for instance, would need
// 65.
constexpr uint32_t kHexOutLen = KEYM_IRR_DERIVED_LEN * 2u + 1u;

/* Shared checks of the four key-pair calls; 0 when they pass. */
uint32_t CheckAsym(const char *name, bool flagOk, const uint8_t *in, uint32_t inLen, const uint8_t *out,
                   const uint32_t *outLen, uint32_t maxLen, const char *lenName)
{
    // flagOk carries the caller's own condition, so a zero flag is reported with the same text as
    // a null pointer. Callers without a flag pass true.
    if (!flagOk || in == nullptr || out == nullptr || outLen == nullptr || inLen == 0u) {
        KEYM_LOG(kLogError, "[keymClient] %s failed, input param is null", name);
        return 1u;
    }
    if (inLen > maxLen) {
        KEYM_LOG(kLogError, "[keymClient] %s failed, %s:%u exceed max len", name, lenName, inLen);
        return 1u;
    }
    return 0u;
}

}  // namespace

// Gives the size to allocate for the output of VyraOmKeymEncrypt. It is the same for every
// accepted plainLen, because that function copies whatever the service returns up to
// KEYM_SECRET_MAX. *outLen is left alone on failure.
extern "C" uint32_t VyraOmKeymGetSecretDataLen(uint32_t plainLen, uint32_t *outLen)
{
    if (outLen == nullptr) {
        KEYM_LOG(kLogError, "[keymClient] get secret failed, keyId is null");
        return 1u;
    }
    if (plainLen > KEYM_PLAIN_MAX) {
        return 1u;
    }
    *outLen = KEYM_SECRET_MAX;
    return 0u;
}

// The result does not depend on plainLen, since the derivation has a fixed output length; plainLen
// is only held against its limit. The first parameter is ignored.
extern "C" uint32_t VyraOmKeymGetIrrEncryptDataLen(const void *, uint32_t plainLen, uint32_t *outLen)
{
    if (outLen == nullptr) {
        KEYM_LOG(kLogError, "[keymClient] get irr len failed, keyId is null");
        return 1u;
    }
    if (plainLen > KEYM_IRR_PLAIN_MAX) {
        return 1u;
    }
    *outLen = KEYM_IRR_OUT_LEN;
    return 0u;
}

// Derives a fixed-length value with PBKDF2-HMAC-SHA256 and writes it as upper-case hex. The same
// text, salt and iteration count give the same output, so a stored result can be compared with a
// fresh one. out is written only on success.
extern "C" uint32_t VyraOmKeymIrrEncrypt(const uint8_t *plain, uint32_t plainLen, char *out, uint32_t outSize,
                                         const KeymIrrParam *param)
{
    if (plain == nullptr || out == nullptr || outSize == 0u || param == nullptr) {
        KEYM_LOG(kLogError, "[keymClient] irrEncrypt failed, plainText is null");
        return 1u;
    }
    if (param->salt == nullptr) {
        KEYM_LOG(kLogError, "[keymClient] irrEncrypt failed, salt is NULL");
        return 1u;
    }
    // 0 is the one algorithm accepted; other values are refused rather than mapped to it, so a
    // caller cannot get a different transformation from the one it asked for.
    if (param->algorithm != 0u) {
        KEYM_LOG(kLogError, "[keymClient] irrEncrypt failed, algo = %d", static_cast<int>(param->algorithm));
        return 1u;
    }
    // Iterations are what makes guessing the plain text expensive, so a count below the minimum is
    // an error and is not raised silently.
    if (param->iterNum < KEYM_IRR_MIN_ITER) {
        KEYM_LOG(kLogError, "[keymClient] irrEncrypt failed, iterNam = %u", param->iterNum);
        return 1u;
    }
    unsigned char derived[KEYM_IRR_DERIVED_LEN];
    int ok = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(plain), static_cast<int>(plainLen), param->salt,
                               static_cast<int>(param->saltLen), static_cast<int>(param->iterNum), EVP_sha256(),
                               static_cast<int>(sizeof(derived)), derived);
    uint32_t result = 0u;
    if (ok != 1) {
        KEYM_LOG(kLogError, "[keymClient] irrEncrypt failed, ret is %d", ok);
        result = 1u;
    } else if (outSize < kHexOutLen) {
        KEYM_LOG(kLogError, "[keymClient] copy str failed");
        result = 1u;
    } else {
        static const char kHex[] = "0123456789ABCDEF";
        for (uint32_t i = 0; i < KEYM_IRR_DERIVED_LEN; ++i) {
            // The high half of the byte comes first: 0xA7 gives kHex[10] = 'A', then kHex[7] =
            // '7'.
            out[2u * i] = kHex[derived[i] >> 4];
            out[2u * i + 1u] = kHex[derived[i] & 0x0Fu];
        }
        out[2u * KEYM_IRR_DERIVED_LEN] = '\0';
    }
    // Reached on success and on both failures above, so the raw derived bytes do not stay on the
    // stack.
    OPENSSL_cleanse(derived, sizeof(derived));
    return result;
}

// Fills the first len bytes of the caller's buffer and leaves buf->size as it was. On a result of
// 1 the buffer must not be used as random data.
extern "C" uint32_t VyraOmKeymGenRealRandom(uint32_t len, KeymBuffer *buf)
{
    if (buf == nullptr || buf->data == nullptr || buf->size == 0u || buf->size < len || len > KEYM_RANDOM_MAX) {
        KEYM_LOG(kLogError, "[keymClient] param is invalid");
        return 1u;
    }
    // Asking for nothing succeeds, though the buffer must still be valid and not empty, because
    // the check above comes first.
    if (len == 0u) {
        return 0u;
    }
    // The system's cryptographic generator, reached through OpenSSL's DRBG (seeded by getrandom).
    return RAND_bytes(buf->data, static_cast<int>(len)) == 1 ? 0u : 1u;
}

// out has no size parameter: the caller must provide KEYM_PUBKEY_BUF_LEN bytes. *outLen is the
// text's length without its terminator.
extern "C" uint32_t VyraOmKeymGetPubKey(uint32_t flag, char *out, uint32_t *outLen)
{
    if (flag == 0u || out == nullptr || outLen == nullptr) {
        KEYM_LOG(kLogError, "[keymClient] GetPubKey failed, input param is null");
        return 1u;
    }
    // No key pair exists on this platform: the answer is a fixed placeholder, and every call
    // that would use a key pair fails.
    int r = strcpy_s(out, KEYM_PUBKEY_BUF_LEN, KEYM_PUBKEY_PLACEHOLDER);
    if (r != 0) {
        KEYM_LOG(kLogError, "[keymClient] copy str failed, secRet is %d", r);
        return 1u;
    }
    *outLen = static_cast<uint32_t>(sizeof(KEYM_PUBKEY_PLACEHOLDER) - 1u);
    return 0u;
}

// The argument check serves the log alone, as the result is 1 either way; out and *outLen are not
// written. The three calls below follow the same pattern.
extern "C" uint32_t VyraOmKeymEncryptByPubKey(const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    if (CheckAsym("EncryptByPubKey", true, in, inLen, out, outLen, KEYM_ASYM_ENC_MAX, "plen") != 0u) {
        return 1u;
    }
    return 1u;
}

extern "C" uint32_t VyraOmKeymEncryptByPriKey(const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    if (CheckAsym("EncryptByPriKey", true, in, inLen, out, outLen, KEYM_ASYM_ENC_MAX, "plen") != 0u) {
        return 1u;
    }
    return 1u;
}

extern "C" uint32_t VyraOmKeymDecryptByPubKey(uint32_t flag, const uint8_t *in, uint32_t inLen, uint8_t *out,
                                              uint32_t *outLen)
{
    if (CheckAsym("DecryptByPubKey", flag != 0u, in, inLen, out, outLen, KEYM_ASYM_DEC_MAX, "secLen") != 0u) {
        return 1u;
    }
    return 1u;
}

extern "C" uint32_t VyraOmKeymDecryptByPriKey(uint32_t flag, const uint8_t *in, uint32_t inLen, uint8_t *out,
                                              uint32_t *outLen)
{
    if (CheckAsym("DecryptByPriKey", flag != 0u, in, inLen, out, outLen, KEYM_ASYM_DEC_MAX, "secLen") != 0u) {
        return 1u;
    }
    return 1u;
}

// Reports success without doing anything.
extern "C" uint32_t VyraOmKeymUpdate(void)
{
    return 0u;
}
