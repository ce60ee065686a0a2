/*
 * Puts test tasks on the engine's message bus and records what the stream code sends them. A
 * StandIn runs a receive loop on its own thread; its static handler finds the object by the
 * receiving task's name, hands some messages to engine code and keeps a record that the test waits
 * for and takes. ServiceTask works the other way and carries a test's call onto a bus thread. Peer
 * functions write to one shared log. The records are guarded by mutexes, and both task destructors
 * unregister the name before they join.
 */
#include "aud_msg_ids.h"
#include "stream_test_env.h"

#include <chrono>
#include <cstring>
#include <map>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "audm_conf.h"
#include "engine_log_capture.h"

namespace audtest {
namespace {

std::mutex g_standInsMu;
std::map<std::string, StandIn *> &StandIns()
{
    static auto *m = new std::map<std::string, StandIn *>;
    return *m;
}

}  // namespace

namespace {
// A message id no engine module sends: the marker of StandIn::Flush.
constexpr uint16_t kFlushMarker = 3999;
constexpr uint32_t kConfFirst = 1802, kConfLast = 1999;
}  // namespace

StandIn::StandIn(const char *name, uint32_t taskIdx) : name_(name), taskIdx_(taskIdx)
{
    {
        // Entered before the bus name is registered, so Handler can resolve the very first
        // message.
        std::lock_guard<std::mutex> lock(g_standInsMu);
        StandIns()[name_] = this;
    }
    if (OsMsgRegTask(name, 512u, Handler) == OS_MSG_OK) {
        thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
    }
}

StandIn::~StandIn()
{
    if (thread_.joinable()) {
        (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(g_standInsMu);
    StandIns().erase(name_);
}

bool StandIn::WaitCount(size_t n)
{
    std::unique_lock<std::mutex> lock(mu_);
    // Counts what is held since the last Take, including messages that came before this call.
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= n; });
}

bool StandIn::Flush()
{
    uint32_t want = 0;
    {
        // The target is read before the marker is sent, so a marker handled at once is not missed:
        // with flushes_ at 2, the wait ends at 3.
        std::lock_guard<std::mutex> lock(mu_);
        want = flushes_ + 1u;
    }
    AudSerMsg marker = {};
    marker.uwMsgID = kFlushMarker;
    if (AudmTransferMsg(TASKIDX_API, taskIdx_, &marker, 0u) != 0u) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return flushes_ >= want; });
}

std::vector<Seen> StandIn::Take()
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Seen> out;
    out.swap(seen_);
    return out;
}

int StandIn::Handler(TagMsgBlock *msg)
{
    // One byte longer than the field, so a name that fills it is still terminated.
    char name[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(name, msg->recvTaskName, OS_MSG_NAME_LEN);
    StandIn *task = nullptr;
    {
        // Held for the lookup only; Handle runs unlocked, and the pointer stays good because the
        // destructor joins the thread before it erases the entry.
        std::lock_guard<std::mutex> lock(g_standInsMu);
        auto it = StandIns().find(name);
        task = it != StandIns().end() ? it->second : nullptr;
    }
    return task != nullptr ? task->Handle(msg) : 0;
}

int StandIn::Handle(TagMsgBlock *msg)
{
    AudSerMsg m = {};
    (void)AudSerParseOsMsgBlock(msg, &m);
    // This branch sends no reply of its own. The same id sent without SYN falls through and is
    // kept.
    if (m.uwMsgID == AUD_MSG_IAE_STREAM && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)IAEStreamMsgPro(msg);
        return 0;
    }
    if (m.uwMsgID == kFlushMarker) {
        std::lock_guard<std::mutex> lock(mu_);
        ++flushes_;
        cv_.notify_all();
        return 0;
    }
    Seen s{m.uwMsgID, m.uwSubMsgID, m.udwTaskID, static_cast<int64_t>(m.sdwParam1), m.sdwParam2, {}};
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *p = static_cast<const uint8_t *>(msg->data);
        s.data.assign(p, p + msg->dataLen);
    }
    if (m.uwMsgID == AUD_MSG_STOP_SEND_STREAM) {
        (void)AudSwhStopSendStream(&m);
    }
    // Engine handlers run before the message is kept, so a test woken by WaitCount already sees
    // their effect.
    if (taskIdx_ == TASKIDX_AUDMCTRL && m.uwMsgID >= kConfFirst && m.uwMsgID <= kConfLast) {
        (void)AudmCtrlProConfChannelMsg(&m);
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back(std::move(s));
    }
    cv_.notify_all();
    // Answered after the message is stored: when a synchronous sender goes on, its message is
    // already in the record.
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        TagMsgBlock copy = *msg;
        (void)OsMsgSynSendResp(&copy, nullptr, 0u);
    }
    return 0;
}

namespace {
ServiceTask *g_service = nullptr;
}

ServiceTask::ServiceTask()
{
    // Handler reaches the object through this one pointer, so one ServiceTask may exist at a time.
    g_service = this;
    if (OsMsgRegTask("AUDLAYER", 8u, Handler) == OS_MSG_OK) {
        thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDLAYER"); });
    }
}

ServiceTask::~ServiceTask()
{
    if (thread_.joinable()) {
        (void)OsMsgUnregTask(nullptr, 0, "AUDLAYER");
        thread_.join();
    }
    g_service = nullptr;
}

void ServiceTask::Run(const std::function<void()> &call)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Only the address is kept; the wait below keeps the caller's function alive while the
        // task runs it. Clearing done_ before the send stops an earlier call from ending this
        // wait.
        call_ = &call;
        done_ = false;
    }
    AudSerMsg go = {};
    // Handler does not look at the message; it only wakes the task.
    go.uwMsgID = 1u;
    if (AudsTransferMsg2DstCpu(0u, TASKIDX_API, TASKIDX_AUDLAYER, &go, 0u) != 0u) {
        return;
    }
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return done_; });
}

IAEStream *ServiceTask::Open(const IAEStreamAttr &attr)
{
    // Stays null if Run could not send its message.
    IAEStream *h = nullptr;
    Run([&] { h = IAEStreamOpen(&attr); });
    return h;
}

void ServiceTask::Close(IAEStream *stream)
{
    Run([&] { IAEStreamClose(stream); });
}

int ServiceTask::Handler(TagMsgBlock *)
{
    ServiceTask *t = g_service;
    const std::function<void()> *call = nullptr;
    {
        std::lock_guard<std::mutex> lock(t->mu_);
        call = t->call_;
    }
    if (call != nullptr) {
        (*call)();
    }
    std::lock_guard<std::mutex> lock(t->mu_);
    t->call_ = nullptr;
    t->done_ = true;
    t->cv_.notify_all();
    return 0;
}

PeerLog &Peers()
{
    static auto *p = new PeerLog;
    return *p;
}

void PeerLog::Reset()
{
    std::lock_guard<std::mutex> lock(mu);
    calls.clear();
    headType = 0;
}

std::vector<PeerLog::Call> PeerLog::Calls(const std::string &what)
{
    std::lock_guard<std::mutex> lock(mu);
    std::vector<Call> out;
    for (const Call &c : calls) {
        if (c.what == what) {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

void Note(const char *what, uint32_t a, uint32_t b = 0, uint32_t c = 0)
{
    std::lock_guard<std::mutex> lock(Peers().mu);
    Peers().calls.push_back({what, a, b, c});
}

int32_t HeadType(uint32_t)
{
    std::lock_guard<std::mutex> lock(Peers().mu);
    return Peers().headType;
}

void ResetSrc(uint32_t port)
{
    Note("resetSrc", port);
}
uint32_t PortMap(uint32_t port, uint32_t value)
{
    Note("portMap", port, value);
    return 0xF100u;
}
uint32_t PortUsed(uint32_t port, uint32_t value)
{
    Note("portUsed", port, value);
    return 0xF100u;
}

IAEStreamPeers g_table;

}  // namespace

void InstallPeers(IAEStreamPeers extra)
{
    // The caller's entries are copied first, then these four are replaced by the recording
    // functions, whatever the caller had set there.
    g_table = extra;
    g_table.decGetSiteHeadType = HeadType;
    g_table.aoResetDevSrc = ResetSrc;
    g_table.aoSetOutPortMap = PortMap;
    g_table.aoSetOutPortUsed = PortUsed;
    IAEStreamSetPeers(&g_table);
}

bool EngineLogHas(const std::string &text)
{
    for (const LogLine &l : LogLines()) {
        if (l.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace audtest
