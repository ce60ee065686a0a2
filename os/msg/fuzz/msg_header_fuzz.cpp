// The bus's handling of headers that come from outside: the receive side of the transport
// (MsgAdpTransact for every send kind, valid or not, with short and whole header lengths),
// buffers taken by header, the processor and slice checks, and the subscription and broadcast
// payloads that "pmsgBro" parses.
//
// Input: byte 0 the send kind (mod 6), byte 1 flags, byte 2 a short header length, then a
// 168-byte header (zero-padded) and the data. Flags: 1 deliver to the sink task, 2 pass a pid,
// 4 pass a uid, 8 pass the short header length, 16 parse the data as a subscription change,
// 32 parse it as a broadcast.
//
// What must hold: a header the transport accepts arrives at its task unchanged except for the
// fields the receive step sets (pid, uid, processor ids, the bus's copy of the data), with
// exactly the bytes handed over; an accepted buffer belongs to the bus and a refused one to the
// caller (a double release or a leak shows under the sanitizers); results are the documented
// codes; a buffer taken by header has the header's length when that is a valid data length.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "msg_internal.h"
#include "vyra_os_log.h"
#include "vyra_test_temp_dir.h"

namespace {

constexpr char kBus[] = "fuzzbus";
constexpr char kSink[] = "fzsink";
constexpr uint32_t kGivenPid = 4321u;
constexpr uint32_t kGivenUid = 77u;
constexpr uint32_t kRestartEvery = 4096u;  // bounds the subscription table between restarts
constexpr uint32_t kNoValue = 0xFFFFFFFFu;

enum : uint8_t {
    FLAG_TO_SINK = 1,
    FLAG_PID = 2,
    FLAG_UID = 4,
    FLAG_SHORT_HEAD = 8,
    FLAG_SUBSCRIBE = 16,
    FLAG_BROADCAST = 32,
};

struct Received {
    TagMsgBlock head;
    std::vector<uint8_t> data;
    bool dataNull = true;
};

std::mutex g_mu;
std::condition_variable g_cv;
uint32_t g_wantNonce = 0;  // params[15] of the message awaited (events carry 0 there)
bool g_got = false;
Received g_received;

void Fail(const char *what)
{
    std::fprintf(stderr, "msg_header_fuzz: %s\n", what);
    std::abort();
}

int SinkHandler(TagMsgBlock *msg)
{
    std::lock_guard<std::mutex> lock(g_mu);
    if (g_wantNonce == 0u || msg->params[15] != g_wantNonce || g_got) {
        return 0;
    }
    g_received.head = *msg;
    g_received.dataNull = msg->data == nullptr;
    const auto *bytes = static_cast<const uint8_t *>(msg->data);
    g_received.data.assign(bytes, bytes + (msg->data != nullptr ? msg->dataLen : 0u));
    g_got = true;
    g_cv.notify_all();
    return 0;
}

class Bus {
public:
    Bus()
    {
        // The bus's state folder goes when the program exits (the bus itself lives until then).
        const std::string dir = vyra::test::MakeProgramTempDir("msg_header_fuzz");
        if (!dir.empty()) {
            setenv("XDG_STATE_HOME", dir.c_str(), 1);
            (void)OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size()));
        }
        OsLogRecordSwitch(0);  // millions of refusals need no file
        Start();
    }
    void Restart()
    {
        Stop();
        Start();
    }
    void Stop()
    {
        (void)OsMsgUninit();
        if (loop_.joinable()) {
            loop_.join();
        }
    }

private:
    void Start()
    {
        if (OsMsgInit(kBus) != OS_MSG_OK || OsMsgRegTask(kSink, 4096, SinkHandler) != OS_MSG_OK) {
            Fail("bus set-up");
        }
        loop_ = std::thread([] { (void)OsMsgTaskRoutineByName(kSink); });
    }
    std::thread loop_;
};

Bus &TheBus()
{
    static Bus *bus = new Bus();  // lives for the process: the loop thread may outlast main
    return *bus;
}

bool NameEq(const char *a, const char *b) { return std::memcmp(a, b, OS_MSG_NAME_LEN) == 0; }

// What arrives at the sink must be what was handed over.
void CheckDelivered(const TagMsgBlock &sent, uint32_t kind, uint32_t pid, uint32_t uid, const uint8_t *data,
                    uint32_t len)
{
    const TagMsgBlock &got = g_received.head;
    if (!NameEq(got.sendProcName, sent.sendProcName) || !NameEq(got.sendTaskName, sent.sendTaskName) ||
        !NameEq(got.recvProcName, sent.recvProcName) || !NameEq(got.recvTaskName, sent.recvTaskName)) {
        Fail("names changed on the way");
    }
    if (got.msgId != sent.msgId || got.paramNum != sent.paramNum || got.msgType != sent.msgType ||
        std::memcmp(got.params, sent.params, sizeof(got.params)) != 0) {
        Fail("message id, type or parameters changed on the way");
    }
    if (got.pid != (pid != kNoValue ? pid : sent.pid) || got.uid != (uid != kNoValue ? uid : sent.uid)) {
        Fail("pid or uid not as the receive step sets them");
    }
    uint32_t cpu = kind == MSG_SEND_KIND_BRO ? sent.sendCpuId : MSG_VIRTUAL_CPU;
    uint32_t rcpu = kind == MSG_SEND_KIND_BRO ? sent.recvCpuId : MSG_VIRTUAL_CPU;
    if (got.sendCpuId != cpu || got.recvCpuId != rcpu) {
        Fail("processor ids not as the receive step sets them");
    }
    if (len == 0u) {
        if (!g_received.dataNull || got.dataLen != 0u) {
            Fail("data appeared on the way");
        }
    } else if (got.dataLen != len || g_received.data.size() != len ||
               std::memcmp(g_received.data.data(), data, len) != 0) {
        Fail("data changed on the way");
    }
}

void FuzzTransact(uint32_t kind, uint8_t flags, uint32_t headLen, TagMsgBlock &head, const uint8_t *data,
                  uint32_t len, uint32_t nonce)
{
    bool toSink = (flags & FLAG_TO_SINK) != 0;
    if (toSink) {
        std::memset(head.recvTaskName, 0, OS_MSG_NAME_LEN);
        std::memcpy(head.recvTaskName, kSink, sizeof(kSink));
        head.params[15] = nonce;
    }
    uint32_t pid = (flags & FLAG_PID) != 0 ? kGivenPid : kNoValue;
    uint32_t uid = (flags & FLAG_UID) != 0 ? kGivenUid : kNoValue;
    // The transport takes a bus buffer for the data it received, as a real one would.
    void *buffer = nullptr;
    if (len != 0u) {
        buffer = SimpleMsgAllocBuffer(len);
        if (buffer == nullptr) {
            Fail("no buffer");
        }
        std::memcpy(buffer, data, len);
    }
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_wantNonce = toSink ? nonce : 0u;
        g_got = false;
    }
    uint32_t ret = MsgAdpTransact(kind, &head, headLen, buffer, len, pid, uid);
    bool wellFormed = headLen >= OS_MSG_HEAD_LEN;
    bool knownKind = kind >= MSG_SEND_KIND_ASYN && kind <= MSG_SEND_KIND_BRO;
    if (!wellFormed || !knownKind) {
        if (ret != OS_MSG_ERR_PARAM) {
            Fail("a short header or an unknown kind was not refused as a bad parameter");
        }
    } else if (kind == MSG_SEND_KIND_RESP) {
        // No requester waits in this program: every answer is refused.
        if (ret != OS_MSG_ERR_NO_TASK && ret != OS_MSG_ERR_RESP_STATE && ret != OS_MSG_ERR_RESP_RELEASED) {
            Fail("an answer nobody waits for was not refused");
        }
    } else if (toSink && ret != OS_MSG_OK) {
        Fail("a message for the sink was refused");
    } else if (ret != OS_MSG_OK && ret != OS_MSG_ERR_NO_TASK && ret != OS_MSG_ERR_FULL) {
        Fail("an unexpected result of a push");
    }
    if (ret != OS_MSG_OK) {
        SimpleMsgReleaseBuffer(buffer, len);  // refused: still the caller's
    }
    if (ret == OS_MSG_OK && toSink) {
        std::unique_lock<std::mutex> lock(g_mu);
        if (!g_cv.wait_for(lock, std::chrono::seconds(10), [] { return g_got; })) {
            Fail("an accepted message never reached its task");
        }
        CheckDelivered(head, kind, pid, uid, data, len);
        g_wantNonce = 0;
    }
}

void FuzzBufferByHead(const TagMsgBlock &head, uint32_t headLen)
{
    TagMsgBlock h = head;
    h.dataLen %= 65536u;  // keeps the fuzzer fast; the limits are checked with the input's own values below
    void *buf = nullptr;
    uint32_t len = kNoValue;
    uint32_t ret = MsgGetBuffByHead(&h, headLen, &buf, &len);
    if (headLen < OS_MSG_HEAD_LEN) {
        if (ret != OS_MSG_ERR_PARAM) {
            Fail("a short header got a buffer");
        }
        return;
    }
    if (ret != OS_MSG_OK || (h.dataLen == 0u) != (buf == nullptr) || len != (buf != nullptr ? h.dataLen : 0u)) {
        Fail("a buffer by header of the wrong length");
    }
    if (buf != nullptr) {
        std::memset(buf, 0xA5, len);  // the whole length is usable
    }
    MsgReleaseBuffByHead(&h, headLen, buf, len);
    if (head.dataLen > OS_MSG_MAX_DATA_LEN) {
        TagMsgBlock big = head;
        buf = &big;
        if (MsgGetBuffByHead(&big, OS_MSG_HEAD_LEN, &buf, &len) != OS_MSG_OK || buf != nullptr || len != 0u) {
            Fail("an oversized data length got a buffer");
        }
    }
}

void FuzzBroPayload(const TagMsgBlock &head, uint32_t msgId, const uint8_t *data, uint32_t len)
{
    TagMsgBlock h = head;
    h.msgId = msgId;
    std::vector<uint8_t> copy(data, data + len);
    h.data = len != 0u ? copy.data() : nullptr;
    h.dataLen = len;
    uint32_t ret = MsgBroRecv(&h);
    const uint32_t allowed[] = {OS_MSG_OK, OS_MSG_ERR_PARAM, OS_MSG_ERR_NOT_INIT, OS_MSG_ERR_FULL, OS_MSG_ERR_NOMEM,
                                OS_MSG_ERR_NO_TASK, kNoValue};
    bool ok = false;
    for (uint32_t a : allowed) {
        ok = ok || ret == a;
    }
    if (!ok) {
        Fail("an unexpected result of parsing a subscription or broadcast");
    }
    if (len != 0u && std::memcmp(copy.data(), data, len) != 0) {
        Fail("parsing changed the message's data");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    static uint32_t runs = 0;
    static uint32_t nonce = 0;
    Bus &bus = TheBus();
    if (++runs % kRestartEvery == 0u) {
        bus.Restart();
    }
    if (size < 3u) {
        return 0;
    }
    uint32_t kind = input[0] % 6u;
    uint8_t flags = input[1];
    uint32_t headLen = (flags & FLAG_SHORT_HEAD) != 0 ? input[2] % OS_MSG_HEAD_LEN : OS_MSG_HEAD_LEN;
    TagMsgBlock head;
    std::memset(&head, 0, sizeof(head));
    size_t headBytes = size - 3u < OS_MSG_HEAD_LEN ? size - 3u : OS_MSG_HEAD_LEN;
    std::memcpy(&head, input + 3, headBytes);
    head.data = nullptr;
    const uint8_t *data = input + 3 + headBytes;
    uint32_t len = static_cast<uint32_t>(size - 3u - headBytes);
    if (++nonce == 0u) {
        nonce = 1;
    }

    (void)MsgAdpCheckMscSend(&head);
    (void)MsgAdpCheckIsSlice(data, len);
    FuzzBufferByHead(head, headLen);
    if ((flags & FLAG_SUBSCRIBE) != 0) {
        FuzzBroPayload(head, OS_MSG_SUBSCRIBE, data, len);
    }
    if ((flags & FLAG_BROADCAST) != 0) {
        FuzzBroPayload(head, OS_MSG_BROADCAST, data, len);
    }
    FuzzTransact(kind, flags, headLen, head, data, len, nonce);
    return 0;
}
