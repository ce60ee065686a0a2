// The message recorder, "Audio.log" and the trace, and the fixed-result exports of the built
// library.
#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <thread>

#include "service_env.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

// Checks the message recorder's ring and printed table, first step by step and then with a writer
// thread running against the printer. It goes on to how long log lines are split and levels
// mapped, to the trace switches and fault counter, and to the exports of the built library, loaded
// at run time. Recorder tests go through Add, Print and Lines, which reduce the printed text to
// counts of headers and rows. Log, trace and fault counter are shared by the whole process, so
// tests clear them or compare with an earlier reading.
const uint32_t kExcluded[] = {168, 186};

// Counts matches at each position, overlapping ones included. Counting "\r\n" gives the number of
// printed lines; an empty part would give the text's length plus one.
int Lines(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A count of 0 asks for all records. The string is built from the returned length and does not
// rely on a NUL in the buffer.
std::string Print(AudSerMsgRecorder *rec, uint32_t count)
{
    std::vector<char> buf(200000);
    const uint32_t n = AudioMsgRecorderPrintInfo(rec, count, buf.data(), static_cast<uint32_t>(buf.size()));
    return std::string(buf.data(), n);
}

// Time and parameters are fixed so that the printed text can be matched: 123456 microseconds print
// as ":123", and the parameters as "0x00000010 0x00000020".
void Add(AudSerMsgRecorder *rec, uint16_t id, uint32_t sec = 1700000000u)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.udwTaskID = TASKIDX_API;
    m.uwMsgID = id;
    m.uwSubMsgID = 2;
    m.sdwParam1 = 0x10;
    m.sdwParam2 = 0x20;
    struct timeval tv = {static_cast<time_t>(sec), 123456};
    ASSERT_EQ(AudioMsgRecorderAddAt(rec, TASKIDX_AUDIOCTRL, &m, &tv), 0);
}

TEST(AudioRecorder, Table)
{
    EXPECT_EQ(AudioMsgRecorderCreate(100001, kExcluded, 2), nullptr);
    // A null exclusion list is refused even with a count of 0.
    EXPECT_EQ(AudioMsgRecorderCreate(3, nullptr, 0), nullptr);
    AudSerMsgRecorder *rec = AudioMsgRecorderCreate(3, kExcluded, 2);
    ASSERT_NE(rec, nullptr);
    // An empty recorder prints nothing at all, not even the header.
    EXPECT_EQ(Print(rec, 0), "");
    Add(rec, 7);
    Add(rec, 8);
    EXPECT_EQ(Lines(Print(rec, 0), "\r\n"), 3);  // header and two records
    // The third record fills the ring of three, and from then on two are printed: 9 and 8. Record
    // 7, MSG_INPUT_GAIN, is no longer shown.
    Add(rec, 9);
    // Wrapped: the newest capacity - 1 records, newest first.
    const std::string wrapped = Print(rec, 0);
    EXPECT_EQ(Lines(wrapped, "\r\n"), 3);
    EXPECT_LT(wrapped.find("MSG_OUTPUT_GAIN"), wrapped.find("MSG_INPUT_SWITCH"));
    EXPECT_EQ(wrapped.find("MSG_INPUT_GAIN"), std::string::npos);
    EXPECT_NE(wrapped.find("1      00000018   00000022   [00000009]MSG_OUTPUT_GAIN"), std::string::npos) << wrapped;
    EXPECT_NE(wrapped.find(":123\r\n"), std::string::npos);
    AudioMsgRecorderReset(rec);
    EXPECT_EQ(Print(rec, 0), "");
    // Both ids are on the exclusion list, so the recorder stays empty although adding them reports
    // success.
    Add(rec, 168);
    Add(rec, 186);
    EXPECT_EQ(Print(rec, 0), "");
    AudioMsgRecorderSwitch(rec, 0);
    Add(rec, 7);
    EXPECT_EQ(Print(rec, 0), "");
    AudioMsgRecorderSwitch(rec, 1);
    Add(rec, 7);
    // One match only: the record added while the recorder was switched off was dropped, not kept
    // for later.
    EXPECT_EQ(Lines(Print(rec, 0), "MSG_INPUT_GAIN"), 1);
    std::vector<char> big(16);
    // The size passed is far beyond the 16 bytes really there, so it has to be refused before
    // anything is written.
    EXPECT_EQ(AudioMsgRecorderPrintInfo(rec, 0, big.data(), 0xA00001u), 0u);
    AudioMsgRecorderDestroy(rec);

    rec = AudioMsgRecorderCreate(100, kExcluded, 2);
    ASSERT_NE(rec, nullptr);
    for (int i = 0; i < 25; ++i) {
        Add(rec, static_cast<uint16_t>(10 + i));
    }
    const std::string all = Print(rec, 0);
    EXPECT_EQ(Lines(all, "Index  SendTask"), 2);
    // 25 records and two headers, as the header is repeated within a long table. Asking for 5
    // gives one header and five rows; asking for 26 gives no more than the 25 stored.
    EXPECT_EQ(Lines(all, "\r\n"), 27);
    EXPECT_EQ(Lines(Print(rec, 5), "\r\n"), 6);
    EXPECT_EQ(Lines(Print(rec, 26), "\r\n"), 27);
    AudioMsgRecorderDestroy(rec);
}

TEST(AudioRecorder, ConcurrentAddAndPrint)
{
    AudSerMsgRecorder *rec = AudioMsgRecorderCreate(50, kExcluded, 2);
    ASSERT_NE(rec, nullptr);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 5000; ++i) {
            // Ids stay below 150 and so never meet the excluded 168 and 186.
            Add(rec, static_cast<uint16_t>(i % 150));
        }
        stop.store(true);
    });
    int prints = 0;
    // Prints at least once, even if the writer has finished before the loop begins.
    while (!stop.load() || prints == 0) {
        const std::string text = Print(rec, 0);
        // Every printed line is whole: as many headers and records as line ends.
        EXPECT_EQ(Lines(text, "\r\n"), Lines(text, "Index  SendTask") + Lines(text, "0x00000010 0x00000020"));
        ++prints;
    }
    writer.join();
    AudioMsgRecorderDestroy(rec);
}

TEST(AudioLog, SplitLevelsAndTheTraceBeforeTheLogExists)
{
    ClearTraceLines();
    // The log is created once per process, so this part runs only if no earlier test has done it.
    // Until then a line goes to the trace and leaves no log record.
    if (AudSvcLogId() == 0u) {
        AUD_LOGI("line before the log");
        EXPECT_TRUE(TraceHas("line before the log"));
        EXPECT_TRUE(LogRecords().empty());
        ASSERT_EQ(AudioLogInit(), 0);
    }
    ASSERT_NE(AudSvcLogId(), 0u);
    // What this thread logged before (an earlier test's engine set-up logs some hundred lines
    // when the configuration is gone) may still be on its way to the log: a line of its own,
    // once it has come, has come after all of them.
    const std::string mark = "records of the split test follow";
    AudioSerLog(1u, __FILE__, __LINE__, "%s", mark.c_str());
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        for (const LogRecord &r : LogRecords()) {
            if (r.text == mark) {
                return true;
            }
        }
        return false;
    }));
    ClearLogRecords();
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    AudioSerLog(1u, __FILE__, __LINE__, "%s", text.c_str());
    // Pairs of the service's level and the level expected in the log. The unknown level 9 is
    // logged like level 0.
    const uint32_t levels[][2] = {{0, 4}, {2, 2}, {3, 1}, {9, 4}};
    for (const auto &l : levels) {
        AudioSerLog(l[0], __FILE__, __LINE__, "level %u", l[0]);
    }
    // The log's own first line may still be on its way: the records of this test follow it.
    std::vector<LogRecord> records;
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        // Each try reads the whole log again, so the list starts empty every time. Seven records
        // are expected: three pieces of the long text and four level lines.
        records.clear();
        for (const LogRecord &r : LogRecords()) {
            if (r.text != "Audio Log Init OK.") {
                records.push_back(r);
            }
        }
        return records.size() >= 7u;
    }));
    ASSERT_EQ(records.size(), 7u);
    // 1000 characters are split into 399, 399 and 202. The alphabet repeats every 26 characters,
    // which does not divide 399, so a lost or swapped piece would show in the joined text.
    EXPECT_EQ(records[0].text.size(), 399u);
    EXPECT_EQ(records[1].text.size(), 399u);
    EXPECT_EQ(records[2].text.size(), 202u);
    EXPECT_EQ(records[0].text + records[1].text + records[2].text, text);
    EXPECT_EQ(records[0].level, 3u);
    EXPECT_EQ(records[0].logType, AudSvcLogId());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[3 + i].text, "level " + std::to_string(levels[i][0]));
        EXPECT_EQ(records[3 + i].level, levels[i][1]);
    }
    EXPECT_TRUE(TraceHas("[WARN]"));
}

TEST(AudioTrace, SwitchesAndTheFaultReporter)
{
    AudioSetTraceOn(4, 0);
    EXPECT_EQ(AudioGetTraceOn(4), 0u);
    for (uint32_t l = 0; l < 4; ++l) {
        EXPECT_EQ(AudioGetTraceOn(l), 1u);
    }
    ClearTraceLines();
    AudioSetTraceOn(2, 0);
    AUD_TRACE(2u, "hidden info");
    AUD_TRACE(1u, "shown warning");
    // Switched on again before the checks, so a failed expectation cannot leave the level off for
    // later tests.
    AudioSetTraceOn(2, 1);
    EXPECT_FALSE(TraceHas("hidden info"));
    EXPECT_TRUE(TraceHas("[WARN][recorder_test.cpp:"));
    // The counter runs on through the whole process, so only the difference counts: 15701 and
    // 10001 raise it, 20000 does not.
    const uint32_t before = AudSvcFaultReports();
    AUD_TRACE_EX(15701u, "reported");
    AUD_TRACE_EX(20000u, "not reported");
    AUD_TRACE_EX(10001u, "reported too");
    EXPECT_EQ(AudSvcFaultReports(), before + 2u);
    EXPECT_TRUE(TraceHas("[ERROR]"));
    char name[32];
    EXPECT_EQ(AudFormatNameIndex(name, "AudQue", 7), 0);
    EXPECT_STREQ(name, "AudQue_7");
}

TEST(AudioExports, FixedResultsOfTheBuiltLibrary)
{
    // RTLD_NOW resolves the library's functions while loading, so a missing one fails here and not
    // in a later call. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded later.
    void *h = dlopen(vyra_test_path(AUDIO_SERVICE), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    struct IntCase {
        const char *name;
        int32_t result;
    };
    const IntCase ints[] = {
        {"AudioStartSetBtOutPutTimer", 0}, {"AudioStartReActiveBtTimer", 0}, {"AudioExistOutPutType", 0},
        {"AudGetOutputModeIsPlug", 0},     {"AudSystemSleeping", 0},         {"AudSetBtOutPut", 0},
        {"AudioGetLastBtId", -1},          {"AudSetAndroidVolume", 0},       {"AudGetAndroidVolume", 0},
        {"AudSetAndroidMute", 0},          {"AudGetAndroidMute", 0},         {"AudSetAndroidMuteOfStream", 0},
        {"AudSetAndroidVolumeOfStream", -1}, {"AudGetAndroidVolumeOfStream", -1}, {"AudGetAndroidMuteOfStream", -1},
        {"AudioExistBtPort", 0},           {"AudioIsBtOutPut", 0},           {"AudioGetOutPutBtId", 0},
        {"AudioGetOutPutMode", 0},         {"AudioGetLastOutPutMode", 0},    {"AudGetAudioOutputDevice", 0},
        {"AudioGetCurrOutPutType", 0},     {"AudSetAudioOutputDevice", -1},  {"AudGetScoStatusRec", 0},
        {"AudGetScoStatusRecIndex", 0},    {"AudGetScoStatusRecFirstIndex", 0}, {"AudSerReportErrorToLoomer", -1},
        {"AudSerReportFenceInfo", 0},
    };
    for (const IntCase &c : ints) {
        // One signature without arguments serves all rows, since only the fixed result is looked
        // at.
        auto fn = reinterpret_cast<int32_t (*)(void)>(dlsym(h, c.name));
        ASSERT_NE(fn, nullptr) << c.name;
        EXPECT_EQ(fn(), c.result) << c.name;
    }
    struct TextCase {
        const char *name;
        const char *text;
    };
    const TextCase texts[] = {
        {"AudGetAudioSystemModeName", ""}, {"AudioGetOutputName", "unkown"}, {"AudGetScoStatusName", "unkown"}};
    for (const TextCase &c : texts) {
        auto fn = reinterpret_cast<const char *(*)(void)>(dlsym(h, c.name));
        ASSERT_NE(fn, nullptr) << c.name;
        EXPECT_STREQ(fn(), c.text) << c.name;
    }
    auto volTime = reinterpret_cast<uint64_t (*)(void)>(dlsym(h, "AudGetLastVyraUiSetVolTime"));
    ASSERT_NE(volTime, nullptr);
    EXPECT_EQ(volTime(), 0u);
    for (const char *none : {"AudioLoadOpsPlugStatus", "AudioDevmInit", "AudioSyncVolumeTimerFunc", "InitAclEnv",
                             "AudInitOutPutModeInfo", "AudDestroyOutPutModeLock", "AudioSetBtOut"}) {
        auto fn = reinterpret_cast<void (*)(void)>(dlsym(h, none));
        ASSERT_NE(fn, nullptr) << none;
        // There is no result to compare; the check is that the export exists and returns.
        fn();
    }
    // The task main is there; internals are not.
    EXPECT_NE(dlsym(h, "VyraAudioTaskMain"), nullptr);
    // Null means that the name is not exported; making either of these visible would fail the
    // test.
    EXPECT_EQ(dlsym(h, "AudioCtrlMsgHandler"), nullptr);
    EXPECT_EQ(dlsym(h, "AudSerParseOsMsgBlock"), nullptr);
}

}  // namespace
}  // namespace audsvc
