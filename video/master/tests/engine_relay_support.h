// The media-process engine between the switch's share queues, as the tests of the frame
// sequence's round trip set it up: its send stream and its receive stream on one user, and a
// relay on loopback between them that keeps every datagram it passes on.
#ifndef VIDEO_MASTER_ENGINE_RELAY_SUPPORT_H
#define VIDEO_MASTER_ENGINE_RELAY_SUPPORT_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "mediapro_toolkit_internal.h"
#include "rtp/rtp_instance_internal.h"
#include "stream/strm_channel.h"
#include "stream/strm_pass.h"
#include "stream/strm_task.h"
#include "strm_test_records.h"
#include "vyra_mediaprocess_server.h"

namespace video_master_engine {

class EngineRelay {
public:
    EngineRelay() = default;
    EngineRelay(const EngineRelay &) = delete;
    EngineRelay &operator=(const EngineRelay &) = delete;
    ~EngineRelay() { Stop(); }

    // The engine: a terminal adapting for the room device, one user with the video send stream
    // sendStm (its timing extension extId on) and the video receive stream recvStm, bound to the
    // share queues sendQ and recvQ; its own threads run the passes. The relay: every datagram
    // from the send stream kept and passed on to the receive stream.
    void Start(uint32_t sendStm, uint32_t recvStm, uint32_t extId, uint32_t sendQ, uint32_t recvQ)
    {
        RtpSetTerminalRoleForTest(1);
        StrmSetPassThreadsForTest(true);
        uint32_t user = 0;
        ASSERT_EQ(StreamInitStrmUser(STRM_APP_WIREDLESS, &user), 0u);
        MediaProcessUserParam up{};
        up.kind = 0u;
        up.adaptForTp = 1u;
        ASSERT_EQ(MediaProcessConfigUserParam(user, &up), 0u);
        ASSERT_EQ(MediaProcessAddStrmToUser(user, sendStm), 0u);
        ASSERT_EQ(MediaProcessAddStrmToUser(user, recvStm), 0u);
        uint16_t relayPort = 0;
        const int relay = mptest::LoopbackUdp(&relayPort);
        ASSERT_GE(relay, 0);
        fds_.push_back(relay);
        uint16_t unusedPort = 0;
        const int unused = mptest::LoopbackUdp(&unusedPort);
        ASSERT_GE(unused, 0);
        fds_.push_back(unused);
        const uint16_t recvPort = mptest::Configure(recvStm, unusedPort);
        (void)mptest::Configure(sendStm, relayPort);
        ASSERT_EQ(StreamSetRtpBit1x(sendStm, MEDIAPROCESS_DIR_SEND, extId), 0u);
        ASSERT_EQ(MediaProcessBindStrmToQueue(sendStm, sendQ, 1), 0u);
        ASSERT_EQ(MediaProcessBindStrmToQueue(recvStm, recvQ, 1), 0u);
        relay_ = std::thread([this, relay, recvPort] {
            timeval tick{0, 20000};
            (void)setsockopt(relay, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(recvPort);
            while (!stop_.load()) {
                uint8_t packet[2048];
                const ssize_t n = ::recv(relay, packet, sizeof packet, 0);
                if (n <= 0) {
                    continue;
                }
                {
                    std::lock_guard<std::mutex> g(wireLock_);
                    wire_.emplace_back(packet, packet + n);
                }
                (void)sendto(relay, packet, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&to),
                             sizeof to);
            }
        });
    }

    // The relay stopped and its sockets closed (the engine's passes are the caller's to stop).
    void Stop()
    {
        stop_.store(true);
        if (relay_.joinable()) {
            relay_.join();
        }
        for (int fd : fds_) {
            close(fd);
        }
        fds_.clear();
    }

    // What the relay has passed on so far.
    std::vector<std::vector<uint8_t>> Wire()
    {
        std::lock_guard<std::mutex> g(wireLock_);
        return wire_;
    }

private:
    std::thread relay_;
    std::atomic<bool> stop_{false};
    std::vector<int> fds_;
    std::mutex wireLock_;
    std::vector<std::vector<uint8_t>> wire_;
};

}  // namespace video_master_engine

#endif
