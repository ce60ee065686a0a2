#include "cert_test_util.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "vyra_os_msg.h"
#include "vyra_test_line_log.h"

namespace certtest {

namespace {
vyra::test::LineLog &g_logs = *new vyra::test::LineLog; // outlives exit: threads still log
void Sink(uint32_t, const char *text)
{
    g_logs.Add(text);
}

FakeCertService *g_service = nullptr; // the one alive; guarded by g_serviceMu
std::mutex g_serviceMu;

int TaskTrampoline(TagMsgBlock *msg)
{
    std::lock_guard<std::mutex> g(g_serviceMu);
    if (g_service != nullptr) {
        g_service->Handle(msg);
    }
    return 0;
}

const char *const kTasks[2] = {CERT_SERVER_MAIN_TASK, CERT_SERVER_USE_TASK};

bool CarriesBuffer(uint32_t msgId)
{
    return msgId == CERT_MSG_IMPORT || msgId == CERT_MSG_GET_CERT_ID || msgId == CERT_MSG_CA_SIZE_BY_BUF ||
           msgId == CERT_MSG_CA_BY_BUF;
}
} // namespace

void EnsureBus()
{
    static std::once_flag once;
    std::call_once(once, [] { (void)OsMsgInit(kProcName); });
}

bool EnsureClient()
{
    EnsureBus();
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        StartLogCapture();
        ok = VyraOmCertClientInit(kProcName) == 0u &&
             WaitFor([] { return LogCount("Subscrie all msg succ") == 1; });
    });
    return ok;
}

void StartLogCapture()
{
    g_logs.Clear();
    CertSeamSetLogSink(Sink);
}

void StopLogCapture()
{
    CertSeamSetLogSink(nullptr);
}

int LogCount(const std::string &text)
{
    return static_cast<int>(g_logs.Count(text));
}

std::vector<std::string> Logs()
{
    return g_logs.Lines();
}

bool LogsContain(const std::string &text)
{
    return LogCount(text) != 0;
}

Bytes Word(uint32_t v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words) {
        Bytes one = Word(w);
        b.insert(b.end(), one.begin(), one.end());
    }
    return b;
}

Bytes Block(uint32_t result, const Bytes &payload, std::optional<uint32_t> lenField)
{
    Bytes b = Words({result, lenField.value_or(static_cast<uint32_t>(payload.size())), 0u});
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Text(const std::string &s, bool withNul)
{
    Bytes b(s.begin(), s.end());
    if (withNul) {
        b.push_back(0);
    }
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const auto &p : parts) {
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

FakeCertService::FakeCertService()
{
    EnsureBus();
    {
        std::lock_guard<std::mutex> g(g_serviceMu);
        g_service = this;
    }
    for (int i = 0; i < 2; ++i) {
        tasks_[i] = std::make_unique<vyra::test::BusTask>(kTasks[i], 64, TaskTrampoline);
    }
}

FakeCertService::~FakeCertService()
{
    for (int i = 0; i < 2; ++i) {
        tasks_[i].reset();
    }
    {
        std::lock_guard<std::mutex> g(g_serviceMu);
        g_service = nullptr;
    }
    for (auto &kv : blocks_) {
        (void)OsSharememFree(&kv.second);
    }
}

void FakeCertService::On(uint32_t msgId, Responder r)
{
    std::lock_guard<std::mutex> g(mu_);
    responders_[msgId] = std::move(r);
}

std::vector<Request> FakeCertService::Requests(bool all)
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Request> out;
    for (const auto &r : requests_) {
        if (all || r.msgId != CERT_MSG_CREATE_SHM) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<Request> FakeCertService::RequestsOf(uint32_t msgId)
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Request> out;
    for (const auto &r : requests_) {
        if (r.msgId == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<FakeCertService::Made> FakeCertService::Blocks()
{
    std::lock_guard<std::mutex> g(mu_);
    return made_;
}

Bytes FakeCertService::BlockBytes(const std::string &name)
{
    std::lock_guard<std::mutex> g(mu_);
    auto it = blocks_.find(name);
    if (it == blocks_.end()) {
        return {};
    }
    const auto *p = static_cast<const uint8_t *>(it->second.addr);
    return Bytes(p, p + it->second.size);
}

void FakeCertService::Handle(TagMsgBlock *msg)
{
    Request req;
    req.task.assign(msg->recvTaskName, strnlen(msg->recvTaskName, OS_MSG_NAME_LEN));
    req.msgId = msg->msgId;
    req.msgType = msg->msgType;
    req.params.assign(msg->params, msg->params + (msg->paramNum <= OS_MSG_PARAM_NUM ? msg->paramNum : 0u));
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *d = static_cast<const uint8_t *>(msg->data);
        req.data.assign(d, d + msg->dataLen);
    }
    Reply reply = Block(0, {});
    {
        std::lock_guard<std::mutex> g(mu_);
        if (req.msgId == CERT_MSG_CREATE_SHM && responders_.count(CERT_MSG_CREATE_SHM) == 0u) {
            // The service makes the block under the requested name and answers with its name.
            OsShmReq shmReq{};
            std::string requested(req.data.begin(), req.data.end());
            std::strncpy(shmReq.name, requested.c_str(), sizeof(shmReq.name) - 1u);
            shmReq.size = req.params.empty() ? 0u : req.params[0];
            OsShmInfo info{};
            if (OsSharememCreate(&shmReq, &info) == 0) {
                std::string name(info.name);
                blocks_[name] = info;
                if (!light_) {
                    made_.push_back({requested, shmReq.size, name});
                }
                reply = Block(0, Text(name, true));
            } else {
                reply = Block(1, {});
            }
        } else {
            if (CarriesBuffer(req.msgId) && !req.params.empty() && req.params[0] == 1u) {
                req.viaShm = true;
                req.shmName.assign(req.data.begin(), req.data.end());
                req.shmName = req.shmName.c_str(); // up to the NUL
                auto it = blocks_.find(req.shmName);
                if (it != blocks_.end() && light_) {
                    (void)OsSharememFree(&it->second);
                    blocks_.erase(it);
                } else if (it != blocks_.end()) {
                    const auto *p = static_cast<const uint8_t *>(it->second.addr);
                    req.shmData.assign(p, p + it->second.size);
                }
            }
            auto it = responders_.find(req.msgId);
            if (it != responders_.end()) {
                reply = it->second(req);
            }
        }
        if (!light_) {
            requests_.push_back(req);
        }
    }
    if (msg->msgType == OS_MSG_TYPE_SYN && reply.has_value()) {
        (void)OsMsgSynSendResp(msg, reply->empty() ? nullptr : reply->data(), static_cast<uint32_t>(reply->size()));
    }
}

} // namespace certtest
