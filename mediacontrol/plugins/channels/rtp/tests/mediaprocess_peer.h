// The least media-process peer of the channel's tests: a task "MediaProcTask" on the real bus
// that keeps the body of every request it receives and answers each waiting request with the
// answer set for its id (by default a zero result of the right size, a stream user handle, a
// pool queue id, and the configuration record echoed with the local ports it "bound"). It
// publishes notifications as the media process does, as bus event 0x1000011.
#ifndef MEDIAPROCESS_PEER_H
#define MEDIAPROCESS_PEER_H

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "vyra_mediaprocess_protocol.h"

namespace rtp_test {

using Bytes = std::vector<uint8_t>;

// The little-endian word at the offset, 0 when the bytes end before it.
inline uint32_t WordAt(const Bytes &bytes, size_t at)
{
    uint32_t value = 0;
    if (bytes.size() >= at + 4) {
        std::memcpy(&value, bytes.data() + at, 4);
    }
    return value;
}

struct PeerRequest {
    uint32_t msgId;
    Bytes body;
};

class MediaProcessPeer {
public:
    static constexpr uint32_t kUserHandle = 3;
    static constexpr uint32_t kPoolQueue = 0x5123;
    static constexpr uint16_t kBoundRtpPort = 40000;
    static constexpr uint16_t kBoundRtcpPort = 40001;

    // Registers the task once for the program; the same peer serves every test.
    static MediaProcessPeer &Get();

    void Clear();
    // The result word every waiting request of the id answers from now on (0 restores).
    void SetResult(uint32_t msgId, uint32_t result);
    std::vector<PeerRequest> Requests() const;
    std::vector<PeerRequest> Requests(uint32_t msgId) const;
    size_t Count(uint32_t msgId) const;
    // Waits (at most 30 s) until count requests of the id were received.
    bool WaitCount(uint32_t msgId, size_t count) const;
    // The caller's copy of the last request's body of the id, empty when none came.
    Bytes Last(uint32_t msgId) const;

    // Publishes one notification record {type, stream number, data}.
    void Notify(uint32_t type, uint32_t strmNo, const void *data, size_t length);

    int Handle(void *msg);

private:
    MediaProcessPeer();
    Bytes Answer(uint32_t msgId, const Bytes &body);

    mutable std::mutex lock_;
    std::vector<PeerRequest> requests_;
    std::map<uint32_t, uint32_t> results_;
    struct Task;
    std::unique_ptr<Task> task_;
};

} // namespace rtp_test

#endif
