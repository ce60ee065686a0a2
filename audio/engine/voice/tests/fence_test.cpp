// The audio fence with scripted zone operations and model hooks: which type may run, the control
// messages, model initialisation (absent model: never ready), and the vote reported to the
// engine manager on the real bus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aud_absent_algos.h"
#include "aud_engine_msg.h"
#include "apa_d_api.h"
#include "apa_test_lib.h"
#include "aud_msg_ids.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_fence.h"
#include "auds_fence_internal.h"
#include "engine_bus.h"
#include "engine_log_capture.h"

namespace {

using audtest::ClearLog;
using audtest::LogHas;
using audtest::RecordingTask;

// The scripted library: each zone read answers the next scripted (zone, voice) pair.
struct Lib {
    // Pairs are (zone, voice). In the vote rows below, (1, 1) counts as inside, while (2, 1) and
    // (1, 0) both count as outside.
    std::vector<std::pair<uint16_t, uint16_t>> zones;
    // Index of the pair that the next Control call hands out. A test that loads new zones must set
    // it back to 0, or the new script would start part-way through.
    size_t next = 0;
    int processCalls = 0;
    int controlCalls = 0;
    int created = 0;
    std::vector<std::string> createdWith;
    // Starts at 99, a result no scripted Process gives, so reading 2 or 3 here proves that Mute
    // was called.
    uint32_t lastMute = 99;
    // The answer ModelInitScripted gives. Tests set it to 0 for a model that loads.
    int modelInit = -1;
};
Lib g_lib;

int32_t ModelSetPath() { return 0; }
int32_t ModelInitScripted() { return g_lib.modelInit; }
uint32_t Create(const char *a, const char *b, const char *c, const char *d)
{
    // The four names are joined with commas in argument order, so one string comparison checks
    // both the values and their positions.
    g_lib.createdWith.push_back(std::string(a) + "," + b + "," + c + "," + d);
    // Handles count up from 1, because the tests read handle 0 as "no instance".
    return static_cast<uint32_t>(++g_lib.created);
}
int32_t Control(uint32_t, uint32_t cmd, void *result)
{
    EXPECT_EQ(cmd, AUD_FENCE_ZONE_CMD);
    ++g_lib.controlCalls;
    auto *r = static_cast<uint8_t *>(result);
    // Once the script runs out, every further read answers (0, 0), which the vote counts neither
    // as inside nor as outside.
    const auto z = g_lib.next < g_lib.zones.size() ? g_lib.zones[g_lib.next++] : std::make_pair<uint16_t, uint16_t>(0, 0);
    // The zone goes to byte 4 of the result record and the voice flag to byte 8, both 16 bits
    // wide. The other bytes stay as the caller left them.
    std::memcpy(r + 4, &z.first, 2);
    std::memcpy(r + 8, &z.second, 2);
    return 0;
}
int32_t Process(uint32_t, void *, void *)
{
    ++g_lib.processCalls;
    // A fixed result that can be followed through the code: AudsCircleFenceProcess returns it and
    // Mute receives it.
    return 2;
}
uint32_t McseCreateScripted(const char *, const char *, const char *, uint32_t, uint32_t) { return 7u; }
int32_t McseCtl(uint32_t, uint32_t, void *) { return 0; }
int32_t McseProc(uint32_t, void *, void *) { return 0; }
void Mute(uint32_t n) { g_lib.lastMute = n; }
uint32_t Affinity(uint32_t) { return 0; }

// The initialiser is positional, so it must follow the member order of AudFenceOps. Create,
// Control and Process fill both the circle and the T-shape slots, so the counters in g_lib cover
// both kinds of instance.
const AudFenceOps kScripted = {ModelSetPath, ModelInitScripted, Create, Control, Process, Create, Control, Process,
                               McseCreateScripted, McseCtl, McseProc, McseProc, Mute, Affinity};

// The fence state, the 3A state and the fence configuration are shared by the whole process, so
// each test starts by resetting them and ends by putting them back.
class FenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(audmctrl_.RegResult(), 0u);
        audmctrl_.Start();
        g_lib = Lib{};
        AudFenceReset();
        AudFenceSetOps(&kScripted);
        AudApaInitProInfo();
        // The copy must be taken before the memset below, because TearDown writes it back over the
        // shared configuration.
        cfg_ = *AudmGetFenceCfg();
        AudmFenceCfg *cfg = AudmGetFenceCfg();
        // With everything else zero, only the circle section has models, which is why the set-up
        // is expected to create two instances and no T-shape one.
        std::memset(cfg, 0, sizeof(*cfg));
        cfg->circle.present = 1u;
        // All the names differ, so a swapped argument or a mixed-up range shows in createdWith.
        std::strcpy(cfg->circle.bfName, "bf");
        std::strcpy(cfg->circle.range2M.firstModel, "c2a");
        std::strcpy(cfg->circle.range2M.secondModel, "c2b");
        std::strcpy(cfg->circle.range2M.resModel, "c2r");
        std::strcpy(cfg->circle.range3M.firstModel, "c3a");
        std::strcpy(cfg->circle.range3M.secondModel, "c3b");
        std::strcpy(cfg->circle.range3M.resModel, "c3r");
        AudsFenceInfoInit();
        // Comes last, so that lines logged during set-up cannot satisfy a LogHas check in the
        // test.
        ClearLog();
    }
    void TearDown() override
    {
        audmctrl_.Stop();
        AudFenceSetOps(nullptr);
        AudFenceReset();
        *AudmGetFenceCfg() = cfg_;
        AudApaInitProInfo();
    }
    // Calls the handler directly, without the message table, with every field but the first
    // parameter zero.
    static void Msg(void (*handler)(const AudSerMsg *), int32_t p1)
    {
        AudSerMsg m = {};
        m.sdwParam1 = p1;
        handler(&m);
    }
    // The circle fence switched on at range 1 with a model that loads, its set-up run: ready.
    static void ReadyCircleFence()
    {
        // Must come before AudsFenceSetupCallback, which asks the model hook for this answer.
        g_lib.modelInit = 0;
        AudFenceSetTypeEnabled(2, 1);
        Msg(AudApaProSwitchFence, 1);
        Msg(AudApaSetFenceType, 2);
        Msg(AudApaSetCircleFenceRange, 1);
        AudsFenceSetupCallback();
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_EQ(AudFenceIsReady(), 1u);
    }
    // The fence votes the manager received since the last call (param1 of each MSG_FENCE_VAD).
    std::vector<int32_t> Votes(size_t n)
    {
        std::vector<int32_t> votes;
        // With n equal to 0 there is no wait: the result is whatever has arrived so far, which is
        // how the tests check that no vote was sent early.
        if (n > 0) {
            EXPECT_TRUE(audmctrl_.WaitCount(n));
        }
        for (const audtest::Received &r : audmctrl_.Take()) {
            if (r.msg.uwMsgID == AUDS_MSG_FENCE_VAD) {
                votes.push_back(AudSerMsgParam1I32(&r.msg));
            }
        }
        return votes;
    }
    RecordingTask audmctrl_{"AUDMCTRL", 1024};
    AudmFenceCfg cfg_{};
};

struct AvailRow {
    const char *what;
    // A plain function pointer, so the rows can use only lambdas without captures.
    void (*set)();
    uint32_t available;
};

TEST_F(FenceTest, AvailabilityAndActiveType)
{
    // Nothing enables a fence type here: never available, never active.
    EXPECT_EQ(AudFenceIsTypeAvailable(2), 0u);
    Msg(AudApaProSwitchFence, 1);
    Msg(AudApaSetFenceType, 2);
    // The switch is on and type 2 is chosen, yet nothing is active until the type is also enabled.
    EXPECT_EQ(AudFenceGetActiveType(), 0u);
    AudFenceSetTypeEnabled(2, 1);
    // Each row sets one blocking condition on a fresh state. Work mode 1 has two rows because it
    // blocks only together with encoding.
    const AvailRow rows[] = {
        {"nothing blocks", [] {}, 1u},
        {"SCO", [] { AudApaGetState()->bScoEnable = 1; }, 0u},
        {"work mode 1 while encoding", [] { AudApaGetState()->enWorkMode = 1; AudApaGetState()->isEncoding = 1; }, 0u},
        {"work mode 1 alone", [] { AudApaGetState()->enWorkMode = 1; }, 1u},
        {"line-in 3A", [] { AudApaGetState()->bLineIn3A = 1; }, 0u},
        {"no fence section", [] { AudmGetFenceCfg()->circle.present = 0; }, 0u},
        {"microphone array", [] { AudApaGetState()->MicArrNum = 1; }, 0u},
        {"USB microphone", [] { AudApaGetState()->usbMicNum = 1; }, 0u},
    };
    for (const AvailRow &row : rows) {
        // Clears what the previous row set in the 3A state. The fence's own switch, type and
        // enable flag survive it, since the first row already expects type 2 to be active.
        AudApaInitProInfo();
        // Needed because the "no fence section" row clears it and AudApaInitProInfo does not cover
        // the configuration.
        AudmGetFenceCfg()->circle.present = 1;
        row.set();
        EXPECT_EQ(AudFenceIsTypeAvailable(2), row.available) << row.what;
        EXPECT_EQ(AudFenceGetActiveType(), row.available != 0u ? 2u : 0u) << row.what;
        EXPECT_EQ(AudFenceIsTypeAvailable(1), 0u) << row.what << ": type 1 not enabled";
    }
    AudApaInitProInfo();
    AudmGetFenceCfg()->circle.present = 1;
    // The type is available again here, so the switch alone accounts for the 0 that follows.
    Msg(AudApaProSwitchFence, 0);
    EXPECT_EQ(AudFenceGetActiveType(), 0u);
}

struct CtrlRow {
    void (*handler)(const AudSerMsg *);
    int32_t p1;
    const char *log; // null: nothing changes and nothing is logged
};

TEST_F(FenceTest, ControlMessages)
{
    AudFenceState *s = AudFenceGetState();
    // The refused value of each handler comes before its accepted one, so the final checks see the
    // accepted values: switch 1, grade 2, type 3, range 2.
    const CtrlRow rows[] = {
        {AudApaProSwitchFence, 2, nullptr},
        {AudApaProSwitchFence, 1, "Set ProSwitchFence [1]"},
        {AudApaProFenceGrade, 3, nullptr},
        {AudApaProFenceGrade, 2, "Set ProFenceGrade [2]"},
        {AudApaSetFenceType, 0, nullptr},
        {AudApaSetFenceType, 4, nullptr},
        {AudApaSetFenceType, 3, "Set fenceType [3]"},
        {AudApaSetCircleFenceRange, 3, nullptr},
        {AudApaSetCircleFenceRange, 2, "Set fenceGrade [2]"},
    };
    for (const CtrlRow &row : rows) {
        ClearLog();
        // All four fields are compared, so a refused message that changed a neighbouring field
        // would fail too.
        const uint32_t before[4] = {s->fenceSwitch, s->fenceGrade, s->fenceType, s->circleRange};
        Msg(row.handler, row.p1);
        const uint32_t after[4] = {s->fenceSwitch, s->fenceGrade, s->fenceType, s->circleRange};
        if (row.log == nullptr) {
            EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0) << row.p1;
            EXPECT_TRUE(audtest::LogLines().empty()) << row.p1;
        } else {
            EXPECT_TRUE(LogHas("Auds", row.log)) << row.log;
        }
    }
    EXPECT_EQ(s->fenceSwitch, 1u);
    EXPECT_EQ(AudFenceGetGrade(), 2u);
    EXPECT_EQ(s->fenceType, 3u);
    EXPECT_EQ(s->circleRange, 2u);
    // Switching on without a fence section changes nothing.
    Msg(AudApaProSwitchFence, 0);
    // The switch was turned off first, so a 0 afterwards shows that the request to turn it on was
    // refused.
    AudmGetFenceCfg()->circle.present = 0;
    Msg(AudApaProSwitchFence, 1);
    EXPECT_EQ(s->fenceSwitch, 0u);
    ClearLog();
    AudApaProSwitchFence(nullptr);
    EXPECT_TRUE(LogHas("Auds", "pstMsg"));
}

TEST_F(FenceTest, AbsentModelNeverReadyScriptedModelCreatesInstances)
{
    AudFenceSetTypeEnabled(2, 1);
    Msg(AudApaProSwitchFence, 1);
    Msg(AudApaSetFenceType, 2);
    ASSERT_EQ(AudFenceGetActiveType(), 2u);
    // The engine's own hooks: the model is absent.
    AudFenceOps absent = kScripted;
    // Only the two model hooks are replaced. Create stays scripted, so g_lib.created would reveal
    // an instance made without a model.
    absent.modelSetPath = FenceModelSetPath;
    absent.modelInit = FenceModelInit;
    AudFenceSetOps(&absent);
    AudsFenceSetupCallback();
    AudsFenceSetupCallback();
    EXPECT_EQ(AudFenceIsReady(), 0u);
    EXPECT_TRUE(LogHas("Auds", "Fence Model Path Fail"));
    EXPECT_TRUE(LogHas("Auds", "Fence Model Init Fail"));
    EXPECT_EQ(g_lib.created, 0) << "no zone instance without the model";
    // The scripted Process ignores its buffers, so the address of g_lib merely serves as a
    // non-null pointer.
    EXPECT_EQ(AudsCircleFenceProcess(&g_lib, &g_lib), 0) << "no instance: nothing runs";
    // A scripted model that loads.
    g_lib.modelInit = 0;
    AudFenceSetOps(&kScripted);
    // The same callback succeeds after two failed passes, so a failure must not be remembered as
    // final.
    AudsFenceSetupCallback();
    EXPECT_EQ(AudFenceIsReady(), 1u);
    EXPECT_TRUE(LogHas("Auds", "Fence Model Init Success!"));
    EXPECT_TRUE(LogHas("Auds", "Create AO Ans Succeed!"));
    // One instance per circle range, 2M first and then 3M. The "bf" name is shared by both.
    ASSERT_EQ(g_lib.createdWith.size(), 2u);
    EXPECT_EQ(g_lib.createdWith[0], "c2a,c2b,c2r,bf");
    EXPECT_EQ(g_lib.createdWith[1], "c3a,c3b,c3r,bf");
    EXPECT_NE(AudFenceCircleHandle(1), 0u);
    EXPECT_NE(AudFenceCircleHandle(2), 0u);
}

struct VoteRow {
    const char *what;
    uint32_t inside, outsideZone2, outsideNoVoice;
    bool localMute;
    int32_t vote;
};

TEST_F(FenceTest, VotesOverSixtyFrames)
{
    ASSERT_NO_FATAL_FAILURE(ReadyCircleFence());
    // A vote looks at 30 zone reads. 19 on one side decide it, as 1 for inside or 2 for outside;
    // 18 against 12 is undecided and gives 0. Silence adds to the outside count: 10 + 9 = 19.
    const VoteRow rows[] = {
        {"19 inside", 19, 0, 0, false, 1},
        {"19 outside", 0, 19, 0, false, 2},
        {"19 outside by silence", 0, 10, 9, false, 2},
        {"18 inside 12 outside", 18, 12, 0, false, 0},
        {"local microphone muted", 30, 0, 0, true, 2},
    };
    int32_t lastVote = 0;
    for (const VoteRow &row : rows) {
        g_lib.zones.clear();
        g_lib.next = 0;
        for (uint32_t i = 0; i < row.inside; ++i) g_lib.zones.push_back({1, 1});
        for (uint32_t i = 0; i < row.outsideZone2; ++i) g_lib.zones.push_back({2, 1});
        for (uint32_t i = 0; i < row.outsideNoVoice; ++i) g_lib.zones.push_back({1, 0});
        while (g_lib.zones.size() < AUD_FENCE_VOTE_LEN) g_lib.zones.push_back({0, 0});
        AudApaGetState()->bLocalMicMute = row.localMute ? 1 : 0;
        g_lib.controlCalls = 0;
        // Only every second frame is read, so 59 frames give 29 reads, one short of a vote. The
        // 60th frame completes it.
        for (int frame = 0; frame < 59; ++frame) {
            ASSERT_EQ(AudsCircleFenceProcess(&g_lib, &g_lib), 2);
        }
        EXPECT_EQ(Votes(0), std::vector<int32_t>{}) << row.what << ": 29 voted frames";
        ASSERT_EQ(AudsCircleFenceProcess(&g_lib, &g_lib), 2);
        EXPECT_EQ(g_lib.controlCalls, 30) << row.what << ": every second frame reads its zone";
        EXPECT_EQ(Votes(1), std::vector<int32_t>{row.vote}) << row.what;
        EXPECT_EQ(g_lib.lastMute, 2u);
        // A muted microphone reports 2 whatever the zones say, but the stored last vote keeps the
        // previous row's value, here 0.
        if (!row.localMute) {
            lastVote = row.vote;
        }
        EXPECT_EQ(AudFenceGetLastVote(), static_cast<uint32_t>(lastVote)) << row.what;
    }
    AudApaGetState()->bLocalMicMute = 0;
    // A circle range the fence does not know: nothing runs, nothing votes.
    AudFenceGetState()->circleRange = 3;
    const int before = g_lib.processCalls;
    EXPECT_EQ(AudsCircleFenceProcess(&g_lib, &g_lib), 0);
    EXPECT_EQ(g_lib.processCalls, before);
    EXPECT_EQ(AudsTFenceProcess(&g_lib, &g_lib), 1) << "no T-shape instance";
}

// The same vote with the zone instances in the voice library the engine loads (the test library,
// answering scripted 12-byte zone records): only the model hooks, which are the engine's own and
// absent here, are scripted.
TEST_F(FenceTest, VotesThroughTheVoiceLibrary)
{
    // The zone calls are the engine's real ones. Mute stays scripted, so the muting result can
    // still be read from g_lib.
    AudFenceOps ops = {ModelSetPath, ModelInitScripted, CircleFenceCreate, CircleFenceControl,
                       CircleFenceProcess, FenceTCreate, FenceTControl, FenceTProcess,
                       McseCreate, McseControl, McseProcess, McseSlaveProcess,
                       Mute, Affinity};
    AudFenceSetOps(&ops);
    ASSERT_NO_FATAL_FAILURE(ReadyCircleFence());
    auto setZones = audtest::ApaHook<void (*)(const uint16_t *, const uint16_t *, unsigned, int32_t)>("ApaTestSetZones");
    auto zoneReads = audtest::ApaHook<unsigned (*)()>("ApaTestZoneReads");
    ASSERT_NE(setZones, nullptr) << "the test voice library is not on the path";
    ASSERT_NE(zoneReads, nullptr);
    struct Row {
        const char *what;
        uint32_t inside, outside;
        int32_t vote;
    } rows[] = {{"19 inside", 19, 0, 1}, {"19 outside", 0, 19, 2}, {"18 inside 12 outside", 18, 12, 0}};
    for (const Row &row : rows) {
        std::vector<uint16_t> zone, voice;
        // The comma joins both pushes into the loop's single statement, which keeps the two lists
        // the same length.
        for (uint32_t i = 0; i < row.inside; ++i) zone.push_back(1), voice.push_back(1);
        for (uint32_t i = 0; i < row.outside; ++i) zone.push_back(2), voice.push_back(1);
        // The last argument is the result the library's process call gives. It is 3 here, so it
        // cannot be confused with the 2 of the scripted Process.
        setZones(zone.data(), voice.data(), static_cast<unsigned>(zone.size()), 3);
        for (int frame = 0; frame < 59; ++frame) {
            ASSERT_EQ(AudsCircleFenceProcess(&g_lib, &g_lib), 3);
        }
        EXPECT_EQ(Votes(0), std::vector<int32_t>{}) << row.what;
        ASSERT_EQ(AudsCircleFenceProcess(&g_lib, &g_lib), 3);
        // Every row expects exactly 30, so loading new zones has to restart the library's read
        // count.
        EXPECT_EQ(zoneReads(), 30u) << row.what << ": every second frame reads its zone";
        EXPECT_EQ(Votes(1), std::vector<int32_t>{row.vote}) << row.what;
        EXPECT_EQ(g_lib.lastMute, 3u) << "the frame's result mutes the input";
    }
}

} // namespace
