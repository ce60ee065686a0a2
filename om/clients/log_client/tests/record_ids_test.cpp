// The process and thread ids a record carries: the caller's own, on every thread, and the
// child's after a fork (the ids are kept per thread between records).
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "log_client_internal.h"

namespace {

struct Ids {
    uint32_t pid;
    uint32_t tid;
};

// A file name with its folder, so that the call prints nothing: a forked child of this program
// (whose bus and service threads run on) may then take no lock and make nothing.
Ids RecordIds()
{
    PLogInfo record;
    std::memset(&record, 0, sizeof(record));
    if (AddLogBaseInfo(3, VYRA_OM_LOG_TYPE_SYSTEM, 7, "src/ids.c", 9, &record) != 0u) {
        return {0, 0};
    }
    return {record.pid, record.tid};
}

Ids SystemIds() { return {static_cast<uint32_t>(getpid()), static_cast<uint32_t>(syscall(SYS_gettid))}; }

TEST(RecordIds, EveryThreadWritesItsOwnIds)
{
    const Ids mine = RecordIds();
    EXPECT_EQ(mine.pid, SystemIds().pid);
    EXPECT_EQ(mine.tid, SystemIds().tid);
    Ids other = {0, 0};
    Ids otherSystem = {1, 1};
    std::thread([&] {
        (void)RecordIds();
        other = RecordIds();
        otherSystem = SystemIds();
    }).join();
    EXPECT_EQ(other.pid, mine.pid);
    EXPECT_EQ(other.tid, otherSystem.tid);
    EXPECT_NE(other.tid, mine.tid);
    // The first thread's ids are still its own after the other thread's.
    EXPECT_EQ(RecordIds().tid, mine.tid);
}

TEST(RecordIds, AForkedChildWritesItsOwnIds)
{
    (void)RecordIds();  // the parent's ids are known to this thread before the fork
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Ids got[2] = {RecordIds(), SystemIds()};
        const ssize_t n = write(fds[1], got, sizeof(got));
        _exit(n == static_cast<ssize_t>(sizeof(got)) ? 0 : 1);
    }
    close(fds[1]);
    Ids got[2] = {};
    const ssize_t n = read(fds[0], got, sizeof(got));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof(got)));
    EXPECT_EQ(got[0].pid, static_cast<uint32_t>(child));
    EXPECT_EQ(got[0].pid, got[1].pid);
    EXPECT_EQ(got[0].tid, got[1].tid);
    EXPECT_NE(got[0].pid, static_cast<uint32_t>(getpid()));
    // The parent's thread keeps its own.
    EXPECT_EQ(RecordIds().pid, static_cast<uint32_t>(getpid()));
}

}  // namespace
