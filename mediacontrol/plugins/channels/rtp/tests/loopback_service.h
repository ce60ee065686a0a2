// What the end-to-end tests with the real media-process service share: free loop-back port
// pairs for a channel, whether a port is taken (read without taking it), and whether the
// service's request task answers.
#ifndef LOOPBACK_SERVICE_H
#define LOOPBACK_SERVICE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vyra_mediaprocess_protocol.h"
#include "vyra_os_msg.h"

namespace rtp_test {

// Whether the port is free: no UDP socket of this network namespace is bound to it, on any
// address. Read from the kernel's socket tables rather than by binding the port: a probe that
// held the port for a moment would make the service's own bind fail when the two meet (the
// service then binds another port), and one bound to another address than the service's would
// not see the service's socket at all.
inline bool PortFree(uint16_t port)
{
    // 1 bound, 0 not, -1 the table cannot be read.
    const auto boundIn = [port](const char *table) {
        FILE *f = std::fopen(table, "r");
        if (f == nullptr) {
            return -1;
        }
        char line[512];
        int bound = 0;
        (void)std::fgets(line, sizeof(line), f);  // the heading
        while (bound == 0 && std::fgets(line, sizeof(line), f) != nullptr) {
            unsigned local = 0;
            if (std::sscanf(line, " %*u: %*[0-9A-Fa-f]:%x", &local) == 1 && local == port) {
                bound = 1;
            }
        }
        std::fclose(f);
        return bound;
    };
    if (boundIn("/proc/net/udp") != 0) {
        return false;  // bound, or not known to be free
    }
    return boundIn("/proc/net/udp6") <= 0;  // a system without IPv6 has no table of it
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
