// The decoder stream API against the real runtime: its task messages arrive at the test task in
// VCTL's place, its queue handle is opened against a real shared-memory queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "conf_fixture.h"
#include "master_test_support.h"
#include "vyra_os_queue.h"
#include "vyra_test_shm.h"
#include "video_service_internal.h"

namespace decoder_api_test {
namespace {

using conf_test::Barrier;
using conf_test::ConfTest;
using conf_test::Inbox;
using conf_test::Views;
using video_master_test::Lines;

using DecoderApiTest = ConfTest;

// The braces zero every field not set below, so bIsVirtual, bDataChannel and colorGamut start at 0
// and a test turns on only what it is about. Loss protection starts at 1, which lets a later 3
// count as a change.
JBX_V_DEC_PARAMS H264(uint32_t w, uint32_t h)
{
    JBX_V_DEC_PARAMS p{};
    p.eCodecType = 1u;
    p.uiPayloadType = 106u;
    p.uiMaxWidth = w;
    p.uiMaxHeight = h;
    p.eAntiPktLoss = 1u;
    p.eStmType = 0u;
    return p;
}

// What reached VCTL since the last look.
std::vector<JBXV_S_MESSAGE> TakePosted()
{
    // The order matters: the barrier comes before the look, and the copy is made before the inbox
    // is cleared. Clearing makes each call a fresh start, so a test can count the messages of one
    // step without those of the step before.
    Barrier(TASKIDX_VCTL);
    std::vector<JBXV_S_MESSAGE> got = Views(TASKIDX_VCTL, 0u);
    Inbox(TASKIDX_VCTL).Clear();
    return got;
}

// Creates a stream and gives it its first parameters, which is the state most tests start from.
// EXPECT is used because the ASSERT macros return without a value and do not compile in a function
// that returns one. A failed creation is therefore reported, but the caller still gets a number
// back.
uint32_t MakeDecStream(const JBX_V_DEC_PARAMS &p)
{
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    EXPECT_EQ(JBX_V_Decoder_Create(&stm, 0u), 0u);
    EXPECT_EQ(JBX_V_Decoder_SetParams(stm, &p), 0u);
    return stm;
}

// One row: `before` is stored first, then the ready flag is set, then `after` is applied and
// `posted` lists what that second call must send. An empty list means that nothing may be sent.
// `sub` is compared only for message 0x2028, and the second half of a pair only for the other
// message.
struct ChangeCase {
    const char *name;
    JBX_V_DEC_PARAMS before, after;
    bool ready;
    std::vector<std::pair<uint16_t, uintptr_t>> posted; // (id, Param1); sub id per message below
    uint16_t sub;
};

// The parameters come in by value, so the edit changes a copy and the shared `hd` stays the same
// for the next row. A plain function pointer is enough because the lambdas capture nothing.
JBX_V_DEC_PARAMS WithDec(JBX_V_DEC_PARAMS p, void (*edit)(JBX_V_DEC_PARAMS &))
{
    edit(p);
    return p;
}

// Each row compares two parameter sets on a fresh stream. For a ready port, going from 1280x720 to
// a height of 1080 posts 0x2028 with sub id 1, while a height of 360 posts nothing. Changing only
// the loss protection from 1 to 3 posts 0x203C with the value 3. With the port not ready, the same
// change is stored and nothing is sent.
TEST_F(DecoderApiTest, SetParamsStoresRebuildsOrChangesTheLossProtection)
{
    const JBX_V_DEC_PARAMS hd = H264(1280u, 720u);
    const ChangeCase cases[] = {
        {"first call only stores", hd, WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.uiMaxWidth = 1920u; }), false, {}, 0u},
        {"larger picture rebuilds", hd, WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.uiMaxHeight = 1080u; }), true,
         {{0x2028u, 0u}}, 1u},
        {"smaller picture keeps", hd, WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.uiMaxHeight = 360u; }), true, {}, 0u},
        {"codec change rebuilds", hd, WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.eCodecType = 2u; }), true,
         {{0x2028u, 0u}}, 1u},
        {"payload change of codec 9 rebuilds", WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.eCodecType = 9u; }),
         WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.eCodecType = 9u, p.uiPayloadType = 107u; }), true, {{0x2028u, 0u}},
         1u},
        {"payload change of another codec keeps", hd, WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.uiPayloadType = 107u; }),
         true, {}, 0u},
        {"loss protection only", hd, WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.eAntiPktLoss = 3u; }), true,
         {{0x203Cu, 3u}}, 0u},
        {"loss protection before the port is ready", hd, WithDec(hd, [](JBX_V_DEC_PARAMS &p) { p.eAntiPktLoss = 3u; }),
         false, {}, 0u},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row creates a stream and none is deleted, so the stream records are initialised
        // again before each one.
        JBXV_StmInit();
        const uint32_t stm = MakeDecStream(c.before);
        // The number is used as a port index from here on, so the test stops if it is not below
        // the limit.
        ASSERT_LT(stm, JBXV_DEC_PORT_BUTT);
        // This look also empties the inbox, so the count further down covers only the second
        // SetParams call.
        EXPECT_TRUE(TakePosted().empty()); // the first parameters are only stored
        JBXV_Dec_SetReady(stm, c.ready ? 1u : 0u);
        ASSERT_EQ(JBX_V_Decoder_SetParams(stm, &c.after), 0u);
        const std::vector<JBXV_S_MESSAGE> got = TakePosted();
        // This has to be an ASSERT: the loop indexes `c.posted` by the position in `got` and would
        // read past its end if the sizes differed.
        ASSERT_EQ(got.size(), c.posted.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].usMsgID, c.posted[i].first);
            // The two messages carry the stream in different places. 0x2028 has it in Param1 and
            // the reason in the sub id; the loss protection message has it in the sub id and the
            // new value in Param1.
            if (got[i].usMsgID == 0x2028u) {
                EXPECT_EQ(got[i].usSubMsgID, c.sub); // the reason: new parameters
                EXPECT_EQ(got[i].ulParam1, stm);
            } else {
                EXPECT_EQ(got[i].usSubMsgID, stm);
                EXPECT_EQ(got[i].ulParam1, c.posted[i].second);
            }
            EXPECT_EQ(got[i].ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
        }
        // Stored whatever happened, the colour gamut and the last word left out.
        JBX_V_DEC_PARAMS back{};
        // Both sets hold 0 in these two fields, so 77 and 55 can survive only if the call leaves
        // the caller's words alone.
        back.colorGamut = 77u;
        back.bIsVirtual = 55u;
        const uint32_t handle = stm;
        ASSERT_EQ(JBX_V_Decoder_GetParams(&handle, &back), 0u);
        EXPECT_EQ(back.uiMaxWidth, c.after.uiMaxWidth);
        EXPECT_EQ(back.uiMaxHeight, c.after.uiMaxHeight);
        EXPECT_EQ(back.eAntiPktLoss, c.after.eAntiPktLoss);
        EXPECT_EQ(back.colorGamut, 77u); // only eight fields, the stream type and SVC go back
        EXPECT_EQ(back.bIsVirtual, 55u);
    }
}

// The stream type is derived from two fields. With eStmType 0 the data channel flag gives type 1;
// with eStmType 2 the result is 2, although the flag is still set. The first result is checked in
// the stream record and in the port record, which must agree.
TEST_F(DecoderApiTest, StreamTypeAdaptedIntoPortAndStream)
{
    JBX_V_DEC_PARAMS p = H264(1920u, 1080u);
    p.bDataChannel = 1u;
    const uint32_t stm = MakeDecStream(p);
    EXPECT_EQ(JBXV_StmDec_GetStreamType(stm), 1u);
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(stm)->ulStmType, 1u);
    p.eStmType = 2u;
    ASSERT_EQ(JBX_V_Decoder_SetParams(stm, &p), 0u);
    EXPECT_EQ(JBXV_StmDec_GetStreamType(stm), 2u);
    EXPECT_TRUE(Lines().Contains("AIR_AUX create JBXV dot!"));
}

TEST_F(DecoderApiTest, RefusalsAndDeletes)
{
    const JBX_V_DEC_PARAMS p = H264(1280u, 720u);
    EXPECT_EQ(JBX_V_Decoder_Create(nullptr, 0u), 1u);
    // 28 is the limit itself and so the first number refused; the last valid stream is 27.
    EXPECT_EQ(JBX_V_Decoder_SetParams(28u, &p), 1u);
    EXPECT_TRUE(Lines().Contains("ulDecIndex (28) exceeds the limit (JBXV_DEC_PORT_BUTT)(28)!"));
    EXPECT_EQ(JBX_V_Decoder_SetParams(0u, nullptr), 1u);
    EXPECT_EQ(JBX_V_Decoder_GetParams(nullptr, nullptr), 1u);
    EXPECT_EQ(JBX_V_Decoder_ReCreate(nullptr, 1u), 1u);
    // The calls that take a handle by pointer can fail in two ways: the pointer is null, or the
    // number behind it names no stream. Both give 1, whereas Delete below answers a bad number
    // with a code of its own.
    const uint32_t none = 255u;
    EXPECT_EQ(JBX_V_Decoder_ReCreate(&none, 1u), 1u);
    EXPECT_EQ(JBX_V_Decoder_Delete(96u), 0x70000684u);
    // None of the refused calls may post. The look also leaves the inbox empty for the count after
    // the two deletes.
    EXPECT_TRUE(TakePosted().empty());
    // A real stream is deleted through main control; a virtual one only has its record reset.
    const uint32_t real = MakeDecStream(p);
    JBX_V_DEC_PARAMS virt = p;
    virt.bIsVirtual = 1u;
    const uint32_t virtual_ = MakeDecStream(virt);
    ASSERT_NE(real, virtual_);
    // A non-zero mark in the run counters makes the reset visible. Without it, the 0 expected
    // after the delete could have been there from the start.
    JBXV_StmDec_GetStmInfoPtr(real)->decRunCounters[119] = 9u;
    EXPECT_EQ(JBX_V_Decoder_Delete(real), 0u);
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(real)->decRunCounters[119], 0u);
    EXPECT_EQ(JBX_V_Decoder_Delete(virtual_), 0u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(virtual_), 0u);
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(virtual_)->DecParamsFlag, 0u);
    const std::vector<JBXV_S_MESSAGE> got = TakePosted();
    // Two deletes but one message: the single 0x2024 names the real stream, which shows that the
    // virtual one was handled without main control.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].usMsgID, 0x2024u);
    EXPECT_EQ(got[0].ulParam1, real);
    EXPECT_TRUE(Lines().Contains("Initial virtual stm dec info ulDecStreamNo[" + std::to_string(virtual_) + "]"));
}

// The loss rate is posted in hundredths as a whole number: 3.5 becomes 350. NaN and negative rates
// become 0, and 250.0, which would give 25000, is held at 10000. The message is sent for a rate of
// 0 as well, so every successful call posts exactly one.
TEST_F(DecoderApiTest, EveryStatisticsCallPostsTheLossRate)
{
    const uint32_t stm = MakeDecStream(H264(1280u, 720u));
    const float kNan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float loss;
        uintptr_t posted;
    } cases[] = {{3.5f, 350u}, {0.0f, 0u}, {kNan, 0u}, {-2.0f, 0u}, {250.0f, 10000u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loss);
        // The rate is written straight into the stream's record, so no received packets are needed
        // to produce odd values such as NaN.
        JBXV_StmDec_GetStmInfoPtr(stm)->stRecvStatistics.fLossRate = c.loss;
        JBXV_StmDec_GetStmInfoPtr(stm)->stRecvStatistics.uiPT = 106u;
        JBX_V_DEC_RECV_STATISTICS st{};
        const uint32_t handle = stm;
        ASSERT_EQ(JBX_V_Decoder_GetRecvStatistics(&handle, &st), 0u);
        EXPECT_EQ(st.uiPT, 106u);
        const std::vector<JBXV_S_MESSAGE> got = TakePosted();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].usMsgID, 0x203Au);
        EXPECT_EQ(got[0].usSubMsgID, stm);
        EXPECT_EQ(got[0].ulParam1, c.posted);
    }
    const uint32_t handle = stm;
    EXPECT_EQ(JBX_V_Decoder_GetRecvStatistics(&handle, nullptr), 1u);
    EXPECT_EQ(JBX_V_Decoder_GetRecvStatistics(nullptr, nullptr), 1u);
    // A refused call must not post a rate either; the loop has already taken the messages of the
    // successful calls.
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(DecoderApiTest, QueueHandleOpensTheClientsQueue)
{
    // The process id in the prefix keeps the shared memory names of test runs going on at the same
    // time apart.
    const std::string prefix = "vdq" + std::to_string(getpid());
    ASSERT_NE(OsShmAdvancedQueueServerInit(prefix.c_str()), nullptr);
    OsShmQueueDesc desc{};
    desc.sizeClass = 0u;
    desc.count = 4u;
    uint32_t queue = 0u;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue), 0);
    const uint32_t stm = MakeDecStream(H264(1280u, 720u));
    EXPECT_EQ(JBX_V_Decoder_SetQueHandle(stm, queue), 0u);
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->queHandle, queue);
    // This handle differs from the created queue's and cannot be opened. The call returns 1 and
    // the record keeps the handle that worked, so a failed change does not cost the stream its
    // queue.
    EXPECT_EQ(JBX_V_Decoder_SetQueHandle(stm, queue + 0x10000u), 1u);
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->queHandle, queue);
    // The queue is valid here, so the refusal comes from the stream number alone.
    EXPECT_EQ(JBX_V_Decoder_SetQueHandle(28u, queue), 1u);
    (void)OsShmAdvancedDestroyQueue(queue, "VIDEO");
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(prefix);
}

// Follows the order a client has to keep: decoding parameters, then start parameters, then the
// queue handle, then the start. Before the decoding parameters are stored, both start calls return
// 1 and post nothing.
TEST_F(DecoderApiTest, StartNeedsParametersAndPostsTheQueue)
{
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    ASSERT_EQ(JBX_V_Decoder_Create(&stm, 0u), 0u);
    JBX_V_DEC_START_PARAMS start{};
    start.ulOsDecPort = 3u;
    start.udwDecCpuIdNum = 1u;
    // Neither the start parameters nor the start before the decoding parameters.
    EXPECT_EQ(JBX_V_Decoder_SetStartParams(stm, &start), 1u);
    EXPECT_EQ(JBX_V_Decoder_Start(stm), 1u);
    EXPECT_TRUE(Lines().Contains("Dec Stm Info JBX_V_DEC_PARAMS not set!"));
    EXPECT_TRUE(TakePosted().empty());
    const JBX_V_DEC_PARAMS p = H264(1280u, 720u);
    ASSERT_EQ(JBX_V_Decoder_SetParams(stm, &p), 0u);
    // The CPU count must lie between 1 and 16. The rows take both ends and the nearest value
    // outside each: 0 and 17 are refused, 1 and 16 accepted.
    const struct {
        uint32_t count;
        uint32_t result;
    } counts[] = {{0u, 1u}, {17u, 1u}, {1u, 0u}, {16u, 0u}};
    for (const auto &c : counts) {
        SCOPED_TRACE(c.count);
        start.udwDecCpuIdNum = c.count;
        // All 16 entries are filled whatever the count is. The values repeat after 6, so for a
        // count of 16 the last entry, index 15, holds 15 % 7 = 1.
        for (uint32_t i = 0; i < 16u; ++i) {
            start.udwDecCpuId[i] = i % 7u;
        }
        EXPECT_EQ(JBX_V_Decoder_SetStartParams(stm, &start), c.result);
        if (c.result == 0u) {
            // Despite its name, actualIndex holds the number of CPU ids and not the index of the
            // last one: a count of 16 gives 16, with the last id at index 15.
            EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->pstDecCpuIdArr.actualIndex, c.count);
            EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->pstDecCpuIdArr.cpuId[c.count - 1u], (c.count - 1u) % 7u);
        }
    }
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->ulOsDecPort, 3u);
    EXPECT_EQ(JBX_V_Decoder_SetStartParams(28u, &start), 1u);
    EXPECT_EQ(JBX_V_Decoder_SetStartParams(stm, nullptr), 1u);
    EXPECT_EQ(JBX_V_Decoder_Start(28u), 1u);
    // With this callback returning 1, the handle 0x1234 is accepted although the test creates no
    // queue. It has to be in place before SetQueHandle is called.
    VideoConfSeamNeighbours().useCallback = [] { return 1u; };
    ASSERT_EQ(JBX_V_Decoder_SetQueHandle(stm, 0x1234u), 0u);
    ASSERT_EQ(JBX_V_Decoder_Start(stm), 0u);
    // Pause has no range check: any number goes to main control, and the result is 0.
    EXPECT_EQ(JBX_V_Decoder_Pause(stm), 0u);
    EXPECT_EQ(JBX_V_Decoder_Pause(200u), 0u);
    const std::vector<JBXV_S_MESSAGE> got = TakePosted();
    // One start and two pauses make three messages; storing parameters and the queue handle adds
    // none. Start carries the stream in the sub id and the queue in Param1, while Pause carries
    // the stream in Param1.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].usMsgID, 0x201Fu);
    EXPECT_EQ(got[0].usSubMsgID, stm);
    EXPECT_EQ(got[0].ulParam1, 0x1234u);
    EXPECT_EQ(got[1].usMsgID, 0x2025u);
    EXPECT_EQ(got[1].ulParam1, stm);
    EXPECT_EQ(got[2].usMsgID, 0x2025u);
    EXPECT_EQ(got[2].ulParam1, 200u);
}

// The window of a decoder: stored always, the codec layer told first only for a ready decoder
// on an OS kind that renders into a client window and only when the window changes.
TEST_F(DecoderApiTest, WindowHandleStoredAndTheCodecToldOfAChange)
{
    const uint32_t stm = MakeDecStream(H264(1280u, 720u));
    const std::string told = "CodecApiAdaptNotifyWindowUpdate decIdx[" + std::to_string(stm) + "] winHandle=";
    // The rows overwrite the terminal type and the OS kind, so both are kept here and put back
    // after the loop.
    const uint32_t terminal = VideoServiceVdmTerminalType();
    const uint32_t os = VideoServiceVdmSystemOs();
    const struct {
        const char *name;
        uint32_t os;
        bool ready;
        uintptr_t before, after;
        bool notified;
    } rows[] = {
        {"OS 4, ready, new window", 4u, true, 0x100u, 0x200u, true},
        {"OS 8, ready, new window", 8u, true, 0x300u, 0x400u, true},
        {"OS 4, same window", 4u, true, 0x500u, 0x500u, false},
        {"OS 4, not ready", 4u, false, 0x600u, 0x700u, false},
        {"OS 2, ready, new window", 2u, true, 0x800u, 0x900u, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        VideoServiceSeamSetVdmTerminal(201u, r.os);
        // The old window is stored while the decoder is not ready, so this preparing call does not
        // tell the codec. Only the second call, made with the row's own ready flag, is under test.
        JBXV_Dec_SetReady(stm, 0u);
        JBX_V_DEC_PARAMS_EX ex{r.before, 0u};
        ASSERT_EQ(JBX_V_Decoder_SetParamsEx(stm, &ex), 0u);
        JBXV_Dec_SetReady(stm, r.ready ? 1u : 0u);
        // Dropped here so that the checks below see only the lines of the second call.
        Lines().Clear();
        // The second word goes from 0 to 1 in every row, even where the window stays the same.
        // This shows that it is stored without a window change.
        ex = JBX_V_DEC_PARAMS_EX{r.after, 1u};
        ASSERT_EQ(JBX_V_Decoder_SetParamsEx(stm, &ex), 0u);
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->winHandle, r.after);
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->isSupportWindowOutput, 1u);
        // Comparing with the flag checks absence as well as presence. The handle is logged in
        // decimal, so 0x200 is looked for as 512.
        EXPECT_EQ(Lines().Contains(told + std::to_string(r.after)), r.notified);
        EXPECT_TRUE(Lines().Contains("set_dec_winhandle decStm=" + std::to_string(stm) + " decIdx=" +
                                     std::to_string(stm) + " winHandle=" + std::to_string(r.after) +
                                     " isSupportWindowOutput=1"));
    }
    JBXV_Dec_SetReady(stm, 0u);
    VideoServiceSeamSetVdmTerminal(terminal, os);
    // Refusals: nothing stored.
    const uintptr_t kept = JBXV_StmDec_GetStmInfoPtr(stm)->winHandle;
    // 0x1234 differs from the 0x900 stored by the last row, so a refused call that stored it
    // anyway would show up in the final comparison.
    JBX_V_DEC_PARAMS_EX ex{0x1234u, 0u};
    EXPECT_EQ(JBX_V_Decoder_SetParamsEx(stm, nullptr), 1u);
    EXPECT_EQ(JBX_V_Decoder_SetParamsEx(28u, &ex), 1u);
    EXPECT_TRUE(Lines().Contains("ulDecIndex (28) exceeds the limit (JBXV_DEC_PORT_BUTT)(28)!"));
    // Only where uintptr_t is wider than 32 bits can it hold this value. Its low 32 bits are
    // 0x1234, which is what a cut would leave.
    if (sizeof(uintptr_t) > 4u) {
        // A handle the stream's word cannot hold is not cut down to another window's id.
        ex.winHandle = static_cast<uintptr_t>(0x100000000ull | 0x1234u);
        EXPECT_EQ(JBX_V_Decoder_SetParamsEx(stm, &ex), 1u);
    }
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(stm)->winHandle, kept);
    // Nothing was posted in the whole test: windows are stored and the codec is told without a
    // message to main control.
    EXPECT_TRUE(TakePosted().empty());
}

// Two streams with different windows show that the search goes by handle. The later stream's
// window comes first in the rows, so an answer that simply took the first stream would fail.
// Neither stream is marked ready here, yet the codec is told, unlike with a window change.
TEST_F(DecoderApiTest, DestroyedWindowReachesTheDecoderThatUsesIt)
{
    const uint32_t a = MakeDecStream(H264(1280u, 720u));
    const uint32_t b = MakeDecStream(H264(1920u, 1080u));
    JBX_V_DEC_PARAMS_EX ex{0x4400u, 1u};
    ASSERT_EQ(JBX_V_Decoder_SetParamsEx(a, &ex), 0u);
    ex.winHandle = 0x5500u;
    ASSERT_EQ(JBX_V_Decoder_SetParamsEx(b, &ex), 0u);
    const struct {
        uintptr_t handle;
        int result;
        int told; // the stream told, -1 none
    } rows[] = {
        {0x5500u, 0, static_cast<int>(b)},
        {0x4400u, 0, static_cast<int>(a)},
        {0x6600u, 1, -1},
        {0u, 1, -1}, // every stream without a window holds 0: it names none of them
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.handle);
        // Without this, a line from an earlier row would still be there and break the check that
        // nobody was told.
        Lines().Clear();
        EXPECT_EQ(JbxvDecoderNotifyWindowDestroyed(r.handle), r.result);
        EXPECT_TRUE(Lines().Contains("JbxvDecoderNotifyWindowDestroyed winHandle=" + std::to_string(r.handle)));
        if (r.told >= 0) {
            EXPECT_TRUE(Lines().Contains("CodecApiAdaptNotifyWindowUpdate decIdx[" + std::to_string(r.told) +
                                         "] winHandle=" + std::to_string(r.handle)));
        } else {
            EXPECT_TRUE(Lines().Contains("find stmDecInfo failed winHandle=" + std::to_string(r.handle)));
            EXPECT_FALSE(Lines().Contains("CodecApiAdaptNotifyWindowUpdate"));
        }
    }
}

// Fills the stream's record by hand, asks for the quality figures and checks every group of words
// in the answer. A word has one of three fates: taken from the record or set by the call, left as
// the caller had it, or set to all ones because it is not measured.
TEST_F(DecoderApiTest, ChannelQualityOfARunningDecoder)
{
    const uint32_t stm = MakeDecStream(H264(1920u, 1080u));
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(stm);
    dec->stRecvStatistics.uiImageWidth = 1920u;
    dec->stRecvStatistics.uiImageHeight = 1080u;
    // The quality counters as main control stores them, and words it keeps that the call does
    // not hand out.
    JBX_V_DEC_CHR_STATISTICS c;
    // Words not set below keep the pattern 0x33333333. That is neither the caller's pattern nor
    // all ones, so a word copied from the record by mistake is noticed.
    std::memset(&c, 0x33, sizeof c);
    c.MaxChannelDecodeDelay = 41u;
    c.MinChannelDecodeDelay = 3u;
    c.MeanChannelDecodeDelay = 12u;
    c.CurrentChannelDecodeDelay = 9u;
    for (uint32_t i = 0; i < 4u; ++i) {
        c.counters68[i] = 100u + i;
        // These values need more than 32 bits. If the call cut them down, the first would read 0
        // instead of 0x100000000.
        c.counters232[i] = 0x100000000ull + i;
    }
    c.DecErrorCnt = 7u;
    c.NoDecDataCnt = 8u;
    c.RcvFrameCounts = 0x200000001ull;
    c.DecFrameCounts = 0x200000000ull;
    c.DecBytesOut = 0x300000000ull;
    c.RcvFirFrameCount = 5u;
    c.RcvRedBytes = 6u;
    c.ChannelDecodeOverTimeCnt = 0x400000000ull;
    c.DecNonKeyFrameSize = 21u;
    c.DecNonKeyFrameCnt = 22u;
    c.DecKeyFrameSize = 23u;
    c.DecKeyFrameCnt = 24u;
    // The counters are kept as raw words with the layout of this structure, so one copy of the
    // whole structure sets them all.
    std::memcpy(dec->decRunCounters, &c, sizeof c);
    // The key frame requests are counted outside the copied words. ReqIfrmOK must come back as 2,
    // from these two calls, and not as the 0x33333333 the copy put there.
    JBXV_StmDec_IncRemIFrameReqNum(stm, 0u);
    JBXV_StmDec_IncRemIFrameReqNum(stm, 0u);
    const uint32_t handle = stm;
    JBX_V_DEC_CHR_STATISTICS st;
    std::memset(&st, 0x5A, sizeof st); // the caller's words the call does not own
    // Not ready: refused, the record untouched.
    EXPECT_EQ(JBX_V_Decoder_GetChrStatistics(&handle, &st), 1u);
    EXPECT_TRUE(Lines().Contains("Get JBX_V_DEC_CHR_STATISTICS Fail!ulDecStreamNo(" + std::to_string(stm) + ")"));
    // A refusal must not write even the valid flag, so the caller's pattern is still in it.
    EXPECT_EQ(st.bValid, 0x5A5A5A5Au);
    JBXV_Dec_SetReady(stm, 1u);
    ASSERT_EQ(JBX_V_Decoder_GetChrStatistics(&handle, &st), 0u);
    JBXV_Dec_SetReady(stm, 0u);
    constexpr uint32_t kCaller = 0x5A5A5A5Au;
    constexpr uint32_t kOnes = 0xFFFFFFFFu;
    EXPECT_EQ(st.reserved0[0], kCaller);
    EXPECT_EQ(st.reserved0[1], kCaller);
    EXPECT_EQ(st.uiImageWidth, 1920u);
    EXPECT_EQ(st.uiImageHeight, 1080u);
    // Set by the call itself: the copied record holds 0x33333333 in this place.
    EXPECT_EQ(st.bValid, 1u);
    EXPECT_EQ(st.reserved20, kCaller);
    for (uint32_t w : st.notMeasured24) {
        EXPECT_EQ(w, kOnes);
    }
    EXPECT_EQ(st.MaxChannelDecodeDelay, 41u);
    EXPECT_EQ(st.MinChannelDecodeDelay, 3u);
    EXPECT_EQ(st.MeanChannelDecodeDelay, 12u);
    EXPECT_EQ(st.CurrentChannelDecodeDelay, 9u);
    EXPECT_EQ(st.ReqIfrmOK, 2u);
    EXPECT_EQ(st.reserved60[0], kCaller);
    EXPECT_EQ(st.reserved60[1], kCaller);
    for (uint32_t i = 0; i < 4u; ++i) {
        EXPECT_EQ(st.counters68[i], 100u + i);
        EXPECT_EQ(st.notMeasured176[i], kOnes);
        EXPECT_EQ(st.counters232[i], 0x100000000ull + i);
    }
    EXPECT_EQ(st.DecErrorCnt, 7u);
    EXPECT_EQ(st.NoDecDataCnt, 8u);
    for (uint32_t w : st.reserved92) {
        EXPECT_EQ(w, kCaller);
    }
    // The received and decoded counts differ by one, so swapping them is noticed as well as losing
    // the upper half.
    EXPECT_EQ(st.RcvFrameCounts, 0x200000001ull);
    EXPECT_EQ(st.DecFrameCounts, 0x200000000ull);
    EXPECT_EQ(st.DecBytesOut, 0x300000000ull);
    EXPECT_EQ(st.RcvFirFrameCount, 5u);
    EXPECT_EQ(st.RcvRedBytes, 6u);
    EXPECT_EQ(st.ChannelDecodeOverTimeCnt, 0x400000000ull);
    EXPECT_EQ(st.DecNonKeyFrameSize, 21u);
    EXPECT_EQ(st.DecNonKeyFrameCnt, 22u);
    EXPECT_EQ(st.DecKeyFrameSize, 23u);
    EXPECT_EQ(st.DecKeyFrameCnt, 24u);
    // Refusals.
    EXPECT_EQ(JBX_V_Decoder_GetChrStatistics(nullptr, &st), 1u);
    EXPECT_EQ(JBX_V_Decoder_GetChrStatistics(&handle, nullptr), 1u);
    const uint32_t none = 28u;
    EXPECT_EQ(JBX_V_Decoder_GetChrStatistics(&none, &st), 1u);
    // Unlike the receive statistics, reading the quality figures posts nothing, whether the call
    // succeeds or is refused.
    EXPECT_TRUE(TakePosted().empty());
}

}  // namespace
}  // namespace decoder_api_test
