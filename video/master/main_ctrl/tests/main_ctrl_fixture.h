// The video service booted in the test program from a start list of its main control, with the
// real video client in the same program: requests go through the client's calls and raw send
// forms, notifications arrive at the client's "VAPI" task and its registered function.
#ifndef VIDEO_MAIN_CTRL_FIXTURE_H
#define VIDEO_MAIN_CTRL_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vyra_os_msg.h"
#include "vyra_video_interface.h"
#include "vyra_video_msg.h"

namespace main_ctrl_test {

struct Notified {
    uint32_t id;
    std::vector<uint8_t> body;
};

// What the client's registered notification function received, in order.
class NotifyBox {
public:
    void Add(Notified n);
    // Waits (generous bound) until n notifications are in; what is there then.
    std::vector<Notified> WaitCount(size_t n);
    void Clear();

private:
    std::mutex lock_;
    std::condition_variable cond_;
    std::vector<Notified> items_;
};
NotifyBox &Notifications();

// A request's reply split into its result (the header's sub id) and its data.
struct NorthReply {
    bool answered = false;
    uint16_t result = 0xFFFFu;
    std::vector<uint8_t> data;
};
// A raw synchronous request from the client's names, answered within waitMs or not at all.
NorthReply NorthRequest(uint32_t id, uint32_t p1, uint32_t p2 = 0u, const void *body = nullptr, uint32_t len = 0u,
                        uint16_t sub = 0u, uint32_t waitMs = 30000u);
// The same from the client task "VAPI" of the process proc (a program that boots the service
// without this fixture names its own bus).
NorthReply NorthRequestFrom(const char *proc, uint32_t id, uint32_t p1, uint32_t p2 = 0u, const void *body = nullptr,
                            uint32_t len = 0u, uint16_t sub = 0u, uint32_t waitMs = 30000u);
// The encoder parameters a client sets (30 frames a second), with the four words behind the
// record's first forty bytes (rtpType, profile, level, sliceMode) as the clients of these tests
// set them.
VyraVideoEncParam EncParam(uint32_t codecType, uint32_t payloadType, uint32_t width, uint32_t height,
                           uint32_t bitRate, uint32_t secType);
// Main control's handling of a client's callback record (len bytes of cb, null for none) as the
// process pid sent it.
void DealSetCallbackFrom(uint32_t pid, VyraVideoCallback *cb, uint32_t len);
// Posts the bytes to VCTL in a pool buffer of type 1, as a task of the service posts an event.
void PostBufferToVctl(uint16_t id, uint16_t sub, const std::vector<uint8_t> &bytes);

// The booted service with a client that initialised it (once per program; again after a test
// ended the service with the exit request).
class MainCtrlTest : public ::testing::Test {
public:
    // Returns once VCTL has handled every message sent before (a request it answers).
    static void Barrier();
    // The client's initialisation, its notification function registered again.
    static int ClientInit();

    // A raw synchronous request (header, then body) with the given sender names and process id;
    // the reply when one came within the short wait, else empty.
    static std::vector<uint8_t> RawRequest(uint32_t msgId, const VyraVideoNorthMsgHeader &header, const void *body,
                                           uint32_t bodyLen, const char *proc, const char *task, uint32_t pid,
                                           uint32_t waitMs);
    // The bus name of the test program (the client's process name).
    static const char *ClientProc();

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

private:
    uint32_t outstanding_[32] = {};
};

}  // namespace main_ctrl_test

#endif
