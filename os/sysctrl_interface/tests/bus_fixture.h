// A bus named "sysctrl", as the boot leaves it, with a test task "sysctrl" that records every
// notice and can answer requests, plus recording handlers and entries for task tables.
#ifndef VYRA_OS_SYSCTRL_TEST_BUS_FIXTURE_H
#define VYRA_OS_SYSCTRL_TEST_BUS_FIXTURE_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_names.h"

namespace sysctrl_test {

using namespace std::chrono_literals;

inline std::string CurrentThreadName()
{
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Every thread of this process with its name, from /proc: thread id to name.
inline std::map<std::string, std::string> ThreadsById()
{
    std::map<std::string, std::string> threads;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return threads;
    }
    while (dirent *ent = readdir(dir)) {
        if (ent->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + ent->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) {
            threads[ent->d_name] = name;
        }
    }
    closedir(dir);
    return threads;
}

// Names of every thread of this process, from /proc.
inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto &t : ThreadsById()) {
        names.push_back(t.second);
    }
    return names;
}

inline size_t CountThreadsNamed(const std::string &name)
{
    size_t n = 0;
    for (const std::string &t : ThreadNames()) {
        n += (t == name) ? 1 : 0;
    }
    return n;
}

// The process loop thread's name, "OS_PROCMAIN_MSGHANDLE" cut to the 15 characters kept.
constexpr char kProcLoopThreadName[] = "OS_PROCMAIN_MSG";

inline bool WaitThreadCount(const std::string &name, size_t n,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (CountThreadsNamed(name) != n) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The threads that exist now: a later wait counts only threads started after this.
typedef std::map<std::string, std::string> ThreadSnapshot;

// Waits until exactly n threads named name run that were not in before. A thread an earlier test
// started may not have run yet, and so not have named itself, when the next test begins: counted
// among the threads before, it would end during the count and leave it one short.
inline bool WaitNewThreadCount(const std::string &name, const ThreadSnapshot &before, size_t n,
                               std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        size_t count = 0;
        for (const auto &t : ThreadsById()) {
            count += t.second == name && before.count(t.first) == 0 ? 1 : 0;
        }
        if (count == n) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline std::string Field(const char *field, size_t len = OS_MSG_NAME_LEN)
{
    return std::string(field, strnlen(field, len));
}

// One message as a handler saw it.
struct Received {
    TagMsgBlock head;
    std::vector<uint8_t> data;
    std::string thread;

    OsServiceInfo Record() const
    {
        OsServiceInfo info;
        std::memset(&info, 0, sizeof(info));
        std::memcpy(&info, data.data(), std::min(data.size(), sizeof(info)));
        return info;
    }
    std::string Text() const { return std::string(data.begin(), data.end()); }
};

class MessageBox {
public:
    void Add(const TagMsgBlock *msg)
    {
        Received r;
        r.head = *msg;
        if (msg->data != nullptr && msg->dataLen != 0) {
            const uint8_t *p = static_cast<const uint8_t *>(msg->data);
            r.data.assign(p, p + msg->dataLen);
        }
        r.head.data = nullptr;
        r.thread = CurrentThreadName();
        std::lock_guard<std::mutex> lock(mu_);
        items_.push_back(std::move(r));
        cv_.notify_all();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        items_.clear();
    }
    std::vector<Received> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return items_;
    }
    // Waits until pred holds for the messages received so far.
    bool WaitUntil(const std::function<bool(const std::vector<Received> &)> &pred,
                   std::chrono::milliseconds limit = 30000ms)
    {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, limit, [&] { return pred(items_); });
    }
    bool WaitCount(size_t n, std::chrono::milliseconds limit = 30000ms)
    {
        return WaitUntil([n](const std::vector<Received> &v) { return v.size() >= n; }, limit);
    }
    bool WaitForId(uint32_t msgId, std::chrono::milliseconds limit = 30000ms)
    {
        return WaitUntil([msgId](const std::vector<Received> &v) { return CountId(v, msgId) > 0; },
                         limit);
    }
    static size_t CountId(const std::vector<Received> &v, uint32_t msgId)
    {
        size_t n = 0;
        for (const Received &r : v) {
            n += (r.head.msgId == msgId) ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Received> items_;
};

// The boxes below are never destroyed: the entries of a service's table run on detached threads
// that may still note themselves or receive while the program exits.

// What the test "sysctrl" task answers to a synchronous request.
struct Reply {
    enum Kind { kNone, kBytes } kind = kNone;
    std::vector<uint8_t> bytes;  // empty: an answer without data
};

inline MessageBox &SysctrlBox()
{
    static MessageBox *box = new MessageBox;
    return *box;
}

inline MessageBox &TaskBox()
{
    static MessageBox *box = new MessageBox;
    return *box;
}

inline std::mutex &ReplyLock()
{
    static std::mutex *mu = new std::mutex;
    return *mu;
}

inline Reply &CurrentReply()
{
    static Reply *reply = new Reply;
    return *reply;
}

inline void SetReply(const Reply &reply)
{
    std::lock_guard<std::mutex> lock(ReplyLock());
    CurrentReply() = reply;
}

inline int SysctrlHandler(TagMsgBlock *msg)
{
    SysctrlBox().Add(msg);
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(ReplyLock());
            reply = CurrentReply();
        }
        if (reply.kind == Reply::kBytes) {
            (void)OsMsgSynSendResp(msg, reply.bytes.empty() ? nullptr : reply.bytes.data(),
                                   static_cast<uint32_t>(reply.bytes.size()));
        }
    }
    return 0;
}

inline int TaskHandler(TagMsgBlock *msg)
{
    TaskBox().Add(msg);
    return 0;
}

// Entries that ran: the pointer each one received and the name of its thread.
struct EntryRun {
    const OsTaskInfo *self;
    std::string thread;
};

class EntryLog {
public:
    void Note(const OsTaskInfo *self)
    {
        std::lock_guard<std::mutex> lock(mu_);
        runs_.push_back({self, CurrentThreadName()});
        cv_.notify_all();
    }
    bool WaitCount(size_t n, std::chrono::milliseconds limit = 30000ms)
    {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, limit, [&] { return runs_.size() >= n; });
    }
    std::vector<EntryRun> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return runs_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        runs_.clear();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<EntryRun> runs_;
};

inline EntryLog &Entries()
{
    static EntryLog *log = new EntryLog;
    return *log;
}

// A gate that entries may wait at before they run their loop.
class Gate {
public:
    void Close()
    {
        std::lock_guard<std::mutex> lock(mu_);
        open_ = false;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mu_);
        open_ = true;
        cv_.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = true;
};

inline Gate &EntryGate()
{
    static Gate *gate = new Gate;
    return *gate;
}

// Notes itself and runs its task's loop, as a service's entries do.
inline int LoopEntry(OsTaskInfo *self)
{
    Entries().Note(self);
    (void)OsMsgTaskRoutineByName(self->name);
    return 0;
}

// Notes itself and waits at the gate before running the loop, so its ring fills.
inline int GatedLoopEntry(OsTaskInfo *self)
{
    Entries().Note(self);
    EntryGate().Pass();
    (void)OsMsgTaskRoutineByName(self->name);
    return 0;
}

// Notes itself and ends.
inline int NoteEntry(OsTaskInfo *self)
{
    Entries().Note(self);
    return 0;
}

inline OsTaskInfo MakeTask(const char *name, OsMsgHandler handler, OsTaskEntry entry,
                           uint32_t depth = 0, int32_t priority = 0, uint32_t stackSize = 0)
{
    OsTaskInfo info;
    std::memset(&info, 0, sizeof(info));
    vyra::test::CopyName(info.name, name);
    info.priority = priority;
    info.stackSize = stackSize;
    info.queueDepth = depth;
    info.handler = handler;
    info.entry = entry;
    return info;
}

// A header from (sendProc, no task) to (recvProc, recvTask); payload, a C string the caller
// keeps until the send returns, is the data. A send whose process names are
// equal takes the bus's direct ring path, which reports a missing task or a full ring.
inline TagMsgBlock MakeMsg(const char *sendProc, const char *recvProc, const char *recvTask,
                           uint32_t msgId, const char *payload = nullptr)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    vyra::test::CopyName(msg.sendProcName, sendProc);
    vyra::test::CopyName(msg.recvProcName, recvProc);
    vyra::test::CopyName(msg.recvTaskName, recvTask);
    msg.msgId = msgId;
    if (payload != nullptr && payload[0] != '\0') {
        msg.data = const_cast<char *>(payload);
        msg.dataLen = static_cast<uint32_t>(std::strlen(payload));
    }
    return msg;
}

// Sends to (proc, task) over the direct ring path: 0, or why the bus refused.
inline uint32_t SendDirect(const char *proc, const char *task, uint32_t msgId,
                           const char *payload = nullptr)
{
    TagMsgBlock msg = MakeMsg(proc, proc, task, msgId, payload);
    return OsMsgAsynSend(&msg);
}

// Keeps the local log inside a temporary directory of this test program; returns it.
inline const std::string &UseTempLogDir()
{
    static std::string dir = [] {
        std::string path = vyra::test::MakeTempDir("sysctrl_test");
        if (path.empty()) {
            path = "/tmp";
        }
        setenv("XDG_STATE_HOME", path.c_str(), 1);
        setenv("HOME", path.c_str(), 1);
        (void)OsSetLogPath(path.c_str(), static_cast<uint32_t>(path.size()));
        return path;
    }();
    return dir;
}

// A service running OsTaskRun on a thread of its own, as the boot starts it.
struct ServiceRun {
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> result{0};
};

class SysctrlBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTempLogDir();
        // Loop threads of an earlier test's bus may still be on their way out.
        auto end = std::chrono::steady_clock::now() + 2s;
        while (CountThreadsNamed(kProcLoopThreadName) != 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
        SysctrlBox().Clear();
        TaskBox().Clear();
        Entries().Clear();
        EntryGate().Open();
        SetReply(Reply());
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        ASSERT_EQ(OsMsgRegTask(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, SysctrlHandler), OS_MSG_OK);
        loop_ = std::thread([] { (void)OsMsgTaskRoutineByName(OS_SYSCTRL_NAME); });
    }

    void TearDown() override
    {
        EntryGate().Open();
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        for (auto &run : services_) {
            if (run->thread.joinable()) {
                run->thread.join();
            }
        }
        (void)OsMsgUninit();
        if (loop_.joinable()) {
            loop_.join();
        }
    }

    ServiceRun &StartService(const char *procName, OsTaskInfo *table, int32_t count)
    {
        services_.push_back(std::make_unique<ServiceRun>());
        ServiceRun *run = services_.back().get();
        std::string name = procName;
        run->thread = std::thread([run, name, table, count] {
            run->result = OsTaskRun(name.c_str(), table, count);
            run->done = true;
        });
        return *run;
    }

    // Waits for the created notice of each named service.
    static bool WaitServicesUp(const std::vector<std::string> &names)
    {
        return SysctrlBox().WaitUntil([&](const std::vector<Received> &v) {
            for (const std::string &name : names) {
                bool seen = false;
                for (const Received &r : v) {
                    seen = seen || (r.head.msgId == OS_MSG_SERVICE_CREATED &&
                                    Field(r.head.sendProcName) == name);
                }
                if (!seen) {
                    return false;
                }
            }
            return true;
        });
    }

    std::thread loop_;
    std::vector<std::unique_ptr<ServiceRun>> services_;
};

}  // namespace sysctrl_test

#endif  // VYRA_OS_SYSCTRL_TEST_BUS_FIXTURE_H
