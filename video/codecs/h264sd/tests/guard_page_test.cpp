// The decoder libraries' memory: a block lies behind a read-only page of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "sw_codec_callbacks.h"

namespace {

TEST(H264sdGuardPage, BlocksAreUsableAndGiveBack)
{
    for (int size : {1, 4095, 4096, 100000}) {
        auto *block = static_cast<uint8_t *>(SoftwareGuardMalloc(nullptr, size));
        ASSERT_NE(block, nullptr) << size;
        std::memset(block, 0x5A, static_cast<size_t>(size));
        EXPECT_EQ(block[size - 1], 0x5A);
        SoftwareGuardFree(nullptr, block);
    }
    EXPECT_EQ(SoftwareGuardMalloc(nullptr, 0), nullptr);
    EXPECT_EQ(SoftwareGuardMalloc(nullptr, -5), nullptr);
    SoftwareGuardFree(nullptr, nullptr);
}

TEST(H264sdGuardPageDeathTest, AWriteInFrontOfABlockFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGSEGV, SIG_DFL); // the fault itself, not the sanitizer's report of it
            auto *block = static_cast<volatile uint8_t *>(SoftwareGuardMalloc(nullptr, 64));
            block[-1] = 1;
            _exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

} // namespace
