// Sending control messages: the bytes of each client frame, the refusals and their results.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctrl_frame.h"
#include "ctrl_frame_test_wire.h"

using namespace ctrltest;

namespace {

// The control-connection manager as the sender reads it, and what the TLS writer was given.
struct Link {
    bool managerExists = true;
    CtrlFrameSendContext ctx{};
    std::mutex lock;
    std::vector<Bytes> written;
};
Link *g_link = nullptr;

bool GetContext(CtrlFrameSendContext *ctx)
{
    if (!g_link->managerExists) {
        return false;
    }
    *ctx = g_link->ctx;
    return true;
}

void Write(const uint8_t *frame, uint32_t length)
{
    std::lock_guard<std::mutex> hold(g_link->lock);
    g_link->written.emplace_back(frame, frame + length);
}

const CtrlFrameChannel kChannel{&GetContext, &Write, nullptr, nullptr};

class Sender : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_link = &link_;
        link_.ctx.ctrlSocket = 42;
        link_.ctx.serial = 7;
        SetTransmitId("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-");
        CtrlFrameBindChannel(&kChannel);
    }
    void TearDown() override
    {
        CtrlFrameBindChannel(nullptr);
        g_link = nullptr;
    }
    void SetTransmitId(const std::string &id)
    {
        std::memset(link_.ctx.transmitId, 0, sizeof link_.ctx.transmitId);
        std::memcpy(link_.ctx.transmitId, id.data(), id.size());
    }
    Link link_;
};

struct GoldenCase {
    const char *name;
    uint32_t serial;
    uint32_t standEncrypt;
    std::string transmitId;
    uint16_t id;
    uint16_t sub;
    Bytes body;
    std::string tag;
    uint32_t outerLength;
};

// The frame a device expects, written from the wire format.
Bytes Expected(const GoldenCase &c)
{
    const uint32_t idBytes = c.standEncrypt ? 64 : 31;
    Bytes data(idBytes, 0);
    std::memcpy(data.data(), c.transmitId.data(), std::min<size_t>(c.transmitId.size(), idBytes));
    data.insert(data.end(), c.body.begin(), c.body.end());
    return Frame(DataMsg(c.id, data, c.sub), c.tag);
}

TEST_F(Sender, FramesAreByteExact)
{
    const std::string id64 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-";
    const Bytes ten = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const GoldenCase cases[] = {
        {"ten bytes, short identifier", 7, 0, id64, 20000, 0, ten, "[07]", 53},
        {"ten bytes, standard identifier", 7, 1, id64, 20000, 0, ten, "[07]", 86},
        {"serial 5", 5, 0, id64, 20003, 0, {}, "[05]", 43},
        {"serial 123 keeps three digits", 123, 0, id64, 30004, 3, {}, "[123", 43},
        {"largest serial", 4294967295u, 1, id64, 60001, 0xffff, {0}, "[429", 77},
        {"short identifier goes out NUL-padded", 12, 1, "abc", 40003, 1, {}, "[12]", 76},
        {"highest id", 0, 0, id64, 60001, 0, {1, 2, 3}, "[00]", 46},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.name);
        link_.written.clear();
        link_.ctx.serial = c.serial;
        link_.ctx.useStandEncrypt = c.standEncrypt;
        SetTransmitId(c.transmitId);
        ASSERT_EQ(ProjectionClientSentTlsCtrlMessage(c.id, c.sub, uint32_t(c.body.size()),
                                                     c.body.empty() ? nullptr : c.body.data()),
                  CTRL_SEND_OK);
        ASSERT_EQ(link_.written.size(), 1u);
        const Bytes &frame = link_.written[0];
        EXPECT_EQ(frame, Expected(c));
        ASSERT_GE(frame.size(), 8u);
        const uint32_t outer = frame[4] | frame[5] << 8 | frame[6] << 16 | uint32_t(frame[7]) << 24;
        EXPECT_EQ(outer, c.outerLength);
        EXPECT_EQ(frame.size(), c.outerLength + 8u);
    }
}

TEST_F(Sender, RefusalsWriteNothing)
{
    struct Case {
        const char *name;
        bool managerExists;
        int32_t socket;
        uint32_t id;
        uint32_t bodyLength;
        bool nullBody;
        uint32_t result;
    } cases[] = {
        {"id below the range", true, 42, 19999, 0, true, CTRL_SEND_BAD_MSG_ID},
        {"id above the range", true, 42, 60002, 0, true, CTRL_SEND_BAD_MSG_ID},
        {"id checked as 16 bits", true, 42, 0x10000 + 19999, 0, true, CTRL_SEND_BAD_MSG_ID},
        {"no manager", false, 42, 20000, 0, true, CTRL_SEND_FAILED},
        {"no manager comes before a bad id", false, 42, 1, 0, true, CTRL_SEND_FAILED},
        {"bad id comes before the socket", true, 0, 19999, 0, true, CTRL_SEND_BAD_MSG_ID},
        {"socket never opened", true, 0, 20000, 0, true, CTRL_SEND_NO_SOCKET},
        {"socket closed", true, -1, 20000, 0, true, CTRL_SEND_NO_SOCKET},
        {"length without a body", true, 42, 20000, 4, true, CTRL_SEND_FAILED},
        {"frame beyond 32 bits", true, 42, 20000, 0xffffffffu - 40, false, CTRL_SEND_FAILED},
    };
    const uint8_t body[1] = {0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        link_.written.clear();
        link_.managerExists = c.managerExists;
        link_.ctx.ctrlSocket = c.socket;
        EXPECT_EQ(ProjectionClientSentTlsCtrlMessage(c.id, 0, c.bodyLength, c.nullBody ? nullptr : body), c.result);
        EXPECT_TRUE(link_.written.empty());
    }
}

TEST_F(Sender, NothingIsSentWithoutABoundChannel)
{
    CtrlFrameBindChannel(nullptr);
    EXPECT_EQ(ProjectionClientSentTlsCtrlMessage(20003, 0, 0, nullptr), CTRL_SEND_FAILED);
    EXPECT_TRUE(link_.written.empty());
}

TEST_F(Sender, IdsAreTakenAsSixteenBits)
{
    // 0x10000 + 20001 is 20001 once cut to 16 bits; the sub id is cut the same way.
    ASSERT_EQ(ProjectionClientSentTlsCtrlMessage(0x10000 + 20001, 0x10002, 0, nullptr), CTRL_SEND_OK);
    ASSERT_EQ(link_.written.size(), 1u);
    EXPECT_EQ(link_.written[0][12], 20001 >> 8);
    EXPECT_EQ(link_.written[0][13], 20001 & 0xff);
    EXPECT_EQ(link_.written[0][14], 0);
    EXPECT_EQ(link_.written[0][15], 2);
}

TEST_F(Sender, SendToDevIsTheSameSender)
{
    const Bytes body = JsonText("{\"productVersion\": \"V7.06.1.80\"}");
    ASSERT_EQ(SendCtrlMessageToDev(30000, 0, uint32_t(body.size()), body.data(), 77), CTRL_SEND_OK);
    ASSERT_EQ(ProjectionClientSentTlsCtrlMessage(30000, 0, uint32_t(body.size()), body.data()), CTRL_SEND_OK);
    ASSERT_EQ(link_.written.size(), 2u);
    EXPECT_EQ(link_.written[0], link_.written[1]);
    EXPECT_EQ(SendCtrlMessageToDev(19999, 0, 0, nullptr, 0), CTRL_SEND_BAD_MSG_ID);
}

TEST_F(Sender, ThreadsSendingAtOnceEachWriteWholeFrames)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                Bytes body(size_t(t * 7 + i % 13), uint8_t(t));
                ProjectionClientSentTlsCtrlMessage(uint32_t(40000 + t), uint32_t(i), uint32_t(body.size()),
                                                   body.data());
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    ASSERT_EQ(link_.written.size(), size_t(kThreads * kEach));
    for (const Bytes &frame : link_.written) {
        const int t = frame[13] - (40000 & 0xff);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        const uint32_t outer = frame[4] | frame[5] << 8 | frame[6] << 16 | uint32_t(frame[7]) << 24;
        ASSERT_EQ(frame.size(), outer + 8u);
        for (size_t k = 8 + 12 + 31; k < frame.size(); ++k) {
            ASSERT_EQ(frame[k], uint8_t(t));
        }
    }
}

}  // namespace

namespace {

// What the frame buffers held when they were given back.
std::vector<Bytes> g_released;

void KeepReleased(uint8_t *frame, uint32_t length)
{
    g_released.emplace_back(frame, frame + length);
    std::free(frame);
}

// A sent frame holds the session identifier (and the trust messages the token): its buffer is
// wiped before it goes back to the heap.
TEST_F(Sender, SentFramesAreWipedBeforeRelease)
{
    g_released.clear();
    CtrlFrameSeamSetFrameRelease(KeepReleased);
    const std::string token = "{\"verifyToken\":\"secret-token-0123456789\"}";
    EXPECT_EQ(ProjectionClientSentTlsCtrlMessage(60001, 0, static_cast<uint32_t>(token.size()), token.data()), 0u);
    EXPECT_EQ(ProjectionClientSentTlsCtrlMessage(20017, 0, 0, nullptr), 0u);
    CtrlFrameSeamSetFrameRelease(nullptr);
    ASSERT_EQ(g_released.size(), 2u);
    ASSERT_EQ(link_.written.size(), 2u);
    for (size_t i = 0; i < g_released.size(); ++i) {
        EXPECT_EQ(g_released[i].size(), link_.written[i].size());
        EXPECT_EQ(g_released[i], Bytes(g_released[i].size(), 0)) << "frame " << i;
    }
}

}  // namespace
