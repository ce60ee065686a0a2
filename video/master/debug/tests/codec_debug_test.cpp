// The codec switches of the debug shell against codec control with copies of the test plug-in:
// the codec libraries' trace level, auxiliary page detection pushed into live encoders and kept
// in the configuration, per-frame timing and the MJPEG quality factor.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "config_service_fixture.h"
#include "debug_cmds_support.h"
#include "jbxv_debug_internal.h"
#include "vyra_video_codec_debug.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_switches.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::DebugCmdsTest;
using jbxv_debug_test::kPluginDebug;
using jbxv_debug_test::kPluginUpdateEnc;
using jbxv_debug_test::Shell;
using video_master_test::CfgGet;
using video_master_test::CfgSet;
using video_master_test::Lines;

const char kTraceUsage[] = "example:\njbxv trace ERROR|WARNING|INFO|DEBUG|ALL|OFF\n";

class CodecDebugTest : public DebugCmdsTest {
protected:
    void TearDown() override
    {
        __atomic_store_n(&g_ulJbxvAuxPageDetect, 1u, __ATOMIC_RELAXED);
        __atomic_store_n(&g_bCodecRunTime, 1u, __ATOMIC_RELAXED);
        DebugCmdsTest::TearDown();
    }

    // Encoder channel idx: created, slot 1, with the stream kind given and page detection on.
    static JbxvEncMgnt *Encoder(uint32_t idx, uint32_t kind)
    {
        JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
        rec->created = 1u;
        rec->encNo = idx + 96u;
        rec->encParams.encNo = idx + 96u;
        rec->codecType = 1u;
        rec->encParams.encParam.streamKind = kind;
        rec->encParams.encParam.pageDetectOn = 1u;
        return rec;
    }
};

TEST_F(CodecDebugTest, TraceWordsReachEveryLoadedLibrary)
{
    const struct {
        const char *word;
        int level; // -1: no library called
        const char *reply;
    } rows[] = {
        {"ALL", 3, "jbxv all codectrace on\n"},   {"INFO", 3, "jbxv info codectrace on\n"},
        {"ERR", 1, "jbxv error codectrace on\n"}, {"ERROR", 1, "jbxv error codectrace on\n"},
        {"WARN", 2, "jbxv warning codectrace on\n"}, {"DEBUG", 4, "jbxv debug codectrace on\n"},
        {"OFF", 0, "jbxv codectrace OFF\n"},      {"all", -1, kTraceUsage},
        {"Info", -1, kTraceUsage},
    };
    for (const auto &r : rows) {
        Shell().Reset();
        for (int i = 0; i < 3; ++i) {
            (void)Plugin<int (*)(int)>(i, "VcodecTestCalls")(-1);
        }
        const int before = Plugin<int (*)()>(0, "VcodecTestLastDebugLevel")();
        // Through the group's word, as the shell types it.
        EXPECT_EQ(Call(JbxvDbgDispatch, {"codectrace", r.word}), 0) << r.word;
        EXPECT_EQ(Sent(), r.reply) << r.word;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Calls(i, kPluginDebug), r.level < 0 ? 0 : 1) << r.word << " library " << i;
            EXPECT_EQ(Plugin<int (*)()>(i, "VcodecTestLastDebugLevel")(), r.level < 0 ? before : r.level)
                << r.word << " library " << i;
        }
    }
    EXPECT_TRUE(Lines().Contains("Set EncTraceLevel success."));
    EXPECT_TRUE(Lines().Contains("Set DecTraceLevel success."));
}

TEST_F(CodecDebugTest, TraceWithoutBufferOrWordsIsRefused)
{
    char word[] = "ALL";
    char *argv[] = {word, nullptr};
    EXPECT_EQ(SetCodecTraceLevel(nullptr, argv, 7u, 8u), 1);
    // The trace line and the module log record.
    EXPECT_EQ(Lines().Count("tmpOutputBuf is NULL!"), 2u);
    char buffer[JBXV_CODEC_TRACE_BUF_LEN];
    EXPECT_EQ(SetCodecTraceLevel(buffer, nullptr, 7u, 8u), 1);
    EXPECT_EQ(Lines().Count("pszArgv is NULL!"), 2u);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Calls(0, kPluginDebug), 0);
    // A failing library is traced and the others still get the level.
    Plugin<void (*)(int, int)>(1, "VcodecTestSetResult")(kPluginDebug, 9);
    EXPECT_EQ(SetCodecTraceLevel(buffer, argv, 7u, 8u), 0);
    Plugin<void (*)(int, int)>(1, "VcodecTestSetResult")(kPluginDebug, 0);
    EXPECT_TRUE(Lines().Contains("Set EncTraceLevel failed."));
    EXPECT_EQ(Calls(2, kPluginDebug), 1);
}

TEST_F(CodecDebugTest, AuxPageDetectGetAndRefusals)
{
    EXPECT_EQ(Call(JBXV_DbgAuxPageDetect, {"get"}), 0);
    EXPECT_EQ(Sent(), "g_ulJbxvAuxPageDetect = 1\n");
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv auxpagedetect get"));
    const struct {
        std::vector<std::string> words;
        const char *log;
    } refused[] = {
        {{"set", "2"}, "Command executed failed: jbxv auxpagedetect set"},
        {{"SET", "+1"}, "Command executed failed: jbxv auxpagedetect set"},
        {{"SET"}, "Command executed failed: jbxv auxpagedetect"},
        {{"GET", "1"}, "Command executed failed: jbxv auxpagedetect"},
        {{"PUT", "1"}, "Command executed failed: jbxv auxpagedetect"},
        {{}, "Command executed failed: jbxv auxpagedetect"},
    };
    for (const auto &r : refused) {
        Shell().Reset();
        Lines().Clear();
        EXPECT_EQ(Call(JBXV_DbgAuxPageDetect, r.words), 1);
        EXPECT_EQ(Sent(), "");
        EXPECT_TRUE(Lines().HasLine(r.log) || Lines().Contains(r.log)) << r.log;
    }
    EXPECT_EQ(JBXV_DbgAuxPageDetect(0u, nullptr, 7u, 8u), 1);
    EXPECT_EQ(__atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED), 1u);
}

TEST_F(CodecDebugTest, SetToTheValueInForceTouchesNoEncoderAndStillWritesTheKey)
{
    (void)Encoder(1u, 1u);
    CfgSet(JBXV_AUX_PAGE_DETECT_KEY, "0");
    EXPECT_EQ(Call(JBXV_DbgAuxPageDetect, {"SET", "1"}), 0);
    EXPECT_EQ(Sent(), "set g_ulJbxvAuxPageDetect to 1\n");
    EXPECT_EQ(Calls(0, kPluginUpdateEnc), 0);
    EXPECT_EQ(CfgGet(JBXV_AUX_PAGE_DETECT_KEY), "1");
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv auxpagedetect set 1"));
}

TEST_F(CodecDebugTest, SetOffUpdatesOnlyTheAuxiliaryEncoders)
{
    JbxvEncMgnt *main = Encoder(0u, 0u);
    JbxvEncMgnt *aus1 = Encoder(3u, 1u);
    JbxvEncMgnt *airAux = Encoder(5u, 2u);
    JbxvEncMgnt *gone = Encoder(7u, 1u);
    gone->created = 0u;
    EXPECT_EQ(Call(JBXV_DbgAuxPageDetect, {"SET", "0"}), 0);
    EXPECT_EQ(Sent(), "set g_ulJbxvAuxPageDetect to 0\n");
    EXPECT_EQ(__atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED), 0u);
    EXPECT_EQ(Calls(0, kPluginUpdateEnc), 2);
    EXPECT_EQ(main->encParams.encParam.pageDetectOn, 1u);
    EXPECT_EQ(aus1->encParams.encParam.pageDetectOn, 0u);
    EXPECT_EQ(airAux->encParams.encParam.pageDetectOn, 0u);
    EXPECT_EQ(gone->encParams.encParam.pageDetectOn, 1u);
    // The second update came last: the plug-in saw the air-auxiliary encoder with detection off.
    VyraVideoEncAdaptInfo last{};
    Plugin<void (*)(VyraVideoEncAdaptInfo *)>(0, "VcodecTestLastEnc")(&last);
    EXPECT_EQ(last.encNo, airAux->encParams.encNo);
    EXPECT_EQ(last.encParam.pageDetectOn, 0u);
    EXPECT_TRUE(Lines().Contains("Aux stream[99] enablePageDetect=0"));
    EXPECT_TRUE(Lines().Contains("Aux stream[101] enablePageDetect=0"));
    EXPECT_TRUE(Lines().Contains("JBXV_CodecSetAuxPageDetect success"));
    EXPECT_EQ(CfgGet(JBXV_AUX_PAGE_DETECT_KEY), "0");
    CfgSet(JBXV_AUX_PAGE_DETECT_KEY, "1");
}

// The push takes each encoder channel's semaphore around the record's field and the update: an
// encoder whose channel is held elsewhere waits for it.
TEST_F(CodecDebugTest, EachPushWaitsForItsChannelSemaphore)
{
    (void)Encoder(3u, 1u);
    JbxvEncMgnt *held = Encoder(5u, 2u);
    OsSem *sem = JBXV_CodecGetEncSemByIdx(5u);
    ASSERT_NE(sem, nullptr);
    JBXV_sm_p(sem);
    int result = -1;
    std::thread shell([&result] { result = Call(JBXV_DbgAuxPageDetect, {"SET", "0"}); });
    ASSERT_TRUE(vyra::test::WaitFor([this] { return Calls(0, kPluginUpdateEnc) == 1; }, 20000));
    // The first channel is done; the held one is neither changed nor updated.
    EXPECT_EQ(held->encParams.encParam.pageDetectOn, 1u);
    EXPECT_EQ(Calls(0, kPluginUpdateEnc), 1);
    JBXV_sm_v(sem);
    shell.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Calls(0, kPluginUpdateEnc), 2);
    EXPECT_EQ(held->encParams.encParam.pageDetectOn, 0u);
}

TEST_F(CodecDebugTest, AnUpdateErrorStopsThePushWithTheSwitchChanged)
{
    JbxvEncMgnt *first = Encoder(2u, 1u);
    JbxvEncMgnt *second = Encoder(4u, 2u);
    CfgSet(JBXV_AUX_PAGE_DETECT_KEY, "1");
    Plugin<void (*)(int, int)>(0, "VcodecTestSetResult")(kPluginUpdateEnc, 5);
    EXPECT_EQ(Call(JBXV_DbgAuxPageDetect, {"SET", "0"}), 1);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Calls(0, kPluginUpdateEnc), 1);
    EXPECT_EQ(first->encParams.encParam.pageDetectOn, 0u);
    EXPECT_EQ(second->encParams.encParam.pageDetectOn, 1u);
    EXPECT_EQ(__atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED), 0u);
    EXPECT_TRUE(Lines().Contains("JBXV_CodeciMediaEncParamUpdate fail, ret[5] encIdx[2]"));
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv auxpagedetect"));
    // The key is written only when the push succeeded.
    EXPECT_EQ(CfgGet(JBXV_AUX_PAGE_DETECT_KEY), "1");
}

TEST_F(CodecDebugTest, CodecTimeSwitch)
{
    const struct {
        const char *word;
        uint32_t after;
        const char *reply;
        const char *log;
    } rows[] = {
        {"on", 1u, "jbxv codec time on\n", "Command executed successfully: jbxv codectime on"},
        {"OFF", 0u, "jbxv codec time off\n", "Command executed successfully: jbxv codectime off"},
        {"ON", 1u, "jbxv codec time on\n", "Command executed successfully: jbxv codectime on"},
        {"x", 1u, "example:\njbxv codectime on|off\n", "Command executed failed: jbxv codectime"},
    };
    for (const auto &r : rows) {
        Shell().Reset();
        EXPECT_EQ(Call(JBXV_DbgSetCodecTimeFlag, {r.word}), 0) << r.word;
        EXPECT_EQ(__atomic_load_n(&g_bCodecRunTime, __ATOMIC_RELAXED), r.after) << r.word;
        EXPECT_EQ(Sent(), r.reply) << r.word;
        EXPECT_TRUE(Lines().Contains(r.log)) << r.word;
    }
}

TEST_F(CodecDebugTest, MjpegQfactorRange)
{
    const char kRefused[] = "input error. example:\njbxv setMjpegQfactor <enum>: [75~99], qfactor\r\n";
    const struct {
        std::vector<std::string> words;
        std::string reply;
    } rows[] = {
        {{"74"}, kRefused},
        {{"75"}, "jbxv set next mjpeg qfactor to 75\r\n"},
        {{"99"}, "jbxv set next mjpeg qfactor to 99\r\n"},
        {{"100"}, kRefused},
        {{"8x"}, kRefused},
        {{"80", "81"}, kRefused},
    };
    for (const auto &r : rows) {
        Shell().Reset();
        EXPECT_EQ(Call(JbxvDbgSetMjpegQfactor, r.words), 0);
        EXPECT_EQ(Sent(), r.reply);
    }
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv setMjpegQfactor 99"));
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv setMjpegQfactor"));
}

}  // namespace
