// What the end-to-end tests with the real media-process service share: free loop-back port
// pairs for a channel, whether a port is taken, and whether the service's request task answers.
#ifndef LOOPBACK_SERVICE_H
#define LOOPBACK_SERVICE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "vyra_mediaprocess_protocol.h"
#include "vyra_os_msg.h"

namespace rtp_test {

// Whether a UDP socket can have the loop-back port (false while someone holds it).
inline bool PortFree(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) == 0;
    close(fd);
    return free;
}

// An even port whose next one is free as well, both free now. Taken below the kernel's
// ephemeral range, so that no socket another program binds meanwhile can be handed the pair
// before the service binds it.
inline uint16_t FreePair()
{
    static std::atomic<uint32_t> draw{static_cast<uint32_t>(getpid()) * 2654435761u};
    constexpr uint32_t kFirst = 20000;
    constexpr uint32_t kPairs = (32768 - kFirst) / 2;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const uint32_t r = draw.fetch_add(0x9E3779B9u) * 2246822519u;
        const auto port = static_cast<uint16_t>(kFirst + 2 * ((r >> 8) % kPairs));
        if (PortFree(port) && PortFree(static_cast<uint16_t>(port + 1))) {
            return port;
        }
    }
    return 0;
}

// The service's request task answers (before the engine runs, with a failure).
inline bool ServiceAnswers()
{
    uint32_t type = 0;
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = MEDIAPROCESS_MSG_INIT_USER;
    std::strcpy(msg.recvProcName, MEDIAPROCESS_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIAPROCESS_TASK_NAME);
    msg.data = &type;
    msg.dataLen = sizeof(type);
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, 3000);
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    return ret == OS_MSG_OK && resp != nullptr;
}

} // namespace rtp_test

#endif
