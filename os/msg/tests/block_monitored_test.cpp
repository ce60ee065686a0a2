// Under the monitored allocator every bus data block is the allocator's own: none is kept for
// reuse, so each one's record and guard page see it come and go. The allocator's mode is
// fixed by the first call through it, so the scenario runs in a child process whose first
// action switches monitoring on; this program's own process never calls it before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "msg_internal.h"
#include "vyra_os_mem.h"

namespace {

void IgnoreReport(const char *text, uint32_t len)
{
    (void)text;
    (void)len;
}

// Exit codes of the child: which step failed.
enum : int { kOk = 0, kNotMonitored = 2, kNotLive = 3, kKept = 4, kReused = 5 };

int MonitoredScenario()
{
    (void)OsMemInitMemMange();
    if (OsMemGetMemStatus(IgnoreReport) != 0) {
        return kNotMonitored;
    }
    for (uint32_t size : {1u, 64u, 100u, 2048u}) {
        auto *p = static_cast<uint8_t *>(SimpleMsgAllocBuffer(size));
        if (p == nullptr) {
            return kNotLive;
        }
        void *head = p - MSG_BUF_HEAD_LEN;
        MemRec rec;
        if (SysMemCheckUserAddr(head, &rec) < 0 || rec.size != MSG_BUF_HEAD_LEN + size) {
            return kNotLive;  // not the allocator's block, or rounded up past its guard page
        }
        SimpleMsgReleaseBuffer(p, size);
        if (SysMemCheckUserAddr(head, nullptr) >= 0) {
            return kKept;
        }
        for (int cls = 0; cls < MSG_RECYCLE_CLASSES; ++cls) {
            if (MsgRecycleCountForTest(cls) != 0) {
                return kReused;
            }
        }
    }
    return kOk;
}

}  // namespace

TEST(MonitoredBlocks, EveryBlockGoesBackToTheMonitoredAllocator)
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(MonitoredScenario());
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kOk, WEXITSTATUS(status));
}
