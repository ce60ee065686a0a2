// The plug-in frame: the exports as the engine binds them, the parameter checks, the codec
// libraries' memory and log callbacks and the processor rule of the capability answer.
#include <dlfcn.h>

#include <cstdarg>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "enc_os_adapt.h"
#include "h264se_harness.h"
#include "sw_codec_callbacks.h"
#include "vyra_os_mem.h"
#include "vyra_test_temp_dir.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Allocation records exist only when monitoring starts before the first allocation.
const int g_monitoring = OsMemInitMemMange();

TEST(PluginExports, EngineBindsAllElevenNames)
{
    // RTLD_NOW resolves the library's undefined symbols at load time, so one that cannot be
    // resolved fails the next check with its dlerror text instead of surfacing at a first call.
    // RTLD_LOCAL keeps the names out of the global scope, which is why the lookups below go
    // through the handle.
    void *lib = dlopen(H264SE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name :
         {"VyraVideoCodecInit", "VyraVideoCodecRegisterThreadPool", "VyraVideoGetCodecAbility",
          "VyraVideoCreateEncoder", "VyraVideoDeleteEncoder", "VyraVideoPauseEncoder", "VyraVideoUpdateEncParam",
          "VyraVideoEncOneImage", "VyraVideoGetDotTrace", "VyraVideoSetDebugTrace", "VyraVideoCodecSetCapReport",
          "SoftwareMalloc", "SoftwareFree", "SoftwareCodecMalloc", "SoftwareCodecFree", "SoftwareCodecLog",
          "SoftwareH265CodecLog"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    auto ability = reinterpret_cast<VyraVideoGetCodecAbilityFunc>(dlsym(lib, "VyraVideoGetCodecAbility"));
    VyraVideoCodecAbility a;
    std::memset(&a, 0, sizeof(a));
    ASSERT_EQ(ability(&a), 0);
    // Both rates are one 1920 x 1080 picture times a frame rate, in blocks of 256 pixels: 2073600
    // / 256 = 8100, then 8100 * 60 = 486000 and 8100 * 30 = 243000.
    EXPECT_TRUE(a.maxMbPerSec == 486000u || a.maxMbPerSec == 243000u);
    EXPECT_EQ(a.maxMbPerSec, IsSoftHighCpu() ? 486000u : 243000u);
    dlclose(lib);
}

// The capability answer names a usable encoder of 1920 x 1080 (main control drops a record whose
// first two bytes are 0, and the share then asks for a picture this encoder cannot make), and the
// rate divided by that picture is the encoder's frame rate: 30 frames/s, or 60 on a strong processor.
TEST(PluginExports, TheCapabilityAnswerNamesAUsableEncoderOfItsPictureSize)
{
    VyraVideoCodecAbility a;
    std::memset(&a, 0, sizeof(a));
    ASSERT_EQ(VyraVideoGetCodecAbility(&a), 0);
    // raw aliases the structure, so reads after the second memset below see the second answer and
    // not the first.
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&a);
    EXPECT_EQ(raw[0], 1u) << "usable";
    EXPECT_EQ(raw[1], 1u) << "an encoder";
    EXPECT_EQ(a.maxWidth, 1920u);
    EXPECT_EQ(a.maxHeight, 1080u);
    EXPECT_EQ(a.minWidth, 240u);
    EXPECT_EQ(a.minHeight, 180u);
    // With 486000 this is 124416000 / 2073600 = 60 and with 243000 it is 30, both without a
    // remainder.
    EXPECT_EQ(uint64_t(a.maxMbPerSec) * 256u / (uint64_t(a.maxWidth) * a.maxHeight), IsSoftHighCpu() ? 60u : 30u);
    // The profile flags main control reads at 44..49: Baseline (index 0) and High (index 2).
    const uint8_t profiles[6] = {raw[44], raw[45], raw[46], raw[47], raw[48], raw[49]};
    const uint8_t expected[6] = {1u, 0u, 1u, 0u, 0u, 0u};
    EXPECT_EQ(std::memcmp(profiles, expected, sizeof(expected)), 0);
    // The second call starts from a non-zero fill to tell written bytes from untouched ones. The 0
    // compared at byte 45 above came from the first memset, not from the answer.
    std::memset(&a, 0xA5, sizeof(a));
    ASSERT_EQ(VyraVideoGetCodecAbility(&a), 0);
    EXPECT_EQ(raw[45], 0xA5u) << "a byte the answer does not name stays as the engine set it";
}

// One way to spoil an otherwise good record. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer.
struct BadParamCase {
    const char *what;
    void (*spoil)(VyraVideoEncAdaptInfo &);
    int expected;
};

TEST(PluginExports, CreateRefusesBadParametersWithTheirCodes)
{
    // The numeric cases sit just past a limit, such as 61 for 60 frames/s or 9 and 30001 around
    // 10..30000. The bit rates give -1 because they get as far as the encoder's set-up, while 61
    // frames/s is refused earlier with -14.
    const BadParamCase cases[] = {
        {"no output callback", [](VyraVideoEncAdaptInfo &a) { a.encParam.encCallback.encDataOutProcess = nullptr; }, -2},
        {"no clock", [](VyraVideoEncAdaptInfo &a) { a.encParam.encCallback.getClockTime = nullptr; }, -2},
        {"channel 16", [](VyraVideoEncAdaptInfo &a) { a.encParam.channel = 16; }, -21},
        {"rc type 5", [](VyraVideoEncAdaptInfo &a) { a.encParam.rcType = 5; }, -14},
        {"fps 61", [](VyraVideoEncAdaptInfo &a) { a.encParam.frameRate = 61; }, -14},
        {"odd width", [](VyraVideoEncAdaptInfo &a) { a.encParam.width = 321; }, -14},
        {"hardware codec type", [](VyraVideoEncAdaptInfo &a) { a.encParam.codecType = 2; }, -3},
        {"profile 88", [](VyraVideoEncAdaptInfo &a) { a.encParam.profile = 88; }, -3},
        {"QP 52", [](VyraVideoEncAdaptInfo &a) { a.encParam.qp[1] = 52; }, -3},
        {"bit rate 9", [](VyraVideoEncAdaptInfo &a) { a.encParam.bitRate = 9; }, -1},
        {"bit rate 30001", [](VyraVideoEncAdaptInfo &a) { a.encParam.bitRate = 30001; }, -1},
    };
    for (const auto &c : cases) {
        // A new record for each case keeps one spoiled field from reaching the next, so the code
        // returned belongs to that field alone.
        VyraVideoEncAdaptInfo a = MakeEncoderRecord(5, 320, 240, 30, 500, 0);
        c.spoil(a);
        EXPECT_EQ(VyraVideoCreateEncoder(&a), c.expected) << c.what;
        // A refused creation must leave nothing registered. The lookup uses the spoiled record's
        // channel, so the manager also has to answer nullptr for channel 16.
        EXPECT_EQ(EncoderManager::GetInstance().GetEncoder(a.encParam.channel), nullptr) << c.what;
    }
    EXPECT_EQ(VyraVideoCreateEncoder(nullptr), -20);
    VyraVideoEncAdaptInfo a = MakeEncoderRecord(5, 320, 240, 30, 500, 0);
    EXPECT_EQ(VyraVideoEncOneImage(&a, nullptr), -22);
    // No creation succeeded with this record, so there is nothing to delete, and the code is the
    // one channel 16 gets at creation.
    EXPECT_EQ(VyraVideoDeleteEncoder(&a), -21);
}

// ---- Codec library callbacks -----------------------------------------------------------------

TEST(CodecCallbacks, AllocationsAreMonitoredUnderTheModuleTag)
{
    // Without monitoring the record lookups below would fail for a reason that has nothing to do
    // with the callbacks, so the test stops here.
    ASSERT_EQ(g_monitoring, 0);
    const struct {
        int size;
        bool block;
    } cases[] = {{0, false}, {-5, false}, {1, true}, {4096, true}};
    for (const auto &c : cases) {
        void *a = SoftwareMalloc(c.size);
        // Both allocation entries get the same size and must agree: null for zero and negative
        // sizes, a block from one byte up.
        void *b = SoftwareCodecMalloc(nullptr, c.size);
        EXPECT_EQ(a != nullptr, c.block) << c.size;
        EXPECT_EQ(b != nullptr, c.block) << c.size;
        if (a != nullptr) {
            MemRec rec;
            ASSERT_GE(SysMemCheckUserAddr(a, &rec), 0);
            EXPECT_STREQ(rec.file, "SoftwareCommon");
            EXPECT_EQ(rec.line, 23u);
            // The alignment has to hold for the 1-byte request as well as for the 4096-byte one.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
            std::memset(a, 0x5A, static_cast<size_t>(c.size));
        }
        // For the sizes 0 and -5 the pointer is null, so this also covers the -1 that freeing null
        // returns.
        EXPECT_EQ(SoftwareFree(a), a != nullptr ? 0 : -1);
        // This free is called with null for the refused sizes and must tolerate it. For a real
        // block the release is checked through the monitor, which no longer knows the address.
        SoftwareCodecFree(nullptr, b);
        if (b != nullptr) {
            EXPECT_EQ(SysMemCheckUserAddr(b, nullptr), -1); // gone
        }
    }
    EXPECT_EQ(SoftwareFree(nullptr), -1);
}

// Both taps append here as pairs of level and text. Log levels are shifted by 100 so that a log
// line and a trace line of the same level stay distinct.
struct Heard {
    std::vector<std::pair<uint32_t, std::string>> lines;
};
Heard g_heard;

void TapLog(uint32_t level, const char *text)
{
    g_heard.lines.push_back({100 + level, text});
}

// Keeps the line level and puts the function name before the text, so a test can tell which entry
// produced it. The longest line tested is 17 + 255 = 272 characters, which fits the buffer, so a
// cut seen there is not made by this tap.
void TapTrace(uint32_t, uint32_t lineLevel, const char *, const char *func, uint32_t, const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    g_heard.lines.push_back({lineLevel, std::string(func) + ":" + text});
}

TEST(CodecCallbacks, LogLevelsGoToLogOrTraceAndLongLinesAreCut)
{
    CodecSeamSetLogTap(TapLog);
    CodecSeamSetTrace(TapTrace);
    // Level 0 goes to the module log as an error. Levels 1 to 3 go to the trace one level higher,
    // for example 2 becomes 3, and levels outside 0..3 are dropped.
    const struct {
        int level;
        uint32_t heardLevel; // 100 + log level for the module log, else the trace level; 0 nothing
    } cases[] = {{0, 100 + VYRA_OM_LOG_LEVEL_ERROR}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {7, 0}, {-1, 0}};
    for (const auto &c : cases) {
        g_heard.lines.clear();
        SoftwareCodecLog(nullptr, c.level, "line %d", c.level);
        if (c.heardLevel == 0) {
            EXPECT_TRUE(g_heard.lines.empty()) << c.level;
            continue;
        }
        ASSERT_EQ(g_heard.lines.size(), 1u) << c.level;
        EXPECT_EQ(g_heard.lines[0].first, c.heardLevel);
        EXPECT_NE(g_heard.lines[0].second.find("SoftwareCodecLog line " + std::to_string(c.level)),
                  std::string::npos)
            << g_heard.lines[0].second;
    }
    g_heard.lines.clear();
    std::string longText(300, 'x');
    SoftwareH265CodecLog(nullptr, 1, "%s", longText.c_str());
    ASSERT_EQ(g_heard.lines.size(), 1u);
    // Of the 300 characters 255 remain, and the prefix does not count towards them. The H.265
    // entry passes its own function name but shares the text prefix of the other entry.
    EXPECT_EQ(g_heard.lines[0].second, "SoftwareH265CodecLog:SoftwareCodecLog " + std::string(255, 'x'));
    CodecSeamSetLogTap(nullptr);
    CodecSeamSetTrace(nullptr);
}

// ---- Processor rule --------------------------------------------------------------------------------

TEST(EncOsAdapt, StrongProcessorsByNameAndCount)
{
    // Neighbouring rows straddle the model limits: i7-7700 fails and i7-8565U passes, Ryzen 5
    // 3500U fails and 5600H passes. Neither condition is enough alone: an i9 with a count of 4 is
    // refused, and so is an unlisted name with 64.
    const struct {
        unsigned count;
        const char *name;
        bool strong;
    } cases[] = {
        {8, "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", false},
        {8, "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", true},
        {8, "Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz", false},
        {8, "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz", true},
        {8, "Intel(R) Core(TM) i9-9900K CPU @ 3.60GHz", true},
        {8, "Intel(R) Core(TM) i3-10100 CPU @ 3.60GHz", false},
        {4, "Intel(R) Core(TM) i9-9900K CPU @ 3.60GHz", false},
        {6, "Intel(R) Core(TM) i7", false}, // the model digit lies beyond the end
        {8, "AMD Ryzen 5 3500U with Radeon Vega Mobile Gfx", false},
        {8, "AMD Ryzen 5 5600H with Radeon Graphics", true},
        {8, "AMD Ryzen 7 1700 Eight-Core Processor", false},
        {8, "AMD Ryzen 7 2700X Eight-Core Processor", true},
        {16, "AMD Ryzen 9 5950X 16-Core Processor", true},
        {8, "AMD Ryzen 3 3200G", false},
        {8, "AMD EPYC 7763 64-Core Processor", false},
        {64, "ARM Neoverse-N1", false},
    };
    for (const auto &c : cases) {
        // Count and name are passed in, so the result does not depend on the machine running the
        // test.
        EXPECT_EQ(EncAdaptSoftHighCpuFor(c.count, c.name), c.strong) << c.count << " " << c.name;
    }
}

TEST(EncOsAdapt, ProcessorNameIsTheModelNameLine)
{
    // The scratch directory stands in for the file system root, so the reader parses a known file
    // instead of the host's.
    const vyra::test::TempDir scratch("h264se_cpuinfo");
    ASSERT_FALSE(scratch.path().empty());
    const char *tmpl = scratch.path().c_str();
    std::string rootPath = tmpl;
    std::string proc = rootPath + "/proc";
    ASSERT_EQ(mkdir(proc.c_str(), 0700), 0);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Its second model name line checks that the first one wins.
    std::ofstream(proc + "/cpuinfo") << "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                        "model name\t: 11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz\n"
                                        "processor\t: 1\nmodel name\t: other\n";
    EXPECT_EQ(EncAdaptReadProcessorName(rootPath), "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz");
    EXPECT_EQ(EncAdaptReadProcessorName(rootPath + "/none"), "");
    // rmdir removes empty directories only, so the order is file, proc, then root.
    unlink((proc + "/cpuinfo").c_str());
    rmdir(proc.c_str());
    rmdir(rootPath.c_str());
}

TEST(EncOsAdapt, QueueAndSmoothingByStreamType)
{
    const struct {
        uint32_t kind;
        unsigned queue, delay;
    } cases[] = {{0, 20, 176}, {1, 1, 0}, {2, 1, 0}, {9, 1, 0}};
    for (const auto &c : cases) {
        VyraVideoCodecEncParam p;
        std::memset(&p, 0, sizeof(p));
        p.streamKind = c.kind;
        unsigned queue = 1, delay = 0;
        EncAdaptSoftSetDelayData(p, queue, delay);
        EXPECT_EQ(queue, c.queue) << c.kind;
        EXPECT_EQ(delay, c.delay) << c.kind;
    }
}

// A main stream of a captured screen takes the auxiliary streams' road; a camera's main stream
// keeps its smoothing, and the auxiliary streams' answers do not change.
TEST(EncOsAdapt, QueueAndSmoothingBySource)
{
    // The source matters for kind 0 alone: a screen turns 20 and 176 into 1 and 0, while kind 1
    // gives the same answer either way.
    const struct {
        uint32_t kind;
        bool screen;
        unsigned queue, delay;
    } cases[] = {{0, true, 1, 0}, {0, false, 20, 176}, {1, true, 1, 0}, {1, false, 1, 0}, {2, true, 1, 0}};
    for (const auto &c : cases) {
        VyraVideoCodecEncParam p;
        std::memset(&p, 0, sizeof(p));
        p.streamKind = c.kind;
        unsigned queue = 1, delay = 0;
        EncAdaptSoftSetSourceDelayData(p, c.screen, queue, delay);
        EXPECT_EQ(queue, c.queue) << c.kind << " " << c.screen;
        EXPECT_EQ(delay, c.delay) << c.kind << " " << c.screen;
    }
}

} // namespace

namespace {

std::vector<std::string> g_initLines;
void InitTap(uint32_t, const char *text)
{
    g_initLines.push_back(text);
}

// Rates outside 1..60 frames/s and 10..30000 kbit/s fail the set-up with -8 and two lines (the
// manager turns any failed set-up into -1).
TEST(EncoderInit, OutOfRangeRatesFailTheParameterCheck)
{
    // Each row breaks one rate and keeps the other valid, so the expected line can come from that
    // rate only.
    const struct {
        uint32_t fps, kbps;
        const char *line;
    } cases[] = {{0, 500, "Invalid framerate : 0, must be in range[1-60]"},
                 {61, 500, "Invalid framerate : 61, must be in range[1-60]"},
                 {30, 9, "Invalid bitrate : 9, must be in range[10-30000]kbps"},
                 {30, 30001, "Invalid bitrate : 30001, must be in range[10-30000]kbps"}};
    CodecSeamSetLogTap(InitTap);
    for (const auto &c : cases) {
        g_initLines.clear();
        // The encoder is built directly, bypassing the manager. Through creation, 61 frames/s
        // would stop at -14 and never reach this check.
        H264SwEncoder encoder(0, 5);
        VyraVideoEncAdaptInfo a = MakeEncoderRecord(5, 320, 240, c.fps, c.kbps, 0);
        EXPECT_EQ(encoder.Init(a.encParam), -8) << c.line;
        // Searches for a substring, so text placed around the message does not matter. Both the
        // specific reason and the general failure line must be present.
        auto has = [](const std::string &t) {
            return std::any_of(g_initLines.begin(), g_initLines.end(),
                               [&](const std::string &l) { return l.find(t) != std::string::npos; });
        };
        EXPECT_TRUE(has(c.line)) << c.line;
        EXPECT_TRUE(has("CheckEncParam failed!")) << c.line;
    }
    CodecSeamSetLogTap(nullptr);
}

} // namespace
