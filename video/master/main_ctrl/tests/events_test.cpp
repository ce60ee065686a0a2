// Capture, UVC and slave events posted to the real VCTL as the capture path, the UVC side and the
// slave CPUs post them: the notifications the client's registered function receives (the
// screen-capture rule table, frame requests, UVC information), the codec task's message for the
// UVC protocol, the slave log line and the master decoder's main-stream flag. Every carried
// buffer is back in its pool at the end (the fixture checks).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace port_events {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using video_master_test::Lines;

void Post(uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2)
{
    const TagJbxvSmsg m{0u, 0u, id, sub, p1, p2};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
}

void PostBuffer(uint16_t id, uint16_t sub, const std::vector<uint8_t> &bytes)
{
    main_ctrl_test::PostBufferToVctl(id, sub, bytes);
}

std::vector<uint32_t> Words(const Notified &n)
{
    std::vector<uint32_t> w(n.body.size() / 4u);
    if (!w.empty()) {
        std::memcpy(w.data(), n.body.data(), w.size() * 4u);
    }
    return w;
}

uint32_t g_os = 2u;
uint32_t Os()
{
    return g_os;
}

class EventTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Notifications().Clear();
        g_os = 2u;
        JbxvMcSeamSetEventSystemOs(Os);
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        JbxvMcSeamSetEventSystemOs(nullptr);
        MainCtrlTest::TearDown();
    }
};

struct ScreenCase {
    uint16_t id;
    uint32_t port;
    uint32_t value;
    uint32_t os;
    int type;  // -1: refused
};

TEST_F(EventTest, ScreenCaptureEventsFollowTheirRules)
{
    const ScreenCase cases[] = {
        {0x204Fu, 97u, 5u, 2u, 0},  {0x204Fu, 98u, 6u, 2u, -1}, {0x204Fu, 50u, 1u, 2u, -1},
        {0x204Fu, 50u, 1u, 6u, 0},  {0x2050u, 99u, 1u, 2u, 1},  {0x2050u, 99u, 2u, 2u, -1},
        {0x2050u, 96u, 0u, 2u, -1}, {0x2051u, 97u, 0u, 2u, 3},  {0x2051u, 100u, 1u, 6u, -1},
        {0x2051u, 98u, 1u, 2u, 3},
    };
    std::vector<std::vector<uint32_t>> want;
    for (const ScreenCase &c : cases) {
        g_os = c.os;
        Post(c.id, 0u, c.port, c.value);
        Barrier();
        if (c.type >= 0) {
            want.push_back({c.port, static_cast<uint32_t>(c.type), c.value});
        }
    }
    // A frame request after them all: once it is in, every earlier notification is too.
    Post(0x2052u, 7u, 0u, 0u);
    std::vector<Notified> got = Notifications().WaitCount(want.size() + 1u);
    ASSERT_EQ(got.size(), want.size() + 1u);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].id, 105u) << i;
        EXPECT_EQ(Words(got[i]), want[i]) << i;
    }
    EXPECT_EQ(got.back().id, 104u);
    EXPECT_EQ(Words(got.back()), std::vector<uint32_t>{7u});
    EXPECT_TRUE(Lines().Contains("JBXV_HandleScreenCapStatus failed, invalid viPort[98] or status [6] "));
    EXPECT_TRUE(Lines().Contains("JBXV_HandleScreenViMotion failed, invalid viPort[96] or status [0] "));
    EXPECT_TRUE(Lines().Contains("JBXV_HandleScreenCapContent failed, invalid viPort[100] or contentType[1] "));
    EXPECT_TRUE(Lines().Contains("JBXV_HandleScreenCapContent viPort=98 contentType=1"));
}

struct CodecMsg {
    uint16_t id;
    uintptr_t p1;
};
video_master_test::TaskInbox<CodecMsg> &CodecInbox()
{
    static video_master_test::TaskInbox<CodecMsg> inbox;
    return inbox;
}
int CodecHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) == 0) {
        CodecInbox().Add(CodecMsg{view.usMsgID, view.ulParam1});
    }
    return 0;
}

TEST_F(EventTest, UvcInformationIsForwardedAndTellsTheCodecTaskItsProtocol)
{
    CodecInbox().Clear();
    vyra::test::BusTask codec("VCODEC", 1024u, CodecHandler);
    ASSERT_EQ(codec.RegResult(), OS_MSG_OK);
    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5, 6, 7, 8};
    PostBuffer(0x2054u, 203u, payload);
    PostBuffer(0x2054u, 205u, payload);
    PostBuffer(0x2054u, 204u, payload);
    std::vector<Notified> got = Notifications().WaitCount(3u);
    ASSERT_EQ(got.size(), 3u);
    const uint32_t ids[3] = {203u, 205u, 204u};
    for (size_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(got[i].id, ids[i]);
        EXPECT_EQ(got[i].body, payload);
    }
    std::vector<CodecMsg> toCodec = CodecInbox().WaitCount(2u);
    ASSERT_EQ(toCodec.size(), 2u);
    EXPECT_EQ(toCodec[0].id, 0x205Fu);
    EXPECT_EQ(toCodec[0].p1, 1u);
    EXPECT_EQ(toCodec[1].p1, 0u);
}

TEST_F(EventTest, SlaveLogLineIsBoundedAndItsBufferReturned)
{
    // The file name fills its field without an end; the text ends early.
    std::vector<uint8_t> rec(520u, 'a');
    const uint32_t line = 77u;
    std::memcpy(rec.data() + 4, &line, 4);
    std::memcpy(rec.data() + 264, "disk full", 10);
    PostBuffer(0x200Du, 3u, rec);
    // A buffer too short for the record is only returned.
    PostBuffer(0x200Du, 3u, std::vector<uint8_t>(100u, 'b'));
    // Level 6 is not logged.
    PostBuffer(0x200Du, 6u, rec);
    Barrier();
    const std::string text(255u, 'a');
    EXPECT_TRUE(Lines().Contains("file = [" + text + "],  ulLine = [77], cLogBuff = [disk full]"));
    EXPECT_TRUE(Lines().Contains("slave log len[100] below [520]"));
}

TEST_F(EventTest, MasterDecoderMainStreamFlag)
{
    Post(0x2002u, 0u, 1u, 0u);
    Barrier();
    EXPECT_EQ(JBXV_GetMasterDecoderMainStm(), 1u);
    Post(0x2002u, 0u, 0u, 0u);
    Barrier();
    EXPECT_EQ(JBXV_GetMasterDecoderMainStm(), 0u);
    EXPECT_TRUE(Lines().Contains("Set g_isMasterDecoderMainStm to 0."));
}

TEST(EventHelpers, GetValueFindsTheFirstSetFlag)
{
    const uint8_t none[6] = {};
    const uint8_t third[6] = {0, 0, 1, 1, 0, 0};
    EXPECT_EQ(GetValue(none, 6u), 6u);
    EXPECT_EQ(GetValue(third, 6u), 2u);
    EXPECT_EQ(GetValue(third, 2u), 2u);
    EXPECT_EQ(GetValue(nullptr, 4u), 4u);
}

}  // namespace port_events

namespace port_events {

TagMsgBlock PlainWireMsg(const VyraVideoWireMsg &wire)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    std::strcpy(msg.sendProcName, "VIDEO");
    std::strcpy(msg.sendTaskName, "VSPS");
    msg.msgId = wire.usMsgID;
    msg.data = const_cast<VyraVideoWireMsg *>(&wire);
    msg.dataLen = sizeof wire;
    return msg;
}

TEST_F(EventTest, BufferEventsWithoutTheirBufferAreDropped)
{
    // The plain wire form any sender on the bus can post: its Param1 is a number, not a buffer,
    // and neither handler nor pool may see it as one (an unmapped address, then a mapped one).
    static uint8_t mapped[64];
    const uintptr_t params[] = {0x41414140u, reinterpret_cast<uintptr_t>(mapped)};
    struct Table {
        JbxvMsgEntry *rows;
        uint32_t n;
        int (*handler)(TagMsgBlock *);
    };
    const Table tables[] = {{JbxvMcCapTable(), VYRA_VIDEO_CAP_TABLE_NUM, JBXV_MCHandler},
                            {JbxvMcSysTable(), VYRA_VIDEO_SYS_TABLE_NUM, JBXV_MCHandler},
                            {JbxvMcConfTable(), VYRA_VIDEO_CONF_TABLE_NUM, JBXV_MCHandler},
                            {JbxvMcMouseTable(), VYRA_VIDEO_MOUSE_TABLE_NUM, JBXV_DataAuxMouseHandler}};
    std::vector<uint32_t> bufferIds;
    for (const Table &t : tables) {
        for (uint32_t i = 0u; i < t.n; ++i) {
            if (t.rows[i].param1 != JBXV_MSG_PARAM1_BUFFER) {
                continue;
            }
            const auto id = static_cast<uint16_t>(t.rows[i].msgId);
            bufferIds.push_back(id);
            for (uintptr_t p1 : params) {
                const VyraVideoWireMsg wire{0u, id, 3u, static_cast<uint32_t>(p1), 600u};
                TagMsgBlock msg = PlainWireMsg(wire);
                Lines().Clear();
                EXPECT_EQ(t.handler(&msg), 1) << std::hex << id;
                char line[64];
                (void)std::snprintf(line, sizeof line, "msg[%#x] came without its buffer, dropped", id);
                EXPECT_TRUE(Lines().Contains(line)) << line;
            }
        }
    }
    // Every handler that reads Param1 through a pointer and hands it back to a pool.
    const uint32_t readers[] = {0x200Du, 0x204Bu, 0x204Du, 0x204Eu, 0x2054u, 0x206Cu, 0x206Du, 0x206Eu,
                                0x2031u, 0x200Bu, 0x200Cu, 0x200Eu, 0x2019u, 0x202Fu, 0x2016u, 0x2015u,
                                0x2014u, 0x201Au, 0x2011u, 0x2009u, 0x200Au, 0x2029u, 0x2040u, 0x2041u};
    std::vector<uint32_t> expected(std::begin(readers), std::end(readers));
    std::sort(expected.begin(), expected.end());
    std::sort(bufferIds.begin(), bufferIds.end());
    EXPECT_EQ(bufferIds, expected);
    // A plain number for a handler that takes one still reaches it.
    const VyraVideoWireMsg wire{0u, 0x2002u, 0u, 1u, 0u};
    TagMsgBlock msg = PlainWireMsg(wire);
    EXPECT_EQ(JBXV_MCHandler(&msg), 0);
    EXPECT_EQ(JBXV_GetMasterDecoderMainStm(), 1u);
    const VyraVideoWireMsg back{0u, 0x2002u, 0u, 0u, 0u};
    msg = PlainWireMsg(back);
    EXPECT_EQ(JBXV_MCHandler(&msg), 0);
}

}  // namespace port_events
