// The library lock helpers, the semaphore helpers and the version text.
#include "vyra_dns.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> *g_lines = new std::vector<std::string>; // outlives every thread
void Hook(const char *t) { g_lines->push_back(t); }

int TryLockElsewhere()
{
    int r = -1;
    std::thread t([&r] {
        r = pthread_mutex_trylock(&g_stDnsThreadMutex);
        if (r == 0) {
            pthread_mutex_unlock(&g_stDnsThreadMutex);
        }
    });
    t.join();
    return r;
}

TEST(DnsLibraryLock, WaitHoldsAndPostReleasesTheLibraryLock)
{
    EXPECT_EQ(DNS_SemOpen(nullptr), 0u);
    EXPECT_EQ(DNS_SemWait(nullptr), 0u);
    EXPECT_EQ(TryLockElsewhere(), EBUSY);
    EXPECT_EQ(DNS_SemPost(nullptr), 0u);
    EXPECT_EQ(DNS_SemClose(nullptr), 0u);
    EXPECT_EQ(TryLockElsewhere(), 0);
}

TEST(DnsSemaphore, CountOneAndFailures)
{
    OsSem sem;
    ASSERT_EQ(DNS_InitLock(&sem), 0u);
    EXPECT_EQ(DNS_Lock(&sem), 0u);
    EXPECT_NE(OsSemTryWait(&sem), 0); // the one count is taken
    EXPECT_EQ(DNS_UnLock(&sem), 0u);
    EXPECT_EQ(OsSemTryWait(&sem), 0);
    EXPECT_EQ(DNS_UnLock(&sem), 0u);
    EXPECT_EQ(DNS_DestoryLock(&sem), 0u);

    g_lines->clear();
    VYRA_NETB_DnsRegisterLogFunc(Hook);
    EXPECT_EQ(DNS_InitLock(nullptr), DNS_ERR_SEMAPHORE);
    EXPECT_EQ(DNS_Lock(nullptr), DNS_ERR_SEMAPHORE);
    EXPECT_EQ(DNS_UnLock(nullptr), DNS_ERR_SEMAPHORE);
    VYRA_NETB_DnsRegisterLogFunc(nullptr);
    EXPECT_EQ(*g_lines, (std::vector<std::string>{"wait semaphore failed!\r\n", "post semaphore failed!\r\n"}));
}

TEST(DnsVersion, ThirtyCharactersNeedThirtyOneBytes)
{
    char buf[64];
    memset(buf, 'z', sizeof buf);
    EXPECT_EQ(VYRA_NETB_DNS_GetVersion(buf, 30), DNS_ERR_NO_MEMORY);
    EXPECT_EQ(VYRA_NETB_DNS_GetVersion(buf, 31), 0u);
    EXPECT_EQ(strlen(buf), 30u);
    EXPECT_EQ(VYRA_NETB_DNS_GetVersion(buf, 0), DNS_ERR_PARAM);
    EXPECT_EQ(VYRA_NETB_DNS_GetVersion(nullptr, 31), DNS_ERR_PARAM);
    EXPECT_EQ(VYRA_NETB_DnsSemUnLink(), 0u);
}

} // namespace
