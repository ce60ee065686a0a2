/* Random bytes from the registered source or OpenSSL's DRBG. */
#include "vyra_encrypt.h"

#include <openssl/rand.h>

#include <climits>

// Fills buffers with random bytes, from a registered source if there is one and otherwise from
// OpenSSL's RAND_bytes. The source is swapped atomically, so it can be registered while other
// threads draw bytes. g_bRandInited records that OpenSSL has delivered at least once;
// VYRA_CPYPT_Cleanup clears that mark but keeps the registered source.
VyraGenRandomFunc g_commonRandFunc = nullptr;
int32_t g_bRandInited = 0;
pthread_mutex_t g_random_mutex = PTHREAD_MUTEX_INITIALIZER;

extern "C" {

VYRA_ENCRYPT_API void VYRA_CPYPT_SetGenRandomCallBack(VyraGenRandomFunc func)
{
    __atomic_store_n(&g_commonRandFunc, func, __ATOMIC_RELEASE);
}

VYRA_ENCRYPT_API uint32_t VYRA_CPYPT_RealRandom(unsigned char *buffer, uint32_t length)
{
    if (buffer == nullptr || length == 0) {
        return 1;
    }
    VyraGenRandomFunc source = __atomic_load_n(&g_commonRandFunc, __ATOMIC_ACQUIRE);
    if (source != nullptr) {
        // A failing source is final: there is no fallback to OpenSSL. Any nonzero result of the
        // source is reported as 1.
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
    if (__atomic_load_n(&g_bRandInited, __ATOMIC_ACQUIRE) == 0) {
        pthread_mutex_lock(&g_random_mutex);
        __atomic_store_n(&g_bRandInited, 1, __ATOMIC_RELEASE);
        pthread_mutex_unlock(&g_random_mutex);
    }
    return 0;
}

VYRA_ENCRYPT_API void VYRA_CPYPT_Cleanup(void)
{
    pthread_mutex_lock(&g_random_mutex);
    __atomic_store_n(&g_bRandInited, 0, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&g_random_mutex);
}

} // extern "C"
