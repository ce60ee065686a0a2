// The 3A records: the state record's start values, the channel context's creation (with an
// allocator that fails), the beam gain, the input mute against a capture context of the test,
// and the application of the AI and switch fields, with the commands the voice library built
// for the test receives (CTest runs this program with that library on its search path).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apa_d_api.h"
#include "apa_test_lib.h"
#include "auds_apa.h"
#include "auds_apa_seam.h"
#include "engine_log_capture.h"

namespace {

// Fn has to repeat the hook's C signature by hand, because a symbol's name carries no types that
// could be checked against the library.
template <typename Fn>
Fn Hook(const char *name)
{
    return audtest::ApaHook<Fn>(name);
}

using Commands = std::vector<std::pair<uint32_t, uint32_t>>; // command, handle

// The library is opened by the first forwarder call.
void BindLibrary()
{
    (void)ApaComDebugLogValid();
    ASSERT_NE(Hook<void (*)()>("ApaTestClearCommands"), nullptr) << "the test voice library is not on the path";
}

// Empties the library's event log along with its command list; scripted answers set through other
// hooks stay as they were.
void ClearCommands() { Hook<void (*)()>("ApaTestClearCommands")(); }

// The commands since the last clear, oldest first, so that comparing the vectors checks order as
// well as content.
Commands SeenCommands()
{
    // The library stores up to 256 commands, but the hook copies no more than the 64 asked for
    // here, and its result is the number copied. A test that sends more would see the first 64.
    uint32_t cmds[64], handles[64];
    unsigned n = Hook<unsigned (*)(uint32_t *, uint32_t *, unsigned)>("ApaTestCommands")(cmds, handles, 64);
    Commands out;
    for (unsigned i = 0; i < n; ++i) {
        out.emplace_back(cmds[i], handles[i]);
    }
    return out;
}

// Puts the records and the configuration fields these tests change back to a known state.
class ApaRecords : public ::testing::Test {
protected:
    // Runs before each test, and again by hand for each row of the AI table.
    void SetUp() override
    {
        BindLibrary();
        // Copied before the fields below are changed, so that TearDown can put the whole
        // configuration back with one assignment.
        saved_ = *AudmXmlLoaderCfg();
        AudApaInitProInfo();
        std::memset(AudApaGetParam(), 0, sizeof(AudApaParamRecord));
        // Other fields of the context, such as bChnActive and refManage, keep their values between
        // tests; a test that depends on them sets them itself.
        AudApaChnInfo &chn = *AudApaGetChnCtx();
        chn.apaHandle = 0;
        chn.mcseMode = 0;
        chn.fenceType = 0;
        chn.echoList = nullptr;
        chn.echoCnt = 0;
        // 1000 is the rate at which AI denoise stays off, so a row that wants it on has to lower
        // the value.
        AudmXmlLoaderCfg()->dnn.dnsOffRate = 1000;
        AudmXmlLoaderCfg()->softType = 0;
        // Comes after the resets, so that a test sees just the commands and log lines it causes
        // itself.
        ClearCommands();
        audtest::ClearLog();
    }
    void TearDown() override
    {
        *AudmXmlLoaderCfg() = saved_;
        AudApaGetChnCtx()->apaHandle = 0;
        // The list can point at this file's g_list; dropping the pointer and the count together
        // keeps a later test from walking it.
        AudApaGetChnCtx()->echoList = nullptr;
        AudApaGetChnCtx()->echoCnt = 0;
        AudApaSetInputEnableSource(nullptr);
        AudApaSetAllocSeam(nullptr, nullptr);
    }
    AudmXmlCfg saved_;
};

TEST_F(ApaRecords, StateStartsAtItsTuningDefaults)
{
    // The two dnn flags get different values, so mixing them up in the state record would show.
    AudmXmlLoaderCfg()->dnn.aeckl = 1;
    AudmXmlLoaderCfg()->dnn.use32ms = 0;
    // Both values are dirtied before the second initialisation: the counter has to return to 0,
    // while the equaliser gain has to survive.
    AudApaGetState()->HowlCnt = 99;
    AudApaGetInputEqGains()[3] = 4.5f;
    AudApaInitProInfo();
    const AudApaInfo &i = *AudApaGetState();
    EXPECT_EQ(i.enWorkMode, 3u);
    EXPECT_EQ(i.MicType, 1u);
    EXPECT_EQ(i.MaecWorkSR, 5u);
    EXPECT_EQ(i.enAIInputDev, 5u);
    EXPECT_EQ(i.enSampleRate, 5u);
    EXPECT_EQ(i.frameSamples, 384u);
    EXPECT_EQ(i.bEnableMaec, 1);
    EXPECT_EQ(i.bEnableAns, 1);
    EXPECT_EQ(i.bInerSpk, 1);
    EXPECT_EQ(i.XlrMix, 1);
    EXPECT_EQ(i.ulLeakThd, 38u);
    EXPECT_EQ(i.lNlpThrd, 18);
    EXPECT_EQ(i.resFactor, 15u);
    EXPECT_EQ(i.resMakeRate, 16u);
    EXPECT_EQ(i.res1UpFact, 15u);
    EXPECT_EQ(i.res2UpFact, 8u);
    EXPECT_EQ(i.ulSinLowThrd, 25000u);
    EXPECT_EQ(i.ulMdfUpdatThrd[0], 6u);
    EXPECT_EQ(i.ulMdfUpdatThrd[1], 6u);
    EXPECT_EQ(i.bDynGainSwitch, 1);
    EXPECT_EQ(i.bAECKLEnable, 1) << "from the dnn section";
    EXPECT_EQ(i.bUsed32Ms, 0);
    EXPECT_EQ(i.HowlCnt, 0u) << "the rest is zeroed";
    EXPECT_EQ(AudApaGetInputEqGains()[3], 4.5f) << "the input-equaliser gains live outside the record";
    EXPECT_EQ(AudApaGetWorkMode(), 3u);
}

// Of the modes tried, 1 gives 4 bytes, 3 gives none and the rest fall back to 2. The largest
// 32-bit value is among them because a mode used unchecked as a table index would read far out of
// bounds.
TEST_F(ApaRecords, EchoBitsModeBytes)
{
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 2}, {1, 4}, {2, 2}, {3, 0}, {4, 2}, {0xFFFFFFFFu, 2}};
    for (const auto &r : rows) {
        EXPECT_EQ(AudApaEchoBitsBytes(r.first), r.second) << r.first;
    }
}

void *FailingAlloc(uint32_t) { return nullptr; }

TEST_F(ApaRecords, CreateChnWithoutMemoryFailsAndLeavesTheFieldsZero)
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    // SetUp leaves these four alone, so they are zeroed here; otherwise values from an earlier
    // creation could pass for ones the failed call wrote.
    chn.bChnActive = 0;
    chn.enableMaec = 0;
    chn.inputLevel = 0;
    chn.refManage = nullptr;
    // Starts non-zero so that the clearing can be seen even though the call fails.
    chn.mcseMode = 1;
    AudApaSetAllocSeam(FailingAlloc, nullptr);
    EXPECT_EQ(AudApaCreateChn(), AUDS_APA_ERR_INIT);
    EXPECT_EQ(chn.enableMaec, 0);
    EXPECT_EQ(chn.inputLevel, 0);
    EXPECT_EQ(chn.refManage, nullptr);
    EXPECT_EQ(chn.mcseMode, 0) << "cleared before the allocation";
    EXPECT_TRUE(audtest::LogHas("Auds", "Malloc Mem Failed! MAEC Init Ref Node Failed!"));
    EXPECT_TRUE(audtest::LogHas("Auds", "Init Ref Manage Failed! lRet[0xef004]"));

    // Null brings back a working allocator. The second call uses the same context without any
    // clean-up, so a failed creation must leave nothing that blocks a retry.
    AudApaSetAllocSeam(nullptr, nullptr);
    EXPECT_EQ(AudApaCreateChn(), AUDS_APA_OK);
    ASSERT_NE(chn.refManage, nullptr);
    const auto *ref = static_cast<const uint8_t *>(chn.refManage);
    // The first and last bytes stand for the whole block having been zeroed over its full length.
    EXPECT_EQ(ref[0], 0);
    EXPECT_EQ(ref[AUDS_APA_REF_MANAGE_LEN - 1], 0);
    EXPECT_EQ(chn.enableMaec, 1);
    EXPECT_EQ(chn.inputLevel, AUDS_APA_INPUT_LEVEL_UNITY);
    // Creation enables echo cancellation but does not mark the channel active.
    EXPECT_EQ(chn.bChnActive, 0);
    AudApaFreeChn();
    EXPECT_EQ(chn.refManage, nullptr);
}

TEST_F(ApaRecords, BeamGainByLevel)
{
    // Levels 0 and 3 both give 1.0: the first is a mapped level, the second the fallback for an
    // unknown one, and the log line is what tells them apart.
    const std::pair<uint32_t, float> rows[] = {{0, 1.0f}, {6, 2.0f}, {9, 2.818380f}, {12, 4.0f}, {3, 1.0f}};
    for (const auto &r : rows) {
        // Cleared for each row, or a warning from one level would count against the next.
        audtest::ClearLog();
        AudmXmlLoaderCfg()->beamForm.beamGain = r.first;
        EXPECT_EQ(AudioApaGetBeamGain(), r.second) << r.first;
        EXPECT_EQ(audtest::LogHas("Auds", "beamGain Cfg level not mapped."), r.first == 3) << r.first;
    }
}

uint32_t g_inputEnable[8];
// An index past the array reads as switched on, so a read too far cannot produce a mute by
// accident.
uint32_t FakeInputEnable(uint32_t index) { return index < 8 ? g_inputEnable[index] : 1u; }

// The channels are muted when none of the first beamOut inputs is on. With beamOut 2, enables 0,
// 0, 1, 1 mute, while 0, 1, 0, 0 do not; with beamOut 0 there is no input to look at, so the
// result is a mute.
TEST_F(ApaRecords, InputMuteFollowsTheBeamInputs)
{
    struct Row {
        const char *name;
        uint8_t beamOut;
        std::vector<uint32_t> enables;
        // How many entries of chnMute the call may write; it is separate from beamOut, which
        // decides the value written.
        uint32_t count;
        uint32_t handle;
        uint8_t muted;
    };
    const Row rows[] = {
        {"no beams mute", 0, {1, 1, 1, 1}, 4, 0, 1},
        {"every beam input off", 2, {0, 0, 1, 1}, 3, 0, 1},
        {"one beam input on", 2, {0, 1, 0, 0}, 3, 7, 0},
        {"inputs past the beams do not count", 1, {0, 1, 1, 1}, 2, 7, 1},
    };
    AudApaSetInputEnableSource(FakeInputEnable);
    for (const Row &r : rows) {
        AudmXmlLoaderCfg()->beamForm.beamOut = r.beamOut;
        // Inputs the row does not list read as on, as a capture context with further open inputs
        // would.
        std::fill(std::begin(g_inputEnable), std::end(g_inputEnable), 1u);
        std::copy(r.enables.begin(), r.enables.end(), g_inputEnable);
        AudApaParamRecord &p = *AudApaGetParam();
        // 9 is neither muted nor unmuted, so entries at and past the count show whether they were
        // left untouched.
        std::memset(p.chnMute, 9, sizeof(p.chnMute));
        AudApaGetChnCtx()->apaHandle = r.handle;
        ClearCommands();
        AudApaSetInputMute(r.count);
        for (uint32_t k = 0; k < APA_PARAM_CHN_NUM; ++k) {
            EXPECT_EQ(p.chnMute[k], k < r.count ? r.muted : 9) << r.name << " channel " << k;
        }
        // Without an instance the record is still filled, but no command goes out.
        const Commands expect = r.handle != 0 ? Commands{{APA_CMD_SET_MUTE_GAIN, r.handle}} : Commands{};
        EXPECT_EQ(SeenCommands(), expect) << r.name;
    }
}

AudmApaItem g_items[2];
// echoList is an array of pointers to items, so the list and the items have to outlive the call
// that reads them.
AudmApaItem *g_list[2] = {&g_items[0], &g_items[1]};

TEST_F(ApaRecords, ApplyAiParamsWritesTheRecord)
{
    struct Row {
        const char *name;
        std::function<void()> setup;
        uint8_t ns, aiDenoise, aiDereverb, nlp;
        // The expected factor is dnsOffRate / 1000 while AI denoise is on, so 500 gives 0.5 and
        // 250 gives 0.25; when it is off the factor is 0.
        float factor;
    };
    auto state = [] { return AudApaGetState(); };
    const Row rows[] = {
        {"defaults", [] {}, 1, 0, 0, 1, 0.0f},
        {"enhancer on clears ns, dereverb and denoise",
         [&] {
             state()->bDnnDenoise = 1;
             state()->bDnnDereverb = 1;
             AudApaGetChnCtx()->mcseMode = 1;
         },
         0, 0, 0, 1, 0.0f},
        {"fence type 2 does the same",
         [&] {
             state()->bDnnDereverb = 1;
             AudApaGetChnCtx()->fenceType = 2;
         },
         0, 0, 0, 1, 0.0f},
        {"fence type 1 does not", [&] { AudApaGetChnCtx()->fenceType = 1; }, 1, 0, 0, 1, 0.0f},
        {"dnsOffRate 500 turns AI denoise on at 0.5", [] { AudmXmlLoaderCfg()->dnn.dnsOffRate = 500; }, 1, 1, 0, 1, 0.5f},
        {"not with an array channel active",
         [] {
             AudmXmlLoaderCfg()->dnn.dnsOffRate = 500;
             g_items[0].echoID = 6;
             g_items[1].echoID = 12;
             AudApaGetChnCtx()->echoList = g_list;
             AudApaGetChnCtx()->echoCnt = 2;
         },
         1, 0, 0, 1, 0.0f},
        {"an array channel past the count does not count",
         [] {
             AudmXmlLoaderCfg()->dnn.dnsOffRate = 250;
             g_items[0].echoID = 6;
             g_items[1].echoID = 18;
             AudApaGetChnCtx()->echoList = g_list;
             AudApaGetChnCtx()->echoCnt = 1;
         },
         1, 1, 0, 1, 0.25f},
        {"softType 2 clears NLP", [] { AudmXmlLoaderCfg()->softType = 2; }, 1, 0, 0, 0, 0.0f},
    };
    for (const Row &r : rows) {
        // The rows change the configuration, state and channel context, so each is wrapped in its
        // own SetUp and TearDown; a dnsOffRate of 500 would otherwise leak into the next row.
        SetUp();
        AudApaParamRecord &p = *AudApaGetParam();
        // SetUp zeroed the record, so the switch is raised here; softType 2 clearing it could not
        // be seen otherwise.
        p.nlpSwitch = 1;
        AudApaInfo &i = *AudApaGetState();
        // These fields are set after SetUp, whose AudApaInitProInfo takes the 32 ms and AECKL
        // flags from the dnn section and zeroes much of the rest.
        i.bUsed32Ms = 1;
        i.bMusicMode = 1;
        i.bDnnRes = 1;
        i.dereverbFactor = 0.25f;
        i.bAECKLEnable = 1;
        i.HowldtEnable = 1;
        // Runs last, so that a row can override the common values above.
        r.setup();
        AudApaApplyAiParams();
        EXPECT_EQ(p.nsSwitch, r.ns) << r.name;
        EXPECT_EQ(p.aiDenoise, r.aiDenoise) << r.name;
        // Exact comparison is sound here, since 0, 0.25 and 0.5 have exact binary forms.
        EXPECT_EQ(p.aiDenoiseFactor, r.factor) << r.name;
        EXPECT_EQ(p.aiDereverb, r.aiDereverb) << r.name;
        EXPECT_EQ(p.nlpSwitch, r.nlp) << r.name;
        EXPECT_EQ(p.used32Ms, 1) << r.name;
        EXPECT_EQ(p.musicMode, 1) << r.name;
        EXPECT_EQ(p.aiResSwitch, 1) << r.name;
        EXPECT_EQ(p.resSwitch, 0) << r.name;
        EXPECT_EQ(p.dereverbFactor, 0.25f) << r.name;
        EXPECT_EQ(p.kalmanSwitch, 1) << r.name;
        EXPECT_EQ(p.howlSwitch, 1) << r.name;
        TearDown();
    }
}

TEST_F(ApaRecords, ApplyAiParamsCommandsWithAndWithoutAnInstance)
{
    AudApaGetChnCtx()->apaHandle = 7;
    AudApaApplyAiParams();
    EXPECT_EQ(SeenCommands(), (Commands{{APA_CMD_SET_PARAMS, 7}, {APA_CMD_GET_AEC_STATUS, 7}}));
    EXPECT_TRUE(audtest::LogHas("Auds", "APA_CMD_SET_PARAMS aires[0] aidns[0]"));

    ClearCommands();
    // The first half logged an APA_CMD_SET_PARAMS line, which would make the check for its absence
    // below fail.
    audtest::ClearLog();
    AudApaGetChnCtx()->apaHandle = 0;
    AudApaGetState()->bDnnRes = 1;
    AudApaApplyAiParams();
    // The test library records a command before it refuses handle 0, which is why the refused
    // request still appears in the list.
    EXPECT_EQ(SeenCommands(), (Commands{{APA_CMD_GET_AEC_STATUS, 0}})) << "the status is asked on handle 0 too";
    EXPECT_FALSE(audtest::LogHas("Auds", "APA_CMD_SET_PARAMS"));
    EXPECT_TRUE(audtest::LogHas("Auds", "Set aires[1] aidns[0]"));
    EXPECT_EQ(AudApaGetParam()->aiResSwitch, 1) << "the record is filled without an instance";
}

TEST_F(ApaRecords, RunningAndModeFlag)
{
    AudApaGetChnCtx()->echoCnt = 0;
    EXPECT_EQ(AudApaIsRunning(), 0);
    // The list pointer is still null from SetUp, so the answer has to come from the count without
    // reading the list.
    AudApaGetChnCtx()->echoCnt = 2;
    EXPECT_EQ(AudApaIsRunning(), 1);
    AudApaGetState()->usbMicSpking = 1;
    EXPECT_EQ(AudApaGetModeFlag(), 1);
}

}  // namespace
