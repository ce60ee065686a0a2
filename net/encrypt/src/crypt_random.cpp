/* Random bytes from the registered source or OpenSSL's DRBG. */
#include "vyra_encrypt.h"

#include <openssl/rand.h>

#include <climits>

VyraGenRandomFunc g_commonRandFunc = nullptr;

extern "C" void VYRA_CPYPT_SetGenRandomCallBack(VyraGenRandomFunc func)
{
    g_commonRandFunc = func;
}

extern "C" uint32_t VYRA_CPYPT_RealRandom(unsigned char *buffer, uint32_t length)
{
    if (buffer == nullptr || length == 0) {
        return 1;
    }
    VyraGenRandomFunc source = g_commonRandFunc;
    if (source != nullptr) {
        return source(buffer, length) == 0 ? 0u : 1u;
    }
    if (length > static_cast<uint32_t>(INT_MAX)) {
        return 1;
    }
    int ret = RAND_bytes(buffer, static_cast<int>(length));
    if (ret != 1) {
        encrypt_log("Error generating DRBG bits, ulRet = %d\n", ret);
        return 1;
    }
    return 0;
}
