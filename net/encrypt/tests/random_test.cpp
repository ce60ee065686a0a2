/*
 * Tests the random byte function with its built-in generator and with a registered source, and the
 * log hook that receives formatted text. Source and hook are process-wide, so each test that sets
 * one puts null back before it ends.
 */
#include "vyra_encrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_logged;
void CaptureLog(const char *text) { g_logged.emplace_back(text); }

// Nothing resets this counter, so another test using FixedSource would upset the exact count
// expected below.
int g_sourceCalls = 0;
int FixedSource(unsigned char *buf, uint32_t len)
{
    ++g_sourceCalls;
    std::memset(buf, 0x5A, len);
    return 0;
}
int FailingSource(unsigned char *, uint32_t) { return -3; }
} // namespace

TEST(RealRandom, RefusesNullBufferAndZeroLength)
{
    unsigned char b[4];
    EXPECT_EQ(VYRA_CPYPT_RealRandom(nullptr, 4), 1u);
    EXPECT_EQ(VYRA_CPYPT_RealRandom(b, 0), 1u);
}

// Both buffers start as zeros, so a call that reports success without writing would leave them
// equal and fail the comparison.
TEST(RealRandom, DrbgFillsDistinctBuffers)
{
    unsigned char a[32] = {};
    unsigned char b[32] = {};
    ASSERT_EQ(VYRA_CPYPT_RealRandom(a, sizeof(a)), 0u);
    ASSERT_EQ(VYRA_CPYPT_RealRandom(b, sizeof(b)), 0u);
    EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
}

TEST(RealRandom, RegisteredSourceIsUsedAndItsFailureReported)
{
    VYRA_CPYPT_SetGenRandomCallBack(FixedSource);
    unsigned char b[8] = {};
    EXPECT_EQ(VYRA_CPYPT_RealRandom(b, sizeof(b)), 0u);
    EXPECT_EQ(g_sourceCalls, 1);
    for (unsigned char c : b) {
        EXPECT_EQ(c, 0x5A);
    }
    VYRA_CPYPT_SetGenRandomCallBack(FailingSource);
    EXPECT_EQ(VYRA_CPYPT_RealRandom(b, sizeof(b)), 1u);
    VYRA_CPYPT_SetGenRandomCallBack(nullptr);
    // Null brings back the built-in generator; the count staying at 1 shows that FixedSource was
    // not asked again.
    EXPECT_EQ(VYRA_CPYPT_RealRandom(b, sizeof(b)), 0u);
    EXPECT_EQ(g_sourceCalls, 1);
}

TEST(RealRandom, LogHookReceivesFormattedText)
{
    VYRA_ENCRYPT_RegisterLogFunc(CaptureLog);
    encrypt_log("Error generating DRBG bits, ulRet = %d\n", 0);
    VYRA_ENCRYPT_RegisterLogFunc(nullptr);
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], "Error generating DRBG bits, ulRet = 0\n");
}
