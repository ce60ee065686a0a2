// The echo-canceller coefficient store in a temporary custom directory, against the test voice
// library (on the search path, as CTest runs this program): the file's size rule, load and
// fetch through the parameter record, a refused fetch, the save cadence through the clock seam,
// a crash between writing and renaming, and a fetch on one thread racing saves on another. The
// manager task AUDMCTRL (slave log lines) and the control task AUDCTRL (SAVE_FIR_PARAM) are test
// tasks on the real bus.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "apa_d_api.h"
#include "apa_test_lib.h"
#include "aud_clock.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_apa.h"
#include "auds_apa_coef.h"
#include "auds_apa_seam.h"
#include "engine_bus.h"
#include "vyra_test_files.h"
#include "xml_env.h"

namespace {

using audtest::RecordingTask;

// A stored area is a 4-byte delay, then set A at offset 4 and set B at 4 + kSet. Areas lie back to
// back in the file, so item i starts at i * kArea; every offset below rests on this layout.
constexpr size_t kArea = AUDM_APA_COEF_AREA_LEN;
constexpr size_t kSet = AUDM_APA_COEF_LEN;

// Hooks are looked up in the test voice library once it is loaded. SetUp checks one of them for
// null, and the helpers then call theirs without a check.
template <typename Fn>
Fn Hook(const char *name)
{
    return audtest::ApaHook<Fn>(name);
}

// Sets what the library answers to later coefficient fetches. A nonzero result is a refusal.
// Otherwise channel c gets the delay, set A bytes of pattern + c and set B bytes of pattern + 0x40
// + c: pattern 0x60 gives channel 1 the bytes 0x61 and 0xA1. With advance set, delay and pattern
// move on from one fetch to the next.
void SetLibCoef(int32_t result, uint32_t delay, uint8_t pattern, int advance)
{
    Hook<void (*)(int32_t, uint32_t, uint8_t, int)>("ApaTestSetCoef")(result, delay, pattern, advance);
}

// Counts the fetch commands in the library's command record. The total runs on through a test, so
// callers compare the count before and after a step instead of expecting an absolute value.
unsigned FetchesSeen()
{
    uint32_t cmds[256], handles[256];
    unsigned n = Hook<unsigned (*)(uint32_t *, uint32_t *, unsigned)>("ApaTestCommands")(cmds, handles, 256);
    unsigned fetches = 0;
    for (unsigned i = 0; i < n; ++i) {
        fetches += cmds[i] == APA_CMD_GET_COEF ? 1u : 0u;
    }
    return fetches;
}

// The clock the engine reads through kClock, in milliseconds. It moves only when a test stores a
// value, so 300 s can pass at once and time can also run backwards.
std::atomic<uint64_t> g_nowMs{0};
uint64_t TestNow(void *) { return g_nowMs.load(); }
void TestSleep(void *, uint32_t) {}
const AudClockOps kClock = {TestNow, TestSleep, nullptr};

// A nonzero value tells the save check that a shift check is running, which holds back even a
// forced fetch.
std::atomic<uint32_t> g_shiftBusy{0};
uint32_t ShiftBusy() { return g_shiftBusy.load(); }

// The image of item i as the tests write it: delay 100 + i, set A bytes 0x10 + i, set B 0x20 + i.
std::vector<uint8_t> FileImage(uint32_t items)
{
    std::vector<uint8_t> bytes(items * kArea);
    // Each item and each set gets its own byte value, so an image that lands in the wrong item or
    // the wrong set shows up in the comparison.
    for (uint32_t i = 0; i < items; ++i) {
        uint8_t *p = bytes.data() + i * kArea;
        const uint32_t delay = 100 + i;
        std::memcpy(p, &delay, 4);
        std::memset(p + 4, 0x10 + i, kSet);
        std::memset(p + 4 + kSet, 0x20 + i, kSet);
    }
    return bytes;
}

// True when all n bytes equal v, and also when n is 0.
bool AllBytes(const uint8_t *p, size_t n, uint8_t v)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != v) {
            return false;
        }
    }
    return true;
}

// Gives each test three configured echo items in a fresh directory, a channel context that points
// at them, a stopped clock and the two receiving tasks. Both the items and the context are engine
// state outside the fixture, so SetUp fills in the context and TearDown empties it again.
class ApaCoef : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)ApaComDebugLogValid(); // opens the library
        ASSERT_NE(Hook<void (*)()>("ApaTestClearCommands"), nullptr) << "the test voice library is not on the path";
        Hook<void (*)()>("ApaTestClearCommands")();
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(audtest::ReadXmlText(dir_, "<audiocfg><apa><item echoID=\"MIC01\"/><item echoID=\"MIC02\"/>"
                                             "<item echoID=\"B1\"/></apa></audiocfg>"),
                  0);
        ASSERT_EQ(AudmGetApaCfg()->itemCount, 3u);
        items_ = AudmGetApaCfg()->items;
        list_[0] = &items_[0];
        list_[1] = &items_[1];
        list_[2] = &items_[2];
        AudApaChnInfo &chn = *AudApaGetChnCtx();
        chn.echoList = list_;
        chn.echoCnt = 3;
        chn.enEchoTrack = 3;
        chn.refNum = 1;
        // Any nonzero handle counts as a live instance here; 7 is also what the test library's
        // create calls return. With handle 0, load and fetch return -1.
        chn.apaHandle = 7;
        SetLibCoef(0, 0, 0, 0);
        g_nowMs.store(0);
        g_shiftBusy.store(0);
        AudClockSetSeam(&kClock);
        AudApaSetShiftBusySource(ShiftBusy);
        // Comes after the clock seam is set, so that the 300 s interval is counted from the test
        // clock's 0 and not from real time.
        AudApaResetSaveSchedule();
        ASSERT_EQ(mctrl_.RegResult(), 0u);
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        mctrl_.Start();
        ctrl_.Start();
    }
    // The seams and the channel context outlive the fixture, and echoList points into its list_
    // member. Both are cleared here so that nothing later follows a pointer into a destroyed
    // fixture.
    void TearDown() override
    {
        mctrl_.Stop();
        ctrl_.Stop();
        AudClockSetSeam(nullptr);
        AudApaSetShiftBusySource(nullptr);
        AudApaSetBeforeRenameSeam(nullptr);
        AudApaSetAfterSizeCheckSeam(nullptr);
        AudApaChnInfo &chn = *AudApaGetChnCtx();
        chn.echoList = nullptr;
        chn.echoCnt = 0;
        chn.apaHandle = 0;
    }
    std::string MaecPath() const { return dir_ / "maecinfo"; }
    // The slave log lines that reached AUDMCTRL so far.
    std::vector<std::string> SlaveLines(size_t atLeast)
    {
        // The log lines arrive through the bus on another task, so the test has to wait before it
        // collects them. The wait counts messages of any kind; the size test below then picks out
        // the log records.
        EXPECT_TRUE(mctrl_.WaitCount(atLeast));
        std::vector<std::string> out;
        for (const audtest::Received &r : mctrl_.Take()) {
            if (r.data.size() == sizeof(AudSlaveLogRecord)) {
                AudSlaveLogRecord rec;
                std::memcpy(&rec, r.data.data(), sizeof(rec));
                out.emplace_back(rec.text);
            }
        }
        return out;
    }
    static bool Has(const std::vector<std::string> &lines, const std::string &text)
    {
        for (const std::string &l : lines) {
            if (l.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared before the tasks, so it is destroyed after them and the directory outlasts both.
    vyra::test::TempDir dir_;
    AudmApaItem *items_ = nullptr;
    AudmApaItem *list_[3] = {};
    RecordingTask mctrl_{"AUDMCTRL", 0};
    RecordingTask ctrl_{"AUDCTRL", 0};
};

// The size must match exactly: one byte too few rejects the whole file, not just its last item.
// The return value is 0 in every row, so a failed read shows only in the untouched items and the
// log line.
TEST_F(ApaCoef, FileOfExactlyItemsTimesTheAreaIsRead)
{
    struct Row {
        const char *name;
        long size; // -1: no file
        bool loaded;
    };
    const Row rows[] = {{"exact", 3 * static_cast<long>(kArea), true},
                        {"one byte short", 3 * static_cast<long>(kArea) - 1, false},
                        {"empty", 0, false},
                        {"missing", -1, false}};
    for (const Row &r : rows) {
        // Cleared for each row; otherwise the images loaded by the "exact" row would still be
        // there when the later rows expect zeros.
        for (uint32_t i = 0; i < 3; ++i) {
            std::memset(&items_[i].coef, 0, sizeof(items_[i].coef));
        }
        (void)unlink(MaecPath().c_str());
        if (r.size >= 0) {
            std::vector<uint8_t> bytes = FileImage(3);
            // Cuts the full three-item image to the row's size: "exact" keeps it whole, "one byte
            // short" drops the last byte of item 2's set B.
            bytes.resize(static_cast<size_t>(r.size));
            ASSERT_TRUE(vyra::test::WriteBytes(MaecPath(), bytes.data(), bytes.size()));
        }
        EXPECT_EQ(AudReadApaParams(), 0u) << r.name;
        for (uint32_t i = 0; i < 3; ++i) {
            const AudmApaCoefArea &a = items_[i].coef;
            EXPECT_EQ(a.delay, r.loaded ? 100 + i : 0u) << r.name << " item " << i;
            EXPECT_TRUE(AllBytes(a.coef[0], kSet, r.loaded ? 0x10 + i : 0)) << r.name << " item " << i;
            EXPECT_TRUE(AllBytes(a.coef[1], kSet, r.loaded ? 0x20 + i : 0)) << r.name << " item " << i;
        }
        if (!r.loaded) {
            EXPECT_TRUE(Has(SlaveLines(1), "Read Apa Params Failed")) << r.name;
        }
    }
}

// Global because the seam takes a plain function without an argument, so the path cannot be passed
// in.
std::string g_shortenPath;
// Leaves item 0's area, item 1's 4-byte delay and 1000 bytes of its set A.
void ShortenFile() { ASSERT_EQ(truncate(g_shortenPath.c_str(), static_cast<off_t>(kArea + 4 + 1000)), 0); }

// The file shrinks under the reader, after its size passed the check: the read stops inside the
// second item, the first keeps the file's image and the second and third keep what they held,
// whole (not the 1000 bytes that were read of the second's first set).
TEST_F(ApaCoef, ShortReadMidItemKeepsEarlierItems)
{
    for (uint32_t i = 0; i < 3; ++i) {
        items_[i].coef.delay = 7;
        std::memset(items_[i].coef.coef, 0x77, sizeof(items_[i].coef.coef));
    }
    std::vector<uint8_t> bytes = FileImage(3);
    ASSERT_TRUE(vyra::test::WriteBytes(MaecPath(), bytes.data(), bytes.size()));
    g_shortenPath = MaecPath();
    AudApaSetAfterSizeCheckSeam(ShortenFile);
    EXPECT_EQ(AudReadApaParams(), 0u);
    AudApaSetAfterSizeCheckSeam(nullptr);
    EXPECT_EQ(items_[0].coef.delay, 100u);
    EXPECT_TRUE(AllBytes(items_[0].coef.coef[1], kSet, 0x20));
    // Item 1's delay of 101 was still complete in the file, yet 7 is expected: an item is taken
    // over only once its whole area has been read.
    for (uint32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(items_[i].coef.delay, 7u) << i;
        EXPECT_TRUE(AllBytes(items_[i].coef.coef[0], kSet, 0x77)) << i;
    }
    EXPECT_TRUE(Has(SlaveLines(1), "Load maec params failed(fread Error, lRet[1000])"));
}

// A missing directory is not an error for the reader: it returns 0 and creates the directory, with
// access for the owner only.
TEST_F(ApaCoef, MissingCustomDirectoryIsCreatedPrivate)
{
    vyra::test::RemoveTree(dir_.path());
    EXPECT_EQ(AudReadApaParams(), 0u);
    struct stat st {};
    ASSERT_EQ(stat(dir_.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The library receives a flat list of blocks, entry = channel * references + reference. Two
// channels with one reference give 2 entries, three channels with two references give 6.
TEST_F(ApaCoef, LoadHandsEachActiveChannelsBlocksAndDelay)
{
    std::vector<uint8_t> bytes = FileImage(3);
    ASSERT_TRUE(vyra::test::WriteBytes(MaecPath(), bytes.data(), bytes.size()));
    ASSERT_EQ(AudReadApaParams(), 0u);
    uint32_t delays[APA_PARAM_CHN_NUM];
    uint8_t firstA[APA_COEF_LIST_MAX], firstB[APA_COEF_LIST_MAX];
    auto loaded = Hook<uint32_t (*)(uint32_t *, uint8_t *, uint8_t *)>("ApaTestLoaded");

    ASSERT_EQ(AudApaLoadCoef(2, 1), 0);
    ASSERT_EQ(loaded(delays, firstA, firstB), 2u) << "two channels, one reference";
    EXPECT_EQ(delays[0], 100u);
    EXPECT_EQ(delays[1], 101u);
    EXPECT_EQ(firstA[0], 0x10);
    EXPECT_EQ(firstA[1], 0x11);
    EXPECT_EQ(firstB[1], 0x21);

    ASSERT_EQ(AudApaLoadCoef(3, 2), 0);
    ASSERT_EQ(loaded(delays, firstA, firstB), 6u) << "entry i x 2 + j";
    // Entry 5 is channel 2, reference 1. Its block is the second one inside item 2's set A, so it
    // still carries 0x12.
    EXPECT_EQ(firstA[5], 0x12);
    EXPECT_EQ(AudApaGetParam()->coefBlockSize, APA_COEF_BLOCK_LEN);

    AudApaGetChnCtx()->apaHandle = 0;
    EXPECT_EQ(AudApaLoadCoef(2, 1), -1);
    EXPECT_EQ(AudApaFetchCoef(2, 1), -1);
}

// Follows the coefficients the whole way round: from the library into the items, from there to the
// file, and back into cleared items.
TEST_F(ApaCoef, FetchThenSaveWritesTheLibrarysBlocks)
{
    SetLibCoef(0, 555, 0x60, 0);
    ASSERT_EQ(AudApaFetchCoef(2, 1), 0);
    EXPECT_EQ(items_[0].coef.delay, 555u);
    EXPECT_EQ(items_[1].coef.delay, 555u);
    EXPECT_EQ(items_[2].coef.delay, 0u) << "not among the two fetched";
    EXPECT_TRUE(AllBytes(items_[0].coef.coef[0], APA_COEF_BLOCK_LEN, 0x60));
    EXPECT_TRUE(AllBytes(items_[1].coef.coef[0], APA_COEF_BLOCK_LEN, 0x61));
    EXPECT_TRUE(AllBytes(items_[1].coef.coef[1], APA_COEF_BLOCK_LEN, 0xA1));
    EXPECT_TRUE(AllBytes(items_[0].coef.coef[0] + APA_COEF_BLOCK_LEN, APA_COEF_BLOCK_LEN, 0))
        << "the second reference's block was not listed";

    AudSaveApaParams();
    const std::string file = vyra::test::ReadFile(MaecPath());
    // All three areas are written although only two channels were fetched. The reader accepts
    // nothing but the full size, so a shorter file would be lost at the next start.
    ASSERT_EQ(file.size(), 3 * kArea);
    const auto *b = reinterpret_cast<const uint8_t *>(file.data());
    // 555 is 0x22B, so the file begins with 0x2B and then 0x02.
    EXPECT_EQ(b[0], 555 & 0xff) << "little-endian delay";
    EXPECT_EQ(b[1], 555 >> 8);
    EXPECT_EQ(b[4], 0x60);
    EXPECT_EQ(b[kArea + 4 + kSet], 0xA1);
    EXPECT_EQ(b[2 * kArea + 4], 0);
    EXPECT_EQ(access((MaecPath() + ".tmp").c_str(), F_OK), -1) << "the temporary file was renamed";

    // Read back after a restart: the same images.
    for (uint32_t i = 0; i < 3; ++i) {
        std::memset(&items_[i].coef, 0, sizeof(items_[i].coef));
    }
    ASSERT_EQ(AudReadApaParams(), 0u);
    EXPECT_EQ(items_[1].coef.delay, 555u);
    EXPECT_TRUE(AllBytes(items_[1].coef.coef[1], APA_COEF_BLOCK_LEN, 0xA1));
}

// The library's result 5 comes back from the fetch as 1. The save check still returns 0 after a
// refusal, so only the absence of a message shows that nothing is to be saved.
TEST_F(ApaCoef, RefusedFetchChangesNothingAndSavesNothing)
{
    items_[0].coef.delay = 42;
    SetLibCoef(5, 999, 0x70, 0);
    AudApaGetParam()->coefDelay = 12345; // stale word of an earlier exchange
    EXPECT_EQ(AudApaFetchCoef(3, 1), 1);
    EXPECT_EQ(items_[0].coef.delay, 42u) << "the library's refusal leaves the delays";

    AudApaForceCoefSave();
    EXPECT_EQ(AudApaCoefSaveCheck(), 0);
    // A later good check sends its message; had the refused one sent, it would arrive first.
    SetLibCoef(0, 7, 0x30, 0);
    // The clock stays at 0 in this test, so a check is due only when forced. The request is made
    // again here so that this check is due whatever the refused one did with the first.
    AudApaForceCoefSave();
    EXPECT_EQ(AudApaCoefSaveCheck(), 0);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    std::vector<audtest::Received> got = ctrl_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUD_SAVE_FIR_PARAM);
    EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMAEC));
    EXPECT_EQ(items_[0].coef.delay, 7u);
}

// A check is due once 300000 ms have passed since the last one that fetched, or when forced. A
// force blocked by a shift check stays pending: set at 300003, it takes effect at 300004. A clock
// that has gone back makes the check due at once and becomes the new base, so after 1000 the next
// is due at 301000.
TEST_F(ApaCoef, SaveCadenceFollowsTheMonotonicClock)
{
    struct Step {
        const char *name;
        uint64_t now;
        bool force;
        uint32_t busy;
        bool fetches;
    };
    const Step steps[] = {
        {"first check at 0", 0, false, 0, false},
        {"just before 300 s", 299999, false, 0, false},
        {"at 300 s", 300000, false, 0, true},
        {"right after", 300001, false, 0, false},
        {"forced", 300002, true, 0, true},
        {"forced but a shift check runs", 300003, true, 1, false},
        {"the shift check ended, still forced", 300004, false, 0, true},
        {"a clock earlier than the last check", 1000, false, 0, true},
        {"300 s after that", 301000, false, 0, true},
    };
    size_t messages = 0;
    for (const Step &s : steps) {
        // The time and the busy state are set before the check because it reads both. Each fetch
        // must also send one save request, so messages ends at 5.
        const unsigned before = FetchesSeen();
        g_nowMs.store(s.now);
        g_shiftBusy.store(s.busy);
        if (s.force) {
            AudApaForceCoefSave();
        }
        EXPECT_EQ(AudApaCoefSaveCheck(), 0) << s.name;
        EXPECT_EQ(FetchesSeen(), before + (s.fetches ? 1u : 0u)) << s.name;
        messages += s.fetches ? 1u : 0u;
    }
    ASSERT_TRUE(ctrl_.WaitCount(messages));
    EXPECT_EQ(ctrl_.Take().size(), messages);

    AudApaGetChnCtx()->apaHandle = 0;
    // The last fetch was at 301000, so 699 s have passed and the check is due. That matters
    // because a check that is not due returns 0 before the missing handle can show.
    g_nowMs.store(1000000);
    EXPECT_EQ(AudApaCoefSaveCheck(), -1) << "due, but no instance";
}

// The crash leaves without exit handlers: the child's own folder (its fixture's, in the program
// the death test runs again) goes first.
void CrashBeforeRename()
{
    vyra::test::RemoveOwnTempDirs();
    _exit(7);
}

TEST_F(ApaCoef, CrashBetweenWriteAndRenameKeepsTheOldFile)
{
    std::vector<uint8_t> old = FileImage(3);
    ASSERT_TRUE(vyra::test::WriteBytes(MaecPath(), old.data(), old.size()));
    SetLibCoef(0, 9, 0x50, 0);
    ASSERT_EQ(AudApaFetchCoef(3, 1), 0);
    // This style starts the test program again for the death statement instead of only forking,
    // which suits a process where the two task threads are already running. The seam is set inside
    // the statement, so it exists only in the child, and the parent's later save runs through to
    // the rename.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AudApaSetBeforeRenameSeam(CrashBeforeRename);
            AudSaveApaParams();
        },
        ::testing::ExitedWithCode(7), "");
    const std::string now = vyra::test::ReadFile(MaecPath());
    EXPECT_TRUE(now.size() == old.size() && std::memcmp(now.data(), old.data(), old.size()) == 0)
        << "the old file is whole";
    // The next save replaces it.
    AudSaveApaParams();
    const std::string after = vyra::test::ReadFile(MaecPath());
    ASSERT_EQ(after.size(), 3 * kArea);
    // Byte 4 is the first byte of item 0's set A, which now holds the fetched pattern.
    EXPECT_EQ(static_cast<uint8_t>(after[4]), 0x50);
}

// AUDMAEC fetches (the library writes every block with a new pattern and delay each time) and
// asks for saves while AUDCTRL saves over and over: every file written holds one fetch's images
// whole, and every request reached AUDCTRL.
TEST_F(ApaCoef, ConcurrentFetchAndSaveNeverMixImages)
{
    // Delay and pattern advance together, starting from 1000 and 0. The low byte of delay - 1000
    // therefore always equals the pattern, which ties a file's delay to its blocks.
    SetLibCoef(0, 1000, 0, 1);
    // Done before the thread starts, so that even the first save finds a fetched image. Zeroed
    // items would fail the check that ties delay to pattern.
    ASSERT_EQ(AudApaFetchCoef(3, 1), 0);
    constexpr size_t kRounds = 40;
    std::atomic<bool> done{false};
    std::thread maec([&done] {
        // Each round fetches twice, once inside the forced check and once directly, but only the
        // check sends a save request. That is why kRounds messages are expected at the end.
        for (size_t i = 0; i < kRounds; ++i) {
            AudApaForceCoefSave();
            (void)AudApaCoefSaveCheck();
            (void)AudApaFetchCoef(3, 1);
        }
        done.store(true);
    });
    int saves = 0;
    bool whole = true;
    // Saves at least three times even if the other thread finishes early, and stops at the first
    // mixed file. The test thread does the saving itself; the AUDCTRL task only records the
    // requests.
    while ((!done.load() || saves < 3) && whole) {
        AudSaveApaParams();
        ++saves;
        const std::string file = vyra::test::ReadFile(MaecPath());
        ASSERT_EQ(file.size(), 3 * kArea);
        const auto *b = reinterpret_cast<const uint8_t *>(file.data());
        uint32_t delay0;
        std::memcpy(&delay0, b, 4);
        const uint8_t p0 = b[4];
        // All areas must carry the delay and pattern of item 0. With delay 1005 the pattern is 5,
        // so item 2 must hold 0x07 in set A and 0x47 in set B. Only the first block of each set is
        // compared because the fetches list one reference.
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t *area = b + c * kArea;
            uint32_t delay;
            std::memcpy(&delay, area, 4);
            whole = whole && delay == delay0 && AllBytes(area + 4, APA_COEF_BLOCK_LEN, static_cast<uint8_t>(p0 + c)) &&
                    AllBytes(area + 4 + kSet, APA_COEF_BLOCK_LEN, static_cast<uint8_t>(p0 + 0x40 + c));
        }
        // Catches a file whose areas agree with each other but pair the delay of one fetch with
        // the blocks of another.
        whole = whole && static_cast<uint8_t>(delay0 - 1000u) == p0;
        EXPECT_TRUE(whole) << "save " << saves << " holds images of different fetches";
    }
    maec.join();
    // The clock stands still, so every one of these requests comes from a force. A lost force or a
    // dropped message would leave the count below kRounds.
    ASSERT_TRUE(ctrl_.WaitCount(kRounds));
    EXPECT_EQ(ctrl_.Take().size(), kRounds);
}

}  // namespace
