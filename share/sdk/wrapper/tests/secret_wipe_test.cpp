// The connection password of a discovery result reaches the application through its handler and
// nowhere else: once the call returns, no copy the translator made is left in memory, neither in
// the record handed to the handler nor on the translator's stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corvalink_callback.h"
#include "corvalink_projection_records.h"

namespace {

using namespace device::vyra;
using device::vyra::DiscoverResult;

// 31 bytes, the longest the record holds: too long for a short text kept inside the string.
const char kPassword[] = "Zq7Kx9Lm2Pw4Rt6Yv8Nb1Hc3Df5Gj0W";
static_assert(sizeof(kPassword) == 32, "password length");

// The library's discover record.
constexpr size_t kBlockSize = sizeof(::DiscoverResult);

// Reads memory the sanitizers regard as freed or out of frame (the thread checker too counts a
// read of freed memory as a use after free); only the bytes are compared.
__attribute__((no_sanitize("address", "thread"))) bool Holds(const uint8_t *from, size_t len, const char *needle,
                                                size_t needleLen)
{
    for (size_t i = 0; i + needleLen <= len; ++i) {
        size_t k = 0;
        while (k < needleLen && from[i + k] == static_cast<uint8_t>(needle[k])) {
            ++k;
        }
        if (k == needleLen) {
            return true;
        }
    }
    return false;
}

// Remembers where the handler's record kept its password, without copying it.
class PasswordProbe : public IShareEventHandler {
public:
    void OnDiscoverResult(DiscoverResult *result) override { Note(result); }
    void OnResolveIPResult(DiscoverResult *result) override { Note(result); }

    const uint8_t *text = nullptr;
    size_t capacity = 0;
    bool seen = false;

private:
    void Note(DiscoverResult *result)
    {
        seen = result->password == kPassword;
        text = reinterpret_cast<const uint8_t *>(result->password.data());
        capacity = result->password.capacity();
    }
};

// The stack below the caller's frame, where the translator's frames were.
__attribute__((noinline, no_sanitize_address)) bool StackBelowHolds(const char *needle, size_t len)
{
    volatile uint8_t mark = 0;
    // Worked out as an address, not as an offset from the local: the bytes read are the stack's,
    // never the local's.
    constexpr size_t kDepth = 48 * 1024;
    const uintptr_t below = reinterpret_cast<uintptr_t>(&mark) - kDepth;
    return Holds(reinterpret_cast<const uint8_t *>(below), kDepth, needle, len);
}

__attribute__((noinline)) void Deliver(CorvalinkCallBack &translator, uint32_t id, const std::vector<uint8_t> &block,
                                       PasswordProbe &probe)
{
    translator.Dispatch(id, 0, 0, block.data(), &probe);
}

class PasswordWipe : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PasswordWipe, NoCopyOutlivesTheHandlersCall)
{
    std::vector<uint8_t> block(kBlockSize, 0);
    memcpy(block.data(), "192.0.2.1", 9);
    memcpy(block.data() + offsetof(::DiscoverResult, key), kPassword, sizeof(kPassword) - 1);
    const uint32_t one = 1;
    memcpy(block.data() + offsetof(::DiscoverResult, addrNum), &one, sizeof(one));

    CorvalinkCallBack translator;
    PasswordProbe probe;
    Deliver(translator, GetParam(), block, probe);
    ASSERT_TRUE(probe.seen) << "the handler got the password";
    ASSERT_NE(probe.text, nullptr);

    // The record's text was freed after the call; freed memory stays as it was left, apart from
    // the allocator's own bookkeeping at its start, so the password's tail is looked for.
    EXPECT_FALSE(Holds(probe.text, probe.capacity, kPassword + 12, 16))
        << "the record's password was freed without being wiped";
    EXPECT_FALSE(StackBelowHolds(kPassword + 12, 16)) << "a copy of the password is left on the stack";
}

// Discovery by code and address resolution carry the same record.
INSTANTIATE_TEST_SUITE_P(DiscoverAndResolve, PasswordWipe, ::testing::Values(2u, 307u));

}  // namespace
