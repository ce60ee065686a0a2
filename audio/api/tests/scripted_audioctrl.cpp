#include "scripted_audioctrl.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace audtest {
namespace {

// Header offsets of the audio placement, as the service reads them.
constexpr size_t kOffType = 0, kOffUid = 4, kOffSendTask = 32, kOffMsgId = 48, kOffRecvProc = 56,
                 kOffRecvTask = 72, kOffWord = 92, kOffP1 = 108, kOffP2 = 116, kOffDataLen = 156, kOffData = 160;
constexpr uint32_t kEventNum = 24;

struct Client {
    uint32_t session = 0;
    bool connected = false;
    bool flags[kEventNum] = {};
};

struct State {
    std::mutex mu;
    std::vector<Received> received;
    std::map<uint32_t, Bytes> answers;
    std::map<uint32_t, std::function<Bytes(const Received &)>> handlers;
    std::map<std::string, Client> clients;
    uint32_t nextSession = 1;
    bool answering = true;
    bool initialised = true;
};
State &S()
{
    static State *s = new State;
    return *s;
}
std::unique_ptr<vyra::test::BusTask> g_task;

template <typename T>
T Get(const uint8_t *raw, size_t off)
{
    T v;
    memcpy(&v, raw + off, sizeof(v));
    return v;
}
template <typename T>
void Put(uint8_t *raw, size_t off, T v)
{
    memcpy(raw + off, &v, sizeof(v));
}
std::string Name(const uint8_t *raw, size_t off, size_t max = 16)
{
    const char *p = reinterpret_cast<const char *>(raw + off);
    return std::string(p, strnlen(p, max));
}
void PutName(uint8_t *raw, size_t off, const std::string &s)
{
    memcpy(raw + off, s.c_str(), s.size() + 1u);
}

uint32_t Send(const std::string &proc, uint32_t msgId, uint32_t srcTask, uint16_t sub, uint32_t p1, uint32_t p2,
              const Bytes *data, uint32_t uid)
{
    TagMsgBlock msg;
    memset(&msg, 0, sizeof(msg));
    auto *raw = reinterpret_cast<uint8_t *>(&msg);
    Put<uint32_t>(raw, kOffType, 0);
    Put<uint32_t>(raw, kOffUid, uid);
    PutName(raw, kOffSendTask, "AUDIOCTRL");
    Put<uint32_t>(raw, kOffMsgId, msgId);
    PutName(raw, kOffRecvProc, proc);
    PutName(raw, kOffRecvTask, "AUDLAYER");
    Put<uint32_t>(raw, kOffWord, 0x10u | ((srcTask & 0xFFu) << 8) | (static_cast<uint32_t>(sub) << 16));
    if (data != nullptr && !data->empty()) {
        Put<uint32_t>(raw, kOffDataLen, static_cast<uint32_t>(data->size()));
        Put<const void *>(raw, kOffData, data->data());
    } else {
        Put<uint64_t>(raw, kOffP1, p1);
        Put<uint64_t>(raw, kOffP2, p2);
    }
    return OsMsgAsynSend(&msg);
}

uint32_t U32At(const Bytes &b, size_t off)
{
    uint32_t v = 0;
    if (b.size() >= off + 4u) {
        memcpy(&v, b.data() + off, 4);
    }
    return v;
}

int Handle(TagMsgBlock *msg)
{
    const auto *raw = reinterpret_cast<const uint8_t *>(msg);
    Received r;
    r.msgType = Get<uint32_t>(raw, kOffType);
    r.msgId = Get<uint32_t>(raw, kOffMsgId);
    r.word = Get<uint32_t>(raw, kOffWord);
    r.param1 = Get<uint64_t>(raw, kOffP1);
    r.param2 = Get<uint64_t>(raw, kOffP2);
    r.dataLen = Get<uint32_t>(raw, kOffDataLen);
    r.sendTask = Name(raw, kOffSendTask);
    r.recvProc = Name(raw, kOffRecvProc);
    r.recvTask = Name(raw, kOffRecvTask);
    const auto *data = Get<const uint8_t *>(raw, kOffData);
    if (data != nullptr && r.dataLen != 0u) {
        r.body.assign(data, data + r.dataLen);
    }
    State &s = S();
    std::unique_lock<std::mutex> lock(s.mu);
    s.received.push_back(r);
    if (r.msgType == 1u) {
        auto it = s.answers.find(r.msgId);
        Bytes reply = it != s.answers.end() ? it->second : Bytes();
        auto h = s.handlers.find(r.msgId);
        std::function<Bytes(const Received &)> handler;
        if (h != s.handlers.end()) {
            handler = h->second;
        }
        lock.unlock();
        if (handler) {
            reply = handler(r);
        }
        (void)OsMsgSynSendResp(msg, reply.empty() ? nullptr : reply.data(), static_cast<uint32_t>(reply.size()));
        return 0;
    }
    switch (r.msgId) {
        case 169: {  // WHOIS_MASTER -> IAMMASTER to the asking process
            if (!s.answering || r.body.size() != 20u) {
                break;
            }
            const std::string proc = Name(r.body.data(), 4);
            lock.unlock();
            const Bytes ans = U32s({0, 0, 0, 0, 0});
            (void)Send(proc, 6, 2, 0, 0, 0, &ans, 0);
            break;
        }
        case 170: {  // CONNECT -> CONNECT_ACK with the client's session id
            if (!s.answering || r.body.size() != 68u) {
                break;
            }
            const std::string proc = Name(r.body.data(), 4, 64);
            Client &c = s.clients[proc];
            if (c.session == 0u) {
                c.session = s.nextSession++;
            }
            c.connected = true;
            const uint32_t id = c.session;
            lock.unlock();
            (void)Send(proc, 4, 2, 0, id, 0, nullptr, 0);
            break;
        }
        case 167: {  // SUBSCRIBE_EVENT {session, event, subscribe}
            const uint32_t session = U32At(r.body, 0), ev = U32At(r.body, 4), sub = U32At(r.body, 8);
            if (r.body.size() != 12u || ev >= kEventNum) {
                break;
            }
            for (auto &kv : s.clients) {
                if (kv.second.session == session) {
                    kv.second.flags[ev] = sub != 0u;
                    if (ev == 5u && sub != 0u && s.initialised) {
                        const std::string proc = kv.first;
                        lock.unlock();
                        Bytes text(16, 0);
                        memcpy(text.data(), "AUDIO START OK.", 15);
                        (void)Send(proc, 1, 2, 5, 0, 0, &text, 0);
                        return 0;
                    }
                }
            }
            break;
        }
        case 172:  // CANCEL_ALL_EVENT
            for (auto &kv : s.clients) {
                if (kv.second.session == static_cast<uint32_t>(r.param1)) {
                    memset(kv.second.flags, 0, sizeof(kv.second.flags));
                }
            }
            break;
        case 171:  // DISCONNECT: the client is forgotten
            for (auto it = s.clients.begin(); it != s.clients.end(); ++it) {
                if (it->second.session == static_cast<uint32_t>(r.param1)) {
                    s.clients.erase(it);
                    break;
                }
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

Bytes U32s(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
        }
    }
    return b;
}

void AudioCtrl::Start()
{
    g_task.reset(new vyra::test::BusTask("AUDIOCTRL", 0, Handle));
}

void AudioCtrl::Stop()
{
    g_task.reset();
}

void AudioCtrl::Reset()
{
    // A synchronous round trip through the ring first: whatever an earlier test posted has
    // been handled before the record is cleared.
    if (g_task) {
        TagMsgBlock req;
        memset(&req, 0, sizeof(req));
        req.msgType = OS_MSG_TYPE_SYN;
        req.msgId = 0xFFF1;
        strcpy(req.recvProcName, "sysctrl");
        strcpy(req.recvTaskName, "AUDIOCTRL");
        TagMsgBlock *resp = nullptr;
        if (OsMsgSynSend(&req, &resp, 10000) == OS_MSG_OK && resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
    }
    std::lock_guard<std::mutex> lock(S().mu);
    S().received.clear();
    S().answers.clear();
    S().handlers.clear();
    S().clients.clear();
    S().nextSession = 1;
    S().answering = true;
    S().initialised = true;
}

void AudioCtrl::SetAnswering(bool on)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().answering = on;
}

void AudioCtrl::SetInitialised(bool on)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().initialised = on;
}

std::vector<Received> AudioCtrl::All()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().received;
}

std::vector<Received> AudioCtrl::Of(uint32_t msgId)
{
    std::vector<Received> out;
    for (const Received &r : All()) {
        if (r.msgId == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

size_t AudioCtrl::Count(uint32_t msgId)
{
    return Of(msgId).size();
}

bool AudioCtrl::WaitCount(uint32_t msgId, size_t n, int ms)
{
    return vyra::test::WaitFor([&] { return Count(msgId) >= n; }, ms);
}

void AudioCtrl::Answer(uint32_t msgId, const Bytes &reply)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().handlers.erase(msgId);
    S().answers[msgId] = reply;
}

void AudioCtrl::AnswerWith(uint32_t msgId, std::function<Bytes(const Received &)> handler)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().answers.erase(msgId);
    S().handlers[msgId] = std::move(handler);
}

uint32_t AudioCtrl::SendLayer(uint32_t msgId, uint16_t sub, uint32_t p1, uint32_t p2, const Bytes *data, uint32_t uid,
                              uint32_t srcTask)
{
    return Send("sysctrl", msgId, srcTask, sub, p1, p2, data, uid);
}

void AudioCtrl::Heartbeat()
{
    std::vector<std::pair<std::string, uint32_t>> to;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        for (const auto &kv : S().clients) {
            if (kv.second.connected) {
                to.emplace_back(kv.first, kv.second.session);
            }
        }
    }
    for (const auto &c : to) {
        (void)Send(c.first, 3, 2, 0, c.second, 0, nullptr, 0);
    }
}

void AudioCtrl::MasterQuit()
{
    std::vector<std::string> to;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        for (auto &kv : S().clients) {
            if (kv.second.connected) {
                to.push_back(kv.first);
                kv.second.connected = false;
            }
        }
    }
    for (const auto &p : to) {
        (void)Send(p, 5, 2, 0, 0, 0, nullptr, 0);
    }
}

void AudioCtrl::Event(uint32_t eventId, const Bytes &data)
{
    std::vector<std::string> to;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        for (const auto &kv : S().clients) {
            if (eventId < kEventNum && kv.second.flags[eventId]) {
                to.push_back(kv.first);
            }
        }
    }
    for (const auto &p : to) {
        (void)Send(p, 1, 2, static_cast<uint16_t>(eventId), 0, 0, &data, 0);
    }
}

uint32_t AudioCtrl::Session()
{
    std::lock_guard<std::mutex> lock(S().mu);
    for (const auto &kv : S().clients) {
        if (kv.second.connected) {
            return kv.second.session;
        }
    }
    return 0;
}

bool AudioCtrl::Subscribed(uint32_t eventId)
{
    std::lock_guard<std::mutex> lock(S().mu);
    for (const auto &kv : S().clients) {
        if (eventId < kEventNum && kv.second.flags[eventId]) {
            return true;
        }
    }
    return false;
}

uint32_t PostTick()
{
    TagMsgBlock msg;
    memset(&msg, 0, sizeof(msg));
    auto *raw = reinterpret_cast<uint8_t *>(&msg);
    PutName(raw, kOffSendTask, "AUDLAYER");
    Put<uint32_t>(raw, kOffMsgId, 2);
    PutName(raw, kOffRecvProc, "sysctrl");
    PutName(raw, kOffRecvTask, "AUDLAYER");
    Put<uint32_t>(raw, kOffWord, 0x10u | (19u << 8));
    return OsMsgAsynSend(&msg);
}

}  // namespace audtest
