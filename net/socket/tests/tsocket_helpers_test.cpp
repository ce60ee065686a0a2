#include "tsocket_fixture.h"

#include "vyra_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

TEST(TsocketHelpers, SuffixCompareTable)
{
    struct Case {
        const char *s;
        const char *suffix;
        int sign; // 0 equal, 1 "1 exactly", 2 non-zero
    } cases[] = {
        {"HOST.Example.COM", ".com", 0}, {"a", "ab", 1},        {"", "a", 1},         {"a", "", 1},
        {nullptr, "a", 1},               {"abc", "ABC", 0},      {"abc", "xbc", 2},
    };
    for (const Case &c : cases) {
        int r = tsocket_strricmp(c.s, c.suffix);
        if (c.sign == 0) {
            EXPECT_EQ(r, 0);
        } else if (c.sign == 1) {
            EXPECT_EQ(r, 1);
        } else {
            EXPECT_NE(r, 0);
        }
    }
}

TEST(TsocketHelpers, Ipv4TextOnly)
{
    unsigned char out[4] = {9, 9, 9, 9};
    EXPECT_EQ(tsocket_inet_pton(2, "255.255.255.255", out), 0);
    EXPECT_EQ(tsocket_inet_pton(23, "::1", out), -1);
    EXPECT_EQ(tsocket_inet_pton(KXUP_Socket_Get_AF_INET6(), "::1", out), -1);
    EXPECT_EQ(tsocket_inet_pton(2, "10.1.2.3", out), 1);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[3], 3);
}

TEST(TsocketHelpers, ReallocGrowsOnlyAndCopies)
{
    auto *p = static_cast<char *>(tsocket_malloc(16));
    std::memcpy(p, "0123456789abcdef", 16);
    EXPECT_EQ(tsocket_realloc(p, 16, 8), p);
    EXPECT_EQ(tsocket_realloc(nullptr, 0, 8), nullptr);
    auto *q = static_cast<char *>(tsocket_realloc(p, 16, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "0123456789abcdef", 16), 0);
    tsocket_free(q);
}

TEST(TsocketHelpers, StringCopies)
{
    char *d = tsocket_strdup("abc");
    EXPECT_STREQ(d, "abc");
    tsocket_free(d);
    char *n = tsocket_strndup("abcdef", 3);
    EXPECT_STREQ(n, "abc");
    tsocket_free(n);
    n = tsocket_strndup("ab", 10);
    EXPECT_STREQ(n, "ab");
    tsocket_free(n);
    EXPECT_EQ(tsocket_strdup(nullptr), nullptr);
    EXPECT_EQ(tsocket_int_abs(-7), 7);
}

TEST(TsocketHelpers, SemaphoreHandsOverBetweenThreads)
{
    static void *sem = nullptr;
    static std::atomic<int> seen{0};
    sem = tsocket_sem_create(0);
    ASSERT_NE(sem, nullptr);
    void *mutex = tsocket_mutex_create();
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(tsocket_pthread_create(
                  [](void *) -> void * {
                      seen = 1;
                      tsocket_sem_v(sem);
                      return nullptr;
                  },
                  nullptr),
              0);
    EXPECT_EQ(tsocket_sem_p(sem), 0);
    EXPECT_EQ(seen.load(), 1);
    EXPECT_EQ(tsocket_mutex_lock(mutex), 0);
    EXPECT_EQ(tsocket_mutex_unlock(mutex), 0);
    tsocket_mutex_destroy(&mutex);
    EXPECT_EQ(mutex, nullptr);
    tsocket_sem_destroy(&sem);
    EXPECT_EQ(sem, nullptr);
    EXPECT_EQ(tsocket_sem_p(nullptr), -1);
    EXPECT_EQ(tsocket_sem_v(nullptr), -1);
}

// Seconds come in full 64 bits (no end in 2038); the sub-second part is milliseconds times 1000.
TEST(TsocketHelpers, WallClockTime)
{
    TsocketTime t {};
    time_t before = std::time(nullptr);
    tsocket_gettime(&t);
    EXPECT_GE(t.sec, static_cast<int64_t>(before));
    // time() reads the coarse clock, which can lag the precise one by a tick; the upper bound must come
    // from the precise clock or it can lie a second behind the value under test.
    timespec after {};
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_LE(t.sec, static_cast<int64_t>(after.tv_sec));
    EXPECT_EQ(t.usec % 1000, 0);
    EXPECT_LT(t.usec, 1000000);
}

TEST(TsocketErrors, WindowsTable)
{
    const int cases[][2] = {{6, 22},      {87, 22},     {10009, 9},   {10013, 13},  {10035, 11},
                            {10038, 88},  {10043, 93},  {10044, 94},  {10045, 95},  {10046, 96},
                            {10047, 97},  {10048, 98},  {10054, 104}, {10060, 1001}, {10053, 1001}, {0, 1001}};
    for (const auto &c : cases) {
        EXPECT_EQ(tsocket_error_from_win32_error(c[0]), c[1]) << c[0];
    }
}

TEST(TsocketErrors, ErrnoTable)
{
    for (int kept : {1, 2, 11, 12, 13, 16, 17, 21, 22, 24, 28, 30, 32}) {
        EXPECT_EQ(tsocket_error_from_errno(kept), kept);
    }
    const int cases[][2] = {{20, 2},   {38, 36},   {41, 39},  {100, 98}, {102, 97},  {105, 125},
                            {107, 111}, {108, 104}, {110, 113}, {112, 11}, {114, 40},  {118, 101},
                            {126, 107}, {130, 95},  {135, 93},  {138, 110}, {140, 11}, {3, 1001}, {104, 1001}};
    for (const auto &c : cases) {
        EXPECT_EQ(tsocket_error_from_errno(c[0]), c[1]) << c[0];
    }
}

TEST(TsocketErrors, LastErrorIsPerThread)
{
    tsocket_setlasterror(104);
    std::atomic<int> other{-1};
    std::thread t([&] {
        other = tsocket_getlasterror();
        tsocket_setlasterror(9);
    });
    t.join();
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(tsocket_getlasterror(), 104);
    errno = ECONNRESET;
    tsocket_setlasterror_from_sys_error();
    EXPECT_EQ(tsocket_getlasterror(), 104);
    errno = ETIMEDOUT;
    tsocket_setlasterror_from_errno();
    EXPECT_EQ(tsocket_getlasterror(), ETIMEDOUT);
    errno = 0;
    tsocket_set_syserror(0);
    EXPECT_EQ(errno, 0);
    tsocket_set_syserror(EPIPE);
    EXPECT_EQ(errno, EPIPE);
}

} // namespace
