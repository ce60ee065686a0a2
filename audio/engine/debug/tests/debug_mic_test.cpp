// The microphone-array debug commands through IAEDebug over the real input HAL library: the
// test frames' bytes and check byte, their refusal without an attached array, the bounded test
// burst, the listings' cursors and the switch commands.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "aud_clock.h"
#include "aud_dbg.h"
#include "aud_dbg_mic_frame.h"
#include "audm_ready.h"
#include "auds_mic.h"
#include "debug_cmd_run.h"
#include "iae_api.h"
#include "vyra_audio_hal_abi.h"
#include "vyra_test_paths.h"

namespace {

using Control = uint32_t (*)(uint32_t, void *);
// Stays null until SetUpTestSuite looks the entry up. WithArray calls it without a null check, so
// that lookup has to come first.
Control g_real = nullptr;

// Has the same signature as the library's control entry, so Attach can bind it in that entry's
// place. It answers command 10 itself with a made-up array and passes other commands on to the
// real library.
uint32_t WithArray(uint32_t cmd, void *data)
{
    if (cmd == 10u) {
        auto *rec = static_cast<AudioMicAdaptRecord *>(data);
        // Fields not set below must read as zero: the GetTermAdapt listing later shows ulAoSlot 0
        // and 0x0 0x0 for control rows 1 and 2.
        std::memset(rec, 0, sizeof(*rec));
        rec->adapted = 1;
        rec->layout.usedMicNum = 1;
        // ReceiveOneBlock builds its blocks with the same 12 slots per sample, so the two values
        // have to change together.
        rec->layout.aiSlotNum = 12;
        rec->layout.ctrlSlotOffset = 1;
        rec->layout.ctrl[0] = {3, 3};
        return AUD_MIC_HAL_OK;
    }
    return g_real(cmd, data);
}

using Out = audtest::DebugRun;

Out Mic(const std::string &name, std::vector<std::string> args)
{
    return audtest::RunDebug(7u, name, std::move(args));
}

// Simulated time in milliseconds: Sleep adds to it and Now reads it, so a test can check how long
// a command waited without really waiting. Several tests compare differences, because earlier
// commands in the same test have already added to it.
std::atomic<uint32_t> g_slept{0u};
// What the receive path does while a command waits (null: nothing).
std::atomic<void (*)()> g_whileWaiting{nullptr};
// Returns at once. The time is added before the hook runs, so code called from the hook already
// sees the later clock.
void Sleep(void *, uint32_t ms)
{
    g_slept.fetch_add(ms);
    // The pointer is loaded once into a local, so the null check and the call use the same value
    // even if the hook is changed in between.
    if (void (*f)() = g_whileWaiting.load()) {
        f();
    }
}
// The clock moves only through Sleep; code that polls it without sleeping sees the same time on
// each call.
uint64_t Now(void *)
{
    return g_slept.load();
}
const AudClockOps kSeam = {Now, Sleep, nullptr};

// Returns a copy, so a frame taken here keeps its bytes when later commands patch the send buffer.
std::vector<uint8_t> SendFrame()
{
    std::vector<uint8_t> f(AUD_MIC_FRAME_LEN);
    AudMicCopySendFrame(f.data());
    return f;
}

// XORs bytes 0 to 382 and leaves out byte 383, which holds the check byte itself. The register
// bytes 01 78 56 34 12, for example, contribute 0x09 to the result. The vector must hold at least
// 383 bytes.
uint8_t Xor(const std::vector<uint8_t> &f)
{
    uint8_t x = 0;
    for (size_t i = 0; i < 383; ++i) x ^= f[i];
    return x;
}

// Gives each test a reset microphone state and the simulated clock, but no array. A test that
// needs one calls Attach itself, which leaves room to check the refusals first.
class MicCmds : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a test.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so the entry is fetched
        // through this handle. The handle stays open, which keeps g_real callable for the whole
        // suite.
        lib_ = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        g_real = reinterpret_cast<Control>(dlsym(lib_, "AIAdaptCMDControl"));
        ASSERT_NE(g_real, nullptr);
    }
    void SetUp() override
    {
        AudmSetEngineReady(1u);
        AudMicResetState();
        AudMicResetTestCtxForTest();
        AudMicDbgResetCursorsForTest();
        // The frame test checks the total of 500 ms directly, not as a difference, so time from an
        // earlier test must not remain.
        g_slept.store(0u);
        AudClockSetSeam(&kSeam);
    }
    // Undoes both SetUp and Attach, also for tests that never attached. Unbinding the control
    // entry matters to the reports test, whose first checks expect none to be bound.
    void TearDown() override
    {
        AudClockSetSeam(nullptr);
        AudMicResetState();
        AudMicDeInit();
        AudMicBindAiCmdControl(nullptr);
        AudmSetEngineReady(0u);
    }
    // The control entry is bound first so that the two initialisation calls can reach WithArray. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void Attach()
    {
        AudMicBindAiCmdControl(WithArray);
        ASSERT_EQ(AudMicInit(), 0u);
        ASSERT_EQ(AudMic_AdaptTermInit(), 0u);
    }
    static void *lib_;
};
void *MicCmds::lib_ = nullptr;

TEST_F(MicCmds, TestFramesAreRefusedWithoutAnAttachedArray)
{
    // Binds the real library directly and skips Attach, so the made-up answer to command 10 is not
    // in play.
    AudMicBindAiCmdControl(g_real);
    for (const char *cmd : {"MicTestReg", "MicTestLed", "MicTestFlash"}) {
        const Out o = Mic(cmd, {"1", "1"});
        EXPECT_EQ(o.rc, -1) << cmd;
        EXPECT_EQ(o.All(), "invalid param\r\n") << cmd;
    }
    // The refusals must leave no trace: the send switch stays off, the buffer equals a freshly
    // initialised frame, and no time was spent waiting.
    EXPECT_EQ(AudMicGetTestSend(), 0u);
    std::vector<uint8_t> init(AUD_MIC_FRAME_LEN);
    AudMicInitSendFrame(init.data());
    EXPECT_EQ(SendFrame(), init) << "the send buffer is untouched";
    EXPECT_EQ(g_slept.load(), 0u);
}

TEST_F(MicCmds, FrameBytesCheckBytesAndTheBoundedBurst)
{
    Attach();
    std::vector<uint8_t> tmpl(AUD_MIC_FRAME_LEN);
    AudMicFrameTemplate(tmpl.data());
    // The template's own check byte is the baseline for the later check that patching produces a
    // new one.
    EXPECT_EQ(tmpl[383], 0x0Eu);

    // 305419896 is 0x12345678. The frame holds the operation 1 in byte 8 and the value in bytes 9
    // to 12, lowest byte first: 78 56 34 12.
    Out o = Mic("MicTestReg", {"1", "305419896"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "Send Test fpga[oper: 1 ] data[0x12345678] to Ao slot .");
    EXPECT_EQ(g_slept.load(), 500u);
    EXPECT_EQ(AudMicGetTestSend(), 1u);
    std::vector<uint8_t> f = SendFrame();
    const std::vector<uint8_t> reg = {0x01, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 8, f.begin() + 13), reg);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 8), std::vector<uint8_t>(tmpl.begin(), tmpl.begin() + 8));
    EXPECT_EQ(f[383], Xor(f));
    EXPECT_NE(f[383], 0x0Eu) << "recomputed after patching";
    // A missing value, an operation of 2 and a value that is no number are turned down here. The
    // LED check below still finds the register bytes 01 78 56 34 12, so none of these calls
    // changed them.
    EXPECT_EQ(Mic("MicTestReg", {"0"}).replies.size(), 0u);
    EXPECT_EQ(Mic("MicTestReg", {"2", "1"}).rc, -1);
    EXPECT_EQ(Mic("MicTestReg", {"0", "x"}).replies.size(), 0u);

    // The LED frame keeps the register bytes and computes its check byte.
    o = Mic("MicTestLed", {"1", "5"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "Send Test led[oper: 1 ] data[0x5] to Ao slot .");
    f = SendFrame();
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 8, f.begin() + 13), reg);
    // Operation 1 appears in the frame as 3, while the data value 5 is stored as given.
    EXPECT_EQ(f[66], 3u);
    EXPECT_EQ(f[67], 5u);
    EXPECT_EQ(f[383], Xor(f));
    EXPECT_EQ(Mic("MicTestLed", {"3", "5"}).replies.size(), 0u);
    EXPECT_EQ(Mic("MicTestLed", {"1", "15"}).rc, -1);

    o = Mic("MicTestFlash", {"0", "1"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "Send Test flash[oper: 0 ] data[0x1] to Ao slot .");
    f = SendFrame();
    // The register command had put 1 here. Reading 0 shows that the flash command starts again
    // from the template, unlike the LED command, which builds on the previous frame.
    EXPECT_EQ(f[8], 0u) << "from the template";
    EXPECT_EQ(f[13], 2u);
    for (int i = 14; i < 34; ++i) EXPECT_EQ(f[i], 0x0Au) << i;
    for (int i = 34; i < 42; ++i) EXPECT_EQ(f[i], 0x05u) << i;
    float first = 0.0f, last = 0.0f;
    // Offsets 42 to 65 have room for six floats, of which the first and last are checked. Offset
    // 42 is not a multiple of four, so the bytes are copied out instead of being read through a
    // float pointer.
    std::memcpy(&first, f.data() + 42, 4);
    std::memcpy(&last, f.data() + 62, 4);
    EXPECT_FLOAT_EQ(first, 6.66f);
    EXPECT_FLOAT_EQ(last, 1.11f);
    EXPECT_EQ(f[383], Xor(f));
    // This refusal must not disturb the pending burst: the loop below still expects the switch on
    // and the bytes of the accepted flash frame in f.
    o = Mic("MicTestFlash", {"0", "2"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.All(), "invalid param\r\n");

    // The burst: 200 output blocks carry the frame in byte 9 of each sample frame, then the
    // switch clears by itself.
    std::vector<uint8_t> block(AUD_MIC_FRAME_LEN * 32u);
    for (uint32_t n = 0; n < AUD_MIC_CAP_SEND_ENTRIES; ++n) {
        ASSERT_EQ(AudMicGetTestSend(), 1u) << n;
        // Clearing the block each round proves that the bytes checked below were written by this
        // call and not left by the one before.
        std::fill(block.begin(), block.end(), 0u);
        ASSERT_EQ(AudProcTestMicSend(block.data(), AUD_MIC_FRAME_LEN), 1u);
        ASSERT_EQ(block[9], f[0]);
        // Each sample frame is 32 bytes wide and carries one frame byte at offset 9. Byte 0
        // therefore lands at 9 and byte 383 at 383 * 32 + 9 = 12265.
        ASSERT_EQ(block[383 * 32 + 9], f[383]);
    }
    EXPECT_EQ(AudMicGetTestSend(), 0u);
    std::fill(block.begin(), block.end(), 0u);
    EXPECT_EQ(AudProcTestMicSend(block.data(), AUD_MIC_FRAME_LEN), 0u);
    EXPECT_EQ(block[9], 0u) << "nothing written after the burst";

    // The capture-send listing.
    o = Mic("getCapsend", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "g_ulSendBrisaDataEndIndex:   200 \r\n");
    o = Mic("getCapsend", {"SHOW"});
    ASSERT_EQ(o.replies.size(), 2u);
    // A reverse search limited to position 0 can match only at the start, so this is a prefix
    // test. The same form is used throughout these tests. The listing begins at index 0 because
    // SetUp reset the cursors.
    EXPECT_EQ(o.replies[0].rfind("CurIndex[0], \r\n0xaaaaaaaa, ", 0), 0u) << o.replies[0];
    EXPECT_EQ(o.replies[1], "g_ulSendBrisaDataEndIndex:   200 \r\n");
    // With 200 entries, 199 is the last index that can be sought and 200 is the first one refused.
    o = Mic("getCapsend", {"seek", "199"});
    ASSERT_EQ(o.replies.size(), 2u);
    EXPECT_EQ(o.replies[0].rfind("CurIndex[199], \r\n", 0), 0u);
    o = Mic("getCapsend", {"seek", "200"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.All(), "invalid param\r\n");
    // An unknown word fails without any text, unlike an index out of range, which is answered with
    // "invalid param".
    o = Mic("getCapsend", {"list"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_TRUE(o.replies.empty());
}

TEST_F(MicCmds, ControlStreamCursorStaysOnTheLastSavedEntry)
{
    Attach();
    std::vector<uint8_t> e(AUD_MIC_CMD_LEN);
    // Each entry starts with its own number, so the first word of a listing tells which entry the
    // cursor was on.
    for (uint32_t i = 0; i < 3; ++i) {
        std::memset(e.data(), 0, e.size());
        std::memcpy(e.data(), &i, sizeof(i));
        AudMicSaveCtrlStrm(e.data());
    }
    // Five shows over three saved entries: the cursor moves 0, 1, 2 and then repeats 2 instead of
    // wrapping or running into unsaved entries.
    const char *want[] = {"0x00000000, ", "0x00000001, ", "0x00000002, ", "0x00000002, ", "0x00000002, "};
    for (const char *w : want) {
        const Out o = Mic("GetCtrlStrm", {"show"});
        EXPECT_EQ(o.rc, 0);
        ASSERT_EQ(o.replies.size(), 1u);
        EXPECT_EQ(o.replies[0].rfind(w, 0), 0u) << o.replies[0].substr(0, 24);
    }
    Out o = Mic("GetCtrlStrm", {"Seek", "1"});
    EXPECT_EQ(o.All().rfind("0x00000001, ", 0), 0u);
    EXPECT_NE(o.All().find("  \r\n"), std::string::npos);
    o = Mic("GetCtrlStrm", {"seek", "200"});
    EXPECT_EQ(o.All(), "invalid param\r\n");
    o = Mic("GetCtrlStrm", {});
    EXPECT_EQ(o.rc, -1);
    EXPECT_TRUE(o.replies.empty());
}

TEST_F(MicCmds, SwitchCommandsAndTheirRefusals)
{
    Attach();
    struct Row {
        const char *cmd;
        std::vector<std::string> args;
        int32_t rc;
        // Compared in full with the joined replies; an empty string means the command must answer
        // nothing.
        const char *text;
    } const rows[] = {
        {"SetTrace", {"ERR", "on"}, -1, "Invalid debug level[ERR] .\r\n"},
        {"SetTrace", {"ALL", "ON"}, 0, "SetTrace: err succeed.\r\nSetTrace: warn succeed.\r\nSetTrace: info succeed.\r\n"},
        {"SetTrace", {"info", "off"}, 0, "SetTrace: info succeed.\r\n"},
        {"CheckUpChannel", {"2"}, -1, "invalid param\r\n"},
        {"CheckUpChannel", {"1"}, 0, "start checking up channel\r\n"},
        {"CheckUpChannel", {"0"}, 0, "stop checking up channel\r\n"},
        {"SetSyncFrameCnt", {"49", "60"}, -1, ""},
        {"SetSyncFrameCnt", {"60", "70"}, 0, "set frame success!"},
        {"TestSendLed", {"1", "100"}, -1, ""},
        {"TestSendLed", {"1", "150"}, 0, "bTestKey[1], interval[150] \r\n."},
        {"TestSendLed", {"0", "150"}, 0, "bTestKey[0], interval[150] \r\n."},
        {"SetMicSleep", {"maybe"}, -1, ""},
        {"SetMicSleep", {"OFF"}, 0, "bSleep:   0 \r\n"},
        {"GetTermAdapt", {"x"}, -1, "invalid param\r\n"},
        {"GetTermAdapt", {}, 0,
         "-------adapt------\r\nbAdapted:       1 \r\n ulMicNum:       1 \r\nulAiSlot:       12 \r\n ulAoSlot:       0 \r\n"
         "g_culMicCtrlOffset:     1 \r\nindex    slot1   slot2 \r\n0        0x3 0x3  \r\n1        0x0 0x0  \r\n"
         "2        0x0 0x0  \r\n"},
    };
    // The rows share one state and run in order, so the checks after the loop depend on their
    // sequence.
    for (const Row &r : rows) {
        const Out o = Mic(r.cmd, r.args);
        EXPECT_EQ(o.rc, r.rc) << r.cmd;
        EXPECT_EQ(o.All(), r.text) << r.cmd;
    }
    // 60 and 70 come from the accepted row; the refused pair 49 and 60 left no value behind.
    EXPECT_EQ(AudMicGetUpNeedSyncFrame(), 60u);
    EXPECT_EQ(AudMicGetDownNeedSyncFrame(), 70u);
    // "ALL ON" switched the levels on and the later "info off" cleared level 2 alone, so level 0
    // is still on.
    EXPECT_EQ(AudMicGetTraceOn(2u), 0u);
    EXPECT_EQ(AudMicGetTraceOn(0u), 1u);
}

// The reports: their refusals, the first reply of each, and the command logs of the real input
// library; ShowRcv's pauses go through the clock seam.
TEST_F(MicCmds, ReportsTheirRefusalsAndTheirFirstLines)
{
    // Without the input library's command control.
    Out o = Mic("GetApiCmdLog", {"0", "5"});
    EXPECT_EQ(o.rc, 1);
    EXPECT_TRUE(o.replies.empty());
    o = Mic("GetMicStatus", {});
    EXPECT_EQ(o.rc, -1);
    EXPECT_TRUE(o.replies.empty());

    // From here on a control entry is bound, and the two commands refused above succeed further
    // down.
    Attach();
    struct Row {
        const char *cmd;
        std::vector<std::string> args;
        int32_t rc;
        size_t replies;
        const char *first;  // the first reply's start
    } const rows[] = {
        {"ShowRcv", {"32", "0"}, -1, 1u, "slotBytes:0~31, slotInt:0~7\r\n"},
        {"ShowRcv", {"0", "8"}, -1, 1u, "slotBytes:0~31, slotInt:0~7\r\n"},
        {"ShowRcv", {"31", "7"}, 0, 1u, "Show: btSlot[0] \r\n0x00000000 0x00000000"},
        {"ShowRcv", {}, 0, 8u, "Show: intSlot[0]   \r\n0x00000000 "},
        {"GetAckCtrl", {"3"}, -1, 1u, "invalid param\r\n"},
        {"GetAckCtrl", {"0"}, 0, 2u, "mic array [0] :  \r\n----------ACK base info--------\r\n"},
        {"GetDebugInfo", {}, -1, 1u, "invalid param\r\n"},
        {"GetDebugInfo", {"1"}, 0, 1u, "mic array [1] :  \r\n----------debug info--------\r\nulGetFromEQueFailed"},
        {"GetSyncCmdBufInfo", {"0"}, 0, 1u, "micRcvSyncCmdBuffer[0]: \r\nulBufLen: "},
        {"GetChnnlCmdLog", {"1", "200"}, -1, 1u, "invalid param\r\n"},
        {"GetChnnlCmdLog", {"0", "199"}, 0, 1u, "dir:   Snd  index:  199 \r\n0x00000000 "},
        {"GetTrsCmdLog", {"2", "0"}, -1, 1u, "invalid param\r\n"},
        {"GetTrsCmdLog", {"1", "199"}, 0, 1u, "dir:   Rcv \r\nIndex MicId CmdId CmdType DataLen Data\r\n"},
        {"GetApiCmdLog", {"0", "199"}, 0, 1u, "dir:   Snd \r\nIndex MicId CmdId CmdType\r\n"},
        {"GetMicLedRec", {"x"}, -1, 1u, "invalid param\r\n"},
        {"GetMicLedRec", {}, 0, 1u, "ulRcvLink                     : 0\r\n"},
        {"SetCtrlStrm", {"on"}, -1, 1u, "invalid param\r\n"},
        {"SetCtrlStrm", {"maybe", "1"}, -1, 1u, "invalid param\r\n"},
    };
    for (const Row &r : rows) {
        // Names the command and its first argument in failure messages, which would otherwise not
        // show which row failed.
        SCOPED_TRACE(std::string(r.cmd) + (r.args.empty() ? "" : " " + r.args[0]));
        const uint32_t before = g_slept.load();
        o = Mic(r.cmd, r.args);
        EXPECT_EQ(o.rc, r.rc);
        // Has to be fatal, because the next check reads the first reply and an empty list has
        // none.
        ASSERT_EQ(o.replies.size(), r.replies);
        EXPECT_EQ(o.replies[0].rfind(r.first, 0), 0u) << o.replies[0].substr(0, 80);
        if (std::string(r.cmd) == "ShowRcv" && r.rc == 0) {
            // The wait depends on the form of the command: 100 ms when it lists the integer slots
            // without arguments, 70 ms for one chosen byte and slot.
            EXPECT_EQ(g_slept.load() - before, r.args.empty() ? 100u : 70u);
        }
    }
    // The debug counters: 46 after the two heading lines.
    o = Mic("GetDebugInfo", {"0"});
    size_t lines = 0;
    // Counts line ends, stepping two characters past each match: 2 heading lines and 46 counters
    // give 48.
    for (size_t at = o.All().find("\r\n"); at != std::string::npos; at = o.All().find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 48u);
    // The input library's own status text comes back whole.
    o = Mic("GetMicStatus", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    // The text belongs to the library, so the test requires only that something comes back.
    EXPECT_FALSE(o.replies[0].empty());
}

TEST_F(MicCmds, ControlStreamSaveStartsAgainFromAnEmptyArea)
{
    Attach();
    std::vector<uint8_t> e(AUD_MIC_CMD_LEN, 0x11);
    AudMicSaveCtrlStrm(e.data());
    AudMicSaveCtrlStrm(e.data());
    // Confirms that the area is not empty beforehand; otherwise the zero count after switching on
    // would prove nothing.
    ASSERT_EQ(AudMicGetCtrlStrmCount(), 2u);
    const uint32_t before = g_slept.load();
    Out o = Mic("SetCtrlStrm", {"ON", "2"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "g_bAudMicSaveCtrlStrm:        1 \r\ng_lAudMicSaveCtrlStrmMidId:   2 \r\n");
    EXPECT_EQ(g_slept.load() - before, 400u);
    EXPECT_EQ(AudMicGetCtrlStrmCount(), 0u);
    EXPECT_EQ(AudMicGetCtrlStrmWritePos(), 0u);
    // Switching off keeps the stored id 2, and the call without arguments below reports both
    // values without changing them.
    o = Mic("SetCtrlStrm", {"off"});
    EXPECT_EQ(o.All(), "g_bAudMicSaveCtrlStrm:        0 \r\ng_lAudMicSaveCtrlStrmMidId:   2 \r\n");
    o = Mic("SetCtrlStrm", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "g_bAudMicSaveCtrlStrm:        0 \r\ng_lAudMicSaveCtrlStrmMidId:   2 \r\n");
}

// One received block of the attached layout (12 slots): slot s of sample i holds
// 0xA0000000 | i << 8 | s.
void ReceiveOneBlock()
{
    // Sleep calls this on each wait. Without a pending capture it does nothing, so waits outside a
    // slot capture feed no block.
    if (AudMicRcvCapturePending() == 0u) {
        return;
    }
    constexpr uint32_t kSamples = 384u, kSlots = 12u;
    std::vector<uint8_t> block(kSamples * kSlots * 4u);
    for (uint32_t i = 0; i < kSamples; ++i) {
        for (uint32_t s = 0; s < kSlots; ++s) {
            // Sample 1, slot 2 gives 0xA0000102 and the last sample, 383 or 0x17F, slot 7 gives
            // 0xA0017F07. The sample number never reaches the top byte, which stays 0xA0 in each
            // word.
            const uint32_t w = 0xA0000000u | (i << 8) | s;
            std::memcpy(&block[(i * kSlots + s) * 4u], &w, 4u);
        }
    }
    (void)AudMicRcvCmd(block.data(), static_cast<uint32_t>(block.size()), kSamples);
}

// The slot capture reaches the receive path with its selection and comes back as the block's
// slots: the chosen byte of every sample frame and the interleaved slots.
TEST_F(MicCmds, SlotCaptureTakesTheSelectedSlotsOfTheNextBlock)
{
    Attach();
    // The command's own wait now delivers the block, so the capture completes while the command is
    // still running.
    g_whileWaiting.store(ReceiveOneBlock);
    Out o = Mic("ShowRcv", {"3", "2"});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    // Byte 3 of each sample frame is the top byte of slot 0: 0xA0 four to a word.
    EXPECT_EQ(o.replies[0].rfind("Show: btSlot[3] \r\n0xa0a0a0a0 0xa0a0a0a0 ", 0), 0u) << o.replies[0].substr(0, 80);
    // Slot 2 of samples 0, 1 and 2: the low byte stays 02 while the sample number above it counts
    // up.
    EXPECT_NE(o.replies[0].find("Show: intSlot[2]   \r\n0xa0000002 0xa0000102 0xa0000202 "), std::string::npos);
    EXPECT_EQ(AudMicRcvCapturePending(), 0u);

    // Without arguments the first eight of the twelve slots are listed, one reply each.
    o = Mic("ShowRcv", {});
    // Removed before the checks, since a failing ASSERT below would end the test and leave the
    // hook active for later ones.
    g_whileWaiting.store(nullptr);
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 8u);
    EXPECT_EQ(o.replies[0].rfind("Show: intSlot[0]   \r\n0xa0000000 0xa0000100 ", 0), 0u) << o.replies[0].substr(0, 80);
    EXPECT_EQ(o.replies[7].rfind("Show: intSlot[7]   \r\n0xa0000007 0xa0000107 ", 0), 0u);
    EXPECT_NE(o.replies[7].find("0xa0017f07  \r\n \r\n "), std::string::npos) << "the last word, then the end";
}

}  // namespace
