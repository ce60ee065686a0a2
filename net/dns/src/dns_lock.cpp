// The library lock, the small semaphore helpers every DNS call brackets its work with, and
// the version text.
#include "vyra_dns.h"

#include <cstring>

extern "C" {

pthread_mutex_t g_stDnsThreadMutex = PTHREAD_MUTEX_INITIALIZER;

// The handle is not used: every critical section of the library is the one library lock.
uint32_t DNS_SemOpen(void *handle)
{
    (void)handle;
    return 0;
}

uint32_t DNS_SemClose(void *handle)
{
    (void)handle;
    return 0;
}

uint32_t DNS_SemWait(void *handle)
{
    (void)handle;
    pthread_mutex_lock(&g_stDnsThreadMutex);
    return 0;
}

uint32_t DNS_SemPost(void *handle)
{
    (void)handle;
    pthread_mutex_unlock(&g_stDnsThreadMutex);
    return 0;
}

uint32_t DNS_InitLock(OsSem *sem)
{
    if (sem == nullptr || OsSemInit(sem, 0, 1) != 0) {
        return DNS_ERR_SEMAPHORE;
    }
    return 0;
}

uint32_t DNS_Lock(OsSem *sem)
{
    if (sem == nullptr || OsSemWait(sem) != 0) {
        DNS_LOG(2, "wait semaphore failed!\r\n");
        return DNS_ERR_SEMAPHORE;
    }
    return 0;
}

uint32_t DNS_UnLock(OsSem *sem)
{
    if (sem == nullptr || OsSemPost(sem) != 0) {
        DNS_LOG(2, "post semaphore failed!\r\n");
        return DNS_ERR_SEMAPHORE;
    }
    return 0;
}

uint32_t DNS_DestoryLock(OsSem *sem)
{
    if (sem == nullptr || OsSemDestroy(sem) != 0) {
        return DNS_ERR_SEMAPHORE;
    }
    return 0;
}

uint32_t VYRA_NETB_DNS_GetVersion(char *buffer, uint32_t size)
{
    static const char kVersion[] = "Corvalink DNS library V1.0.0.1";
    static_assert(sizeof kVersion - 1 == 30, "the version text is 30 characters");
    if (buffer == nullptr || size == 0) {
        return DNS_ERR_PARAM;
    }
    if (size <= sizeof kVersion - 1) {
        buffer[0] = '\0';
        return DNS_ERR_NO_MEMORY;
    }
    memcpy(buffer, kVersion, sizeof kVersion);
    return 0;
}

uint32_t VYRA_NETB_DnsSemUnLink(void) { return 0; }

void DnsGetServerListFromLinkproperty(void) {}

} // extern "C"
