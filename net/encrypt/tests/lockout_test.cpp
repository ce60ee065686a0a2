// The IP lock-out table: counting to the lock, expiry by the injected clock, eviction from a
// full table, user names, the rate-limited query and the free-list discipline.
#include "anti_attack_internal.h"
#include "vyra_anti_attack.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the lock-out table with a hand-moved millisecond clock, so expiry is tested to the exact
// tick without sleeping. Tests build a table through the fixture, record failures with
// vyra_antiattack_add_lock_ip, advance this value and query the result. Several also inspect the
// table's lists directly, because an entry must be either in a bucket or in the free list. The
// last tests cover the name hash and the log filter.
uint32_t g_now = 1000;
uint32_t TestClock()
{
    return g_now;
}

AntiAttackIpAddr V4(const char *text)
{
    // Zeroing the whole value matters: inet_pton fills only four bytes for IPv4, and a later test
    // compares entire structures with memcmp.
    AntiAttackIpAddr a{};
    a.family = ANTI_ATTACK_FAMILY_IPV4;
    inet_pton(AF_INET, text, a.address);
    return a;
}

AntiAttackIpAddr V6(const char *text)
{
    AntiAttackIpAddr a{};
    a.family = ANTI_ATTACK_FAMILY_IPV6;
    inet_pton(AF_INET6, text, a.address);
    return a;
}

// Every test starts at time 1000 with the test clock installed. The table is released before the
// clock seam is cleared, and since the seam outlives a single test, it must be reset here.
class LockOut : public testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000;
        AntiAttackSetClockSeam(TestClock);
    }
    void TearDown() override
    {
        vyra_antiattack_iplock_uninit(table_);
        AntiAttackSetClockSeam(nullptr);
    }
    // A failed ASSERT leaves only this helper, not the calling test. Calling it again with a live
    // table reconfigures that table, which InitRefusesAndReinitKeepsTheSize uses.
    void Make(uint32_t entries, uint32_t lockTime, uint32_t threshold, uint32_t interval = 0)
    {
        ASSERT_EQ(vyra_antiattack_iplock_init(entries, lockTime, threshold, interval, &table_), 0u);
    }
    // Entries in the free list, walked from the sentinel.
    uint32_t FreeCount() const
    {
        uint32_t n = 0;
        // The list is circular, so the walk ends on returning to the sentinel, which is not
        // counted.
        for (AntiAttackNode *e = table_->freeList->next; e != table_->freeList; e = e->next) {
            EXPECT_EQ(e->inUse, 0u);
            n++;
        }
        return n;
    }
    AntiAttackTable *table_ = nullptr;
};

TEST_F(LockOut, ThirdFailureLocksAndLockTimeAfterTheLastUnlocks)
{
    Make(8, 5000, 3);
    AntiAttackIpAddr ip = V4("192.0.2.7");
    // Two failures stay below the threshold of 3, so the address must still be reported as
    // unlocked after each.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(vyra_antiattack_add_lock_ip(table_, &ip, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, nullptr), 0u);
    }
    ASSERT_EQ(vyra_antiattack_add_lock_ip(table_, &ip, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, nullptr), 1u);
    uint32_t count = 0, locked = 0;
    ASSERT_EQ(vyra_antiattack_get_node_info_by_ip(table_, &ip, nullptr, &count, &locked), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(locked, 1u);
    // Exactly the lock time later the entry still holds; one millisecond more and it is gone.
    g_now += 5000;
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, nullptr), 1u);
    g_now += 1;
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, nullptr), 0u);
    EXPECT_EQ(vyra_antiattack_get_node_info_by_ip(table_, &ip, nullptr, &count, &locked), 1u);
    // No timed unlock ran, so the queries themselves must have returned the expired entry to the
    // free list.
    EXPECT_EQ(FreeCount(), 8u);
}

TEST_F(LockOut, FailureWhileLockedRestartsTheLockTime)
{
    Make(4, 1000, 1);
    AntiAttackIpAddr ip = V4("198.51.100.1");
    vyra_antiattack_add_lock_ip(table_, &ip, nullptr, nullptr, nullptr);
    // With a threshold of 1 the first failure already locks. Counted from that failure, the lock
    // of 1000 would be over at 1600; it holds because the second failure restarted the time.
    g_now += 800;
    vyra_antiattack_add_lock_ip(table_, &ip, nullptr, nullptr, nullptr);
    g_now += 800;  // 1600 after the first failure, 800 after the last
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, nullptr), 1u);
}

TEST_F(LockOut, FailuresFartherApartThanLockTimeStartOver)
{
    Make(4, 1000, 2);
    AntiAttackIpAddr ip = V4("198.51.100.2");
    vyra_antiattack_add_lock_ip(table_, &ip, nullptr, nullptr, nullptr);
    // One past the lock time, so the earlier failure has lapsed. The next counts as the first
    // again, giving 1 and no lock despite a threshold of 2.
    g_now += 1001;
    vyra_antiattack_add_lock_ip(table_, &ip, nullptr, nullptr, nullptr);
    uint32_t count = 0, locked = 0;
    ASSERT_EQ(vyra_antiattack_get_node_info_by_ip(table_, &ip, nullptr, &count, &locked), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(locked, 0u);
}

TEST_F(LockOut, FullTableOfOneEvictsTheOlderAddress)
{
    Make(1, 60000, 3);
    AntiAttackIpAddr first = V4("203.0.113.1");
    AntiAttackIpAddr second = V6("2001:db8::5");
    // The value 7 shows that the call stores 0 itself when nothing was evicted.
    uint32_t evicted = 7;
    AntiAttackIpAddr out{};
    ASSERT_EQ(vyra_antiattack_add_lock_ip(table_, &first, nullptr, &evicted, &out), 0u);
    EXPECT_EQ(evicted, 0u);
    ASSERT_EQ(vyra_antiattack_add_lock_ip(table_, &second, nullptr, &evicted, &out), 0u);
    EXPECT_EQ(evicted, 1u);
    EXPECT_EQ(std::memcmp(&out, &first, sizeof(out)), 0);
    EXPECT_EQ(vyra_antiattack_get_node_info_by_ip(table_, &first, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(vyra_antiattack_get_node_info_by_ip(table_, &second, nullptr, nullptr, nullptr), 0u);
}

TEST_F(LockOut, ManyAddressesThroughASmallTableKeepItsShape)
{
    Make(16, 60000, 2);
    uint32_t evictions = 0;
    for (uint32_t i = 0; i < 200; ++i) {
        AntiAttackIpAddr ip{};
        ip.family = i % 2;
        // With i below 200 this byte differs for each address, so every insert brings a new key
        // and the 16 entries soon run out.
        ip.address[0] = static_cast<uint8_t>(i);
        ip.address[15] = static_cast<uint8_t>(i * 7);
        uint32_t evicted = 0;
        // Eviction may find only empty buckets in five draws; the insert then fails cleanly.
        if (vyra_antiattack_add_lock_ip(table_, &ip, i % 3 ? "user" : nullptr, &evicted, nullptr) == 0) {
            evictions += evicted;
        }
    }
    EXPECT_GT(evictions, 0u);
    uint32_t inBuckets = 0;
    for (uint32_t b = 0; b < table_->bucketCount; ++b) {
        AntiAttackNode *head = table_->buckets[b];
        if (head == nullptr) {
            continue;
        }
        AntiAttackNode *e = head;
        do {
            EXPECT_EQ(e->inUse, 1u);
            // Buckets are circular doubly linked lists without a sentinel. Checking the back link
            // at each step catches an eviction that unlinked only one direction.
            EXPECT_EQ(e->next->prev, e);
            inBuckets++;
            e = e->next;
        } while (e != head);
    }
    // An entry lost by an eviction or a failed insert would make the sum fall short of 16.
    EXPECT_EQ(inBuckets + FreeCount(), 16u);
}

TEST_F(LockOut, UserNamesSeparateEntriesAndANamelessQueryMatchesEither)
{
    Make(8, 60000, 2);
    AntiAttackIpAddr ip = V4("192.0.2.50");
    vyra_antiattack_add_lock_ip(table_, &ip, "alice", nullptr, nullptr);
    vyra_antiattack_add_lock_ip(table_, &ip, "alice", nullptr, nullptr);
    vyra_antiattack_add_lock_ip(table_, &ip, "bob", nullptr, nullptr);
    // The count belongs to address and name together: alice has reached 2 and is locked, bob has
    // 1, and carol has no entry. Two of the 8 entries are therefore in use.
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, "alice"), 1u);
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, "bob"), 0u);
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &ip, 0, "carol"), 0u);
    uint32_t count = 0;
    EXPECT_EQ(vyra_antiattack_get_node_info_by_ip(table_, &ip, "bob", &count, nullptr), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(FreeCount(), 6u);
    EXPECT_EQ(vyra_antiattack_unlocked_ip(table_, &ip, "alice"), 0u);
    EXPECT_EQ(vyra_antiattack_get_node_info_by_ip(table_, &ip, "alice", nullptr, nullptr), 1u);
    EXPECT_EQ(FreeCount(), 7u);
}

TEST_F(LockOut, RateLimitedQueryWithinIntervalAnswersLockedForAnyKey)
{
    Make(4, 60000, 3, 1000);
    AntiAttackIpAddr a = V4("192.0.2.1");
    AntiAttackIpAddr b = V4("192.0.2.2");
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &a, 1, nullptr), 0u);
    g_now += 10;
    // This address has no recorded failure; it is answered as locked only because another
    // rate-limited query ran 10 ms earlier, within the interval of 1000. The same question with
    // the flag at 0 gets the real state.
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &b, 1, nullptr), 1u);
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &b, 0, nullptr), 0u);
    g_now += 1000;
    EXPECT_EQ(vyra_antiattack_is_ip_locked(table_, &b, 1, nullptr), 0u);
}

// The callback captures nothing, so it reaches its results through this global.
std::vector<std::pair<uint8_t, std::string>> *g_unlocked = new std::vector<std::pair<uint8_t, std::string>>;

TEST_F(LockOut, TimedUnlockReportsEveryExpiredEntryBeforeClearingIt)
{
    Make(8, 1000, 1);
    for (uint8_t i = 1; i <= 4; ++i) {
        AntiAttackIpAddr ip{};
        ip.address[0] = i;
        vyra_antiattack_add_lock_ip(table_, &ip, i % 2 ? "odd" : nullptr, nullptr, nullptr);
        if (i == 2) {
            g_now += 600;
        }
    }
    g_now += 500;  // the first two are 1100 old, the last two 500
    g_unlocked->clear();
    vyra_antiattack_timed_unlock(table_, [](const AntiAttackIpAddr *ip, const char *user) {
        // The name is copied while the entry is still intact, as it is cleared after the report. A
        // null name is stored as an empty string.
        g_unlocked->emplace_back(ip->address[0], user != nullptr ? user : "");
    });
    // A set makes the comparison independent of the order in which buckets are visited.
    std::set<std::pair<uint8_t, std::string>> got(g_unlocked->begin(), g_unlocked->end());
    EXPECT_EQ(got, (std::set<std::pair<uint8_t, std::string>>{{1, "odd"}, {2, ""}}));
    EXPECT_EQ(FreeCount(), 6u);
}

TEST_F(LockOut, InitRefusesAndReinitKeepsTheSize)
{
    AntiAttackTable *none = nullptr;
    EXPECT_EQ(vyra_antiattack_iplock_init(0, 1, 1, 1, &none), 1u);
    EXPECT_EQ(vyra_antiattack_iplock_init(4, 1, 1, 1, nullptr), 1u);
    Make(4, 100, 2, 10);
    AntiAttackTable *same = table_;
    // A second init on a live table keeps the same object and its 4 entries, ignoring the 64, and
    // takes over only the lock time, threshold and interval.
    Make(64, 200, 5, 20);
    EXPECT_EQ(table_, same);
    EXPECT_EQ(table_->entryCount, 4u);
    EXPECT_EQ(table_->lockTime, 200u);
    EXPECT_EQ(table_->threshold, 5u);
    EXPECT_EQ(table_->checkInterval, 20u);
    EXPECT_EQ(vyra_antiattack_add_lock_ip(nullptr, nullptr, nullptr, nullptr, nullptr), 1u);
    // Here 0 means not locked, so a null table locks nobody out, whereas 1 from the add and unlock
    // calls means failure.
    EXPECT_EQ(vyra_antiattack_is_ip_locked(nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(vyra_antiattack_unlocked_ip(table_, nullptr, nullptr), 1u);
}

TEST(LockOutHash, NameHashUsesSignedCharacters)
{
    EXPECT_EQ(GenHash(nullptr), 0u);
    // Each step multiplies by 131 and adds the character: 97 * 131 + 98 = 12805. With the byte
    // 0x80, read as -128, the second step gives 12707 - 128 = 12579.
    EXPECT_EQ(GenHash("ab"), 97u * 131u + 98u);
    // A byte above 127 counts as a negative value.
    EXPECT_EQ(GenHash("\xff"), static_cast<uint32_t>(-1));
    EXPECT_EQ(GenHash("a\x80"), 97u * 131u - 128u);
}

std::vector<std::string> *g_antiLines = new std::vector<std::string>;

TEST(LockOutLog, LevelsAboveTheLimitAreDropped)
{
    vyra_antiattack_register_logfunc([](const char *t) { g_antiLines->push_back(t); });
    ANTI_ATTACK_LOG(5, "kept %d", 5);
    ANTI_ATTACK_LOG(6, "dropped %d", 6);
    vyra_antiattack_register_logfunc(nullptr);
    // With the function unregistered, a level that would otherwise pass must be dropped without a
    // call through null.
    ANTI_ATTACK_LOG(1, "no function");
    EXPECT_EQ(*g_antiLines, std::vector<std::string>{"kept 5"});
}

}  // namespace
