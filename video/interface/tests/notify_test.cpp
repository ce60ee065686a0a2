// Notifications of a task named "VCTL" to the client's task "VAPI" on the real bus: the
// 32-entry table, what the registered function receives, and the drops with their logs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "scripted_vctl.h"
#include "video_client_internal.h"
#include "vyra_test_line_log.h"
#include "vyra_test_wait.h"
#include "vyra_video_notify.h"

using vctl_test::Bytes;
using vctl_test::Head;
using vctl_test::Le;
using vctl_test::Notify;

namespace {

struct Call {
    uint32_t id;
    bool null;
    uint32_t length;
    Bytes data; // length bytes; for length 0 with data, the word at the address
};

std::mutex g_lock;
std::vector<Call> g_calls;
vyra::test::LineLog g_log;

int Capture(uint32_t id, void *data, uint32_t length)
{
    Call c{id, data == nullptr, length, {}};
    if (data != nullptr) {
        const auto *p = static_cast<const uint8_t *>(data);
        c.data.assign(p, p + (length != 0u ? length : 4u));
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.push_back(c);
    return 0;
}

void Tap(uint32_t, const char *text)
{
    g_log.Add(text);
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_calls;
}

// Notifications are handled in order: once a marker arrives at the registered capture
// function, everything sent before it was handled.
std::vector<Call> CallsAfter(const std::function<void()> &send)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_calls.clear();
    }
    send();
    Notify(31, 0, 0, Bytes{0x4D});
    EXPECT_TRUE(vyra::test::WaitFor(
        [] {
            for (const Call &c : Calls()) {
                if (c.id == 31u) {
                    return true;
                }
            }
            return false;
        },
        10000));
    std::vector<Call> out = Calls();
    out.pop_back();
    return out;
}

class NotifyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateRecvMsgProcEntry(); }
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_calls.clear();
        }
        g_log.Clear();
        VideoCliSeamSetLogTap(Tap);
        VideoCliSetNotifyFunc(Capture);
    }
    void TearDown() override
    {
        VideoCliSeamSetLogTap(nullptr);
        VideoCliSetNotifyFunc(nullptr);
    }
};

Bytes Body(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i + 1);
    }
    return b;
}

TEST_F(NotifyTest, TableGivesEachNotificationItsDataAndLength)
{
    struct Row {
        const char *what;
        uint32_t id, p1, p2;
        Bytes body;
        bool called;
        uint32_t length;
        Bytes data; // expected; empty with called: a null address
        const char *log;
    };
    const Row rows[] = {
        {"loop record", 0, 2, 0, {}, true, 8, Le().U32(2).U32(0), nullptr},
        {"encode resource", 1, 5, 0, {}, true, 4, Le().U32(5), nullptr},
        {"encode status body", 2, 0, 0, Body(8), true, 8, Body(8), nullptr},
        {"decoder recreated", 3, 0, 6, {}, true, 4, Le().U32(6), nullptr},
        {"decode status without body", 4, 0, 0, {}, false, 0, {}, "data is nullptr!"},
        {"I-frame request", 5, 9, 0, {}, true, 0, Le().U32(9), nullptr},
        {"wallpaper decoded", 6, 4, 0, {}, true, 0, Le().U32(4), nullptr},
        {"display error", 7, 8, 0, {}, true, 4, Le().U32(8), nullptr},
        {"forwarder, exactly 16 bytes", 16, 0, 0, {}, true, 0, {}, nullptr},
        {"forwarder with body", 200, 0, 0, Body(3), true, 3, Body(3), nullptr},
        {"vi port event", 105, 0, 0, Body(12), true, 12, Body(12), nullptr},
        {"first frame 80", 107, 0, 0, Body(80), true, 80, Body(80), nullptr},
        {"first frame 79", 107, 0, 0, Body(79), false, 0, {}, "dataLen error"},
        {"destroy link 81", 109, 0, 0, Body(81), false, 0, {}, "dataLen error"},
        {"camera result 12", 108, 0, 0, Body(12), true, 12, Body(12), nullptr},
        {"camera result 11", 108, 0, 0, Body(11), false, 0, {}, "dataLen error"},
        {"capability update", 208, 0, 0, Body(20), true, 20, Body(20), nullptr},
        {"unknown 114", 114, 0, 0, Body(4), false, 0, {}, nullptr},
        {"unknown 115", 115, 0, 0, {}, false, 0, {}, nullptr},
    };
    for (const Row &r : rows) {
        g_log.Clear();
        std::vector<Call> calls = CallsAfter([&r] { Notify(r.id, r.p1, r.p2, r.body); });
        if (!r.called) {
            EXPECT_TRUE(calls.empty()) << r.what;
        } else {
            ASSERT_EQ(calls.size(), 1u) << r.what;
            EXPECT_EQ(calls[0].id, r.id) << r.what;
            EXPECT_EQ(calls[0].length, r.length) << r.what;
            EXPECT_EQ(calls[0].null, r.data.empty()) << r.what;
            EXPECT_EQ(calls[0].data, r.data) << r.what;
        }
        if (r.log != nullptr) {
            EXPECT_TRUE(g_log.Contains(r.log)) << r.what;
        }
    }
}

TEST_F(NotifyTest, SenderNameWithALineFeedIsStillDispatched)
{
    std::vector<Call> calls = CallsAfter([] { Notify(17, 0, 0, Body(4), "VC\nTL"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 17u);
}

TEST_F(NotifyTest, ShortOrEmptyDataIsDropped)
{
    std::vector<Call> calls = CallsAfter([] {
        Notify(0, 1, 2, {}, "VCTL", 15);
        Notify(0, 1, 2, {}, "VCTL", 0);
    });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(g_log.Contains("VyraProcDealToNorthInterfaceMsg: pstMsg->data is NULL!"));
}

TEST_F(NotifyTest, WithoutAFunctionPortNoticesAreSilentAndOthersLogged)
{
    VideoCliSetNotifyFunc(nullptr);
    // Without a function the marker is a notification that logs: 206 logs once per message.
    const auto handledAll = [](size_t logs) {
        return vyra::test::WaitFor([logs] { return g_log.Count("callback is nullptr!") >= logs; }, 10000);
    };
    Notify(100, 0, 0, Body(100));
    Notify(103, 0, 0, Body(200));
    Notify(206, 0, 0, Body(4));
    ASSERT_TRUE(handledAll(1));
    EXPECT_EQ(g_log.Count("callback is nullptr!"), 1u); // 100 and 103 said nothing
    Notify(206, 0, 0, Body(4));
    Notify(0, 1, 1, {});
    ASSERT_TRUE(handledAll(3));
    EXPECT_TRUE(Calls().empty());
}

TEST(NotifyDirect, DispatchRefusesMissingPiecesAndBusLinesAreLogged)
{
    g_log.Clear();
    VideoCliSeamSetLogTap(Tap);
    EXPECT_EQ(VyraProcDealToNorthInterfaceMsg(nullptr), 1);
    EXPECT_TRUE(g_log.Contains("recv msg pstMsg is null"));
    VyraVideoCtrlToNorthMsg(nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(g_log.Contains("inMsg is nullptr!"));
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    VyraVideoCtrlToNorthMsg(&msg, nullptr, nullptr, 0);
    EXPECT_TRUE(g_log.Contains("jbxvMsg is nullptr!"));
    logprintf(3, "bus trouble");
    logprintf(3, nullptr);
    EXPECT_TRUE(g_log.HasLine("msg log=bus trouble"));
    EXPECT_TRUE(g_log.Contains("logStr is nullptr!"));
    VideoCliSeamSetLogTap(nullptr);
}

} // namespace
