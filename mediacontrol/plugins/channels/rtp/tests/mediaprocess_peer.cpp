/*
 * Plays the media-process service on the message bus, so that a test can see what was sent to it
 * and choose the results. Messages to its bus task pass through PeerHandler to Handle, which
 * records them and, where a reply is awaited, sends back what Answer builds. The record and the
 * chosen results are shared between the task and the test under one lock. A result has to be set
 * before the request it is meant for arrives.
 */
#include "mediaprocess_peer.h"

#include <cstring>

#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace rtp_test {

struct MediaProcessPeer::Task {
    explicit Task(OsMsgHandler handler) : task(MEDIAPROCESS_TASK_NAME, 1024, handler) {}
    vyra::test::BusTask task;
};

namespace {
int PeerHandler(TagMsgBlock *msg)
{
    return MediaProcessPeer::Get().Handle(msg);
}

// The value's four bytes in host order, as a reply structure would hold them in memory.
Bytes Word(uint32_t value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}
} // namespace

MediaProcessPeer &MediaProcessPeer::Get()
{
    // Never deleted, so the bus task can still reach the peer while statics are destroyed at exit.
    // A message handled on another thread during this set-up waits in Get() until the pointer is
    // ready.
    static MediaProcessPeer *peer = [] {
        auto *p = new MediaProcessPeer();
        p->task_.reset(new Task(PeerHandler));
        return p;
    }();
    return *peer;
}

MediaProcessPeer::MediaProcessPeer() = default;

void MediaProcessPeer::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
    // With its entry gone, a message id is answered with result 0 again.
    results_.clear();
}

void MediaProcessPeer::SetResult(uint32_t msgId, uint32_t result)
{
    std::lock_guard<std::mutex> guard(lock_);
    results_[msgId] = result;
}

std::vector<PeerRequest> MediaProcessPeer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<PeerRequest> MediaProcessPeer::Requests(uint32_t msgId) const
{
    std::vector<PeerRequest> found;
    // Filters a copy, so lock_ must not be held here: the other overload takes it, and the mutex
    // is not recursive.
    for (const PeerRequest &r : Requests()) {
        if (r.msgId == msgId) {
            found.push_back(r);
        }
    }
    return found;
}

size_t MediaProcessPeer::Count(uint32_t msgId) const
{
    return Requests(msgId).size();
}

bool MediaProcessPeer::WaitCount(uint32_t msgId, size_t count) const
{
    return vyra::test::WaitFor([&] { return Count(msgId) >= count; }, 30000);
}

Bytes MediaProcessPeer::Last(uint32_t msgId) const
{
    std::vector<PeerRequest> found = Requests(msgId);
    // An empty return means either no such request or one without a body; Count tells them apart.
    return found.empty() ? Bytes() : found.back().body;
}

Bytes MediaProcessPeer::Answer(uint32_t msgId, const Bytes &body)
{
    uint32_t result = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = results_.find(msgId);
        result = it != results_.end() ? it->second : 0u;
    }
    switch (msgId) {
    case MEDIAPROCESS_MSG_INIT_USER: {
        Bytes answer = Word(result);
        Bytes handle = Word(kUserHandle);
        answer.insert(answer.end(), handle.begin(), handle.end());
        return answer;
    }
    case MEDIAPROCESS_MSG_CREATE_QUEUE:
        // This reply has no separate result word: any non-zero result, say 5, is sent as queue 0.
        return Word(result == 0 ? kPoolQueue : 0u);
    case MEDIAPROCESS_MSG_CONFIG_PARAM: {
        MediaProcessConfigParamReply reply;
        std::memset(&reply, 0, sizeof(reply));
        reply.result = result;
        // A body of another size is not echoed; the reply then holds zeros apart from the result
        // and the two ports.
        if (body.size() == sizeof(MediaProcessConfigParamBody)) {
            std::memcpy(&reply.param, body.data() + 4, sizeof(reply.param));
        }
        reply.param.local.rtpPort = kBoundRtpPort;
        reply.param.local.rtcpPort = kBoundRtcpPort;
        Bytes answer(sizeof(reply));
        std::memcpy(answer.data(), &reply, sizeof(reply));
        return answer;
    }
    default:
        break;
    }
    const MediaProcessMsgInfo *info = MediaProcessMsgInfoOf(msgId);
    Bytes answer(info != nullptr ? info->replyBase : 4u, 0);
    if (msgId == MEDIAPROCESS_MSG_GET_STATISTIC_INFOS && body.size() >= 4) {
        uint32_t count = 0;
        std::memcpy(&count, body.data(), 4);
        answer.resize(8 + count * (4u + MEDIAPROCESS_STATISTICS_LEN), 0);
        std::memcpy(answer.data() + 4, &count, 4);
        // Stops at the first stream number the body lacks. With count 3 and a 12-byte body, two
        // elements are filled and the third stays zero.
        for (uint32_t i = 0; i < count && body.size() >= 8 + 4 * i; ++i) {
            // Each element names its stream and reports a byte rate of 100 x (i + 1).
            std::memcpy(answer.data() + 8 + i * 108, body.data() + 4 + 4 * i, 4);
            const uint32_t byteRate = 100 * (i + 1);
            // For the second element (i = 1) the stream number goes to offset 116 and the rate,
            // 200, to offset 136.
            std::memcpy(answer.data() + 8 + i * 108 + 4 + 16, &byteRate, 4);
        }
    }
    if (answer.size() >= 4) {
        std::memcpy(answer.data(), &result, 4);
    }
    return answer;
}

int MediaProcessPeer::Handle(void *raw)
{
    auto *msg = static_cast<TagMsgBlock *>(raw);
    PeerRequest request{msg->msgId, {}};
    if (msg->data != nullptr && msg->dataLen != 0) {
        const auto *d = static_cast<const uint8_t *>(msg->data);
        request.body.assign(d, d + msg->dataLen);
    }
    {
        // Recorded before the reply goes out, so a sender that has its answer will find the
        // request in the list.
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
    }
    const MediaProcessMsgInfo *info = MediaProcessMsgInfoOf(msg->msgId);
    if (msg->msgType == 1 && info != nullptr && info->waitsReply != 0) {
        Bytes answer = Answer(msg->msgId, request.body);
        (void)OsMsgSynSendResp(msg, answer.data(), static_cast<uint32_t>(answer.size()));
    }
    return 0;
}

void MediaProcessPeer::Notify(uint32_t type, uint32_t strmNo, const void *data, size_t length)
{
    MediaProcessNotifyMsg record;
    std::memset(&record, 0, sizeof(record));
    record.type = type;
    record.strmNo = strmNo;
    if (data != nullptr) {
        // Longer data is cut to the record's size; shorter data leaves zeros behind it.
        std::memcpy(record.data, data, length < sizeof(record.data) ? length : sizeof(record.data));
    }
    OsMsgBroadcastInfo event;
    std::memset(&event, 0, sizeof(event));
    std::memcpy(event.srcTaskName, MEDIAPROCESS_TASK_NAME, sizeof(MEDIAPROCESS_TASK_NAME));
    event.eventId = MEDIAPROCESS_NOTIFY_EVENT;
    event.dataLen = static_cast<int32_t>(sizeof(record));
    event.data = &record;
    (void)OsMsgBroadcastEvent(&event, 1);
}

} // namespace rtp_test
