// The encoder stream API against the real runtime: its task messages arrive at the test tasks in
// VCTL's and VIO's places, its rebuilds reach main control's double through the pending table,
// its queue handle is opened against a real shared-memory queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "conf_fixture.h"
#include "master_test_support.h"
#include "vyra_os_queue.h"
#include "vyra_test_shm.h"
#include "video_service_internal.h"

namespace {

using conf_test::Barrier;
using conf_test::ConfTest;
using conf_test::Inbox;
using conf_test::MainStreamParams;
using conf_test::MakeEncoder;
using conf_test::Views;
using video_master_test::Lines;

// Calls the encoder stream API from the test thread and checks the traces it leaves: messages
// queued at the test tasks, recreation lines in the captured log, and fields of the stream
// records. Each test makes a stream with MakeEncoder, either connected or not, makes its calls,
// and waits at Barrier before it reads that task's messages with Views. The captured log is shared
// state that keeps growing, so it is cleared wherever earlier lines would be counted by ReCreates.
// Encoder streams are numbered 96 to 107, which is why 95 and 108 serve as numbers just outside
// the range.
struct ReCreate {
    uint32_t stm, inner, update;
};
// Main control's own recreations since the lines were last cleared, as its log line names them.
std::vector<ReCreate> ReCreates()
{
    std::vector<ReCreate> out;
    for (const std::string &line : Lines().Lines()) {
        ReCreate r{};
        // A result of 3 means all three numbers were read. The text must match from the start of
        // the line, while whatever follows the last number does not affect the result.
        if (std::sscanf(line.c_str(), "Recreate encoder. StmNo[%u] bInnerReCreate[%u] bUpdateEnc[%u]!", &r.stm,
                        &r.inner, &r.update) == 3) {
            out.push_back(r);
        }
    }
    return out;
}

class EncoderApiTest : public ConfTest {
protected:
    void SetUp() override
    {
        ConfTest::SetUp();
        // Cleared after the base set-up, so that nothing logged by an earlier test or by the
        // set-up itself is counted.
        Lines().Clear();
    }
};

// An expected message. The sub id and the sender are left out because the tests check them
// separately.
struct Posted {
    uint16_t id;
    uintptr_t param1;
    uint32_t param2;
};

// One row: a stream connected with the first parameter set is given the second. Both lists are
// exact, since their sizes are compared too, so an empty list demands that nothing was posted or
// recreated.
struct ModifyCase {
    const char *name;
    JBX_V_ENC_PARAMS before;
    JBX_V_ENC_PARAMS after;
    std::vector<Posted> posted;          // at VCTL, in order, sub id the stream
    std::vector<std::pair<uint32_t, uint32_t>> reCreates; // (inner, update)
};

// Takes the base set by value, so one base can serve many rows unchanged. The edit is a plain
// function pointer, which accepts only lambdas without captures.
JBX_V_ENC_PARAMS With(JBX_V_ENC_PARAMS p, void (*edit)(JBX_V_ENC_PARAMS &))
{
    edit(p);
    return p;
}

TEST_F(EncoderApiTest, SetParamsAfterConnectionRunsTheModifyLadder)
{
    const JBX_V_ENC_PARAMS main720 = MainStreamParams(1280u, 720u, 30.0f);
    // Differs from main720 in the stream type alone, so the two "drop by 5" rows show that the
    // type decides: 30 to 25 posts 0x2021 with 25 on the main stream, but gives an update (0, 1)
    // and no message here.
    const JBX_V_ENC_PARAMS air720 = With(main720, [](JBX_V_ENC_PARAMS &p) { p.StmType = 2u; });
    const ModifyCase cases[] = {
        {"drop by 5 on a main stream", main720, With(main720, [](JBX_V_ENC_PARAMS &p) { p.fFrameRate = 25.0f; }),
         {{0x2021u, 25u, 0u}}, {}},
        {"drop by 5 on an air-aux stream", air720, With(air720, [](JBX_V_ENC_PARAMS &p) { p.fFrameRate = 25.0f; }),
         {}, {{0u, 1u}}},
        {"640x360 to 1280x720 in place", MainStreamParams(640u, 360u, 30.0f), main720, {}, {{0u, 1u}}},
        {"1280x720 to 176x144 rebuilt", main720, MainStreamParams(176u, 144u, 30.0f), {}, {{1u, 0u}}},
        {"under 0.1 down ignored", main720, With(main720, [](JBX_V_ENC_PARAMS &p) { p.fFrameRate = 29.95f; }), {}, {}},
        {"under 0.1 up ignored", main720, With(main720, [](JBX_V_ENC_PARAMS &p) { p.fFrameRate = 30.05f; }), {}, {}},
        {"codec change rebuilds and stops", main720,
         With(main720, [](JBX_V_ENC_PARAMS &p) {
             // The bit rate changes together with the codec, yet the row expects no 0x2020
             // message: a rebuild ends the ladder before the bit-rate step.
             p.eCodecType = 5u;
             p.BitRate = 1u;
         }),
         {}, {{1u, 0u}}},
        {"bit rate, loss protection, gamut", main720,
         With(main720, [](JBX_V_ENC_PARAMS &p) {
             // Three changes in one call: bit rate and loss protection each go out as their own
             // message, in that order with the value in the first parameter, while the gamut leads
             // to a single update.
             p.BitRate = 1500000u;
             p.AntiPktLoss = 12u;
             p.colorGamut = 1u;
         }),
         {{0x2020u, 1500000u, 0u}, {0x203Bu, 12u, 0u}}, {{0u, 1u}}},
        {"no-number frame rate", main720, With(main720, [](JBX_V_ENC_PARAMS &p) { p.fFrameRate = std::nanf(""); }),
         {}, {}},
        {"negative frame rate", main720, With(main720, [](JBX_V_ENC_PARAMS &p) { p.fFrameRate = -1.0f; }), {}, {}},
    };
    for (const ModifyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Streams and the number cursor are set back for each row, so that no row depends on
        // streams used up by the rows before it.
        JBXV_StmInit();
        JbxvStmSeamSetCursors(96u, 0u);
        const uint32_t stm = MakeEncoder(c.before, true);
        // Drops whatever making and connecting the stream has logged, leaving only the recreations
        // caused by the next call.
        Lines().Clear();
        // Success is expected in all rows, including those whose frame rate is ignored, so the
        // return value does not tell whether a change took effect.
        ASSERT_EQ(JBX_V_Encoder_SetParams(stm, &c.after), 0u);
        Barrier(TASKIDX_VCTL);
        const std::vector<JBXV_S_MESSAGE> got = Views(TASKIDX_VCTL, 0u);
        // Must stop the test on a mismatch, because the loop below indexes the expected list by
        // the size of the received one.
        ASSERT_EQ(got.size(), c.posted.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].usMsgID, c.posted[i].id);
            EXPECT_EQ(got[i].usSubMsgID, stm);
            EXPECT_EQ(got[i].ulParam1, c.posted[i].param1);
            EXPECT_EQ(got[i].ulParam2, c.posted[i].param2);
            // The sender is given as VCTL itself, although the call was made from the test thread.
            EXPECT_EQ(got[i].ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
        }
        const std::vector<ReCreate> reCreates = ReCreates();
        ASSERT_EQ(reCreates.size(), c.reCreates.size());
        for (size_t i = 0; i < reCreates.size(); ++i) {
            EXPECT_EQ(reCreates[i].stm, stm);
            EXPECT_EQ(reCreates[i].inner, c.reCreates[i].first);
            EXPECT_EQ(reCreates[i].update, c.reCreates[i].second);
        }
    }
}

TEST_F(EncoderApiTest, SetParamsBeforeConnectionOnlyStores)
{
    const uint32_t stm = MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), false);
    // Size and frame rate both differ from the first set, so the silence checked below comes from
    // the missing connection and not from equal values.
    const JBX_V_ENC_PARAMS again = MainStreamParams(640u, 360u, 15.0f);
    ASSERT_EQ(JBX_V_Encoder_SetParams(stm, &again), 0u);
    Barrier(TASKIDX_VCTL);
    EXPECT_TRUE(Views(TASKIDX_VCTL, 0u).empty());
    EXPECT_TRUE(ReCreates().empty());
    JBX_V_ENC_PARAMS stored{};
    ASSERT_EQ(JBX_V_Encoder_GetParams(stm, &stored), 0u);
    EXPECT_EQ(stored.uiWidth, 640u);
    EXPECT_EQ(stored.fFrameRate, 15.0f);
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
    EXPECT_EQ(enc->H264ParamsFlag, 1u);
    EXPECT_EQ(enc->H265ParamsFlag, 1u);
    EXPECT_EQ(enc->H264CapParamsFlag, 1u);
}

TEST_F(EncoderApiTest, CreateTakesFreeNumbersUntilNoneIsLeft)
{
    // Twelve numbers are handed out in rising order, 96 first and 107 last; the next request has
    // to fail.
    for (uint32_t want = 96u; want <= 107u; ++want) {
        uint32_t stm = 0u;
        ASSERT_EQ(JBX_V_Encoder_Create(&stm, 1u, 3u), 0u);
        EXPECT_EQ(stm, want);
        EXPECT_EQ(JBXV_Stm_IsEnabled(stm), 1u);
        // The encoder record must point back at the common stream record of the same number.
        EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(stm)->pstStreamInfo, JBXV_Stm_GetStreamInfoPtr(stm));
    }
    // A recognisable preset value shows that a failed create leaves the caller's number alone.
    uint32_t untouched = 12345u;
    EXPECT_EQ(JBX_V_Encoder_Create(&untouched, 0u, 0u), 1u);
    EXPECT_EQ(untouched, 12345u);
    EXPECT_TRUE(Lines().Contains("Get Free Enc Stm Fail!"));
    EXPECT_EQ(JBX_V_Encoder_Create(nullptr, 0u, 0u), 1u);
}

TEST_F(EncoderApiTest, RunCallsRefuseOutOfOrder)
{
    // The first stream made, hence number 96, which the log lines expected below spell out.
    const uint32_t loose = MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), false);
    const JBX_V_IMG_ENCORRENDER_INUT_PARAM region{0u, 0u, 1280u, 720u};
    EXPECT_EQ(JBX_V_Encoder_SetEncRegion(loose, &region, 1u), 1u);
    EXPECT_TRUE(Lines().Contains("Enc Stm not connectted!ulEncStreamNo(96)"));
    EXPECT_EQ(JBX_V_Encoder_SetCpuId(loose, 3u), 1u);
    EXPECT_EQ(JBX_V_Encoder_Start(loose, 0u), 1u);
    EXPECT_TRUE(Lines().Contains("Enc Stm Target Format not set!ulEncStmNo[96]"));

    const uint32_t live = MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), true);
    // 7 is the first value refused and 6 the last accepted.
    EXPECT_EQ(JBX_V_Encoder_SetCpuId(live, 7u), 1u);
    EXPECT_TRUE(Lines().Contains("Output EncCpuId[7] is invalid!"));
    EXPECT_EQ(JBX_V_Encoder_SetCpuId(live, 6u), 0u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(live)->udwEncCpuId, 6u);
    EXPECT_EQ(JBX_V_Encoder_SetEncRegion(live, &region, 2u), 0u);
    // Start calls main control's start (not built: it fails) and still succeeds.
    EXPECT_EQ(JBX_V_Encoder_Start(live, 1u), 0u);
    EXPECT_TRUE(Lines().Contains("JBXV_MC_EncStart not built") || Lines().Contains("Recreate Fail!"));
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(live)->bStarted, 1u);
    // The numbers directly below and above the range 96 to 107.
    for (uint32_t bad : {95u, 108u}) {
        Lines().Clear();
        EXPECT_EQ(JBX_V_Encoder_Start(bad, 0u), 1u);
        EXPECT_FALSE(Lines().Contains("is not a sending stream")); // refused before any record lookup
    }
    // Still 0 although bStarted was just seen to be 1, so the answer does not rest on that flag
    // alone.
    EXPECT_EQ(JBX_V_Is_EncStart(live), 0u);
    for (uint32_t n : {0u, 5u, 11u, 95u, 108u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(JBX_V_Is_EncStart(n), 0u) << n;
    }
}

TEST_F(EncoderApiTest, PostedMessagesCarryTheirIdsAndParameters)
{
    const uint32_t stm = MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), true);
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stm);
    // Delete only posts a message to VCTL, where a test task receives it, so the record stays
    // usable for the calls that follow.
    EXPECT_EQ(JBX_V_Encoder_Delete(stm), 0u);
    EXPECT_EQ(JBX_V_Encoder_ReCreate(stm), 0u);
    // Two different errors: 255 has its own code, apart from other numbers outside the range.
    EXPECT_EQ(JBX_V_Encoder_ReCreate(255u), 0x70000809u);
    EXPECT_EQ(JBX_V_Encoder_ReCreate(95u), 0x70000801u);
    // Start and stop share message 0x202E; the first parameter tells them apart, 1 for start and 0
    // for stop.
    EXPECT_EQ(JBX_V_Set_EncStart(stm), 0u);
    EXPECT_EQ(JBX_V_Set_EncStart(95u), 1u);
    EXPECT_EQ(JBX_V_Encoder_Stop(95u), 0u); // only 255 is refused
    EXPECT_EQ(JBX_V_Encoder_Stop(255u), 1u);
    // Uses the same message 0x2021 as the modify ladder, but with 1 as second parameter where the
    // ladder sends 0.
    EXPECT_EQ(JBX_V_Encoder_ModifyFR(stm, 15u), 0u);
    const JBX_V_FEC_PARAMS fec{12.5f, 3u, 1u, 0u, 0u, 0u, {0u, 0u}};
    EXPECT_EQ(JBX_V_Encoder_SetFecParams(stm, &fec), 0u); // no FEC capability: stored, not posted
    EXPECT_EQ(enc->FecSetFlag, 1u);
    // With the capability set, the same call now posts. The loss rate travels in hundredths, so
    // 12.5 becomes 1250, and the 3 follows as second parameter.
    enc->udwSecCap = 3u;
    EXPECT_EQ(JBX_V_Encoder_SetFecParams(stm, &fec), 0u);
    const JBX_V_FEC_PARAMS huge{150.0f, 0u, 0u, 0u, 0u, 0u, {0u, 0u}};
    const JBX_V_FEC_PARAMS nan{std::nanf(""), 0u, 0u, 0u, 0u, 0u, {0u, 0u}};
    const JBX_V_FEC_PARAMS negative{-3.0f, 0u, 0u, 0u, 0u, 0u, {0u, 0u}};
    // All three return success but are missing from the expected messages below: a rate above 100,
    // a NaN or a negative one is dropped without an error to the caller.
    for (const JBX_V_FEC_PARAMS *p : {&huge, &nan, &negative}) {
        EXPECT_EQ(JBX_V_Encoder_SetFecParams(stm, p), 0u);
    }
    const JBX_V_FEC_PARAMS full{100.0f, 0u, 0u, 0u, 0u, 0u, {0u, 0u}};
    EXPECT_EQ(JBX_V_Encoder_SetFecParams(stm, &full), 0u); // 10000 is flagged and still sent
    EXPECT_TRUE(Lines().Contains("invalid lLostRate: 10000."));

    Barrier(TASKIDX_VIO);
    const auto vio = Views(TASKIDX_VIO, 0u);
    // Only the valid recreate reaches VIO; the calls with 255 and 95 post nothing.
    ASSERT_EQ(vio.size(), 1u);
    EXPECT_EQ(vio[0].usMsgID, 0x402Eu);
    EXPECT_EQ(vio[0].usSubMsgID, 0u);
    EXPECT_EQ(vio[0].ulParam1, stm);

    Barrier(TASKIDX_VCTL);
    const auto got = Views(TASKIDX_VCTL, 0u);
    // In call order. The first SetFecParams call and the three dropped rates have no entry.
    const Posted want[] = {{0x201Du, stm, 0u},  {0x202Eu, 1u, 0u},     {0x202Eu, 0u, 0u},
                           {0x2021u, 15u, 1u},  {0x2038u, 1250u, 3u}, {0x2038u, 10000u, 0u}};
    // Runs parallel to the table above. Delete carries the stream in its first parameter and
    // leaves the sub id 0; the stop for 95 shows that the number is passed on unchecked.
    const uint16_t subs[] = {0u, static_cast<uint16_t>(stm), 95u, static_cast<uint16_t>(stm),
                             static_cast<uint16_t>(stm), static_cast<uint16_t>(stm)};
    ASSERT_EQ(got.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].usMsgID, want[i].id) << i;
        EXPECT_EQ(got[i].usSubMsgID, subs[i]) << i;
        EXPECT_EQ(got[i].ulParam1, want[i].param1) << i;
        EXPECT_EQ(got[i].ulParam2, want[i].param2) << i;
    }
}

TEST_F(EncoderApiTest, NoKeyFrameRequestIsLostUnderAThreadStorm)
{
    const uint32_t stm = MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), true);
    constexpr int kThreads = 4;
    constexpr int kEach = 150;
    std::vector<std::thread> threads;
    // Resolved once and then only read, so all threads can share the pointer.
    const uint32_t *handle = JbxvStmEncResolveHandle(stm);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // A full VCTL queue fails the post; the request is counted all the same.
                (void)JBX_V_Encoder_ForceKeyFrame(handle);
            }
        });
    }
    // The threads hold references to locals of this test, and the count is final only after the
    // last of them has ended.
    for (std::thread &t : threads) {
        t.join();
    }
    // Ports count from 0, so stream 96 is port 0. The total must be exactly 4 * 150 = 600; an
    // increment that was not atomic could lose some.
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(stm - 96u)->IFrmReqTerminal, static_cast<uint32_t>(kThreads * kEach));
    const uint32_t outside = 95u;
    EXPECT_EQ(JBX_V_Encoder_ForceKeyFrame(&outside), 1u);
    EXPECT_EQ(JBX_V_Encoder_ForceKeyFrame(nullptr), 1u);
}

TEST_F(EncoderApiTest, QueueHandleOpensTheClientsQueueOrStoresNothing)
{
    // The process id keeps the shared-memory names of runs in parallel apart.
    const std::string prefix = "vcf" + std::to_string(getpid());
    ASSERT_NE(OsShmAdvancedQueueServerInit(prefix.c_str()), nullptr);
    OsShmQueueDesc desc{};
    desc.sizeClass = 0u;
    desc.count = 4u;
    uint32_t queue = 0u;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue), 0);
    const uint32_t stm = MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), false);
    EXPECT_EQ(JBX_V_Encoder_SetQueHandle(stm, queue), 0u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(stm)->queHandle, queue);
    // A number for which no queue was created. The call must fail and leave the handle stored
    // before in place.
    const uint32_t bad = queue + 0x10000u;
    EXPECT_EQ(JBX_V_Encoder_SetQueHandle(stm, bad), 1u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(stm)->queHandle, queue);
    // In callback mode any handle is stored without opening a queue.
    VideoConfSeamNeighbours().useCallback = [] { return 1u; };
    // The handle refused a moment ago is now accepted, so the mode alone makes the difference.
    EXPECT_EQ(JBX_V_Encoder_SetQueHandle(stm, bad), 0u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(stm)->queHandle, bad);
    // The stream number is still checked in callback mode.
    EXPECT_EQ(JBX_V_Encoder_SetQueHandle(95u, queue), 1u);
    (void)OsShmAdvancedDestroyQueue(queue, "VIDEO");
    (void)OsShmAdvancedQueueDeinit(nullptr);
    // Shared-memory names can outlive the process, so those of this run are removed by their
    // prefix.
    vyratest::UnlinkShmWithPrefix(prefix);
}

TEST_F(EncoderApiTest, SetParamsExRebuildsOnAdaptChangeOnlyOnTheAirAuxTerminal)
{
    const uint32_t stm = MakeEncoder(MainStreamParams(1280u, 720u, 30.0f), true);
    JBX_V_ENC_PARAMS_EX ex{8000000u, 1u, 2u, 1u, 1u, 1u, {0u, 0u}};
    // This platform: terminal type 201.
    EXPECT_EQ(JBX_V_Encoder_SetParamsEx(stm, &ex), 0u);
    EXPECT_TRUE(ReCreates().empty());
    JBX_V_ENC_PARAMS_EX back{};
    EXPECT_EQ(JBX_V_Encoder_GetParamsEx(stm, &back), 0u);
    EXPECT_EQ(back.uiTotalBitrate, 8000000u);
    EXPECT_EQ(back.enableSkipFrame, 1u);
    EXPECT_EQ(back.adaptMode, 0u); // not handed back
    VideoServiceSeamSetVdmTerminal(200u, 2u);
    // A new adapt mode under terminal type 200 is what triggers the rebuild; the first call, under
    // 201, caused none.
    ex.adaptMode = 2u;
    EXPECT_EQ(JBX_V_Encoder_SetParamsEx(stm, &ex), 0u);
    // Put back before the assertion, which would leave the test on failure and let type 200 leak
    // into later tests.
    VideoServiceSeamSetVdmTerminal(201u, 2u);
    ASSERT_EQ(ReCreates().size(), 1u);
    EXPECT_EQ(ReCreates()[0].inner, 1u);
    // A scalable stream never skips frames.
    JBXV_StmEnc_GetStmInfoPtr(stm)->stEncParams.bIsSvc = 1u;
    EXPECT_EQ(JBX_V_Encoder_SetParamsEx(stm, &ex), 0u);
    EXPECT_EQ(JBX_V_Encoder_GetParamsEx(stm, &back), 0u);
    // The request still asks for skipping with 1, but the value read back is 0.
    EXPECT_EQ(back.enableSkipFrame, 0u);
    EXPECT_EQ(JBX_V_Encoder_SetParamsEx(95u, &ex), 1u);
}

}  // namespace
