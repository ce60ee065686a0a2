// The interface layer and the encoder manager inside the plug-in: the parameter checks in their
// fixed order with their texts, creation, deletion of a running encoder, the two failure
// counters and exceptions raised inside an export's work.
#include <string>

#include <gtest/gtest.h>

#include "h264he_harness.h"

namespace {

// Runs the exports against CountingEncoder instead of a hardware encoder, with the log captured in
// HeardLog. The manager, the log and the behaviour switches are shared by the whole process, so
// SetUp and TearDown must leave nothing behind: an encoder kept from one test would make the next
// create on that channel answer -6.
class H264HeManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        CodecSeamSetLogTap(&HeardLog::Tap);
        HeardLog::Get().Clear();
        // The switches are static; without this reset, failImages or throwInImage set by one test
        // would carry over into the next.
        CountingEncoder::behaviour = {};
        H264HeSeamSetEncoderFactory(&CountingEncoder::Make);
    }
    void TearDown() override
    {
        // Covers the channels used by the tests, whether or not a test stopped early at an ASSERT.
        // Results are ignored, since deleting a channel without an encoder is an ordinary refusal.
        for (uint32_t ch = 0; ch < 20; ++ch) {
            VyraVideoEncAdaptInfo a = MakeHwRecord(ch);
            (void)VyraVideoDeleteEncoder(&a);
        }
        H264HeSeamSetEncoderFactory(nullptr);
        CodecSeamSetLogTap(nullptr);
    }
    // The cast is unchecked, so call this only while CountingEncoder::Make is the factory. The raw
    // pointer owns nothing: it is null for an empty channel and dangles once the encoder is
    // deleted.
    static CountingEncoder *Encoder(uint32_t channel)
    {
        return static_cast<CountingEncoder *>(EncoderManager::GetInstance().GetEncoder(channel).get());
    }
};

struct CheckCase {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*set)(VyraVideoEncAdaptInfo &);
    // Expected answer of VyraVideoCreateEncoder; 0 also means that the channel must hold an
    // encoder afterwards.
    int code;
    const char *line; // a log line the refusal writes (null: none checked)
};

TEST_F(H264HeManager, ParameterChecksAnswerTheirCodesAndTextsInOrder)
{
    // Each row spoils one or two fields of a good record. Rows that spoil two fix the order of the
    // checks by the code that wins: callbacks (-2), then channel (-21), then sizes (-14), then
    // codec type (-3). With channel 16 and width 1, for example, the answer is -21 and not -14. A
    // new check has to keep this order.
    const CheckCase cases[] = {
        {"channel 15", [](VyraVideoEncAdaptInfo &a) { a.encParam.channel = 15; }, 0, nullptr},
        {"channel 16", [](VyraVideoEncAdaptInfo &a) { a.encParam.channel = 16; }, -21,
         "max channel id [16] <= channelId(16)"},
        {"3840x2160", [](VyraVideoEncAdaptInfo &a) { a.encParam.width = 3840, a.encParam.height = 2160; }, 0, nullptr},
        {"2160x3840", [](VyraVideoEncAdaptInfo &a) { a.encParam.width = 2160, a.encParam.height = 3840; }, 0, nullptr},
        {"3840x3840 square uses portrait limits",
         [](VyraVideoEncAdaptInfo &a) { a.encParam.width = 3840, a.encParam.height = 3840; }, -14,
         "Invalid imgWidth: 3840, must be in range of [90 - 2160]! must be divided by 2"},
        {"161x90 odd", [](VyraVideoEncAdaptInfo &a) { a.encParam.width = 161, a.encParam.height = 90; }, -14,
         "Invalid imgWidth: 161, must be in range of [160 - 3840]! must be divided by 2"},
        {"158x90 narrow", [](VyraVideoEncAdaptInfo &a) { a.encParam.width = 158, a.encParam.height = 90; }, -14,
         "Invalid imgWidth: 158, must be in range of [160 - 3840]! must be divided by 2"},
        {"1920x91 odd height", [](VyraVideoEncAdaptInfo &a) { a.encParam.height = 91; }, -14,
         "Invalid imgHeight: 91, must be in range of [90 - 2160]! must be divided by 2"},
        {"fps 0", [](VyraVideoEncAdaptInfo &a) { a.encParam.frameRate = 0; }, -14,
         "Invalid frameRate [0], must be in range of [1-60]"},
        {"fps 1", [](VyraVideoEncAdaptInfo &a) { a.encParam.frameRate = 1; }, 0, nullptr},
        {"fps 60", [](VyraVideoEncAdaptInfo &a) { a.encParam.frameRate = 60; }, 0, nullptr},
        {"fps 61", [](VyraVideoEncAdaptInfo &a) { a.encParam.frameRate = 61; }, -14,
         "Invalid frameRate [61], must be in range of [1-60]"},
        {"rc type 5", [](VyraVideoEncAdaptInfo &a) { a.encParam.rcType = 5; }, -14, "Invalid RC type [5]"},
        {"rc type -1 is below 5", [](VyraVideoEncAdaptInfo &a) { a.encParam.rcType = static_cast<uint32_t>(-1); },
         0, nullptr},
        {"codec type 1 passes the checks, not creation",
         [](VyraVideoEncAdaptInfo &a) { a.encParam.codecType = 1; }, -3, nullptr},
        {"codec type 3", [](VyraVideoEncAdaptInfo &a) { a.encParam.codecType = 3; }, -3, "not support codectype[3]"},
        {"profile 88", [](VyraVideoEncAdaptInfo &a) { a.encParam.profile = 88; }, -3, "Invalid profile [88]"},
        {"profile 66", [](VyraVideoEncAdaptInfo &a) { a.encParam.profile = 66; }, 0, nullptr},
        {"QP 52", [](VyraVideoEncAdaptInfo &a) { a.encParam.qp[1] = 52; }, -3, "CheckByCodecType failed! channel[5]"},
        {"min above max", [](VyraVideoEncAdaptInfo &a) { a.encParam.qp[0] = 40, a.encParam.qp[1] = 30; }, -3,
         "CheckByCodecType failed! channel[5]"},
        {"no output callback",
         [](VyraVideoEncAdaptInfo &a) { a.encParam.encCallback.encDataOutProcess = nullptr, a.encParam.channel = 16; },
         -2, nullptr},
        {"no clock, before the channel",
         [](VyraVideoEncAdaptInfo &a) { a.encParam.encCallback.getClockTime = nullptr, a.encParam.channel = 16; }, -2,
         nullptr},
        {"channel before sizes", [](VyraVideoEncAdaptInfo &a) { a.encParam.channel = 16, a.encParam.width = 1; }, -21,
         nullptr},
        {"sizes before codec type", [](VyraVideoEncAdaptInfo &a) { a.encParam.codecType = 9, a.encParam.width = 1; },
         -14, nullptr},
    };
    // Most rows share channel 5, so the delete that ends each round is needed: after an accepted
    // row the next create would otherwise answer -6.
    for (const CheckCase &c : cases) {
        // Both QP rows expect the same text, so a count of exactly 1 holds only if the log is
        // emptied for each row.
        HeardLog::Get().Clear();
        VyraVideoEncAdaptInfo a = MakeHwRecord(5);
        c.set(a);
        EXPECT_EQ(VyraVideoCreateEncoder(&a), c.code) << c.what;
        if (c.line != nullptr) {
            EXPECT_EQ(HeardLog::Get().Count(c.line), 1u) << c.what;
        }
        // Looks up the channel from the record, not 5, because some rows move it to 15 or 16.
        bool made = EncoderManager::GetInstance().GetEncoder(a.encParam.channel) != nullptr;
        EXPECT_EQ(made, c.code == 0) << c.what;
        if (c.code != 0) {
            // The log prints the code as unsigned, so -14 appears as 4294967282 and -21 as
            // 4294967275.
            std::string failed = "Encoder [" + std::to_string(a.encParam.channel) + "] create failed [" +
                                 std::to_string(static_cast<unsigned>(c.code)) + "]!";
            EXPECT_EQ(HeardLog::Get().Count(failed), 1u) << c.what;
        }
        (void)VyraVideoDeleteEncoder(&a);
    }
    HeardLog::Get().Clear();
    // Types 1 and 3 both answer -3, so only the log tells them apart: type 1 gets as far as the
    // line that lists the parameters, without the "not support codectype" refusal.
    VyraVideoEncAdaptInfo a = MakeHwRecord(5);
    a.encParam.codecType = 1;
    EXPECT_EQ(VyraVideoCreateEncoder(&a), -3);
    EXPECT_EQ(HeardLog::Get().Count("not support codectype"), 0u);
    EXPECT_EQ(HeardLog::Get().Count("Encoder[5] CodecType[1] width[1920] height[1080] BR[2000] FPS[30]"), 1u);
    EXPECT_EQ(VyraVideoCreateEncoder(nullptr), -20);
    // Channel 5 has no encoder here, yet the answer is -22, so the missing image is what gets
    // reported. With both pointers null the record is tested first and gives -20.
    EXPECT_EQ(VyraVideoEncOneImage(&a, nullptr), -22);
    EXPECT_EQ(VyraVideoEncOneImage(nullptr, nullptr), -20);
    EXPECT_EQ(VyraVideoUpdateEncParam(nullptr), -20);
    EXPECT_EQ(VyraVideoPauseEncoder(nullptr), -20);
    EXPECT_EQ(VyraVideoDeleteEncoder(nullptr), -20);
}

TEST_F(H264HeManager, CreateTwiceDeleteRunningAndCreateAgain)
{
    // The third argument must reach the encoder as m_adaptEncType, checked below. It outlives the
    // test, hence the second init with 0 at the end.
    ASSERT_EQ(VyraVideoCodecInit(10, nullptr, 3), 0);
    VyraVideoEncAdaptInfo a = MakeHwRecord(2);
    ASSERT_EQ(VyraVideoCreateEncoder(&a), 0);
    CountingEncoder *first = Encoder(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a.encHandle, first);
    EXPECT_EQ(first->m_adaptEncType, 3u);
    EXPECT_EQ(first->inits, 1);
    EXPECT_FALSE(first->running); // initialised, not started

    // A different size on the same channel, to show that a refused create leaves the existing
    // encoder alone: same object, still one init.
    VyraVideoEncAdaptInfo again = MakeHwRecord(2, 1280, 720);
    EXPECT_EQ(VyraVideoCreateEncoder(&again), -6);
    EXPECT_EQ(HeardLog::Get().Count("Encoder exists, deviceId[7] channel[2]"), 1u);
    EXPECT_EQ(Encoder(2), first);
    EXPECT_EQ(first->inits, 1);

    // Update with runFlag 1 is what starts the encoder. Deleting it while it runs must stop it and
    // write runFlag 0 back into the caller's record.
    a.encParam.runFlag = 1;
    ASSERT_EQ(VyraVideoUpdateEncParam(&a), 0);
    EXPECT_TRUE(first->running);
    ASSERT_EQ(VyraVideoDeleteEncoder(&a), 0);
    EXPECT_EQ(a.encParam.runFlag, 0u);
    // From here on `first` points to a destroyed object and must not be used.
    EXPECT_TRUE(CountingEncoder::live.empty()); // stopped, then ended with its last owner
    EXPECT_EQ(HeardLog::Get().Count("Encoder [2] delete success"), 1u);
    EXPECT_EQ(VyraVideoDeleteEncoder(&a), -21);
    EXPECT_EQ(HeardLog::Get().Count("Encoder doesn't exist, deviceId[7] channel[2]"), 1u);
    EXPECT_EQ(VyraVideoUpdateEncParam(&a), -21);
    EXPECT_EQ(VyraVideoPauseEncoder(&a), -21);

    // The same record can be used again after a delete. Pause answers 0 even though this new
    // encoder was never started by an update.
    ASSERT_EQ(VyraVideoCreateEncoder(&a), 0);
    EXPECT_EQ(VyraVideoPauseEncoder(&a), 0);
    EXPECT_EQ(HeardLog::Get().Count("Encoder [2] pause success"), 1u);
    ASSERT_EQ(VyraVideoCodecInit(10, nullptr, 0), 0);
}

TEST_F(H264HeManager, InitFailureAndMissingHardwareLeaveNoEncoder)
{
    VyraVideoEncAdaptInfo a = MakeHwRecord(4);
    // The init result is passed on as the answer of create, and the half-made encoder must be
    // destroyed, which the empty live list shows.
    CountingEncoder::behaviour.initResult = -1;
    EXPECT_EQ(VyraVideoCreateEncoder(&a), -1);
    EXPECT_EQ(HeardLog::Get().Count("init encoder failed!, deviceId[7] channel[4]"), 1u);
    EXPECT_TRUE(CountingEncoder::live.empty());
    // Without a hardware encoder core there is nothing to make.
    H264HeSeamSetEncoderFactory(nullptr);
    EXPECT_EQ(VyraVideoCreateEncoder(&a), -1);
    EXPECT_EQ(EncoderManager::GetInstance().GetEncoder(4), nullptr);
}

TEST_F(H264HeManager, FailureCountersLogOnTheFirstAndEveryThousandth)
{
    VyraVideoEncAdaptInfo a = MakeHwRecord(6);
    ASSERT_EQ(VyraVideoCreateEncoder(&a), 0);
    tagVyraVideoCodecImgInfo img{};
    CountingEncoder::behaviour.failImages = true;
    // Failures 1 and 1001 are logged, so 1001 rounds are the fewest that reach the second line;
    // 1000 would give only one.
    for (int i = 0; i < 1001; ++i) {
        ASSERT_EQ(VyraVideoEncOneImage(&a, &img), -1);
    }
    HeardLog &h = HeardLog::Get();
    // Two counters run side by side: the manager's prints "cnt:[n]", the interface's "cnt[n]"
    // without the colon, so the searches don't mix. The closing bracket keeps "cnt:[1]" from
    // matching "cnt:[1001]".
    EXPECT_EQ(h.Count("Encoder process img buffer failed, deviceId[7] channel[6]"), 2u);
    EXPECT_EQ(h.Count("cnt:[1]"), 1u);
    EXPECT_EQ(h.Count("cnt:[1001]"), 1u);
    EXPECT_EQ(h.Count("Encoder[6] process image failed cnt[1]!"), 1u);
    EXPECT_EQ(h.Count("Encoder[6] process image failed cnt[1001]!"), 1u);

    CountingEncoder::behaviour.failImages = false;
    ASSERT_EQ(VyraVideoEncOneImage(&a, &img), 0);
    // The first success logs the last count and clears it; the second has nothing to clear, so the
    // number of such lines stays at 1.
    EXPECT_EQ(h.Count("Encoder process img buffer failed cnt clear, deviceId[7] channel[6], cnt:[1001]"), 1u);
    ASSERT_EQ(VyraVideoEncOneImage(&a, &img), 0);
    EXPECT_EQ(h.Count("failed cnt clear"), 1u);

    // The manager's counter starts again; the interface's goes on until deletion.
    h.Clear();
    CountingEncoder::behaviour.failImages = true;
    ASSERT_EQ(VyraVideoEncOneImage(&a, &img), -1);
    EXPECT_EQ(h.Count("channel[6], cnt:[1]"), 1u);
    EXPECT_EQ(h.Count("process image failed cnt["), 0u); // 1002nd
    // Deleting the encoder resets the interface's counter. The 1002nd failure wrote no such line,
    // so the one counted below can only come from the new encoder.
    ASSERT_EQ(VyraVideoDeleteEncoder(&a), 0);
    ASSERT_EQ(VyraVideoCreateEncoder(&a), 0);
    ASSERT_EQ(VyraVideoEncOneImage(&a, &img), -1);
    EXPECT_EQ(h.Count("Encoder[6] process image failed cnt[1]!"), 1u);
}

TEST_F(H264HeManager, ExceptionsInsideAnExportGiveTheFailureCode)
{
    VyraVideoEncAdaptInfo a = MakeHwRecord(8);
    // The exception leaves the encoder's init and must be caught inside the export. The channel
    // must stay empty, or a later create would be refused.
    CountingEncoder::behaviour.throwInInit = true;
    EXPECT_EQ(VyraVideoCreateEncoder(&a), -1);
    EXPECT_EQ(HeardLog::Get().Count("VyraVideoCreateEncoder failed by exception"), 1u);
    EXPECT_EQ(EncoderManager::GetInstance().GetEncoder(8), nullptr);

    CountingEncoder::behaviour = {};
    ASSERT_EQ(VyraVideoCreateEncoder(&a), 0);
    CountingEncoder::behaviour.throwInImage = true;
    tagVyraVideoCodecImgInfo img{};
    EXPECT_EQ(VyraVideoEncOneImage(&a, &img), -1);
    // The exception's own text follows the name of the export in the log.
    EXPECT_EQ(HeardLog::Get().Count("VyraVideoEncOneImage failed by exception: image work"), 1u);
    // The manager is usable afterwards: its lock was given back.
    CountingEncoder::behaviour.throwInImage = false;
    EXPECT_EQ(VyraVideoEncOneImage(&a, &img), 0);
    EXPECT_EQ(VyraVideoDeleteEncoder(&a), 0);
}

TEST_F(H264HeManager, InvalidParameterHookTracesAndReturns)
{
    // Getting past both calls is the test: the handler must return, and must accept null for every
    // text.
    myInvalidParameterHandler(L"len < size", L"memcpy_s", L"encoder.cpp", 12, 0);
    myInvalidParameterHandler(nullptr, nullptr, nullptr, 0, 0);
    // No platform hook of this system changes widths or asks for re-configuration.
    EXPECT_FALSE(IsHardEncImageWidthAlign(16));
    VyraVideoEncAdaptInfo a = MakeHwRecord(1);
    int code = 0;
    EXPECT_FALSE(VyraVideoEncRotationFixByImage(a, nullptr, code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(IsHardEncNeedLibyuvScaleByOs());
    // Old and new parameters are the same object, so this covers only the unchanged case.
    EXPECT_FALSE(EncAdaptCheckNeedRecreate(a.encParam, a.encParam));
    EXPECT_TRUE(EncAdaptHardIsNeedCheckSwtichSw());
}

} // namespace
