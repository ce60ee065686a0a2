/*
 * Routes the messages of test tasks to closures and runs the real bus around each test. SetHandler
 * files a closure under a task name in one table shared by the whole process; the bus calls
 * Trampoline on a task's loop, which looks the closure up by the message's receiver name.
 * TaskThread ties a closure, a registration and a loop thread together, and BusTest empties the
 * table before and after each test.
 */
#include "msg_test_util.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "msg_seams.h"
#include "vyra_os_log.h"
#include "vyra_test_temp_dir.h"

namespace msgtest {
namespace {

std::mutex g_mu;
// Look-up reads at most OS_MSG_NAME_LEN characters, so a longer key is never found.
std::map<std::string, Handler> g_handlers;

// Keeps the local log of the test process inside a temporary directory, removed at its exit.
struct LogDirSetup {
    LogDirSetup()
    {
        dir = vyra::test::MakeProgramTempDir("msgtest");
        if (!dir.empty()) {
            setenv("XDG_STATE_HOME", dir.c_str(), 1);
            setenv("HOME", dir.c_str(), 1);
            (void)OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size()));
        }
    }
    std::string dir;
};
LogDirSetup g_logDirSetup;

}  // namespace

std::string LogFile() { return g_logDirSetup.dir + "/os_log.txt"; }

int Trampoline(TagMsgBlock *msg)
{
    // The closure is copied under the lock and run after it is released, so a handler may block or
    // call SetHandler without holding up other tasks.
    Handler fn;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        auto it = g_handlers.find(Name16(msg->recvTaskName));
        if (it != g_handlers.end()) {
            fn = it->second;
        }
    }
    if (fn) {
        fn(msg);
    }
    return 0;
}

void SetHandler(const std::string &task, Handler fn)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_handlers[task] = std::move(fn);
}

void ClearHandlers()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_handlers.clear();
}

TaskThread::TaskThread(const std::string &name, Handler fn, uint32_t depth) : name_(name)
{
    // Filed before registration, so that even the first message finds its closure.
    SetHandler(name, std::move(fn));
    reg_ = OsMsgRegTask(name.c_str(), depth, Trampoline);
    if (reg_ == OS_MSG_OK) {
        thread_ = std::thread([this] { loopRet_ = OsMsgTaskRoutineByName(name_.c_str()); });
    }
}

TaskThread::~TaskThread() { Stop(); }

void TaskThread::Stop()
{
    // False once joined or if registration failed, which makes a second call, such as the
    // destructor's, do nothing.
    if (thread_.joinable()) {
        (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
        thread_.join();
    }
}

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the deadline; with ms 0 this is the only one.
    return cond();
}

TagMsgBlock MakeMsg(const char *sendProc, const char *sendTask, const char *recvProc, const char *recvTask,
                    uint32_t msgId, const void *data, uint32_t len)
{
    TagMsgBlock m;
    // The zeroed last byte keeps each name terminated, since strncpy copies at most
    // OS_MSG_NAME_LEN - 1 characters.
    std::memset(&m, 0, sizeof(m));
    std::strncpy(m.sendProcName, sendProc, OS_MSG_NAME_LEN - 1);
    std::strncpy(m.sendTaskName, sendTask, OS_MSG_NAME_LEN - 1);
    std::strncpy(m.recvProcName, recvProc, OS_MSG_NAME_LEN - 1);
    std::strncpy(m.recvTaskName, recvTask, OS_MSG_NAME_LEN - 1);
    m.msgId = msgId;
    // Only the pointer is stored, so the caller's data must outlive the header's use.
    m.data = const_cast<void *>(data);
    m.dataLen = len;
    return m;
}

std::string Name16(const char *field) { return std::string(field, strnlen(field, OS_MSG_NAME_LEN)); }

int WaitingCount(const std::string &task)
{
    // A megabyte holds the listing of the fullest ring; made once per thread, since the tests
    // ask while messages stream.
    thread_local std::vector<char> buf(1 << 20);
    uint32_t size = static_cast<uint32_t>(buf.size());
    if (SimpleMsgGetAllMsgInfo(task.c_str(), buf.data(), &size) != OS_MSG_OK) {
        return -1;
    }
    std::string text(buf.data(), size);
    std::string key = "Total:task[" + task + "] has ";
    auto pos = text.find(key);
    if (pos == std::string::npos) {
        return -1;
    }
    // For "Total:task[wrap] has 4 msg in list." the key ends just before the 4, and atoi stops at
    // the space after it.
    return std::atoi(text.c_str() + pos + key.size());
}

void BusTest::SetUp()
{
    ClearHandlers();
    ASSERT_EQ(OS_MSG_OK, OsMsgInit(procName_));
}

void BusTest::TearDown()
{
    EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
    ClearHandlers();
    MsgSeamSetClock(nullptr);
    MsgSeamSetSyncDefaultTimeout(0);
    MsgSeamSetQuitWait(0);
    MsgSeamSetProcNameFunc(nullptr);
    SimpleMsgAbortSyncMsg(0);
}

}  // namespace msgtest
