/*
 * Plays the media-control service on the test program's bus: it receives the client's requests,
 * records them and answers with results the tests choose. Handle runs for each message, decodes
 * its body into a Call, takes the outcome from the shared State, lets Answer build the reply bytes
 * and stores the call. Tests work on the same State from their own threads through the setters and
 * Calls, so its lock guards both sides. The bus has to be joined before the task is started, which
 * Environment does for the whole program. RaiseEvent goes the opposite way and sends an event to
 * the client.
 */
#include "media_service_stand_in.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "projection_client_internal.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_msg.h"
#include "vyra_mediacontrol_types.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"
#include "vyra_test_names.h"

namespace projtest {
namespace media {
namespace {

// The bus name of the served task; RaiseEvent gives the same name as the sender of its events.
constexpr char kTaskName[] = "MediaCtlSrvTask";

// All that the tests and the bus task share, guarded by mu. The maps results, replies and failures
// are keyed by message id; devices is keyed by the word a device query carries first.
struct State {
    std::mutex mu;
    std::vector<Call> calls;
    std::map<uint32_t, std::string> devices;
    std::map<uint32_t, uint32_t> results;
    std::map<uint32_t, std::vector<uint8_t>> replies;
    std::map<uint32_t, uint32_t> failures;
    uint16_t grantedPort = 2222u;
    // Reset leaves this counter alone, so streams created in a later test get other ids than those
    // of earlier tests, as long as its low 16 bits do not wrap.
    uint32_t nextId = 1u;
};
State &S()
{
    // Created on first use and never deleted, so it stays valid for code that still runs while the
    // program's static objects are being destroyed.
    static State *s = new State;
    return *s;
}
std::unique_ptr<vyra::test::BusTask> g_task;

// Reads four bytes in the machine's own order; memcpy keeps this valid at an offset that is not
// aligned. A body too short for the word gives 0, so with 8 bytes offset 4 is read but offset 6
// yields 0.
uint32_t Word(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t w = 0u;
    if (b.size() >= at + 4u) {
        std::memcpy(&w, b.data() + at, 4u);
    }
    return w;
}

// A text of {L, text} starting at `at`.
std::string TextAt(const std::vector<uint8_t> &b, size_t at)
{
    const uint32_t len = Word(b, at);
    // The first test keeps the subtraction in the second from wrapping below zero. In a body of 12
    // bytes with the length at 4, there is room for 4 bytes of text, so a length of 5 gives an
    // empty string.
    if (b.size() < at + 4u || len > b.size() - at - 4u) {
        return std::string();
    }
    const char *p = reinterpret_cast<const char *>(b.data() + at + 4u);
    // Stops at the first null within the length, so a terminator that the sender counted does not
    // end up in the string.
    return std::string(p, strnlen(p, len));
}

// The description of one listed device (its entry of the list it is in), "" when no list has it.
// Called with the state's lock held.
std::string DeviceEntry(uint32_t deviceId)
{
    for (const auto &list : S().devices) {
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(list.second);
        // The order of the tests matters: indexing a value that is not an object would throw. A
        // list that does not parse, or has no deviceInfo array, is passed over and the search goes
        // on.
        if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject() ||
            !root["deviceInfo"].isArray()) {
            continue;
        }
        for (const Json::Value &entry : root["deviceInfo"]) {
            if (entry.isObject() && entry["deviceId"].isUInt() && entry["deviceId"].asUInt() == deviceId) {
                return Json::writeString(Json::StreamWriterBuilder(), entry);
            }
        }
    }
    return std::string();
}

// Appends the word in the machine's own byte order, the order in which Word reads.
void PutWord(std::vector<uint8_t> &out, uint32_t w)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&w);
    out.insert(out.end(), p, p + 4);
}

// Builds the reply bytes and also completes call.word and call.streamId for creations and device
// queries, so Handle must store the call after this. Needs the state's lock held, as it reads the
// maps and advances nextId.
std::vector<uint8_t> Answer(uint32_t id, Call &call, uint32_t result)
{
    std::vector<uint8_t> out;
    const std::vector<uint8_t> &b = call.body;
    switch (id) {
        case CREATE_STREAM:
        case CREATE_STREAM_FROM_SRC:
        case CREATE_STREAM_FROM_DEVICE_ID:
        case CREATE_FORK_STREAM_FROM_STREAM_ID: {
            // The layouts differ: a plain creation and one from a device id carry the type first,
            // while one from a source stream and a fork carry the stream first and the type at
            // offset 4.
            const uint32_t type = id == CREATE_STREAM ? Word(b, 0) : id == CREATE_STREAM_FROM_DEVICE_ID ? Word(b, 0)
                                                                                                        : Word(b, 4);
            call.word = type;
            call.streamId = id == CREATE_STREAM_FROM_SRC ? Word(b, 0) : id == CREATE_STREAM ? 0u : Word(b, 4);
            if (id == CREATE_FORK_STREAM_FROM_STREAM_ID) {
                call.streamId = Word(b, 0);
            }
            PutWord(out, result);
            // The new id keeps bits 16 to 27 of the type and takes its low 16 bits from the
            // counter: type 0x1170000 with the counter at 5 gives 0x1170005. A failed creation
            // answers 0xFFFFFFFF and does not use up a number.
            PutWord(out, result == 0u ? ((type & 0x0FFF0000u) | (S().nextId++ & 0xFFFFu)) : 0xFFFFFFFFu);
            return out;
        }
        case DEVICES_INFO:
        case DEVICES_INFO_ID: {
            call.word = Word(b, 0);
            // A text stored under exactly this word wins; only a query by device id goes on to
            // search inside the lists.
            auto it = S().devices.find(call.word);
            std::string text;
            if (it != S().devices.end()) {
                text = it->second;
            } else if (id == DEVICES_INFO_ID) {
                text = DeviceEntry(call.word);  // one device of a list, by its id
            }
            // A device nobody has described is a failure: the result is 1 even when none was set,
            // followed by a length of 0.
            if (result != 0u || text.empty()) {
                PutWord(out, result != 0u ? result : 1u);
                PutWord(out, 0u);
                return out;
            }
            const uint32_t cap = Word(b, 4);
            // The length includes the terminating null. A text of 20 characters needs a capacity
            // of 21; with less, the reply still has result 0 but a length of 0 and no text.
            const uint32_t len = static_cast<uint32_t>(text.size() + 1u);
            PutWord(out, 0u);
            PutWord(out, len <= cap ? len : 0u);
            if (len <= cap) {
                out.insert(out.end(), text.c_str(), text.c_str() + len);
            }
            return out;
        }
        case REQ_LOCAL_ADDRESS: {
            VyraMediaLocalAddress a{};
            // The request's record is echoed with both ports replaced by the granted one. A body
            // of any other size is not copied, so the rest of the record is then zero.
            if (b.size() == sizeof(a)) {
                std::memcpy(&a, b.data(), sizeof(a));
            }
            a.rtpPort = S().grantedPort;
            a.rtcpPort = S().grantedPort;
            PutWord(out, result);
            const auto *p = reinterpret_cast<const uint8_t *>(&a);
            out.insert(out.end(), p, p + sizeof(a));
            return out;
        }
        case STREAM_GET_PARAM:
            // Reading a parameter fails with 1 by default, as no values are kept here; a test that
            // needs one gives the whole reply through SetReply.
            PutWord(out, result != 0u ? result : 1u);
            PutWord(out, 0u);
            return out;
        default:
            PutWord(out, result);
            return out;
    }
}

// Set by a test thread and read on the bus task, hence atomic; null means that nobody is watching.
std::atomic<ControlWatch> g_controlWatch{nullptr};

// Serves one message from start to end on the bus task. The body is copied into the call, because
// the record outlives the message.
int Handle(TagMsgBlock *msg)
{
    Call call;
    call.msgId = msg->msgId;
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *p = static_cast<const uint8_t *>(msg->data);
        call.body.assign(p, p + msg->dataLen);
    }
    const std::vector<uint8_t> &b = call.body;
    switch (msg->msgId) {
        case STREAM_SET_PARAM:
            call.streamId = Word(b, 0);
            call.word = Word(b, 4);
            call.text = TextAt(b, 8);
            break;
        case STREAM_CONTROL:
        case DEVICE_CONTROL:
            call.streamId = Word(b, 0);
            call.text = TextAt(b, 4);
            break;
        case STREAM_GET_PARAM:
            call.streamId = Word(b, 0);
            call.word = Word(b, 4);
            break;
        case STREAM_START:
        case STREAM_STOP:
        case FREE_STREAM:
        case CRYPTO_SET_PARAM:
            call.streamId = Word(b, 0);
            break;
        default:
            break;
    }
    std::vector<uint8_t> reply;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        auto it = S().results.find(msg->msgId);
        uint32_t result = it != S().results.end() ? it->second : 0u;
        auto fail = S().failures.find(msg->msgId);
        // A pending failure overrides the result set for this message and is used up by one. After
        // FailNext(id, 2) the next two requests get 1 and the third gets the usual result again.
        if (fail != S().failures.end() && fail->second != 0u) {
            --fail->second;
            result = 1u;
        }
        reply = Answer(msg->msgId, call, result);
        auto scripted = S().replies.find(msg->msgId);
        // A scripted reply replaces the bytes only. Answer has already run, so the call is still
        // decoded and a creation still advances the counter.
        if (scripted != S().replies.end()) {
            reply = scripted->second;
        }
        // Stored before the response is sent, so once a client's synchronous request returns, a
        // test finds it in Calls.
        S().calls.push_back(call);
    }
    // Called after the lock is released, so the watch may itself use Calls or the setters; and
    // before the response, so a synchronous sender is still waiting meanwhile.
    const ControlWatch watch = g_controlWatch.load();
    if (watch != nullptr && msg->msgId == STREAM_CONTROL) {
        watch(call);
    }
    // Only a synchronous request has a sender waiting for an answer; for others the reply is built
    // but not sent.
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, reply.data(), static_cast<uint32_t>(reply.size()));
    }
    return 0;
}

// Writes lower-case hexadecimal with 0x in front, except that zero comes out as plain "0".
std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

// Joins the bus of the test process under the engine's name (whichever environment comes first
// names it) and serves the service's task for the whole program.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OsMsgInit(PROJECTION_PROC_NAME), OS_MSG_OK);
        Start();
    }
    void TearDown() override { Stop(); }
};
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

// Does nothing when the task already runs, so it can be called again, for example after Stop to
// serve anew.
void Start()
{
    if (g_task == nullptr) {
        g_task.reset(new vyra::test::BusTask(kTaskName, 0, Handle));
    }
}

// Ends the task only; recorded calls and set answers stay until Reset.
void Stop()
{
    g_task.reset();
}

void SetControlWatch(ControlWatch watch)
{
    g_controlWatch.store(watch);
}

// Returns a copy, so the caller can walk through it without the lock while further requests
// arrive.
std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().calls;
}

// A text that does not parse fails the test and is shown, but a value is returned all the same and
// the test goes on.
Json::Value ParseJson(const std::string &text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << text;
    return v;
}

std::vector<Json::Value> Docs(uint32_t streamId, uint32_t type)
{
    std::vector<Json::Value> out;
    for (const Call &c : CallsOf(STREAM_SET_PARAM)) {
        if (c.streamId == streamId && c.word == type) {
            out.push_back(ParseJson(c.text));
        }
    }
    return out;
}

std::vector<Call> CallsOf(uint32_t msgId)
{
    std::vector<Call> out;
    for (const Call &c : Calls()) {
        if (c.msgId == msgId) {
            out.push_back(c);
        }
    }
    return out;
}

// Satisfied by n or more, and calls made earlier count as well, so Reset comes first when only new
// ones matter.
bool WaitCalls(uint32_t msgId, size_t n, int ms)
{
    return vyra::test::WaitFor([&] { return CallsOf(msgId).size() >= n; }, ms);
}

void Barrier()
{
    (void)VyraMediaGetStreamState(0u);
}

void Reset()
{
    // What this thread posted before arrives before the record is cleared.
    if (g_task != nullptr) {
        // Must come before the lock is taken: Handle needs the same lock to serve the request, and
        // holding it here would leave both sides waiting.
        Barrier();
    }
    std::lock_guard<std::mutex> lock(S().mu);
    // Clears the record and brings back the default answers; the control watch and the stream
    // counter are not touched.
    S().calls.clear();
    S().devices.clear();
    S().results.clear();
    S().replies.clear();
    S().failures.clear();
    S().grantedPort = 2222u;
}

void SetDevices(uint32_t deviceType, const std::string &json)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().devices[deviceType] = json;
}

// Replaces the list of this type with one that holds a single device. The name is put into the
// JSON unescaped, so it must not contain quotes or backslashes.
void SetDevice(uint32_t deviceType, uint32_t deviceId, const std::string &name)
{
    SetDevices(deviceType, "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" + std::to_string(deviceId) +
                               ",\"deviceName\":\"" + name + "\"}]}");
}

void SetResult(uint32_t msgId, uint32_t result)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().results[msgId] = result;
}

void FailNext(uint32_t msgId, uint32_t n)
{
    std::lock_guard<std::mutex> lock(S().mu);
    // Sets the number rather than adding to it, so 0 cancels failures still pending.
    S().failures[msgId] = n;
}

void SetReply(uint32_t msgId, const std::vector<uint8_t> &reply)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().replies[msgId] = reply;
}

void SetGrantedPort(uint16_t port)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().grantedPort = port;
}

uint32_t RaiseEvent(uint32_t event, const char *text)
{
    // The length counts the terminating null: "ab" gives 3 and a body of 4 + 4 + 3 = 11 bytes. A
    // null text gives a length of 0 and a body of just the two words.
    const uint32_t len = text != nullptr ? static_cast<uint32_t>(std::strlen(text) + 1u) : 0u;
    std::vector<uint8_t> body;
    PutWord(body, event);
    PutWord(body, len);
    if (text != nullptr) {
        body.insert(body.end(), text, text + len);
    }
    TagMsgBlock msg;
    // Zeroes the fields that are not set below.
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = OS_MSG_TYPE_ASYN;
    msg.uid = 0u;
    msg.msgId = NOTIFY_CALL_START;
    vyra::test::CopyName(msg.sendProcName, "RedarOdeDivOra");
    vyra::test::CopyName(msg.sendTaskName, kTaskName);
    vyra::test::CopyName(msg.recvProcName, PROJECTION_PROC_NAME);
    vyra::test::CopyName(msg.recvTaskName, "MediaCtlCliTask");
    msg.dataLen = static_cast<uint32_t>(body.size());
    msg.data = body.data();
    return OsMsgAsynSend(&msg);
}

// Lists the stream requests in the order they arrived; other kinds, forks and device queries among
// them, are left out. A creation shows the type asked for, not the id granted, so one of type
// 0x1170000 reads "create 0x1170000" and its start "start 0x1170005" if that was the id.
std::vector<std::string> Script()
{
    std::vector<std::string> out;
    for (const Call &c : Calls()) {
        switch (c.msgId) {
            case CREATE_STREAM:
            case CREATE_STREAM_FROM_SRC:
            case CREATE_STREAM_FROM_DEVICE_ID:
                out.push_back("create " + Hex(c.word));
                break;
            case STREAM_START:
                out.push_back("start " + Hex(c.streamId));
                break;
            case STREAM_SET_PARAM:
                out.push_back("param " + Hex(c.streamId) + " " + Hex(c.word));
                break;
            case CRYPTO_SET_PARAM:
                out.push_back("crypto " + Hex(c.streamId));
                break;
            case STREAM_STOP:
                out.push_back("stop " + Hex(c.streamId));
                break;
            case FREE_STREAM:
                out.push_back("free " + Hex(c.streamId));
                break;
            case STREAM_CONTROL:
                out.push_back("control " + Hex(c.streamId));
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace media
}  // namespace projtest
