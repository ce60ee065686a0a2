// Containers under memory exhaustion: with the monitored allocator's record table full,
// every allocation fails, so each failure path of the containers runs for real.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "vos_hash.h"
#include "vos_list.h"
#include "vyra_os_mem.h"

namespace {

[[noreturn]] void Fail(int code, const char *what)
{
    std::fprintf(stderr, "exhaustion check %d failed: %s\n", code, what);
    std::fflush(stderr);
    _exit(code);
}

// Runs in a fresh process: monitoring can only be switched on before the first allocation.
[[noreturn]] void RunExhaustion()
{
    if (OsMemSetMaxRec(1000) != 1000 || OsMemInitMemMange() != 0) {
        Fail(2, "monitoring could not be switched on");
    }
    VosHashTable *strTable = VOS_StrHashCreate(128);
    if (strTable == nullptr || VOS_StrHashInsert(strTable, "kept", 1) != 0) {
        Fail(3, "table before exhaustion");
    }
    VosList list;
    VOS_ListInit(&list, nullptr);

    std::vector<void *> blocks;
    for (void *p; (p = OsMemMalloc(16)) != nullptr;) {
        blocks.push_back(p);
        if (blocks.size() > 2000) {
            Fail(4, "the record limit never ran out");
        }
    }
    auto release = [&blocks](size_t n) {
        for (size_t i = 0; i < n; ++i) {
            OsMemFree(blocks.back());
            blocks.pop_back();
        }
    };

    // No record left: nothing can be created or inserted, and nothing changes.
    if (VOS_IntHashCreate(16) != nullptr) {
        Fail(5, "create without memory");
    }
    if (VOS_StrHashInsert(strTable, "new", 2) != 1 || VOS_HashSize(strTable) != 1) {
        Fail(6, "insert without memory");
    }
    if (VOS_ListPushBack(&list, 7) != 1 || VOS_ListPushFront(&list, 7) != 1 || !VOS_ListEmpty(&list)) {
        Fail(7, "push without memory");
    }

    // One record: the entry is allocated but the key copy fails; the entry goes back.
    release(1);
    if (VOS_StrHashInsert(strTable, "new", 2) != 1 || VOS_HashSize(strTable) != 1 ||
        VOS_StrHashFind(strTable, "new") != VOS_HashIterEnd(strTable)) {
        Fail(8, "insert whose key copy fails");
    }
    // The table record is allocated but its buckets are not; the table goes back.
    if (VOS_StrHashCreate(8) != nullptr) {
        Fail(9, "create whose buckets fail");
    }
    void *probe = OsMemMalloc(16);
    if (probe == nullptr) {
        Fail(10, "a failed insert or create kept a record");
    }
    OsMemFree(probe);

    // Two records: entry and key copy both fit.
    release(1);
    if (VOS_StrHashInsert(strTable, "new", 2) != 0 || VOS_HashSize(strTable) != 2) {
        Fail(11, "insert after memory came back");
    }
    uintptr_t v = 0;
    if (VOS_HashAt(strTable, reinterpret_cast<uintptr_t>("new"), &v) != 0 || v != 2) {
        Fail(12, "value after memory came back");
    }

    release(blocks.size());
    VOS_HashDestory(strTable);
    VOS_ListDeinit(&list);
    std::fflush(stderr);
    _exit(0);
}

TEST(VosMemoryDeathTest, ExhaustionFailsCleanlyAndLeavesContainersUnchanged)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunExhaustion(), ::testing::ExitedWithCode(0), "");
}

} // namespace
