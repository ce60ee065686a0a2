// The encoder stream requests through the booted service against the real conference media
// control, with a test task in VIO's place: stream-number and state checks, creation until the
// streams run out, the parameter checks in their order, the records VIO keeps, the parameter
// shield, start and key frames, frame-rate changes, status queries and the bodies that get no
// answer.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conf_internal.h"
#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_interface.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace enc_requests {

using main_ctrl_test::DealSetCallbackFrom;
using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;

// Used where no answer is expected: the test has to sit out this whole time, so it is kept short.
constexpr uint32_t kShortWaitMs = 300u;
constexpr uint32_t kLongWaitMs = 30000u;
constexpr uint16_t kRecordEncParam = 0x402Cu;
// VioSettled takes the first message with this id as the end of what it waits for, so nothing else
// may send it to VIO.
constexpr uint16_t kMarker = 0x7FFEu;

// Owns a copy of the data, because the message's buffer has already been given back when a test
// looks at it. For such a message param1 is just an old address and must not be followed.
struct VioMsg {
    uint16_t id;
    uint16_t sub;
    uintptr_t param1;
    std::vector<uint8_t> data;
};

// Filled by the VIO task's handler and read by the test. It lives longer than a BusTask, so what
// was received is still there after vio_ is reset.
video_master_test::TaskInbox<VioMsg> &VioInbox()
{
    static video_master_test::TaskInbox<VioMsg> inbox;
    return inbox;
}

// VIO's place: every message is kept, a carried buffer copied and given back.
int VioHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) != 0) {
        return 0;
    }
    VioMsg m{view.usMsgID, view.usSubMsgID, view.ulParam1, {}};
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    // param1 is an address only when the message names a real buffer type. In a plain message it
    // is a value, such as the stream number of a start, and reading through it would crash.
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && view.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(view.ulParam1);
        // Copied before the buffer is returned, since it belongs to the pool again from then on.
        m.data.assign(p, p + view.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                         __LINE__);
    }
    VioInbox().Add(std::move(m));
    return 0;
}

// Everything VIO was sent before this call, once it has all arrived (a marker sent after it
// has come through).
std::vector<VioMsg> VioSettled()
{
    // The marker takes the same way into VIO's queue as the service's messages, so what was queued
    // before it has been handled when it shows up.
    const TagJbxvSmsg marker{0u, 0u, kMarker, 0u, 0u, 0u};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    EXPECT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_VIO, marker), 0);
    size_t want = 1u;
    for (;;) {
        // Waits for one message more than seen so far. With two messages ahead of the marker the
        // wait may end at one, then two, then three kept, and each round builds the result anew
        // from the start.
        std::vector<VioMsg> all = VioInbox().WaitCount(want);
        std::vector<VioMsg> out;
        for (const VioMsg &m : all) {
            if (m.id == kMarker) {
                // Emptying the inbox here makes the next call return only what came later. A
                // caller that wants to ignore the messages up to now just drops the result.
                VioInbox().Clear();
                return out;
            }
            out.push_back(m);
        }
        // Fewer messages than asked for means that the wait ran out. The test then fails with what
        // has arrived instead of looping for ever.
        if (all.size() < want) {
            ADD_FAILURE() << "VIO's marker did not arrive";
            return out;
        }
        want = all.size() + 1u;
    }
}

size_t CountId(const std::vector<VioMsg> &msgs, uint16_t id)
{
    size_t n = 0;
    for (const VioMsg &m : msgs) {
        n += m.id == id ? 1u : 0u;
    }
    return n;
}

using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;

// A record every check passes: H.264 (hard), 1080p30 at 4000 kbit/s, no FEC.
VyraVideoEncParam Valid()
{
    return main_ctrl_test::EncParam(1u, 106u, 1920u, 1080u, 4000u, 3u);
}

void SetInfo(VyraVideoEncParam &p, int32_t rtpType, int32_t profile, int32_t level, int32_t sliceMode)
{
    // Four words at offset 40 hold the settings of the codec in use, so their meaning changes with
    // codecType: the second one is the profile for H.264 and H.265, but the auxiliary format for
    // H.263.
    const int32_t info[4] = {rtpType, profile, level, sliceMode};
    std::memcpy(reinterpret_cast<uint8_t *>(&p) + 40, info, sizeof info);
}

uint32_t g_scriptedNumber = 0u;
// Takes the place of the conference's create call and reports success whatever the number, so only
// the service's own range check can refuse the request.
uint32_t ScriptedCreate(uint32_t *n, uint32_t, uint32_t)
{
    *n = g_scriptedNumber;
    return 0u;
}

// Boots the service with a client and puts a test task in VIO's place. Streams, slots and the
// shield outlast a single test, so they are reset on the way in and on the way out.
class EncRequestTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        JbxvMcSeamResetEncSlots();
        JBXV_StmInit();
        (void)JBXV_SetEncParamShield(0u);
        // The inbox is emptied before the task is registered; the other way round, a first message
        // could be lost.
        VioInbox().Clear();
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        // The order counts: the barrier lets the service finish its requests, VioSettled then
        // takes in what they sent to VIO, and for that the task must still be there to receive the
        // marker. Only then is it removed.
        Barrier();
        (void)VioSettled();
        vio_.reset();
        // Puts the real conference calls back in case a test had scripted one; otherwise the next
        // test would create streams through the script.
        JbxvMcSeamEncCalls() = JbxvMcEncCalls{};
        (void)JBXV_SetEncParamShield(0u);
        JbxvMcSeamResetEncSlots();
        JBXV_StmInit();
        MainCtrlTest::TearDown();
    }

    // A created stream (the number it was handed).
    static uint32_t Create()
    {
        NorthReply r = NorthRequest(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.result, 0u);
        uint32_t n = 0u;
        // The number is taken only from a body of exactly 4 bytes. Otherwise 0 is returned, which
        // is no valid stream, so the requests that follow fail visibly.
        if (r.data.size() == 4u) {
            std::memcpy(&n, r.data.data(), 4);
        }
        return n;
    }

    std::unique_ptr<vyra::test::BusTask> vio_;
};

// Every request that names a stream checks its number, then that the stream is created.
struct StreamCase {
    const char *label;
    uint32_t id;
    uint32_t bodyLen;  // 0, 8 or 72
};

class StreamCheckTest : public EncRequestTest, public ::testing::WithParamInterface<StreamCase> {};

// Each request is sent with a number on either side of the range 96 to 107, answered with 11, and
// with 100, which is in range but not created and gives 8.
TEST_P(StreamCheckTest, NumbersOutsideTheRangeAndFreeSlotsAreRefused)
{
    const StreamCase &c = GetParam();
    VyraVideoEncParam body = Valid();
    struct Want {
        uint32_t stream;
        uint16_t result;
    };
    for (const Want &w : {Want{95u, 11u}, Want{108u, 11u}, Want{100u, 8u}}) {
        SCOPED_TRACE(w.stream);
        Lines().Clear();
        // This request carries the rate in its first parameter and the stream in the sub id. The
        // others name the stream in the first parameter.
        const bool bySub = c.id == VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE;
        NorthReply r = NorthRequest(c.id, bySub ? 30u : w.stream, 0u, c.bodyLen != 0u ? &body : nullptr, c.bodyLen,
                          bySub ? static_cast<uint16_t>(w.stream) : 0u);
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.result, w.result);
        if (w.result == 8u) {
            EXPECT_TRUE(Lines().Contains("encStmNo[100] state[0]"));
        }
    }
}

// SetParam and Fec need a body of the right length here: with a wrong one they get no answer at
// all, and the number check would never be reached.
INSTANTIATE_TEST_SUITE_P(
    Requests, StreamCheckTest,
    ::testing::Values(StreamCase{"Delete", VYRA_VIDEO_MSG_ENC_DELETE, 0u},
                      StreamCase{"SetParam", VYRA_VIDEO_MSG_SET_ENC_PARAM, 72u},
                      StreamCase{"QueHandle", VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, 0u},
                      StreamCase{"GetParam", VYRA_VIDEO_MSG_GET_ENC_PARAM, 0u},
                      StreamCase{"Start", VYRA_VIDEO_MSG_ENC_START, 0u},
                      StreamCase{"Stop", VYRA_VIDEO_MSG_ENC_STOP, 0u},
                      StreamCase{"Fec", VYRA_VIDEO_MSG_SET_ENC_FEC_PARAM, 8u},
                      StreamCase{"Status", VYRA_VIDEO_MSG_ENCODER_GET_STATUS, 0u},
                      StreamCase{"ChrStatistics", VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS, 0u},
                      StreamCase{"KeyFrame", VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME, 0u},
                      StreamCase{"FrameRate", VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, 0u}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.label); });

// Uses up all the streams. The order in which numbers are handed out is left open; they only have
// to lie in the range and differ from each other.
TEST_F(EncRequestTest, TwelveStreamsThenAllBusyWithNumberZero)
{
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 12; ++i) {
        numbers.push_back(Create());
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_GE(numbers[i], 96u);
        EXPECT_LE(numbers[i], 107u);
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(numbers[i], numbers[j]);
        }
        EXPECT_EQ(VideoEncSlotOf(numbers[i])->state, 1u);
    }
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
    ASSERT_TRUE(r.answered);
    // The refusal still carries a body of 4 bytes with the number 0, so a client that reads the
    // body without looking at the result does not get a usable stream.
    EXPECT_EQ(r.result, 9u);
    ASSERT_EQ(r.data.size(), 4u);
    // Starts at a value other than 0, so the 0 checked below can only come from the answer.
    uint32_t n = 0xFFu;
    std::memcpy(&n, r.data.data(), 4);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(Lines().Contains("Create encoder failed, VYRA_VIDEO_ENCODER_ALL_BUSY!"));
}

TEST_F(EncRequestTest, HandedOutNumberOutsideTheRangeIsRefused)
{
    JbxvMcSeamEncCalls().create = ScriptedCreate;
    for (uint32_t bad : {95u, 108u}) {
        g_scriptedNumber = bad;
        NorthReply r = NorthRequest(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.result, 11u);
    }
    EXPECT_TRUE(Lines().Contains("Create encoder failed, VYRA_VIDEO_INVALID_ENC_STM_NO!"));
    // A refused number must not leave a slot marked as created either.
    for (uint32_t n = 96u; n <= 107u; ++n) {
        EXPECT_EQ(VideoEncSlotOf(n)->state, 0u);
    }
}

// One change to a valid record and the result it leads to. The edit is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct ParamCase {
    const char *label;
    void (*edit)(VyraVideoEncParam &);
    uint16_t result;
    bool engineSet = false;  // refused after the engine took the main record
};

class ParamCheckTest : public EncRequestTest, public ::testing::WithParamInterface<ParamCase> {};

// The result alone is not enough: the engine's record is read back to see whether the parameters
// were applied or kept out.
TEST_P(ParamCheckTest, RecordIsCheckedInOrder)
{
    const ParamCase &c = GetParam();
    const uint32_t stm = Create();
    VyraVideoEncParam p = Valid();
    c.edit(p);
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, c.result);
    JBX_V_ENC_PARAMS eng{};
    ASSERT_EQ(JBX_V_Encoder_GetParams(stm, &eng), 0u);
    // With engineSet the engine already holds the main record when the codec's own settings are
    // refused, so width and codec have changed although the answer is 2.
    if (c.result == 0u || c.engineSet) {
        EXPECT_EQ(eng.uiWidth, p.width);
        EXPECT_EQ(eng.eCodecType, p.codecType);
        EXPECT_EQ(VideoEncSlotOf(stm)->engine.uiHeight, p.height);
        EXPECT_TRUE(Lines().Contains("VyraVideoEncoderSetParam success, encStmNo[" + std::to_string(stm) + "]"));
        EXPECT_FALSE(Lines().Contains("CheckEncParamIsCorrect error"));
    } else {
        // A new stream's record starts out as zeros, so a width of 0 shows that the refused record
        // never reached the engine.
        EXPECT_EQ(eng.uiWidth, 0u);
        EXPECT_TRUE(Lines().Contains("CheckEncParamIsCorrect error"));
    }
}

// Most limits are tried on their edge: 120 frames are the most allowed, so 121 is refused. The
// bit-rate range depends on the codec: 50000 passes for H.264 but not for H.263, whose lowest rate
// is 16. H263Br16 also clears the codec words, because the ones of the valid H.264 record would be
// read as an auxiliary format. Negative RTP type and level pass for H.264.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ParamCheckTest,
    ::testing::Values(
        ParamCase{"Largest", [](VyraVideoEncParam &p) { p.width = 7680u, p.height = 4320u; }, 0u},
        ParamCase{"Smallest", [](VyraVideoEncParam &p) { p.width = 120u, p.height = 90u, p.frameRate = 1u; }, 0u},
        ParamCase{"WidthAbove", [](VyraVideoEncParam &p) { p.width = 7681u; }, 2u},
        ParamCase{"HeightBelow", [](VyraVideoEncParam &p) { p.height = 89u; }, 2u},
        ParamCase{"FrameRateZero", [](VyraVideoEncParam &p) { p.frameRate = 0u; }, 2u},
        ParamCase{"FrameRateAbove", [](VyraVideoEncParam &p) { p.frameRate = 121u; }, 2u},
        ParamCase{"PayloadAbove", [](VyraVideoEncParam &p) { p.payloadType = 128u; }, 2u},
        ParamCase{"SecTypeAbove", [](VyraVideoEncParam &p) { p.secType = 4u; }, 2u},
        ParamCase{"StmTypeAbove", [](VyraVideoEncParam &p) { p.stmType = 3u; }, 2u},
        ParamCase{"EffectAbove", [](VyraVideoEncParam &p) { p.effect = 3u; }, 2u},
        ParamCase{"H264Br50000", [](VyraVideoEncParam &p) { p.bitRate = 50000u; }, 0u},
        ParamCase{"BrAbove", [](VyraVideoEncParam &p) { p.bitRate = 50001u; }, 2u},
        ParamCase{"H263Br50000", [](VyraVideoEncParam &p) { p.codecType = 2u, p.bitRate = 50000u; }, 2u},
        ParamCase{"H263Br16", [](VyraVideoEncParam &p) { p.codecType = 2u, p.bitRate = 16u, SetInfo(p, 0, 0, 0, 0); },
                  0u},
        ParamCase{"H263Br15", [](VyraVideoEncParam &p) { p.codecType = 2u, p.bitRate = 15u; }, 2u},
        ParamCase{"H263AuxFmt3", [](VyraVideoEncParam &p) { p.codecType = 2u, SetInfo(p, 0, 3, 0, 0); }, 2u, true},
        ParamCase{"Svc", [](VyraVideoEncParam &p) { p.codecType = 3u; }, 2u},
        ParamCase{"DecoderType", [](VyraVideoEncParam &p) { p.codecType = 7u; }, 2u},
        ParamCase{"Profile88", [](VyraVideoEncParam &p) { SetInfo(p, 1, 88, 15, 2); }, 2u},
        ParamCase{"Profile66", [](VyraVideoEncParam &p) { SetInfo(p, 1, 66, 15, 2); }, 0u},
        ParamCase{"Profile77", [](VyraVideoEncParam &p) { SetInfo(p, 1, 77, 15, 2); }, 0u},
        ParamCase{"NegativeRtpTypeAndLevel", [](VyraVideoEncParam &p) { SetInfo(p, -1, 100, -5, 0); }, 0u},
        ParamCase{"H264Level16", [](VyraVideoEncParam &p) { SetInfo(p, 1, 100, 16, 2); }, 2u},
        ParamCase{"H264Slice3", [](VyraVideoEncParam &p) { SetInfo(p, 1, 100, 15, 3); }, 2u},
        ParamCase{"H265Profile3", [](VyraVideoEncParam &p) { p.codecType = 4u, SetInfo(p, 1, 3, 26, 2); }, 0u},
        ParamCase{"H265Profile4", [](VyraVideoEncParam &p) { p.codecType = 5u, SetInfo(p, 1, 4, 26, 2); }, 2u},
        ParamCase{"H265RtpType2", [](VyraVideoEncParam &p) { p.codecType = 4u, SetInfo(p, 2, 1, 26, 2); }, 2u},
        ParamCase{"H265Level27", [](VyraVideoEncParam &p) { p.codecType = 4u, SetInfo(p, 1, 1, 27, 2); }, 2u},
        ParamCase{"Mjpeg", [](VyraVideoEncParam &p) { p.codecType = 6u, SetInfo(p, 80, 0, 0, 0); }, 0u}),
    [](const ::testing::TestParamInfo<ParamCase> &info) { return std::string(info.param.label); });

// Profiles up to 3 are accepted for H.265, but the engine gets 1, while level 20 and slice mode 1
// go through unchanged.
TEST_F(EncRequestTest, H265ProfileIsAppliedAsOneAndReadBack)
{
    const uint32_t stm = Create();
    VyraVideoEncParam p = Valid();
    p.codecType = 4u;
    SetInfo(p, 1, 3, 20, 1);
    ASSERT_EQ(VyraVideoEncoderSetParam(stm, &p), VYRA_VIDEO_OK);
    JBX_V_H265_PARAMS h{};
    ASSERT_EQ(JBX_V_Encoder_GetH265Params(&stm, &h), 0u);
    EXPECT_EQ(h.profile, 1u);
    EXPECT_EQ(h.level, 20u);
    EXPECT_EQ(h.sliceMode, 1u);
    EXPECT_EQ(VideoEncSlotOf(stm)->h265.profile, 1u);

    VyraVideoEncParam back;
    // Filled with a pattern, so that a field the answer left out could not pass for a correct 0.
    std::memset(&back, 0xA5, sizeof back);
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_GET_ENC_PARAM, stm);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 0u);
    ASSERT_EQ(r.data.size(), 72u);
    std::memcpy(&back, r.data.data(), sizeof back);
    EXPECT_EQ(back.codecType, 4u);
    EXPECT_EQ(back.width, 1920u);
    EXPECT_EQ(back.frameRate, 30u);
    EXPECT_EQ(back.secType, 3u);
    int32_t info[4] = {};
    std::memcpy(info, reinterpret_cast<const uint8_t *>(&back) + 40, sizeof info);
    // The client reads back what was applied, 1, and not the 3 it sent. A client that compares
    // both records has to expect this.
    EXPECT_EQ(info[1], 1);
    EXPECT_EQ(info[2], 20);
    EXPECT_EQ(back.isDtFmtCfg, 0u);
}

// The answer has the full 72 bytes even when the stream is refused, and they are zeros rather than
// leftover memory.
TEST_F(EncRequestTest, GetParamAnswersTheRecordWhateverTheResult)
{
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_GET_ENC_PARAM, 95u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 11u);
    EXPECT_EQ(r.data, std::vector<uint8_t>(72u, 0u));
}

TEST_F(EncRequestTest, WrongBodyLengthsGetNoAnswer)
{
    const uint32_t stm = Create();
    // Larger than the record, so the request of 73 bytes does not read past the end of the data.
    std::vector<uint8_t> body(80u, 0u);
    VyraVideoEncParam p = Valid();
    std::memcpy(body.data(), &p, sizeof p);
    // One byte less and one more than the record: the length must match exactly. Such a request is
    // logged and dropped, so its sender sees a timeout and no result code.
    for (uint32_t len : {71u, 73u}) {
        NorthReply r = NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, body.data(), len, 0u, kShortWaitMs);
        EXPECT_FALSE(r.answered) << len;
        EXPECT_TRUE(Lines().Contains("VideoDealEncoderSetParam dataLen=" + std::to_string(len) + ", requiredLen=72"));
    }
    NorthReply fec = NorthRequest(VYRA_VIDEO_MSG_SET_ENC_FEC_PARAM, stm, 0u, body.data(), 7u, 0u, kShortWaitMs);
    EXPECT_FALSE(fec.answered);
    EXPECT_TRUE(Lines().Contains("VideoDealEncoderSetFecParam dataLen=7, requiredLen=8"));
    // Refused before counting: the next record is still the first VIO keeps.
    EXPECT_EQ(VideoEncSlotOf(stm)->setParamCount, 0u);
    // A request of the right length is answered again afterwards, so the dropped ones did not
    // block the service.
    const VyraVideoFecParam good{5.0f, 2u};
    NorthReply ok = NorthRequest(VYRA_VIDEO_MSG_SET_ENC_FEC_PARAM, stm, 0u, &good, sizeof good);
    ASSERT_TRUE(ok.answered);
    EXPECT_EQ(ok.result, 0u);
}

// The count goes up and the record goes to VIO before the checks, so a refused record uses up one
// of the two places.
TEST_F(EncRequestTest, VioKeepsTheFirstTwoRecordsAsSentEvenWhenRefused)
{
    const uint32_t stm = Create();
    (void)VioSettled();
    VyraVideoEncParam first = Valid();
    first.width = 7681u;  // refused
    VyraVideoEncParam second = Valid();
    second.bitRate = 3000u;
    VyraVideoEncParam third = Valid();
    third.bitRate = 2000u;
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &first, sizeof first).result, 2u);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &second, sizeof second).result, 0u);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &third, sizeof third).result, 0u);
    std::vector<VioMsg> got = VioSettled();
    // Three requests were counted, but only the first two were passed on.
    ASSERT_EQ(CountId(got, kRecordEncParam), 2u);
    // Points into got, which must stay alive and unchanged for as long as records is used.
    std::vector<const VioMsg *> records;
    for (const VioMsg &m : got) {
        if (m.id == kRecordEncParam) {
            records.push_back(&m);
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        const VyraVideoEncParam &want = i == 0 ? first : second;
        EXPECT_EQ(records[i]->sub, stm);
        ASSERT_EQ(records[i]->data.size(), 72u);
        // Compared byte for byte with what the client sent, including the width of 7681 that the
        // checks refused.
        EXPECT_EQ(std::memcmp(records[i]->data.data(), &want, 72u), 0) << i;
    }
    EXPECT_EQ(VideoEncSlotOf(stm)->setParamCount, 3u);
    // A new stream counts again from its creation.
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_DELETE, stm).result, 0u);
    // The new stream may get the same slot again. Its count starts from 0 all the same, so the
    // next record counts as its first and is sent to VIO.
    const uint32_t again = Create();
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, again, 0u, &third, sizeof third).result, 0u);
    EXPECT_EQ(CountId(VioSettled(), kRecordEncParam), 1u);
}

// While the shield is on, the client is told 0 although nothing was applied, so success alone does
// not prove a change; only the log line and the engine's record do.
TEST_F(EncRequestTest, ShieldAnswersSuccessAndLeavesTheEngineAsItWas)
{
    const uint32_t stm = Create();
    VyraVideoEncParam p = Valid();
    ASSERT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    (void)VioSettled();
    (void)JBXV_SetEncParamShield(1u);
    VyraVideoEncParam changed = Valid();
    changed.width = 1280u;
    changed.height = 720u;
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &changed, sizeof changed).result, 0u);
    EXPECT_TRUE(Lines().Contains("g_encParamShield is Invalid!"));
    JBX_V_ENC_PARAMS eng{};
    ASSERT_EQ(JBX_V_Encoder_GetParams(stm, &eng), 0u);
    EXPECT_EQ(eng.uiWidth, 1920u);
    // The shield comes before the counting and the copy for VIO: the count stays at the 1 from
    // before, and VIO receives nothing.
    EXPECT_EQ(VideoEncSlotOf(stm)->setParamCount, 1u);
    EXPECT_EQ(CountId(VioSettled(), kRecordEncParam), 0u);
}

TEST_F(EncRequestTest, StartStopAndKeyFrames)
{
    const uint32_t stm = Create();
    // A created stream that is not started is refused with the same 8 as one that does not exist;
    // the log line tells the two apart.
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME, stm).result, 8u);
    EXPECT_TRUE(Lines().Contains("EncoderForceKeyFrame fail, encStmNo[" + std::to_string(stm) + "] is not start"));
    // Start needs no parameters: VIO is asked to start the stream.
    (void)VioSettled();
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_START, stm).result, 0u);
    EXPECT_EQ(JBXV_GetEncIsStart(stm), 1u);
    std::vector<VioMsg> got = VioSettled();
    ASSERT_EQ(CountId(got, 0x400Bu), 1u);
    for (const VioMsg &m : got) {
        if (m.id == 0x400Bu) {
            EXPECT_EQ(m.param1, stm);
        }
    }
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME, stm).result, 0u);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_STOP, stm).result, 0u);
    EXPECT_EQ(JBXV_GetEncIsStart(stm), 0u);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME, stm).result, 8u);

    // Without VIO the start fails and the stream stays stopped.
    vio_.reset();
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_START, stm).result, 1u);
    EXPECT_EQ(JBXV_GetEncIsStart(stm), 0u);
    EXPECT_TRUE(Lines().Contains("Encoder Start Failed, encStmNo[" + std::to_string(stm) + "]"));
    // VIO is needed again: the marker that TearDown sends must find a receiver.
    vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
    ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_DELETE, stm).result, 0u);
    EXPECT_EQ(VideoEncSlotOf(stm)->state, 0u);
    // Deleting frees the slot, so a second delete meets a stream that is not created and gets 8.
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_DELETE, stm).result, 8u);
}

TEST_F(EncRequestTest, FrameRateChangesAreCheckedAndStored)
{
    const uint32_t stm = Create();
    VyraVideoEncParam p = Valid();
    ASSERT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    struct Case {
        uint32_t rate;
        uint16_t result;
        float stored;
    };
    // Rates from 1 to 120 and the single value 255 are accepted. The order is part of the test:
    // after 121 and 0 are refused, the 255 stored before them must still be there.
    for (const Case &c : {Case{120u, 0u, 120.0f}, Case{255u, 0u, 255.0f}, Case{121u, 2u, 255.0f},
                          Case{0u, 2u, 255.0f}, Case{25u, 0u, 25.0f}}) {
        SCOPED_TRACE(c.rate);
        // Asynchronous too: this request is answered whatever its kind.
        NorthReply r =
            NorthRequest(VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, c.rate, 0u, nullptr, 0u, static_cast<uint16_t>(stm));
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(VideoEncSlotOf(stm)->engine.fFrameRate, c.stored);
    }
    // The client's own function takes the same way, with the stream first and the rate second.
    EXPECT_EQ(VyraVideoEncoderModifyFrameRate(static_cast<uint16_t>(stm), 60u), VYRA_VIDEO_OK);
}

TEST_F(EncRequestTest, StatusTakesTheRealSizeAndTheCodecFamily)
{
    const uint32_t stm = Create();
    VyraVideoEncParam p = Valid();
    ASSERT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    {
        // No real encoder reports here, so the statistics are written directly. 29 and 3900 differ
        // from the configured 30 and 4000, which shows that the status takes the measured values.
        JBX_V_ENC_STATISTICS &s = JBXV_StmEnc_GetStmInfoPtr(stm)->stStatistics;
        s.reserved0 = 7u;
        s.RealWidth = 1920u;
        s.RealHeight = 1080u;
        s.RealFR = 29u;
        s.RealBR = 3900u;
    }
    // Asks for a fresh status each time, since the test changes the source values between the
    // calls. If the size does not match, a zeroed status is returned and the checks after it fail.
    auto status = [&] {
        NorthReply r = NorthRequest(VYRA_VIDEO_MSG_ENCODER_GET_STATUS, stm);
        EXPECT_EQ(r.result, 0u);
        VyraVideoEncStatus st{};
        EXPECT_EQ(r.data.size(), sizeof st);
        if (r.data.size() == sizeof st) {
            std::memcpy(&st, r.data.data(), sizeof st);
        }
        return st;
    };
    VyraVideoEncStatus st = status();
    EXPECT_EQ(st.reserved0, 7u);
    EXPECT_EQ(st.width, 1920u);
    EXPECT_EQ(st.height, 1080u);
    EXPECT_EQ(st.frameRate, 29u);
    EXPECT_EQ(st.bitRate, 3900u);
    EXPECT_EQ(st.codecFamily, 1u);
    EXPECT_EQ(st.codecInfo, 100u);
    // The size the encoder reported itself replaces the statistics' only when both are known.
    VideoEncSlotOf(stm)->realWidth = 1280u;
    // Only the width is known so far, so it is not used: the answer stays at 1920 and does not mix
    // 1280 with the old height. The pair is taken once the height of 720 is there too.
    st = status();
    EXPECT_EQ(st.width, 1920u);
    VideoEncSlotOf(stm)->realHeight = 720u;
    st = status();
    EXPECT_EQ(st.width, 1280u);
    EXPECT_EQ(st.height, 720u);

    // MJPEG: no codec family.
    VyraVideoEncParam m = Valid();
    m.codecType = 6u;
    ASSERT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &m, sizeof m).result, 0u);
    st = status();
    // Changing the codec must also clear the family and information that the H.264 settings gave
    // before.
    EXPECT_EQ(st.codecFamily, 0u);
    EXPECT_EQ(st.codecInfo, 0u);
}

TEST_F(EncRequestTest, AllStatusCountsAndBodies)
{
    const uint32_t stm = Create();
    VyraVideoEncParam p = Valid();
    p.codecType = 4u;
    SetInfo(p, 1, 2, 20, 1);
    ASSERT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    JBXV_StmEnc_GetStmInfoPtr(stm)->stStatistics.RealBR = 1234u;

    // 13 entries are one more than there are streams. The count is refused with 12 although the
    // body has the right size for it.
    std::vector<uint8_t> body(13u * 32u, 0u);
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 13u, 0u, body.data(),
                                static_cast<uint32_t>(body.size()));
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 12u);
    // Two entries need 64 bytes, so 63 is refused with 2. The body still comes back, at the length
    // it was sent.
    r = NorthRequest(VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 2u, 0u, body.data(), 63u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.data.size(), 63u);
    // No body at all: refused and not answered.
    r = NorthRequest(VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 2u, 0u, nullptr, 0u, 0u, kShortWaitMs);
    EXPECT_FALSE(r.answered);

    // The first entry names the stream, the second a number outside the range: it stays as sent.
    std::vector<uint8_t> two(64u, 0xEEu);
    const uint32_t names[2] = {stm, 95u};
    std::memcpy(two.data(), &names[0], 4);
    std::memcpy(two.data() + 32, &names[1], 4);
    r = NorthRequest(VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 2u, 0u, two.data(), 64u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 0u);
    ASSERT_EQ(r.data.size(), 64u);
    VyraVideoEncStatus st{};
    std::memcpy(&st, r.data.data() + 4, sizeof st);
    EXPECT_EQ(st.bitRate, 1234u);
    EXPECT_EQ(st.codecFamily, 2u);
    // The profile sent was 2, but the status shows the 1 that was applied.
    EXPECT_EQ(st.codecInfo, 1u);
    // One bad number does not fail the whole request: the result is 0, and the entry comes back
    // with its fill untouched. A client has to recognise such an entry by itself.
    EXPECT_TRUE(std::equal(r.data.begin() + 32, r.data.end(), two.begin() + 32));
}

TEST_F(EncRequestTest, QueueHandleIsKeptWhenTheConferenceRefusesIt)
{
    const uint32_t stm = Create();
    // No queue of that handle exists here: the conference cannot attach it.
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, 0x7FFF1234u);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 1u);
    EXPECT_TRUE(Lines().Contains("Encoder set quehandle failed"));
    // The handle is stored in the slot before the conference is asked, and it stays there when the
    // answer is 1.
    EXPECT_EQ(VideoEncSlotOf(stm)->queueHandle, 0x7FFF1234u);
}

// Serves only as an address that is not null for the callback record; the checks here depend on
// the functions being set, not on what they do.
void ClientReadBuffer()
{
}

TEST_F(EncRequestTest, BufferFunctionsHandedOverTakeQueueHandlesWithoutAQueue)
{
    const uint32_t stm = Create();
    constexpr uint32_t kHandle = 0x7FFF1234u; // no shared-memory queue of that handle exists
    // 0 is queue mode, in which a handle has to name an existing shared-memory queue, so the same
    // request fails until the callbacks are accepted.
    EXPECT_EQ(JbxvMcUseCallback(), 0u);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, kHandle).result, 1u);

    VyraVideoCallback cb{};
    cb.readRtpBuffer = ClientReadBuffer;
    cb.writeRtpBuffer = ClientReadBuffer;
    // A record another process sent is refused and leaves the service in queue mode.
    DealSetCallbackFrom(static_cast<uint32_t>(getpid()) + 1u, &cb, sizeof cb);
    EXPECT_EQ(JbxvMcUseCallback(), 0u);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, kHandle).result, 1u);

    // The client's own record: from now on its handles name its own buffers.
    ASSERT_EQ(VyraVideoSetCallback(cb), VYRA_VIDEO_OK);
    EXPECT_EQ(JbxvMcUseCallback(), 1u);
    // The two refused requests above may have left queue lines in the log. Without clearing it,
    // the checks that no such line exists would not speak of the last request alone.
    Lines().Clear();
    NorthReply r = NorthRequest(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, kHandle);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.result, 0u);
    EXPECT_FALSE(Lines().Contains("OsShmAdvancedInitQueue"));
    EXPECT_FALSE(Lines().Contains("JbxvMcUseCallback not built"));
    EXPECT_EQ(VideoEncSlotOf(stm)->queueHandle, kHandle);
}

// Calls the service's functions directly instead of sending requests, so the results are the plain
// return values.
TEST_F(EncRequestTest, ExtendedParametersGoToTheConference)
{
    const uint32_t stm = Create();
    VyraVideoEncParamEx ex{};
    ex.lineBdw = 6000u;
    ex.FlowCtrlMode = 2u;
    ex.enSurperFr = 1u;
    ex.enAuxDelay = 1u;
    ex.SkipFrame = 1u;
    ex.adaptMode = 3u;
    EXPECT_EQ(VideoServer::VyraVideoEncoderSetParamEx(stm, &ex), 0u);
    VyraVideoEncParamEx back{};
    // Set beforehand to a value that was not sent: it is still 4 after the call, so reading back
    // leaves this field to the caller.
    back.rcMode = 4u;
    EXPECT_EQ(VideoServer::VyraVideoEncoderGetParamEx(stm, &back), 0u);
    EXPECT_EQ(back.lineBdw, 6000u);
    EXPECT_EQ(back.FlowCtrlMode, 2u);
    EXPECT_EQ(back.enSurperFr, 1u);
    EXPECT_EQ(back.rcMode, 4u);
    // Picks a number in the range that is surely not the created one, so the refusal is 8 for a
    // free slot. 108 lies outside and gives 11, and a null record gives 2.
    EXPECT_EQ(VideoServer::VyraVideoEncoderSetParamEx(stm == 100u ? 101u : 100u, &ex), 8u);
    EXPECT_EQ(VideoServer::VyraVideoEncoderGetParamEx(108u, &back), 11u);
    EXPECT_EQ(VideoServer::VyraVideoEncoderSetParamEx(stm, nullptr), 2u);
}

}  // namespace enc_requests
