/*
 * Gives client tests an observable, resettable world around the library: its log lines and
 * notifications land in mutex-guarded process-wide lists, written by whichever thread reports and
 * read by the test as copies. Fake tasks answer on the real bus: one shared entry function looks
 * up each task's closure by the receiver's name. The fixture base stops the client before
 * resetting its state, both ahead of a test and after it, and then puts roots, paths and limits
 * back so that no setting leaks into the next test.
 */
#include "devm_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"

namespace devmtest {

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check after the deadline, so a condition met during the final sleep still counts
    // and a wait of 0 ms tests once.
    return cond();
}

namespace {
// Never destroyed: client threads still log while the process exits.
std::mutex &g_logMu = *new std::mutex;
std::vector<std::string> &g_logs = *new std::vector<std::string>;
void Sink(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> g(g_logMu);
    g_logs.emplace_back(text);
}

std::mutex g_noticeMu;
std::vector<Notice> g_notices;
} // namespace

void StartLogCapture()
{
    {
        // The inner scope frees the lock before the call into the library, because the sink takes
        // the same lock.
        std::lock_guard<std::mutex> g(g_logMu);
        g_logs.clear();
    }
    DevmSeamSetLogSink(Sink);
}

void StopLogCapture()
{
    DevmSeamSetLogSink(nullptr);
}

int LogCount(const std::string &text)
{
    std::lock_guard<std::mutex> g(g_logMu);
    int n = 0;
    for (const auto &l : g_logs) {
        if (l.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

std::vector<std::string> Logs()
{
    std::lock_guard<std::mutex> g(g_logMu);
    return g_logs;
}

void RecordNotice(uint32_t cbId, uint32_t p1, uint32_t p2, void *data)
{
    Notice n{};
    n.cbId = cbId;
    n.p1 = p1;
    n.p2 = p2;
    n.hasData = data != nullptr;
    if (data != nullptr) {
        // Only this kind of notice carries a full adapter record; any other non-null data is read
        // as a single 32-bit word, so no more than four bytes are touched.
        if (cbId == VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE && p1 == 1u) {
            std::memcpy(&n.adapter, data, sizeof(n.adapter));
        } else {
            std::memcpy(&n.word, data, sizeof(n.word));
        }
    }
    std::lock_guard<std::mutex> g(g_noticeMu);
    g_notices.push_back(n);
}

std::vector<Notice> Notices()
{
    std::lock_guard<std::mutex> g(g_noticeMu);
    return g_notices;
}

size_t NoticeCount()
{
    std::lock_guard<std::mutex> g(g_noticeMu);
    return g_notices.size();
}

void ClearNotices()
{
    std::lock_guard<std::mutex> g(g_noticeMu);
    g_notices.clear();
}

TempTree::TempTree()
{
    root_ = vyra::test::MakeTempDir("devm_test");
    if (root_.empty()) {
        root_ = "/tmp";
    }
}

TempTree::~TempTree()
{
    // The fallback root is the shared temporary folder and must never be removed.
    if (root_ != "/tmp") {
        vyra::test::RemoveTree(root_);
    }
}

void TempTree::MakeDir(const std::string &relative) const
{
    std::string path = root_;
    size_t pos = 0;
    // The added slash makes the last folder end like the others: "a/b" becomes "a/b/", which
    // creates "a" and then "a/b". Folders that already exist make mkdir fail, which is ignored.
    std::string rel = relative + "/";
    while ((pos = rel.find('/', pos)) != std::string::npos) {
        std::string part = root_ + "/" + rel.substr(0, pos);
        (void)mkdir(part.c_str(), 0700);
        ++pos;
    }
}

void TempTree::Write(const std::string &relative, const std::string &text) const
{
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos) {
        MakeDir(relative.substr(0, slash));
    }
    std::ofstream out(root_ + "/" + relative, std::ios::binary | std::ios::trunc);
    out << text;
}

void TempTree::WriteBytes(const std::string &relative, const std::vector<uint8_t> &bytes) const
{
    Write(relative, std::string(bytes.begin(), bytes.end()));
}

void EnsureBus()
{
    static std::once_flag once;
    std::call_once(once, [] { ASSERT_EQ(OS_MSG_OK, OsMsgInit("devmtest")); });
}

namespace {
std::mutex g_taskMu;
std::map<std::string, FakeTask::Handler> g_taskHandlers;

int TaskTrampoline(TagMsgBlock *msg)
{
    // The handler is copied under the lock and run outside it, so a slow closure does not block
    // other tasks.
    FakeTask::Handler fn;
    {
        std::lock_guard<std::mutex> g(g_taskMu);
        // The extra zero byte ends a name that fills the whole field.
        char name[OS_MSG_NAME_LEN + 1] = {0};
        std::memcpy(name, msg->recvTaskName, OS_MSG_NAME_LEN);
        auto it = g_taskHandlers.find(name);
        if (it != g_taskHandlers.end()) {
            fn = it->second;
        }
    }
    if (fn) {
        fn(msg);
    }
    return 0;
}
} // namespace

FakeTask::FakeTask(const std::string &name, Handler fn) : name_(name), thread_(nullptr)
{
    {
        std::lock_guard<std::mutex> g(g_taskMu);
        // Stored before the task is registered, so that no message can arrive without its handler.
        g_taskHandlers[name] = std::move(fn);
    }
    EXPECT_EQ(OS_MSG_OK, OsMsgRegTask(name.c_str(), 64, TaskTrampoline));
    thread_ = new std::thread([n = name_] { (void)OsMsgTaskRoutineByName(n.c_str()); });
}

FakeTask::~FakeTask()
{
    (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
    // The join needs the loop to have ended, hence the unregistering first; the handler is erased
    // only once no thread can use it.
    auto *t = static_cast<std::thread *>(thread_);
    t->join();
    delete t;
    std::lock_guard<std::mutex> g(g_taskMu);
    g_taskHandlers.erase(name_);
}

void DevmTest::SetUp()
{
    EnsureBus();
    // Initialisation is counted, so one stop may not be enough.
    while (DevmSeamInitCount() > 0) {
        (void)VyraOmDevmClientUnInit();
    }
    DevmSeamResetState();
    ClearNotices();
    StartLogCapture();
}

void DevmTest::TearDown()
{
    while (DevmSeamInitCount() > 0) {
        (void)VyraOmDevmClientUnInit();
    }
    DevmSeamResetState();
    SetTreeRoots(nullptr, nullptr);
    DevmSeamSetPciIdsPath(nullptr);
    DevmSeamSetCpuid(nullptr);
    DevmSeamSetMaxWaitTime(DEVM_CLIENT_DEFAULT_WAIT_MS);
    StopLogCapture();
}

} // namespace devmtest
