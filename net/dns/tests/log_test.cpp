// Log level and the two hooks.
#include "vyra_dns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> *g_main = new std::vector<std::string>;     // outlives every thread
std::vector<std::string> *g_fallback = new std::vector<std::string>; // outlives every thread

void MainHook(const char *t) { g_main->push_back(t); }
void FallbackHook(const char *t) { g_fallback->push_back(t); }

class DnsLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_main->clear();
        g_fallback->clear();
    }
    void TearDown() override
    {
        VYRA_NETB_DnsRegisterLogFunc(nullptr);
        vyra_dns_register_log(nullptr);
        VYRA_NETB_DnsSetLogLevel(4);
    }
};

TEST_F(DnsLogTest, LevelAndHookChoice)
{
    EXPECT_EQ(g_ulDnsLogLevel, 4u);
    VYRA_NETB_DnsRegisterLogFunc(MainHook);
    vyra_dns_register_log(FallbackHook);
    DNS_LOG(5, "trace %d", 1);
    DNS_LOG(2, "failed %s", "x");
    EXPECT_EQ(*g_main, std::vector<std::string>{"failed x"});
    EXPECT_TRUE(g_fallback->empty());

    VYRA_NETB_DnsRegisterLogFunc(nullptr);
    DNS_LOG(3, "only fallback");
    EXPECT_EQ(*g_fallback, std::vector<std::string>{"only fallback \r\n"});

    VYRA_NETB_DnsSetLogLevel(5);
    DNS_LOG(5, "now traced");
    EXPECT_EQ(g_fallback->back(), "now traced \r\n");
    DNS_LOG(2, nullptr);
    EXPECT_EQ(g_fallback->size(), 2u);
}

TEST_F(DnsLogTest, LongLinesAreCutNotOverrun)
{
    vyra_dns_register_log(FallbackHook);
    std::string big(2000, 'x');
    DNS_LOG(1, "%s", big.c_str());
    ASSERT_EQ(g_fallback->size(), 1u);
    EXPECT_EQ(g_fallback->front().size(), 511u);
}

} // namespace
