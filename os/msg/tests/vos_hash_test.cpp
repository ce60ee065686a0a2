// Hash table behaviour: known hash values, insert/find rules, iteration and erase order,
// ownership of keys and values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vos_hash.h"

namespace {

// A bucket count of 0 asks for the raw 32-bit hash. Any other count gives that hash modulo the
// count: key 0 hashes to 3399731875, and 3399731875 % 128 = 35.
struct IntHashCase {
    uintptr_t key;
    uint32_t buckets;
    uint32_t expected;
};

TEST(VosHashCode, IntegerHashGivesKnownValues)
{
    // Keys 2 and 0xDEADBEEF both land in bucket 101 of 128, although their raw hashes differ.
    // Unequal keys can therefore share a bucket, and a lookup needs the match function as well as
    // the hash.
    const IntHashCase cases[] = {
        {0, 0, 3399731875u},          {1, 0, 316017654u},   {2, 0, 632037349u},
        {0xDEADBEEFu, 0, 2463790437u}, {0, 128, 35},         {1, 128, 118},
        {2, 128, 101},                {0xDEADBEEFu, 128, 101},
        // Only the low 32 bits of a wider key count.
        {(uintptr_t{1} << 32) | 1u, 0, 316017654u},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VOS_HashCodeCalcInt(c.key, c.buckets), c.expected) << "key " << c.key << " n " << c.buckets;
    }
}

struct StrHashCase {
    const char *text;
    uint32_t buckets;
    uint32_t expected;
};

TEST(VosHashCode, StringHashTakesBytesAsSignedChars)
{
    // The figures follow h = h * 131 + c in 32-bit unsigned arithmetic, starting from 0. For "abc"
    // that is (97 * 131 + 98) * 131 + 99 = 1677554, and 1677554 % 128 = 114. "\xFF" adds -1, which
    // wraps to 4294967295.
    const StrHashCase cases[] = {
        {"abc", 0, 1677554u},
        {"abc", 128, 114},
        {"", 0, 0},
        {"taskMain", 0, 4007403242u},
        // 0xC3 0xA9 ("é") counts as -61 and -87, not 195 and 169.
        {"\xC3\xA9", 0, 4294959218u},
        {"\xFF", 0, 4294967295u},
        {"\xFF", 128, 127},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VOS_HashCodeCalcStr(reinterpret_cast<uintptr_t>(c.text), c.buckets), c.expected)
            << "text '" << c.text << "' n " << c.buckets;
    }
    // A null text pointer hashes to 0, the same as the empty string, instead of being read.
    EXPECT_EQ(VOS_HashCodeCalcStr(0, 128), 0u);
}

TEST(VosHashCode, MatchFunctions)
{
    EXPECT_TRUE(VOS_HashMatchInt(7, 7));
    EXPECT_FALSE(VOS_HashMatchInt(7, 8));
    // a and b hold equal text in two separate objects, so their addresses differ and a match can
    // only come from comparing the characters. c is a proper prefix of them, which shows that the
    // terminator counts too.
    std::string a = "pmsgBro", b = "pmsgBro", c = "pmsgBr";
    // Table keys travel as uintptr_t words, so a string key is its address cast to an integer. The
    // word is usable only while the string lives and stays unmodified.
    auto w = [](const std::string &s) { return reinterpret_cast<uintptr_t>(s.c_str()); };
    EXPECT_TRUE(VOS_HashMatchStr(w(a), w(b)));
    EXPECT_FALSE(VOS_HashMatchStr(w(a), w(c)));
    EXPECT_FALSE(VOS_HashMatchStr(w(a), 0));
    EXPECT_TRUE(VOS_HashMatchStr(0, 0));
}

// Lets a unique_ptr destroy the table on every way out of a test, including the early return of a
// failed ASSERT. unique_ptr skips the deleter for a null pointer, so a failed create never reaches
// VOS_HashDestory.
struct TableDeleter {
    void operator()(VosHashTable *t) const { VOS_HashDestory(t); }
};
using Table = std::unique_ptr<VosHashTable, TableDeleter>;

TEST(VosHashTable, CreateRefusesZeroBuckets)
{
    EXPECT_EQ(VOS_IntHashCreate(0), nullptr);
    EXPECT_EQ(VOS_StrHashCreate(0), nullptr);
}

TEST(VosHashTable, InsertOfPresentKeyFailsAndKeepsOldValue)
{
    Table t(VOS_IntHashCreate(128));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(VOS_HashEmpty(t.get()));
    // Insert reports 0 for a stored entry and 1 for a refused one. The second insert of 42 is
    // refused, so the size stays 1 and the lookups below still read 1000, not 2000.
    EXPECT_EQ(VOS_IntHashInsert(t.get(), 42, 1000), 0);
    EXPECT_EQ(VOS_IntHashInsert(t.get(), 42, 2000), 1);
    EXPECT_EQ(VOS_HashSize(t.get()), 1u);
    uintptr_t v = 0;
    EXPECT_EQ(VOS_HashAt(t.get(), 42, &v), 0);
    EXPECT_EQ(v, 1000u);
    EXPECT_EQ(VOS_HashAt(t.get(), 43, &v), 1);
    EXPECT_EQ(VOS_HashIterValue(VOS_IntHashFind(t.get(), 42)), 1000u);
    EXPECT_EQ(VOS_HashIterKey(VOS_IntHashFind(t.get(), 42)), 42u);
}

TEST(VosHashTable, MissingKeyFindsEndIteratorWhichIsLastBucketHead)
{
    Table t(VOS_IntHashCreate(16));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(VOS_IntHashInsert(t.get(), 5, 50), 0);
    VosHashIterator end = VOS_HashIterEnd(t.get());
    // The end marker is the address of a bucket head inside the table, index 15 of 16 here, not a
    // null pointer. Callers have to compare against VOS_HashIterEnd of the same table to detect a
    // miss.
    EXPECT_EQ(end, &t->buckets->heads[15]);
    EXPECT_EQ(VOS_IntHashFind(t.get(), 6), end);
    EXPECT_EQ(VOS_IntHashErase(t.get(), 6), end);
    EXPECT_EQ(VOS_HashSize(t.get()), 1u);
    // The end iterator designates no entry: its key and value read as 0.
    EXPECT_EQ(VOS_HashIterKey(end), 0u);
    EXPECT_EQ(VOS_HashIterValue(end), 0u);
    EXPECT_EQ(VOS_HashIterValue(nullptr), 0u);
    // Stepping from the end stays at the end, so one advance too many does not leave the table.
    EXPECT_EQ(VOS_HashIterNext(t.get(), end), end);
}

// Iteration goes bucket by bucket in index order, entries of one bucket in insertion order.
TEST(VosHashTable, IterationOrderIsBucketThenInsertion)
{
    // Few buckets on purpose: the loop below inserts 34 keys (1000, 997, ... 901), so some of the
    // 8 buckets must hold several entries and the order inside a bucket gets tested. The keys go
    // in descending, which keeps insertion order distinct from ascending key order.
    const uint32_t n = 8;
    Table t(VOS_IntHashCreate(n));
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<uint32_t, uintptr_t>> expected; // (bucket, key) in insertion order
    for (uintptr_t key = 1000; key > 900; key -= 3) {
        ASSERT_EQ(VOS_IntHashInsert(t.get(), key, key * 2), 0);
        expected.emplace_back(VOS_HashCodeCalcInt(key, n), key);
    }
    // The sort must be stable: it compares bucket numbers only, and entries of one bucket have to
    // keep the insertion order they already have in the vector. std::sort could reorder them and
    // make the expectation wrong.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<uintptr_t> seen;
    for (VosHashIterator it = VOS_HashIterBegin(t.get()); it != VOS_HashIterEnd(t.get());
         it = VOS_HashIterNext(t.get(), it)) {
        EXPECT_EQ(VOS_HashIterValue(it), VOS_HashIterKey(it) * 2);
        // An entry's bucket index can be worked out from the entry and the bucket array. It has to
        // agree with hashing the key again for the same bucket count.
        EXPECT_EQ(AdaptDataEntryKey(it, t->buckets), VOS_HashCodeCalcInt(VOS_HashIterKey(it), n));
        seen.push_back(VOS_HashIterKey(it));
    }
    // A fatal check, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], expected[i].second) << "position " << i;
    }
}

TEST(VosHashTable, EmptyTableIterationBeginsAtEnd)
{
    Table t(VOS_IntHashCreate(4));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(VOS_HashIterBegin(t.get()), VOS_HashIterEnd(t.get()));
    // Asking for the first entry from bucket 2 onwards gives the end marker when neither that
    // bucket nor a later one holds anything.
    EXPECT_EQ(HashFirstNodeByBktIndex(t->buckets, 2), VOS_HashIterEnd(t.get()));
}

// Keys 0..k with a constant hash land in one bucket; this gives full control of the layout.
uint32_t BucketIsKeyDiv100(uintptr_t key, uint32_t n)
{
    // With 5 buckets, 101 to 103 give 1 and 301 gives 3. A count of 0 is replaced by 1 so that the
    // modulo never divides by zero.
    return static_cast<uint32_t>(key / 100) % (n == 0 ? 1 : n);
}

TEST(VosHashTable, EraseReturnsTheIteratorAfterTheErasedEntry)
{
    // Buckets 1 and 3 hold entries; 0, 2 and 4 stay empty.
    Table t(VOS_HashCreate(5, BucketIsKeyDiv100, nullptr, nullptr, nullptr));
    ASSERT_NE(t, nullptr);
    for (uintptr_t key : {101, 102, 103, 301, 302}) {
        ASSERT_EQ(VOS_HashInsert(t.get(), key, key), 0);
    }
    // Taken once and compared after each erase: the end marker is a bucket head, not an entry, so
    // removing entries does not change it.
    VosHashIterator end = VOS_HashIterEnd(t.get());
    struct Case {
        uintptr_t erase;
        uintptr_t nextKey; // 0: the end iterator
    };
    // The cases run in order on one shrinking table, so each depends on those before it. By the
    // time 101 is erased, 102 and 103 are gone, bucket 1 becomes empty and the search passes the
    // empty bucket 2 to reach 301. Erasing 301 then leaves nothing, hence the end marker.
    const Case cases[] = {
        {102, 103}, // middle of a bucket: the next entry of that bucket
        {103, 301}, // last of a bucket: the first entry of the next non-empty bucket
        {302, 0},   // last entry of all: end
        {999, 0},   // absent: end
        {101, 301},
        {301, 0},
    };
    for (const auto &c : cases) {
        VosHashIterator next = VOS_HashErase(t.get(), c.erase);
        if (c.nextKey == 0) {
            EXPECT_EQ(next, end) << "erase " << c.erase;
        } else {
            // Fatal, since the end marker reads as key 0 and the key comparison below would then
            // only report a confusing second failure.
            ASSERT_NE(next, end) << "erase " << c.erase;
            EXPECT_EQ(VOS_HashIterKey(next), c.nextKey) << "erase " << c.erase;
        }
    }
    EXPECT_TRUE(VOS_HashEmpty(t.get()));
}

TEST(VosHashTable, EraseAllDuringIterationVisitsEachEntryOnce)
{
    Table t(VOS_IntHashCreate(16));
    ASSERT_NE(t, nullptr);
    const uintptr_t count = 1000;
    for (uintptr_t key = 0; key < count; ++key) {
        // Multiplying by 7919 spreads the keys out and keeps them distinct, so no insert is
        // refused as a duplicate. With 1000 entries in 16 buckets, the walk below crosses long
        // chains as well as bucket boundaries.
        ASSERT_EQ(VOS_IntHashInsert(t.get(), key * 7919, key), 0);
    }
    std::map<uintptr_t, int> visits;
    VosHashIterator it = VOS_HashIterBegin(t.get());
    while (it != VOS_HashIterEnd(t.get())) {
        visits[VOS_HashIterKey(it)]++;
        // The key is read from the entry before the erase releases it, and the walk goes on from
        // the returned iterator. Calling VOS_HashIterNext on the old iterator after the erase
        // would read a released entry.
        it = VOS_HashErase(t.get(), VOS_HashIterKey(it));
    }
    // 1000 distinct keys seen, with a count of 1 for each, rules out both skipped and repeated
    // entries.
    EXPECT_EQ(visits.size(), count);
    for (const auto &[key, n] : visits) {
        EXPECT_EQ(n, 1) << "key " << key;
    }
    EXPECT_EQ(VOS_HashSize(t.get()), 0u);
    EXPECT_EQ(VOS_HashIterBegin(t.get()), VOS_HashIterEnd(t.get()));
}

// An out-of-range custom hash must not index past the bucket array.
uint32_t HugeHash(uintptr_t key, uint32_t)
{
    // Ignores the bucket count it is given, so its result is far beyond any index of the 4-bucket
    // table used below.
    return static_cast<uint32_t>(key) + 1000000u;
}

TEST(VosHashTable, OutOfRangeCustomHashStaysInsideBuckets)
{
    Table t(VOS_HashCreate(4, HugeHash, VOS_HashMatchInt, nullptr, nullptr));
    ASSERT_NE(t, nullptr);
    for (uintptr_t key = 0; key < 10; ++key) {
        ASSERT_EQ(VOS_HashInsert(t.get(), key, key), 0);
    }
    uintptr_t v = 0;
    EXPECT_EQ(VOS_HashAt(t.get(), 9, &v), 0);
    EXPECT_EQ(v, 9u);
    // The table reduces the hash itself: (9 + 1000000) % 4 = 1, so key 9 sits in bucket 1.
    EXPECT_EQ(AdaptDataEntryKey(VOS_HashFind(t.get(), 9), t->buckets), (9u + 1000000u) % 4u);
}

TEST(VosHashTable, HookRegisterDefaultsToIntegerFunctions)
{
    VosHashHooks hooks;
    // Filled with a non-zero pattern so that a field the register call leaves untouched cannot
    // pass the null checks below by chance.
    std::memset(&hooks, 0xA5, sizeof(hooks));
    const VosDupFreeFuncPair keyOps = {nullptr, nullptr};
    // A null hash/match pair selects the integer functions, and a null value pair leaves the value
    // functions null. A key pair holding two null pointers likewise means keys are stored as
    // given.
    VosHashHookRegister(&hooks, nullptr, &keyOps, nullptr);
    EXPECT_EQ(hooks.hashFunc, &VOS_HashCodeCalcInt);
    EXPECT_EQ(hooks.matchFunc, &VOS_HashMatchInt);
    EXPECT_EQ(hooks.keyDupFunc, nullptr);
    EXPECT_EQ(hooks.valueFreeFunc, nullptr);

    const VosHashCodeMatchPair strPair = {VOS_HashCodeCalcStr, VOS_HashMatchStr};
    // Registering again on the same hooks replaces the earlier hash and match functions.
    VosHashHookRegister(&hooks, &strPair, nullptr, nullptr);
    EXPECT_EQ(hooks.hashFunc, &VOS_HashCodeCalcStr);
    EXPECT_EQ(hooks.matchFunc, &VOS_HashMatchStr);
}

TEST(VosStrHashTable, TableOwnsAPrivateCopyOfEveryKey)
{
    Table t(VOS_StrHashCreate(128));
    ASSERT_NE(t, nullptr);
    std::vector<std::string> names = {"pmsgBro", "sysctrl", "ConfigClient", "devm_client", "abc"};
    for (size_t i = 0; i < names.size(); ++i) {
        // The caller's text lives only for the call: ASan reports any later read of it.
        auto *text = new char[names[i].size() + 1];
        std::memcpy(text, names[i].c_str(), names[i].size() + 1);
        // Values start at 1, so a stored value can't be mistaken for the 0 that the end marker
        // reads as.
        ASSERT_EQ(VOS_StrHashInsert(t.get(), text, i + 1), 0);
        VosHashIterator it = VOS_StrHashFind(t.get(), text);
        EXPECT_NE(reinterpret_cast<const char *>(VOS_HashIterKey(it)), text);
        // Overwritten before it is freed, so a table that had kept the caller's pointer would also
        // fail the text comparisons below in a build without ASan.
        std::memset(text, 'x', names[i].size());
        delete[] text;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        std::string probe = names[i]; // an equal text at another address
        VosHashIterator it = VOS_StrHashFind(t.get(), probe.c_str());
        ASSERT_NE(it, VOS_HashIterEnd(t.get())) << names[i];
        EXPECT_STREQ(reinterpret_cast<const char *>(VOS_HashIterKey(it)), names[i].c_str());
        EXPECT_EQ(VOS_HashIterValue(it), i + 1);
    }
    // "abc" sits in bucket 114 of 128.
    VosHashIterator abc = VOS_StrHashFind(t.get(), "abc");
    EXPECT_EQ(AdaptDataEntryKey(abc, t->buckets), 114u);
    // "abc" was inserted last, so being first in its bucket also shows that none of the other
    // names shares bucket 114 with it.
    EXPECT_EQ(HashFirstNodeByBktIndex(t->buckets, 114), abc);
    // The literal has another address than the stored copy, so the refusal rests on equal text. A
    // null key is refused with the same result, and neither call changes the size.
    EXPECT_EQ(VOS_StrHashInsert(t.get(), "abc", 99), 1);
    EXPECT_EQ(VOS_StrHashInsert(t.get(), nullptr, 1), 1);
    EXPECT_EQ(VOS_HashSize(t.get()), names.size());
    // Erase frees the key copy (a leak or double free shows under ASan).
    VOS_StrHashErase(t.get(), "sysctrl");
    EXPECT_EQ(VOS_StrHashFind(t.get(), "sysctrl"), VOS_HashIterEnd(t.get()));
    EXPECT_EQ(VOS_HashSize(t.get()), names.size() - 1);
}

// Counting copy and release functions: every stored word is released exactly once.
struct Ledger {
    // Holds the words currently owned by the table, key copies and value copies together. A
    // multiset keeps equal words apart, so each needs a release of its own.
    std::multiset<uintptr_t> live;
    int dups = 0;
    int frees = 0;
    // Makes CountingKeyDup return 0, which the table takes as a failed copy.
    bool failKeyCopy = false;
};
// The copy and release functions receive only the data word, with no context argument, so they
// reach the current test's ledger through this pointer. It has to be set before a table using them
// does any work.
Ledger *g_ledger = nullptr;

// Key copies keep the key's value (a copy must hash and match like the original); value
// copies are shifted so the test can tell a copy from the original.
uintptr_t CountingKeyDup(uintptr_t data)
{
    // Returns before counting, so dups holds successful copies only. As 0 signals failure, the
    // ownership tests use keys from 1 upwards.
    if (g_ledger->failKeyCopy) {
        return 0;
    }
    g_ledger->dups++;
    g_ledger->live.insert(data);
    return data;
}

uintptr_t CountingValueDup(uintptr_t data)
{
    g_ledger->dups++;
    uintptr_t copy = data + 0x10000;
    g_ledger->live.insert(copy);
    return copy;
}

void CountingFree(uintptr_t data)
{
    g_ledger->frees++;
    auto it = g_ledger->live.find(data);
    // The fatal check returns from the function at once, which keeps the erase below from being
    // called with the end iterator. ASSERT macros need a function returning void, as this one
    // does.
    ASSERT_NE(it, g_ledger->live.end()) << "released a word that was never stored: " << data;
    // Erasing by iterator removes one occurrence. Erasing by value would drop all equal words and
    // hide a missing release.
    g_ledger->live.erase(it);
}

class VosHashOwnership : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the counts start from zero. TearDown runs
    // after the test body has ended, so a Table local to the body is destroyed while the pointer
    // is still set.
    void SetUp() override { g_ledger = &ledger_; }
    void TearDown() override { g_ledger = nullptr; }
    Ledger ledger_;
};

TEST_F(VosHashOwnership, EveryCopyIsReleasedOnceByEraseClearAndDestroy)
{
    const VosDupFreeFuncPair keyOps = {CountingKeyDup, CountingFree};
    const VosDupFreeFuncPair valueOps = {CountingValueDup, CountingFree};
    // A plain pointer instead of Table, because destroying the table is a step of this test and
    // the counts are checked afterwards. Null hash and match functions select the integer ones.
    VosHashTable *t = VOS_HashCreate(8, nullptr, nullptr, &keyOps, &valueOps);
    ASSERT_NE(t, nullptr);
    for (uintptr_t k = 1; k <= 20; ++k) {
        ASSERT_EQ(VOS_HashInsert(t, k, k * 100), 0);
    }
    // 20 inserts copy one key and one value each, which makes 40.
    EXPECT_EQ(ledger_.dups, 40);
    uintptr_t v = 0;
    EXPECT_EQ(VOS_HashAt(t, 5, &v), 0);
    EXPECT_EQ(v, 0x10000u + 500u);

    VOS_HashErase(t, 5);
    EXPECT_EQ(ledger_.frees, 2);

    VOS_HashClear(t);
    // Erasing key 5 released 2 words; clearing the remaining 19 entries releases 38 more, 40 in
    // total. The bucket array survives the clear with its 8 buckets.
    EXPECT_EQ(ledger_.frees, 40);
    EXPECT_TRUE(VOS_HashEmpty(t));
    EXPECT_EQ(t->buckets->bucketNum, 8u);
    // Still usable after a clear.
    ASSERT_EQ(VOS_HashInsert(t, 3, 4), 0);
    ASSERT_EQ(VOS_HashInsert(t, 5, 6), 0);
    VOS_HashDestory(t);
    // The two entries added after the clear account for 4 more releases: 40 + 4 = 44.
    EXPECT_EQ(ledger_.frees, 44);
    EXPECT_TRUE(ledger_.live.empty());
}

TEST_F(VosHashOwnership, FailedKeyCopyFailsInsertAndChangesNothing)
{
    const VosDupFreeFuncPair keyOps = {CountingKeyDup, CountingFree};
    const VosDupFreeFuncPair valueOps = {CountingValueDup, CountingFree};
    Table t(VOS_HashCreate(8, nullptr, nullptr, &keyOps, &valueOps));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(VOS_HashInsert(t.get(), 1, 1), 0);
    ledger_.failKeyCopy = true;
    EXPECT_EQ(VOS_HashInsert(t.get(), 2, 2), 1);
    ledger_.failKeyCopy = false;
    EXPECT_EQ(VOS_HashSize(t.get()), 1u);
    // The count of 2 comes from the first insert alone. It also fixes the order inside an insert:
    // the key is copied before the value, so a failed key copy leaves no value copy to release.
    EXPECT_EQ(ledger_.dups, 2); // the value of the failed insert was never copied
    EXPECT_EQ(VOS_HashFind(t.get(), 2), VOS_HashIterEnd(t.get()));
}

TEST(VosHashTable, IntegerKeysUseWholeWordForMatching)
{
    // Two keys with the same low 32 bits share a bucket but are different keys.
    Table t(VOS_IntHashCreate(128));
    ASSERT_NE(t, nullptr);
    const uintptr_t low = 77, high = (uintptr_t{1} << 40) | 77u;
    EXPECT_EQ(VOS_IntHashInsert(t.get(), low, 1), 0);
    // Returns 0, not the 1 of a duplicate: the hash sees only the low 32 bits, 77 for both keys,
    // but matching compares the full words.
    EXPECT_EQ(VOS_IntHashInsert(t.get(), high, 2), 0);
    EXPECT_EQ(VOS_HashIterValue(VOS_IntHashFind(t.get(), high)), 2u);
    EXPECT_EQ(VOS_HashIterValue(VOS_IntHashFind(t.get(), low)), 1u);
    // Compares two entries by their keys; an entry matches itself, while two entries of the same
    // bucket with different keys do not match.
    EXPECT_TRUE(AdaptDataEntryMatch(VOS_IntHashFind(t.get(), low), VOS_IntHashFind(t.get(), low)));
    EXPECT_FALSE(AdaptDataEntryMatch(VOS_IntHashFind(t.get(), low), VOS_IntHashFind(t.get(), high)));
}

} // namespace
