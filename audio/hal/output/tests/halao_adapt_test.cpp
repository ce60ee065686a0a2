// The output library's command interface as the engine drives it: the command table as rows,
// the callback registration, the line-in routing switch on a hand-built map array, the queries
// and the automatic output mode with a recording callback table.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ao_dev_event.h"
#include "ao_startup.h"
#include "ivoxel.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

struct Recorder {
    std::vector<std::string> calls;
    // The answers below are scripted: a test sets one before the command that should be refused,
    // and a reset puts them all back to OK.
    int32_t usedAnswer = AO_ADAPT_OK;
    int32_t farrowAnswer = AO_ADAPT_OK;
    int failingSplit = -1;  // the split creation (0..5) that answers none
    // Counts creation attempts, the failing one included, so it also serves as the index of the
    // next handle.
    int splitsMade = 0;
    std::vector<std::string> log;
    int32_t matrixAnswer = AO_ADAPT_OK;
    // A fixed cycle count, so that a start time taken from it can be compared exactly (1000 in the
    // speaker clearing check).
    uint32_t procTimes = 1000;
};
Recorder g_rec;
// Device threads log while the test reads the log or starts a fresh record.
std::mutex g_logLock;

// Replaces the whole record, scripted answers included, so answers have to be set after this call.
// The assignment frees the old log lines, which is why it needs the lock that Log takes.
void ResetRecorder()
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_rec = Recorder();
}

// The attribute lets the compiler check arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition.
std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *format, ...)
{
    // Longer text is cut to 511 characters, as vsnprintf writes at most the buffer size including
    // the terminating zero.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Stores only the formatted message; the three leading arguments are dropped, so no test can match
// on them. Formatting happens before the lock is taken, which keeps the locked part down to the
// append.
void Log(int32_t, const char *, int32_t, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_logLock);
    g_rec.log.push_back(text);
}

// True if any line since the last reset contains the part. It says nothing about order or count,
// so a line left by an earlier step of the same test also satisfies it.
bool LogHas(const std::string &part)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    for (const auto &l : g_rec.log) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Records only the two counts; the node and map arrays are not looked at.
int32_t SetMatrix(uint32_t in, uint32_t out, AcmStMatrixCfgNode *, AcmStMatrixCfgNode *, AcmStMatrixOutportMap *)
{
    g_rec.calls.push_back(Fmt("matrix %u %u", in, out));
    return g_rec.matrixAnswer;
}
int32_t SetAOInfo(uint32_t type, const uint32_t *value)
{
    // Reads through the pointer without a check, so it relies on the library passing a value with
    // every type.
    g_rec.calls.push_back(Fmt("aoinfo %u %u", type, *value));
    return AO_ADAPT_OK;
}
int32_t MapUsed(uint32_t e, uint32_t v)
{
    g_rec.calls.push_back(Fmt("used %u %u", e, v));
    return g_rec.usedAnswer;
}
int32_t InitFarrow()
{
    g_rec.calls.push_back("farrow");
    return g_rec.farrowAnswer;
}
// Only the addresses matter: each entry stands for one split handle, and its position tells which
// creation returned it.
uint8_t g_splitObjects[6];
void *InitSplit(const AoFreqSplitParam *p)
{
    // The attempt is counted and recorded before the failure is decided, so a refused creation
    // still leaves its line. There are six handles, so the record has to be reset before a seventh
    // creation.
    const int i = g_rec.splitsMade++;
    // One coefficient is enough to tell the filters apart; the start-up test builds its expected
    // lines from the same element of the library's tables.
    g_rec.calls.push_back(Fmt("split %.6f %u", static_cast<double>(p->firstHalf[63]), p->sampleNum));
    return i == g_rec.failingSplit ? nullptr : &g_splitObjects[i];
}
void DeleteSplit(void *h)
{
    // The distance from the start of the array turns the handle back into its creation index:
    // "delete 2" is the handle of the third creation. This holds only for handles that InitSplit
    // returned.
    g_rec.calls.push_back(Fmt("delete %d", static_cast<int>(static_cast<uint8_t *>(h) - g_splitObjects)));
}
void PortSupport()
{
    g_rec.calls.push_back("ports");
}
int32_t UsbCard(uint32_t card)
{
    g_rec.calls.push_back(Fmt("usbcard %u", card));
    return AO_ADAPT_OK;
}
void PortEventRec(uint32_t port, uint32_t kind, uint32_t value)
{
    g_rec.calls.push_back(Fmt("port %u %u %u", port, kind, value));
}
int32_t MapEnable(uint32_t e, uint32_t v)
{
    g_rec.calls.push_back(Fmt("enable %u %u", e, v));
    return AO_ADAPT_OK;
}
int32_t NeedPlay(uint32_t d)
{
    g_rec.calls.push_back(Fmt("needplay %u", d));
    return AO_ADAPT_OK;
}
uint32_t ProcTimes()
{
    return g_rec.procTimes;
}
void CapData(uint32_t, uint32_t, const void *, uint32_t) {}

AoAdaptCallbackTable Table()
{
    // Value initialisation leaves every slot not assigned below null. Tests take a slot away by
    // setting it to null in their own copy before registering.
    AoAdaptCallbackTable t{};
    t.setMatrixMapFunc = SetMatrix;
    t.setAOInfoFunc = SetAOInfo;
    t.setOutputMapUsedFunc = MapUsed;
    t.setOutputMapEnableFunc = MapEnable;
    t.setNeedPlayDevFunc = NeedPlay;
    t.getProcTimesFunc = ProcTimes;
    t.logFunc = Log;
    t.capDataFunc = CapData;
    t.initFarrowFilterFunc = InitFarrow;
    t.initSplitFunc = InitSplit;
    t.deleteFreqSplitFunc = DeleteSplit;
    t.portSupportFunc = PortSupport;
    t.setUsbSpkCardIdFunc = UsbCard;
    t.portEventFunc = PortEventRec;
    return t;
}

// The library keeps its state and configuration outside the fixture, so both are reset before and
// after each test; otherwise one test's settings would leak into the next.
class AoAdapt : public ::testing::Test {
protected:
    void SetUp() override
    {
        AoStateResetForTest();
        AoConfigResetForTest();
        ResetRecorder();
        ASSERT_EQ(AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr), AO_ADAPT_OK);
        AoAdaptCallbackTable t = Table();
        // Registration has to follow the state reset, because the reset drops the callback table.
        // ASSERT ends the set-up here, and the test body is then skipped.
        ASSERT_EQ(AoAdaptRegCallbackFunc(&t), AO_ADAPT_OK);
    }
    void TearDown() override
    {
        SetAudAdaptLogFuncPtr(nullptr);
        (void)AudSetAdaptCapDataFunc(nullptr);
        AoStateResetForTest();
        AoConfigResetForTest();
    }
    // The state linked into this test binary. It is not the state of the library that the last
    // test loads with dlopen, which has to be reached through that library's own accessor.
    static HalAOInfo &S() { return *AudGetHalAOInfoPtr(); }
    // Hands over the address of the by-value parameter, so anything a command writes back is lost.
    // Commands that answer through their data are called directly with a caller's variable
    // instead.
    static uint32_t Cmd(uint32_t code, uint32_t value)
    {
        return AoAdaptCmdControl(code, &value);
    }
};

TEST_F(AoAdapt, CommandTableAnswersEveryNumber)
{
    // Each listed command with null data; the four that take none run.
    const std::vector<uint32_t> listed = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 17, 18, 19, 20, 24, 25, 26, 28, 35, 44, 45, 46, 47, 48};
    // Guards the list itself: dropping or doubling a number while editing it fails here instead of
    // weakening the loop.
    ASSERT_EQ(listed.size(), 31u);
    // Runs past the highest listed command, 48, so both the gaps (21 to 23, for instance) and the
    // numbers behind the end are tried.
    for (uint32_t code = 0; code < 64; ++code) {
        SCOPED_TRACE(code);
        // Each number starts from fresh state, so the effect of one command cannot change the
        // answer of the next. It also removes the callback table that the fixture registered.
        AoStateResetForTest();
        bool isListed = std::find(listed.begin(), listed.end(), code) != listed.end();
        uint32_t expected = AO_ADAPT_NULL_PTR;
        if (!isListed) {
            // Being unlisted is settled before the null pointer counts: number 21 with null data
            // answers NOT_LISTED, number 2 answers NULL_PTR.
            expected = AO_ADAPT_NOT_LISTED;
        } else if (code == 0 || code == 1 || code == 10) {
            expected = AO_ADAPT_OK;
        } else if (code == 5) {
            expected = AO_ADAPT_FAILED;  // no callback table after the reset
        }
        EXPECT_EQ(AoAdaptCmdControl(code, nullptr), expected);
    }
    EXPECT_EQ(AoAdaptCmdControl(0xFFFFFFFFu, nullptr), AO_ADAPT_NOT_LISTED);
}

TEST_F(AoAdapt, CommandsStoreWhatTheyAreGiven)
{
    // Each row pairs a command with the live state field it must change. The sevens show that
    // those commands keep the value as given instead of reducing it to 0 or 1.
    struct Row {
        uint32_t code;
        uint32_t value;
        const std::atomic<uint32_t> *field;
    } rows[] = {
        {7, 1, &S().spkFreqSplitEnable},
        {8, 1, &S().enableFarrow},
        {9, 1, &S().st[AO_ST_TERM_SHUT_DOWN]},
        {11, 1, &S().audSleepState},
        {12, 1, &S().srEnable},
        {13, 1, &S().st[AO_ST_INNER_SPK_ENABLE]},
        {15, 1, &S().st[AO_ST_PLAY_COMPOUND]},
        {16, 1, &S().st[AO_ST_AIO_MAP_TEST]},
        {17, 7, &S().waOn},
        {18, 7, &S().waLocalPlay},
        {19, 7, &S().eshareOn},
        {20, 7, &S().eshareLocalPlay},
        {24, 8, &S().st[AO_ST_FRAME_LEN_MS]},
        {25, 3, &S().st[AO_ST_SAMPLE_RATE_IDX]},
        {28, 1, &S().sysSpeakMute},
        {47, 3, &S().mainLineOutMode},
        {14, 1, &S().st[AO_ST_PORT_INSERT + AO_PORT_LINE_OUT]},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(Cmd(r.code, r.value), AO_ADAPT_OK);
        // Nothing is reset between rows, so the values stay for the checks below: the line out
        // remains inserted, and the line-out mode remains 3.
        EXPECT_EQ(r.field->load(), r.value);
    }
    // The getter reflects the 8 stored by the row for command 24.
    EXPECT_EQ(AudGetFrameLen(), 8u);
    EXPECT_TRUE(LogHas("set ao adapt set system speak mute [1]."));

    uint32_t cpu[4] = {1, 0, 1, 1};
    EXPECT_EQ(AoAdaptCmdControl(2, cpu), AO_ADAPT_OK);
    // The weights pack four flags into one number: 1 + 0 + 4 + 8 = 13, so only the 3A flag is
    // clear, matching the zero in cpu[1].
    EXPECT_EQ(S().isCodecCpu + S().is3ACpu * 2 + S().isMasterCpu * 4 + S().isOpsOnCpu * 8, 13u);

    // Answers written back.
    struct { uint32_t code; uint32_t answer; } outs[] = {{4, 1}, {6, 2}, {26, 16}, {44, 0}};  // 44: the line out plays
    for (const auto &o : outs) {
        // 77 is none of the expected answers, so a command that reports success without writing is
        // caught.
        uint32_t v = 77;
        EXPECT_EQ(AoAdaptCmdControl(o.code, &v), AO_ADAPT_OK);
        EXPECT_EQ(v, o.answer) << o.code;
    }

    // Ranges.
    AoOutputOnCmd on{89, 1};
    EXPECT_EQ(AoAdaptCmdControl(35, &on), AO_ADAPT_OK);
    EXPECT_EQ(S().st[AO_ST_EQUIP_ON + 89].load(), 1u);
    EXPECT_TRUE(LogHas("aoadapt output[89] on[1]."));
    on = {90, 1};
    EXPECT_EQ(AoAdaptCmdControl(35, &on), AO_ADAPT_NOT_LISTED);
    EXPECT_EQ(S().st[AO_ST_CAPTURE_REQUEST].load(), 0u);  // the slot after the last equipment
    EXPECT_EQ(Cmd(47, 4), AO_ADAPT_NOT_LISTED);
    // The refused mode 4 leaves the 3 from the row loop in place.
    EXPECT_EQ(S().mainLineOutMode.load(), 3u);
    EXPECT_EQ(Cmd(48, 6), AO_ADAPT_NOT_LISTED);
    EXPECT_TRUE(LogHas("Invalid mainOutputType <0x6>"));
    // This command succeeded with null data in the table test and must accept a value as well.
    EXPECT_EQ(Cmd(10, 0), AO_ADAPT_OK);

    // 46: the I2S outputs reopen.
    uint32_t any = 0;
    // The value is 0, but the pointer must not be null: command 46 answers NULL_PTR without data.
    EXPECT_EQ(AoAdaptCmdControl(46, &any), AO_ADAPT_OK);
    EXPECT_EQ(S().devices[0].needReOpen.load() + S().devices[1].needReOpen.load(), 2u);
    EXPECT_EQ(S().devices[2].needReOpen.load(), 0u);

    // 1 stops the playback loops.
    EXPECT_EQ(S().aoThreadRunFlag.load(), 1u);
    EXPECT_EQ(AoAdaptCmdControl(1, nullptr), AO_ADAPT_OK);
    EXPECT_EQ(S().aoThreadRunFlag.load(), 0u);
}

TEST_F(AoAdapt, MatrixCommandHandsTheConfiguredMatrixToTheEngine)
{
    // Set beforehand because success has to clear it; the second half shows that a refusal leaves
    // it set.
    S().st[AO_ST_AIO_MAP_TEST].store(1);
    EXPECT_EQ(AoAdaptCmdControl(5, nullptr), AO_ADAPT_OK);
    EXPECT_EQ(S().st[AO_ST_AIO_MAP_TEST].load(), 0u);
    // No configuration is loaded, so both counts are 0, yet the engine is still called once.
    ASSERT_EQ(g_rec.calls, (std::vector<std::string>{"matrix 0 0"}));
    EXPECT_TRUE(LogHas("AO map init success!!!"));

    // The successful run cleared the flag, so it is set again before the refusal.
    S().st[AO_ST_AIO_MAP_TEST].store(1);
    g_rec.matrixAnswer = AO_ADAPT_FAILED;
    EXPECT_EQ(AoAdaptCmdControl(5, nullptr), AO_ADAPT_FAILED);
    EXPECT_EQ(S().st[AO_ST_AIO_MAP_TEST].load(), 1u);
    EXPECT_TRUE(LogHas("Config Board AO Matrix Failed!"));
    // The engine's own answer is passed through: AO_ADAPT_FAILED appears here as 0xf105.
    EXPECT_TRUE(LogHas("SetAoMatrix to default Failed! ret<0xf105>"));
}

TEST_F(AoAdapt, RegistrationCopiesAllSlotsAndNullKeepsThem)
{
    EXPECT_EQ(AudAoCallback()->capDataFunc, &CapData);
    EXPECT_EQ(AudAoCallback()->getProcTimesFunc, &ProcTimes);
    // This line is written by the registration itself, so it reached the recorder through the slot
    // that had just been registered.
    EXPECT_TRUE(LogHas("RegCallbackFunc success!!!"));
    // A null table is refused and leaves the earlier registration working, as the slots compared
    // next and the log line after them show.
    EXPECT_EQ(AoAdaptRegCallbackFunc(nullptr), AO_ADAPT_NULL_PTR);
    EXPECT_EQ(AudAoCallback()->setMatrixMapFunc, &SetMatrix);
    EXPECT_EQ(AudAoCallback()->capDataFunc, &CapData);
    EXPECT_TRUE(LogHas("callbackFuncPtr"));
    EXPECT_EQ(AoAdaptSetScoSample(0), AO_ADAPT_OK);
    EXPECT_EQ(S().scoSample.load(), 0u);
    EXPECT_TRUE(LogHas("Adapt Set ScoSample[0]"));
}

TEST_F(AoAdapt, LineInSwitchTouchesOnlyTheLineInputsOfItsMaps)
{
    // With enable 0, map 0 loses inputs 32 and 38 for each type, and the type picks one further
    // map that loses 33 and 39: none for type 1, map 1 for type 2, map 2 for type 3. Example: type
    // 2 clears input 33 in map 1 and leaves 32 there alone. An enable of 5 must leave flags at 1,
    // not store the 5.
    struct Row {
        uint32_t type;
        uint32_t enable;
        uint32_t expected[3][4];  // per map: inputs 32, 33, 38, 39
    } rows[] = {
        {1, 0, {{0, 1, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
        {2, 0, {{0, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}}},
        {3, 0, {{0, 1, 0, 1}, {1, 1, 1, 1}, {1, 0, 1, 0}}},
        {3, 5, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
    };
    const uint32_t inputs[4] = {32, 33, 38, 39};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " enable " << r.enable);
        // Fresh maps for each row, all pairs enabled, so switches made by one row do not carry
        // over.
        std::vector<AcmStMatrixOutportMap> maps(3);
        for (auto &m : maps) {
            m.inPortNum = 1;  // the switch looks at all pairs, not at the count
            for (uint32_t i = 0; i < AUD_MATRIX_INPORT_PAIRS; ++i) {
                // Pairs 0 to 3 carry input 7, which is no line input and must stay enabled. From
                // pair 4 on the four line inputs repeat: pair 4 is 32, pair 5 is 33, pair 6 is 38,
                // pair 7 is 39, pair 8 is 32 again.
                m.inPort[i] = {i < 4 ? 7u : inputs[i % 4], 1};
            }
            // The last pair is always 32, whatever its position modulo 4, so a scan that stops one
            // short is noticed. That is why it has its own check below, against column 0.
            m.inPort[AUD_MATRIX_INPORT_PAIRS - 1] = {32, 1};
        }
        // The info only points into the vector, so the maps must stay alive and must not be
        // resized until the call is done.
        AoLineInMatrixInfo info{3, maps.data()};
        AoAdaptSetLineInToMainOut(&info, r.type, r.enable);
        for (uint32_t m = 0; m < 3; ++m) {
            for (uint32_t i = 4; i < AUD_MATRIX_INPORT_PAIRS - 1; ++i) {
                ASSERT_EQ(maps[m].inPort[i].enable, r.expected[m][i % 4]) << "map " << m << " pair " << i;
            }
            EXPECT_EQ(maps[m].inPort[AUD_MATRIX_INPORT_PAIRS - 1].enable, r.expected[m][0]) << m;
            EXPECT_EQ(maps[m].inPort[0].enable, 1u);
            EXPECT_EQ(maps[m].inPortNum, 1u);
        }
    }
    // Neither a null info nor an empty one has a result to compare; the check is that the calls
    // return.
    AoAdaptSetLineInToMainOut(nullptr, 2, 0);
    AoLineInMatrixInfo empty{0, nullptr};
    AoAdaptSetLineInToMainOut(&empty, 2, 0);
}

TEST_F(AoAdapt, QueriesFollowTheirFormulas)
{
    // The rows fit "not muted, and either sr set or not asleep": sleep alone gives 0, sleep with
    // sr gives 1, and mute gives 0 whatever the others are.
    struct Row { uint32_t mute, sr, sleep, enable; } rows[] = {
        {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}};
    for (const Row &r : rows) {
        S().sysSpeakMute.store(r.mute);
        S().srEnable.store(r.sr);
        S().audSleepState.store(r.sleep);
        EXPECT_EQ(IsAoEnable(), r.enable) << r.mute << r.sr << r.sleep;
    }
    // Sending is allowed while the reset count is 0, or once the run time has reached 10: 9 is
    // refused, 10 is allowed.
    struct MaecRow { int32_t runTime; uint32_t resets; uint32_t can; } maec[] = {
        {0, 0, 1}, {9, 1, 0}, {10, 1, 1}, {-5, 1, 0}, {-5, 0, 1}};
    for (const MaecRow &r : maec) {
        // The state slot is unsigned, so -5 is stored as 4294967291. The answer must treat it as
        // negative; read as unsigned it would be far above 10 and the fourth row would give 1.
        S().st[AO_ST_IIS_OUT1_RUN_TIME].store(static_cast<uint32_t>(r.runTime));
        S().st[AO_ST_IIS_RESET_CNT].store(r.resets);
        EXPECT_EQ(AudCanSndDataToMaec(), r.can) << r.runTime << " " << r.resets;
    }
    // The loop goes one past the last device, 12, so the first invalid id must answer 0 as well.
    for (uint32_t id = 0; id < 14; ++id) {
        EXPECT_EQ(AudIsAoI2sPcm(id), (id == 0 || id == 1 || id == 11) ? 1u : 0u) << id;
    }
    EXPECT_EQ(AudGetOutPcmDevInfoById(12), &S().devices[12]);
    EXPECT_EQ(AudGetOutPcmDevInfoById(13), nullptr);
    EXPECT_EQ(AudHalAoGetPcmDev(13), nullptr);
    EXPECT_TRUE(LogHas("error device id: 13"));
}

TEST_F(AoAdapt, AutomaticOutputPrefersPluggedDevices)
{
    // Nothing plugged: the built-in speaker, without a call.
    EXPECT_EQ(Cmd(48, 0), AO_ADAPT_OK);
    // Each automatic device has two neighbouring slots. In these tests the first follows whether
    // the device is present and the second whether it is playing, hence twice the index plus 1.
    EXPECT_EQ(S().st[AO_ST_AUTO_DEV + 2 * AO_AUTO_DEV_INNER_SPK + 1].load(), 1u);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"aoinfo 1 1"}));
    EXPECT_EQ(S().st[AO_ST_SPK_CLEAR_FLAG].load(), 0u);  // it was on already

    // The line out plugged: device 2, the built-in speaker off.
    g_rec.calls.clear();
    // Plugging alone triggers the switch; no output-mode command is needed. The log line shows the
    // device going from 3, the speaker, to 2, with the mode unchanged.
    EXPECT_EQ(Cmd(14, 1), AO_ADAPT_OK);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"needplay 2", "aoinfo 1 0"}));
    EXPECT_TRUE(LogHas("Auto Play DeviceChange [3]-> [2]; ModeChange[0]->[0]"));
    uint32_t selected = 9;
    EXPECT_EQ(AoAdaptCmdControl(44, &selected), AO_ADAPT_OK);
    EXPECT_EQ(selected, 0u);

    // Bluetooth mode: Bluetooth comes first.
    g_rec.calls.clear();
    // The line out is still plugged here, so the mode and not the plug decides.
    EXPECT_EQ(Cmd(48, 5), AO_ADAPT_OK);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"needplay 0", "aoinfo 1 0"}));
    EXPECT_EQ(S().mainOutPutType.load(), 5u);

    // Back to automatic with the line out gone: the speaker comes back on and is cleared first.
    g_rec.calls.clear();
    EXPECT_EQ(Cmd(14, 0), AO_ADAPT_OK);
    EXPECT_EQ(Cmd(48, 0), AO_ADAPT_OK);
    EXPECT_EQ(S().st[AO_ST_AUTO_DEV + 2 * AO_AUTO_DEV_INNER_SPK + 1].load(), 1u);
    EXPECT_EQ(S().st[AO_ST_SPK_CLEAR_FLAG].load(), 1u);
    EXPECT_EQ(S().st[AO_ST_SPK_CLEAR_LEN].load(), 60u);
    // The start is the count the recorder's ProcTimes answers, so a changed default there has to
    // be changed here too.
    EXPECT_EQ(S().st[AO_ST_SPK_CLEAR_START].load(), 1000u);
    EXPECT_TRUE(LogHas("clear spk data within 60 times."));
    EXPECT_EQ(g_rec.calls.back(), "aoinfo 1 1");

    // Mode 1 keeps the speaker on whatever is selected.
    S().st[AO_ST_PORT_INSERT + AO_PORT_LINE_OUT].store(1);
    g_rec.calls.clear();
    EXPECT_EQ(Cmd(14, 1), AO_ADAPT_OK);
    EXPECT_EQ(Cmd(48, 1), AO_ADAPT_OK);
    EXPECT_EQ(g_rec.calls.back(), "aoinfo 1 1");

    // Without the engine's cycle count the switch does not run.
    AoAdaptCallbackTable t = Table();
    // Registering again replaces the whole table, so the missing slot takes effect although an
    // earlier table had it.
    t.getProcTimesFunc = nullptr;
    ASSERT_EQ(AoAdaptRegCallbackFunc(&t), AO_ADAPT_OK);
    g_rec.calls.clear();
    // The command still answers OK; only the empty call list and the log line show that the switch
    // was skipped.
    EXPECT_EQ(Cmd(48, 0), AO_ADAPT_OK);
    EXPECT_TRUE(g_rec.calls.empty());
    EXPECT_TRUE(LogHas("halAOInfoPtr->callback.getProcTimesFunc"));
}

TEST_F(AoAdapt, FirstHdmiPlaysOnlyInHdmiModeWithItsPortInserted)
{
    vyra::test::TempDir tmp("halao_hdmi");
    ASSERT_EQ(mkdir((tmp / "audio").c_str(), 0700), 0);
    const char xml[] = R"(<audioconfig><outputCapability>
      <item pcmid="AUDIO_E_PCM_DEV_HDMI_OUT_1" audioType="6" activeAoThread="false">
        <device><item outPort="AUDIO_OUTPORT_MAIN" equip="AUD_OUTPUT_E_MAINOUT_L" channel="2"/></device>
      </item></outputCapability></audioconfig>)";
    // One byte less than the array, to keep the terminating zero out of the file.
    ASSERT_TRUE(vyra::test::WriteBytes(tmp / "audio/vyra_audio_hal_ao.xml", xml, sizeof(xml) - 1));
    ASSERT_EQ(AudioInitAoDevicesConfig((tmp.path() + "/").c_str()), 0u);

    // Only mode 4 together with an inserted port gives an active thread. The last row repeats the
    // first after three inactive ones, so coming back is covered as well as going away.
    struct Row { uint32_t mode; uint32_t port9; uint32_t active; } rows[] = {
        {4, 1, 1}, {1, 1, 0}, {4, 0, 0}, {0, 1, 0}, {4, 1, 1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " port9 " << r.port9);
        // Written straight into the state, so nothing reacts until the mode command evaluates it.
        S().st[AO_ST_PORT_INSERT + AO_PORT_HDMI1].store(r.port9);
        g_rec.calls.clear();
        EXPECT_EQ(Cmd(48, r.mode), AO_ADAPT_OK);
        EXPECT_EQ(S().activeAoThread[AO_PCM_HDMI1].load(), r.active);
        const uint32_t a = r.active;
        // The configuration names only the left equipment, but channel="2" extends it to two, 0
        // and 1. Both are marked used and then enabled, or both turned off.
        std::vector<std::string> expected = {Fmt("used 0 %u", a), Fmt("enable 0 %u", a), Fmt("used 1 %u", a),
                                             Fmt("enable 1 %u", a)};
        // Dropping the last entry needs a non-empty list; the mode command ends each row with a
        // speaker call, which provides it.
        std::vector<std::string> got(g_rec.calls.begin(), g_rec.calls.end() - 1);  // the speaker call last
        EXPECT_EQ(got, expected);
    }
}

// Start-up: the sequence of engine calls on success, each failing step as a row, and the device
// that opens at start-up running its thread on the pacing back end.
const char kStartConfig[] = R"(<audioconfig>
  <alg_capacity split="1" farrowFilter="1" ve="1" spkAns="0" agc="1" spkFreqSplit="1"/>
  <outputCapability terminaltype="8">
    <item pcmid="AUDIO_E_PCM_DEV_SOFT_OUT" audioType="6" defaultopen="DEFAULT_OPEN" activeAoThread="true">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <device><item outPort="AUDIO_OUTPORT_MAIN" equip="AUD_OUTPUT_E_MAINOUT_L" channel="2" defaultMap="true"/></device>
    </item>
  </outputCapability>
  <input_matrix_node><item portIndex="AUD_INPUT_E_TRS1_L"/></input_matrix_node>
  <matrix_map><outport id="AUD_OUTPUT_E_MAINOUT_L"><inport id="AUD_INPUT_E_TRS1_L"/></outport></matrix_map>
</audioconfig>)";

// Atomic because the device thread counts while the test polls. It outlives a test, so tests that
// wait on it set it to 0 first.
std::atomic<uint32_t> g_playbackCalls{0};

// The device thread's routine while its device is open: frames of silence through the pacing
// back end until the device is stopped or reopened.
void PlaybackStandIn(uint32_t id)
{
    // One period of the configured stream: 384 frames of 2 channels are 768 samples, 1536 bytes,
    // or 8 ms at 48000 Hz. Static storage starts zeroed, which makes it silence.
    static int16_t silence[768];
    AudPcmDevInfo *d = AudGetOutPcmDevInfoById(id);
    // All the conditions are read again before each write, so a stop, a reopen request or the end
    // of the run flag takes effect after at most one more period.
    while (d != nullptr && d->handle != nullptr && AudGetHalAOInfoPtr()->aoThreadRunFlag.load() != 0 &&
           d->needReOpen.load() == 0 && d->stopped.load() == 0) {
        if (AudioWrite(d->handle, silence, sizeof(silence)) < 0) {
            break;
        }
        g_playbackCalls++;
    }
}

// Adds a configuration directory and the clean-up needed once devices may run threads. The
// directory is a member, so it is still there during TearDown.
class AoStartUp : public AoAdapt {
protected:
    std::string WriteConfig(bool defaultOpen)
    {
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a string. The mkdir also means one call per test.
        EXPECT_EQ(mkdir((tmp_ / "audio").c_str(), 0700), 0);
        std::string xml = kStartConfig;
        // Swaps the 12 characters of the placeholder for true or false. The search is
        // case-sensitive, so it passes over the attribute name defaultopen in front of it.
        xml.replace(xml.find("DEFAULT_OPEN"), 12, defaultOpen ? "true" : "false");
        EXPECT_TRUE(vyra::test::WriteBytes(tmp_ / "audio/vyra_audio_hal_ao.xml", xml.data(), xml.size()));
        return tmp_.path() + "/";
    }
    void TearDown() override
    {
        // Device threads use the state and the log, so they have to be stopped before the base
        // class resets anything.
        EXPECT_EQ(AudHalStopAllDevices(30000), 0u);
        AoAdapt::TearDown();
    }
    vyra::test::TempDir tmp_{"halao_start"};
};

TEST_F(AoStartUp, SucceedsInTheEnginesOrderAndStartsTheDefaultDevice)
{
    g_playbackCalls = 0;
    const std::string dir = WriteConfig(true);
    ASSERT_EQ(AudsAOAdaptInit(dir.c_str(), PlaybackStandIn), 0u);
    // The expected lines take their numbers from the library's own tables, so they follow if a
    // filter is changed.
    const float c200 = AudGetFreqSplit48KOrder128To200HzHamming()[63];
    const float c5k = AudGetFreqSplit48KOrder128To5KHzHamming()[63];
    const float c3k = AudGetFreqSplit48K3KHzHamming()[63];
    // The order is part of the check: matrix, then used and enable for each equipment, then the
    // info values, the farrow filter, the six splits in pairs, and the ports last.
    const std::vector<std::string> expected = {
        "matrix 1 1", "used 0 1", "enable 0 1", "used 1 1", "enable 1 1", "aoinfo 0 1", "aoinfo 2 0", "aoinfo 3 1",
        "farrow", Fmt("split %.6f 384", c200), Fmt("split %.6f 384", c200), Fmt("split %.6f 384", c5k),
        Fmt("split %.6f 384", c5k), Fmt("split %.6f 384", c3k), Fmt("split %.6f 384", c3k), "ports"};
    EXPECT_EQ(g_rec.calls, expected);
    EXPECT_TRUE(LogHas("AO map init success!!!"));
    EXPECT_TRUE(LogHas("Ao algorithm init success!!!"));
    EXPECT_EQ(S().terminalType, 8u);
    EXPECT_EQ(S().farrowFilterReady.load(), 1u);
    // The sum is 3 only with all three flags set, given that each is 0 or 1.
    EXPECT_EQ(S().freqSplitReady.load() + S().spkFreqSplitEnable.load() + S().lowFreqSpkSplitEnable.load(), 3u);
    // Handles are stored by creation order: the first object is the left line-out bass and the
    // sixth the right speaker base.
    EXPECT_EQ(S().freqSplit[AO_SPLIT_LINE_OUT_BASS_L], &g_splitObjects[0]);
    EXPECT_EQ(S().freqSplit[AO_SPLIT_SPK_BASE_R], &g_splitObjects[5]);
    EXPECT_EQ(S().st[AO_ST_EQUIP_ON + 89].load(), 1u);
    EXPECT_EQ(S().st[AO_ST_PORT_INSERT + AO_PORT_HDMI2].load() + S().st[AO_ST_PORT_INSERT + AO_PORT_HDMI3].load(), 2u);
    EXPECT_EQ(S().st[AO_ST_AUTO_DEV + 2 * AO_AUTO_DEV_INNER_SPK].load(), 1u);
    EXPECT_STREQ(S().devices[7].pcmName, "SOFT");
    EXPECT_EQ(S().devices[7].direction, static_cast<uint32_t>(AUD_PCM_DIRECT_OUT));
    EXPECT_EQ(S().activeAoThread[7].load(), 1u);
    EXPECT_EQ(S().activeAoThread[0].load(), 1u);  // every loop active, configured or not
    EXPECT_TRUE(LogHas("pcmConfig:{pcmName:SOFT, pcmDevID:7,  cardId:0"));
    // The device that opens at start-up plays on its own thread.
    EXPECT_TRUE(vyra::test::WaitFor([] { return g_playbackCalls.load() >= 3; }, 30000));
    // A second start-up reads no configuration.
    EXPECT_EQ(AudsAOAdaptInit(dir.c_str(), PlaybackStandIn), 1u);
    EXPECT_TRUE(LogHas("Aud Init AO config Failed!"));
}

TEST_F(AoStartUp, EachFailingStepEndsItWithItsLines)
{
    const std::string dir = WriteConfig(false);
    struct Row {
        const char *name;
        // A plain function pointer, so the lambdas cannot capture; they change the table they are
        // given or the global recorder.
        void (*prepare)(AoAdaptCallbackTable &t);
        std::vector<const char *> lines;
        // The end of the call list, which shows where start-up stopped. An empty list leaves the
        // calls unchecked. With the fifth split missing (index 4), the sixth is still created, and
        // 2, 3, 5, 0 and 1 are deleted; there is no handle 4 to delete.
        std::vector<std::string> lastCalls;
    } rows[] = {
        {"no matrix slot", [](AoAdaptCallbackTable &t) { t.setMatrixMapFunc = nullptr; },
         {"AudAoCallback()->setMatrixMapFunc", "AudInitAOMap Failed! ret<0xf103>"}, {}},
        {"matrix refused", [](AoAdaptCallbackTable &) { g_rec.matrixAnswer = AO_ADAPT_FAILED; },
         {"Config Board AO Matrix Failed!", "AudInitAOMap Failed! ret<0xf105>"}, {"matrix 1 1"}},
        {"map used refused", [](AoAdaptCallbackTable &) { g_rec.usedAnswer = AO_ADAPT_FAILED; },
         {"set Output Map failed, ret[61701]", "Aud Set AO Output Map failed", "AudAOInitAOInfo Failed! ret<0xf105>"},
         {"matrix 1 1", "used 0 1"}},
        {"no info slot", [](AoAdaptCallbackTable &t) { t.setAOInfoFunc = nullptr; },
         {"Invalid funcptr", "Aud Set AO Info Enable failed", "AudAOInitAOInfo Failed!"}, {"enable 1 1"}},
        {"farrow refused", [](AoAdaptCallbackTable &) { g_rec.farrowAnswer = AO_ADAPT_FAILED; },
         {"initFarrowFilterFunc failed, ret[0xf105]", "AudAOInitAlgorithm Failed! ret<0xf105>"}, {"farrow"}},
        {"no split slot", [](AoAdaptCallbackTable &t) { t.initSplitFunc = nullptr; },
         {"AudAoCallback()->initSplitFunc", "Create Freq Split Failed!", "AudAOInitAlgorithm Failed! ret<0xef00a>"},
         {"farrow"}},
        {"fifth split missing", [](AoAdaptCallbackTable &) { g_rec.failingSplit = 4; },
         {"delete spkBaseL freq split error", "Create Freq Split Failed!", "AudAOInitAlgorithm Failed! ret<0xef003>"},
         {"delete 2", "delete 3", "delete 5", "delete 0", "delete 1"}},
    };
    for (Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The configuration is reset too, because a second start-up does not read one again. The
        // recorder must be reset before prepare, which would otherwise lose the answer it scripts.
        AoStateResetForTest();
        AoConfigResetForTest();
        ResetRecorder();
        AoAdaptCallbackTable t = Table();
        r.prepare(t);
        ASSERT_EQ(AoAdaptRegCallbackFunc(&t), AO_ADAPT_OK);
        EXPECT_EQ(AudsAOAdaptInit(dir.c_str(), PlaybackStandIn), 1u);
        // The same refusal may show in two notations: 61701 in decimal is 0xf105.
        for (const char *line : r.lines) {
            EXPECT_TRUE(LogHas(line)) << line;
        }
        // ASSERT, because the slice below would start before the beginning of a shorter list.
        ASSERT_GE(g_rec.calls.size(), r.lastCalls.size());
        EXPECT_EQ(std::vector<std::string>(g_rec.calls.end() - static_cast<long>(r.lastCalls.size()), g_rec.calls.end()),
                  r.lastCalls);
        // The port step comes last, so no failing row may reach it.
        EXPECT_EQ(std::count(g_rec.calls.begin(), g_rec.calls.end(), "ports"), 0);
        // After a failure no split handle may remain in the state, including those that were
        // created and then deleted.
        for (void *h : S().freqSplit) {
            EXPECT_EQ(h, nullptr);
        }
    }
}

// Device events after a start-up with a USB speaker, a soft speaker and a line-out jack, all on
// the pacing back end.
const char kEventConfig[] = R"(<audioconfig><outputCapability>
  <item pcmid="AUDIO_E_PCM_DEV_USB_SPK" audioType="6" activeAoThread="true">
    <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
    <monitor type="AUDIO_PORT_USB_SPK" outPort="AUDIO_OUTPORT_BUTT"/>
  </item>
  <item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT" audioType="6" activeAoThread="true">
    <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
    <monitor type="AUDIO_PORT_SOFT_SPK" outPort="AUDIO_OUTPORT_SOFT_SPK" openpcm="true"/>
    <device><item outPort="AUDIO_OUTPORT_SOFT_SPK" equip="AUD_OUTPUT_E_SOFT_SPK_L" channel="2" mapUsed="true" mapEnable="true"/></device>
  </item>
  <item pcmid="AUDIO_E_PCM_DEV_IIS_OUT_2" audioType="6">
    <monitor type="AUDIO_PORT_AO_LINEOUT" outPort="AUDIO_OUTPORT_TRS1"/>
  </item>
</outputCapability></audioconfig>)";

// Builds an output-side connect event. The card goes in twice, as the event's id and inside the
// PCM configuration, and insert is 1 for plugged and 0 for unplugged. A test passes another rate
// only to provoke a failed open or an absent port.
AudMonitEventInfo Event(uint32_t portType, int32_t card, uint8_t insert, uint32_t rate = 48000)
{
    AudMonitEventInfo e{};
    e.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    e.portType = portType;
    e.hasIds = 1;
    e.cardId = card;
    e.direct = AUD_PCM_DIRECT_OUT;
    e.insert = insert;
    e.hasRate = 1;
    e.pcmConfig.card = static_cast<uint32_t>(card);
    e.pcmConfig.direct = AUD_PCM_DIRECT_OUT;
    e.pcmConfig.channels = 2;
    e.pcmConfig.rate = rate;
    e.pcmConfig.period_size = 384;
    e.pcmConfig.period_count = 4;
    return e;
}

class AoDevEvent : public AoStartUp {
protected:
    void SetUp() override
    {
        AoStartUp::SetUp();
        // The list of USB speakers has its own reset, separate from the state and configuration
        // resets of the base fixture.
        AoDevEventResetForTest();
        ASSERT_EQ(mkdir((tmp_ / "audio").c_str(), 0700), 0);
        ASSERT_TRUE(vyra::test::WriteBytes(tmp_ / "audio/vyra_audio_hal_ao.xml", kEventConfig, sizeof(kEventConfig) - 1));
        ASSERT_EQ(AudsAOAdaptInit((tmp_.path() + "/").c_str(), PlaybackStandIn), 0u);
        // Discards the start-up's calls, so that tests see only what their events cause.
        g_rec.calls.clear();
    }
    void TearDown() override
    {
        // Devices are stopped by the base class first; the event state is reset only afterwards.
        AoStartUp::TearDown();
        AoDevEventResetForTest();
    }
    // Takes the event by value, so the library works on a copy that ends with the call.
    static uint32_t Send(AudMonitEventInfo e) { return AoAdaptCmdControl(AOADAPT_E_CMD_DEVICE_EVENT, &e); }
    // Gives the card in each slot, with -1 for an empty one. Comparing the whole list therefore
    // also checks that the entries stay packed at the front.
    static std::vector<int32_t> Listed()
    {
        std::vector<int32_t> cards;
        for (uint32_t i = 0; i < AO_USB_SPK_SLOTS; ++i) {
            const AudMonitEventInfo *e = AoUsbSpkSlot(i);
            cards.push_back(e != nullptr ? e->cardId : -1);
        }
        return cards;
    }
};

TEST_F(AoDevEvent, UsbSpeakersPlayLatestAndFallBackToTheEarliestListed)
{
    AudPcmDevInfo &spk = S().devices[AO_PCM_USB_SPK];
    for (int32_t card : {1, 2, 3}) {
        ASSERT_EQ(Send(Event(17, card, 1)), AO_ADAPT_OK);
    }
    // Each newly plugged speaker takes over from the one before, so the last of the three plays.
    EXPECT_EQ(spk.cardId, 3u);
    EXPECT_EQ(g_rec.calls.back(), "usbcard 3");
    EXPECT_EQ(Listed(), (std::vector<int32_t>{1, 2, 3, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(S().st[AO_ST_PORT_INSERT + AO_PORT_USB_SPK].load(), 1u);
    EXPECT_EQ(S().st[AO_ST_AUTO_DEV + 2 * AO_AUTO_DEV_USB_SPK].load(), 1u);
    EXPECT_TRUE(LogHas("USB SPK open success"));
    EXPECT_NE(std::find(g_rec.calls.begin(), g_rec.calls.end(), "needplay 1"), g_rec.calls.end());
    EXPECT_NE(std::find(g_rec.calls.begin(), g_rec.calls.end(), "used 25 1"), g_rec.calls.end());

    // Unplugging one that does not play only forgets it.
    g_rec.calls.clear();
    ASSERT_EQ(Send(Event(17, 2, 0)), AO_ADAPT_OK);
    EXPECT_EQ(spk.cardId, 3u);
    // Card 3 is playing, so removing card 2 must not reach the engine.
    EXPECT_TRUE(g_rec.calls.empty());
    // Unplugging the one that plays hands over to the earliest one still listed.
    ASSERT_EQ(Send(Event(17, 3, 0)), AO_ADAPT_OK);
    // Cards 2 and 3 are gone, which leaves card 1 as the earliest.
    EXPECT_EQ(spk.cardId, 1u);
    EXPECT_TRUE(LogHas("open next USB SPK success"));
    EXPECT_EQ(Listed(), (std::vector<int32_t>{1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));

    // One that cannot open is forgotten and the earliest listed plays again.
    ASSERT_EQ(Send(Event(17, 7, 1, 0)), AO_ADAPT_OK);
    EXPECT_TRUE(LogHas("USB SPK open filad, ret[1]"));
    EXPECT_EQ(spk.cardId, 1u);
    EXPECT_EQ(Listed()[1], -1);

    // Ten listed; an eleventh still plays but is not remembered.
    for (int32_t card = 10; card < 19; ++card) {
        ASSERT_EQ(Send(Event(17, card, 1)), AO_ADAPT_OK);
    }
    std::vector<int32_t> listed = Listed();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), -1), 0);
    ASSERT_EQ(Send(Event(17, 99, 1)), AO_ADAPT_OK);
    EXPECT_EQ(spk.cardId, 99u);
    listed = Listed();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 99), 0);

    // Unplugging the last listed ones leaves the port absent.
    for (int32_t card : {99, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        ASSERT_EQ(Send(Event(17, card, 0)), AO_ADAPT_OK);
    }
    EXPECT_EQ(S().st[AO_ST_PORT_INSERT + AO_PORT_USB_SPK].load(), 0u);
    EXPECT_EQ(S().st[AO_ST_AUTO_DEV + 2 * AO_AUTO_DEV_USB_SPK].load(), 0u);
    EXPECT_EQ(g_rec.calls.back(), "aoinfo 1 1");  // the built-in speaker plays again
}

TEST_F(AoDevEvent, SoftSpeakerOpensItsDeviceAndSwitchesItsEquipments)
{
    g_playbackCalls = 0;
    ASSERT_EQ(Send(Event(23, 0, 1)), AO_ADAPT_OK);
    // One configured left equipment with two channels becomes equipments 40 and 41, each marked
    // used and then enabled.
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"used 40 1", "enable 40 1", "used 41 1", "enable 41 1"}));
    EXPECT_EQ(S().st[AO_ST_PORT_INSERT + 18].load(), 1u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return g_playbackCalls.load() >= 3; }, 30000));
    EXPECT_EQ(S().devices[11].deviceIsUsed, 1u);

    g_rec.calls.clear();
    ASSERT_EQ(Send(Event(23, 0, 0)), AO_ADAPT_OK);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"used 40 0", "enable 40 0", "used 41 0", "enable 41 0"}));
    EXPECT_EQ(S().st[AO_ST_PORT_INSERT + 18].load(), 0u);

    // A rate below 8000 Hz reports the port absent; capture-side events are not ours.
    g_rec.calls.clear();
    ASSERT_EQ(Send(Event(23, 0, 1, 5000)), AO_ADAPT_OK);
    // The event says inserted, but a rate of 5000 gives the same first call as unplugging.
    EXPECT_EQ(g_rec.calls.front(), "used 40 0");
    AudMonitEventInfo capture = Event(23, 0, 1);
    capture.direct = AUD_PCM_DIRECT_IN;
    g_rec.calls.clear();
    // Ignored events still answer OK; only the empty call list shows that nothing was done.
    ASSERT_EQ(Send(capture), AO_ADAPT_OK);
    EXPECT_TRUE(g_rec.calls.empty());
    EXPECT_EQ(AoAdaptCmdControl(AOADAPT_E_CMD_DEVICE_EVENT, nullptr), AO_ADAPT_NULL_PTR);
}

TEST_F(AoDevEvent, LineOutJackSelectsTheLineOutAndReportsItsPort)
{
    ASSERT_EQ(Send(Event(9, 0, 1)), AO_ADAPT_OK);
    // The port report comes last, after the device selection and the switching off of the speaker.
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"needplay 2", "aoinfo 1 0", "port 6 0 1"}));
    EXPECT_EQ(S().st[AO_ST_PORT_INSERT + AO_PORT_LINE_OUT].load(), 1u);
    // A port type without a configured device is logged and dropped.
    g_rec.calls.clear();
    // Answers OK although it is dropped, so the caller cannot tell it from a handled event.
    ASSERT_EQ(Send(Event(10, 0, 1)), AO_ADAPT_OK);
    EXPECT_TRUE(g_rec.calls.empty());
    EXPECT_TRUE(LogHas("config"));
}

// The engine's start order against the library as it loads it: entry points bound by name, the
// library's own state (not the one linked into this test) answering.
TEST(AoAdaptEngine, StartOrderThroughTheLoadedLibrary)
{
    // This test has no fixture, so it starts its own record.
    ResetRecorder();
    // RTLD_NOW resolves the symbols at load time, so a missing one fails here and not in a later
    // call. RTLD_LOCAL keeps the library's symbols from serving objects loaded after it.
    void *lib = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Cmd = uint32_t (*)(uint32_t, void *);
    using Reg = uint32_t (*)(const AoAdaptCallbackTable *);
    using Sco = uint32_t (*)(uint32_t);
    using Info = HalAOInfo *(*)(void);
    // dlsym returns an untyped pointer, so the compiler cannot compare these types with the real
    // functions. A changed signature must be changed here by hand.
    auto cmd = reinterpret_cast<Cmd>(dlsym(lib, "AoAdaptCmdControl"));
    auto reg = reinterpret_cast<Reg>(dlsym(lib, "AoAdaptRegCallbackFunc"));
    auto sco = reinterpret_cast<Sco>(dlsym(lib, "AoAdaptSetScoSample"));
    auto info = reinterpret_cast<Info>(dlsym(lib, "AudGetHalAOInfoPtr"));
    ASSERT_TRUE(cmd != nullptr && reg != nullptr && sco != nullptr && info != nullptr);
    ASSERT_NE(dlsym(lib, "AoAdaptSetLineInToMainOut"), nullptr);
    // Two different addresses prove that the loaded library answers from its own state and not
    // from the copy linked into the test.
    ASSERT_NE(info(), AudGetHalAOInfoPtr());

    uint32_t zero = 0;
    EXPECT_EQ(cmd(AOADAPT_E_CMD_INIT, nullptr), AO_ADAPT_OK);
    AoAdaptCallbackTable t = Table();
    EXPECT_EQ(reg(&t), AO_ADAPT_OK);
    // One of the few commands that accept null data.
    EXPECT_EQ(cmd(AOADAPT_E_CMD_SET_MAIN_PLAY_DEV_MODE, nullptr), AO_ADAPT_OK);
    EXPECT_EQ(cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, &zero), AO_ADAPT_OK);
    EXPECT_EQ(cmd(AOADAPT_E_CMD_SET_LINE_OUT_MODE, &zero), AO_ADAPT_OK);
    EXPECT_EQ(sco(1), AO_ADAPT_OK);
    uint32_t roles[4] = {1, 1, 1, 0};
    EXPECT_EQ(cmd(AOADAPT_E_CMD_SET_CPU_INFO, roles), AO_ADAPT_OK);

    // Points into the loaded library, so it must not be used after dlclose.
    const HalAOInfo &s = *info();
    EXPECT_EQ(s.aoThreadRunFlag.load(), 1u);
    EXPECT_EQ(s.PcmReopenScheme.load(), 1u);
    EXPECT_EQ(s.scoSample.load(), 1u);
    EXPECT_EQ(s.isMasterCpu, 1u);
    EXPECT_EQ(s.st[AO_ST_AUTO_DEV + 2 * AO_AUTO_DEV_INNER_SPK + 1].load(), 1u);
    // The output-mode switch told the engine the built-in speaker plays; the log went through
    // the registered slot.
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"aoinfo 1 1"}));
    EXPECT_TRUE(LogHas("RegCallbackFunc success!!!"));
    EXPECT_TRUE(LogHas("Adapt Set ScoSample[1]"));
    // Clears the run flag before the library is unloaded; the check that follows still needs it
    // mapped.
    EXPECT_EQ(cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
    EXPECT_EQ(s.aoThreadRunFlag.load(), 0u);
    dlclose(lib);
}

}  // namespace
