// List behaviour: order, end marker, erase while walking, copies and releases, deinit.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vos_list.h"
#include "vyra_os_mem.h"

namespace {

// Walks forward through the iterator functions only, so it checks the next links. The tests
// compare it with ContentsBackwards to catch a node that is linked in one direction only.
std::vector<uintptr_t> Contents(VosList *list)
{
    std::vector<uintptr_t> out;
    for (VosListIterator it = VOS_ListIterBegin(list); it != VOS_ListIterEnd(list); it = VOS_ListIterNext(list, it)) {
        out.push_back(VOS_ListIterData(it));
    }
    return out;
}

// Walks backwards through the prev links: a broken prev link shows up here.
std::vector<uintptr_t> ContentsBackwards(VosList *list)
{
    std::vector<uintptr_t> out;
    // The head is a marker node in a closed ring: its prev is the last node, and the walk ends on
    // coming back to it. On an empty list prev is the head itself, so the loop does not run.
    for (VosListNode *n = list->head.prev; n != &list->head; n = n->prev) {
        // Inserting at the front undoes the reverse walk, so the result compares directly with
        // Contents.
        out.insert(out.begin(), n->data);
    }
    return out;
}

TEST(VosList, EmptyListIsItsOwnEndMarker)
{
    VosList list;
    ASSERT_EQ(VOS_ListInit(&list, nullptr), 0);
    EXPECT_TRUE(VOS_ListEmpty(&list));
    EXPECT_EQ(VOS_ListSize(&list), 0u);
    EXPECT_EQ(VOS_ListIterBegin(&list), VOS_ListIterEnd(&list));
    EXPECT_EQ(VOS_ListIterEnd(&list), &list.head);
    // Front and back of an empty list read as 0, which a stored 0 would look like too.
    // VOS_ListEmpty tells the two apart.
    EXPECT_EQ(VOS_ListFront(&list), 0u);
    EXPECT_EQ(VOS_ListBack(&list), 0u);
    VOS_ListPopFront(&list); // nothing to do, nothing breaks
    VOS_ListPopBack(&list);
    EXPECT_EQ(VOS_ListIterNext(&list, VOS_ListIterEnd(&list)), VOS_ListIterEnd(&list));
    // Stepping from or erasing the end marker changes nothing and returns the marker, so the
    // embedded head is never unlinked or released as a node.
    EXPECT_EQ(VOS_ListIterErase(&list, VOS_ListIterEnd(&list)), VOS_ListIterEnd(&list));
    EXPECT_EQ(VOS_ListSize(&list), 0u);
    EXPECT_EQ(VOS_ListInit(nullptr, nullptr), 1);
}

// A table of operations against the expected contents after each.
TEST(VosList, PushPopAndInsertKeepOrderBothWays)
{
    VosList list;
    ASSERT_EQ(VOS_ListInit(&list, nullptr), 0);
    enum Op { kPushFront, kPushBack, kPopFront, kPopBack, kInsertBeforeSecond, kInsertBeforeEnd };
    struct Step {
        Op op;
        uintptr_t data;
        std::vector<uintptr_t> expected;
    };
    // The steps build on one list, so each expected vector is the result of all steps up to it.
    // For the pop steps the data field is unused.
    const Step steps[] = {
        {kPushBack, 2, {2}},
        {kPushFront, 1, {1, 2}},
        {kPushBack, 3, {1, 2, 3}},
        {kInsertBeforeSecond, 9, {1, 9, 2, 3}},
        {kInsertBeforeEnd, 4, {1, 9, 2, 3, 4}},
        {kPopFront, 0, {9, 2, 3, 4}},
        {kPopBack, 0, {9, 2, 3}},
        {kPopBack, 0, {9, 2}},
        {kPopFront, 0, {2}},
        {kPopFront, 0, {}},
        {kPushFront, 5, {5}},
    };
    for (const auto &s : steps) {
        switch (s.op) {
        case kPushFront: ASSERT_EQ(VOS_ListPushFront(&list, s.data), 0); break;
        case kPushBack: ASSERT_EQ(VOS_ListPushBack(&list, s.data), 0); break;
        case kPopFront: VOS_ListPopFront(&list); break;
        case kPopBack: VOS_ListPopBack(&list); break;
        case kInsertBeforeSecond:
            // Insert places the new node before the given iterator. The second node of {1, 2, 3}
            // is 2, so 9 goes between 1 and 2.
            ASSERT_EQ(VOS_ListInsert(&list, VOS_ListIterNext(&list, VOS_ListIterBegin(&list)), s.data), 0);
            break;
        case kInsertBeforeEnd: ASSERT_EQ(VOS_ListInsert(&list, VOS_ListIterEnd(&list), s.data), 0); break;
        }
        EXPECT_EQ(Contents(&list), s.expected);
        EXPECT_EQ(ContentsBackwards(&list), s.expected);
        EXPECT_EQ(VOS_ListSize(&list), s.expected.size());
        // Calling front() or back() on an empty vector is undefined, so the end values are
        // compared only when something is expected.
        if (!s.expected.empty()) {
            EXPECT_EQ(VOS_ListFront(&list), s.expected.front());
            EXPECT_EQ(VOS_ListBack(&list), s.expected.back());
        }
    }
    VOS_ListDeinit(&list);
    EXPECT_TRUE(VOS_ListEmpty(&list));
}

TEST(VosList, EraseWhileWalkingReturnsTheNextNode)
{
    VosList list;
    ASSERT_EQ(VOS_ListInit(&list, nullptr), 0);
    for (uintptr_t i = 1; i <= 10; ++i) {
        ASSERT_EQ(VOS_ListPushBack(&list, i), 0);
    }
    std::vector<uintptr_t> visited;
    VosListIterator it = VOS_ListIterBegin(&list);
    while (it != VOS_ListIterEnd(&list)) {
        // Read before the erase below, which releases the node. The loop continues from the
        // returned iterator, because the old one no longer names a node.
        visited.push_back(VOS_ListIterData(it));
        it = (VOS_ListIterData(it) % 2 == 0) ? VOS_ListIterErase(&list, it) : VOS_ListIterNext(&list, it);
    }
    // All ten values appear, so erasing 2 moved the walk to 3 without skipping it or visiting it
    // twice.
    EXPECT_EQ(visited, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Contents(&list), (std::vector<uintptr_t>{1, 3, 5, 7, 9}));
    EXPECT_EQ(ContentsBackwards(&list), (std::vector<uintptr_t>{1, 3, 5, 7, 9}));
    // Erasing the last node hands back the end marker.
    EXPECT_EQ(VOS_ListIterErase(&list, list.head.prev), VOS_ListIterEnd(&list));
    EXPECT_EQ(VOS_ListSize(&list), 4u);
    VOS_ListDeinit(&list);
}

// Copies are heap texts made through the monitored allocator, as the bus copies records.
int g_copies = 0;
// Counters and switch are global because the copy and release functions get only the data word.
// SetUp resets them, since they outlive each test.
int g_releases = 0;
bool g_failCopy = false;

uintptr_t CopyText(uintptr_t data)
{
    // A result of 0 tells the list that the copy failed. Nothing is counted then, so g_copies
    // holds successful copies only.
    if (g_failCopy) {
        return 0;
    }
    const char *text = reinterpret_cast<const char *>(data);
    // One byte more than strlen for the terminator. The block has to come from OsMemMalloc because
    // ReleaseText hands it to OsMemFree.
    auto *copy = static_cast<char *>(OsMemMalloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    g_copies++;
    return reinterpret_cast<uintptr_t>(copy);
}

void ReleaseText(uintptr_t data)
{
    g_releases++;
    OsMemFree(reinterpret_cast<void *>(data));
}

class VosListCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_copies = g_releases = 0;
        g_failCopy = false;
        ASSERT_EQ(VOS_ListInit(&list_, &ops_), 0);
    }
    // Also runs after tests that have already deinitialised the list; on an empty list there is
    // nothing left to release.
    void TearDown() override { VOS_ListDeinit(&list_); }
    const VosDupFreeFuncPair ops_ = {CopyText, ReleaseText};
    VosList list_;
};

TEST_F(VosListCopies, NodesHoldPrivateCopiesReleasedOnEveryRemoval)
{
    std::string caller = "sender";
    ASSERT_EQ(VOS_ListPushBack(&list_, reinterpret_cast<uintptr_t>(caller.c_str())), 0);
    // Changes the caller's string after the push. The list still reads "sender", so it does not
    // refer to the caller's buffer.
    caller = "changed";
    EXPECT_STREQ(reinterpret_cast<const char *>(VOS_ListFront(&list_)), "sender");
    for (const char *t : {"a", "b", "c", "d"}) {
        ASSERT_EQ(VOS_ListPushFront(&list_, reinterpret_cast<uintptr_t>(t)), 0);
    }
    // One push at the back and four at the front make 5 copies, in the order d, c, b, a, sender.
    // The removals below take them from both ends and through an iterator.
    EXPECT_EQ(g_copies, 5);
    VOS_ListPopFront(&list_);                                  // "d"
    VOS_ListPopBack(&list_);                                   // "sender"
    VOS_ListIterErase(&list_, VOS_ListIterBegin(&list_));      // "c"
    EXPECT_EQ(g_releases, 3);
    VOS_ListDeinit(&list_);                                    // "b", "a"
    EXPECT_EQ(g_releases, 5);
}

TEST_F(VosListCopies, FailedCopyLeavesTheListUnchanged)
{
    ASSERT_EQ(VOS_ListPushBack(&list_, reinterpret_cast<uintptr_t>("kept")), 0);
    g_failCopy = true;
    EXPECT_EQ(VOS_ListPushBack(&list_, reinterpret_cast<uintptr_t>("lost")), 1);
    EXPECT_EQ(VOS_ListPushFront(&list_, reinterpret_cast<uintptr_t>("lost")), 1);
    // The three ways of adding a node are each tried with a failing copy. A size of 1 and an end
    // marker right after "kept" show that no half-made node stayed linked.
    EXPECT_EQ(VOS_ListInsert(&list_, VOS_ListIterEnd(&list_), reinterpret_cast<uintptr_t>("lost")), 1);
    EXPECT_EQ(VOS_ListSize(&list_), 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(VOS_ListBack(&list_)), "kept");
    EXPECT_EQ(VOS_ListIterNext(&list_, VOS_ListIterBegin(&list_)), VOS_ListIterEnd(&list_));
}

TEST_F(VosListCopies, DeinitForgetsFunctionsOnlyWhenTheListHadNodes)
{
    // Deinit of an empty list keeps its copy function: the next push still copies.
    VOS_ListDeinit(&list_);
    std::string text = "first";
    ASSERT_EQ(VOS_ListPushBack(&list_, reinterpret_cast<uintptr_t>(text.c_str())), 0);
    EXPECT_EQ(g_copies, 1);
    EXPECT_NE(VOS_ListFront(&list_), reinterpret_cast<uintptr_t>(text.c_str()));

    // Deinit of a list with nodes releases them and forgets both functions.
    VOS_ListDeinit(&list_);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(list_.dupFunc, nullptr);
    EXPECT_EQ(list_.freeFunc, nullptr);
    // 1234 is no valid address: had the list kept CopyText, this push would try to read text from
    // it. The pop below likewise must not pass it to ReleaseText, so g_releases stays 1.
    ASSERT_EQ(VOS_ListPushBack(&list_, 1234), 0);
    EXPECT_EQ(VOS_ListFront(&list_), 1234u); // stored as given, no copy made
    VOS_ListPopFront(&list_);
    EXPECT_EQ(g_releases, 1);
}

TEST(VosList, RawInsertLinksACallerMadeNode)
{
    VosList list;
    ASSERT_EQ(VOS_ListInit(&list, nullptr), 0);
    ASSERT_EQ(VOS_ListPushBack(&list, 1), 0);
    ASSERT_EQ(VOS_ListPushBack(&list, 3), 0);
    // Allocated with OsMemMalloc because the list takes the node over and releases it in
    // VOS_ListDeinit.
    auto *node = static_cast<VosListNode *>(OsMemMalloc(sizeof(VosListNode)));
    ASSERT_NE(node, nullptr);
    // Fills in the node's data. With no copy function the word 2 is stored as it is, and this
    // comes before linking so that the list never holds a node without data.
    ASSERT_EQ(DupUserData(nullptr, node, 2), 0);
    // The new node goes before the one given, here the last node 3, which yields 1, 2, 3. The raw
    // insert also updates the size.
    VOS_RawListInsert(&list, list.head.prev, node);
    EXPECT_EQ(VOS_ListSize(&list), 3u);
    EXPECT_EQ(Contents(&list), (std::vector<uintptr_t>{1, 2, 3}));
    EXPECT_EQ(ContentsBackwards(&list), (std::vector<uintptr_t>{1, 2, 3}));
    VOS_ListDeinit(&list); // frees the caller-made node too (ASan checks the pairing)
    EXPECT_EQ(VOS_ListSize(&list), 0u);
}

} // namespace
