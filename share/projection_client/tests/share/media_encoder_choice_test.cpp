// The encoder's fit to the computer: the processor class from cpuinfo fixtures, the frame limits,
// the size choice and frame-rate policy, the frame-adjust tables' structure and the pen sampler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "projection_client_desktop_adapter.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "session_records.h"
#include "vyra_test_temp_dir.h"

namespace {

// A cpuinfo file of n processors, each with the model name.
void WriteCpuInfo(const std::string &root, const std::string &model, int n)
{
    // An ofstream does not create missing directories, so the proc directory must exist before the
    // file is opened. A directory that is already there is no error, so a root can be written
    // again.
    std::filesystem::create_directories(root + "/proc");
    std::ofstream out(root + "/proc/cpuinfo");
    for (int i = 0; i < n; ++i) {
        // The empty line closes one processor's block, and the tab before the colon is the same
        // key form that the direct parser check in the first test uses.
        out << "processor\t: " << i << "\nvendor_id\t: x\nmodel name\t: " << model << "\ncache size\t: 8192 KB\n\n";
    }
}

// Each case writes its model name to a cpuinfo file under its own root, points the library there,
// sets the processor count and asks for the class. Name and count arrive by separate ways, so both
// conditions can be varied alone: the 5600H is strong with 12 processors and not with 4, while two
// i5 names with 8 processors each differ in the result.
TEST(EncoderChoice, ProcessorClassFromCpuInfo)
{
    vyra::test::TempDir dir;
    struct Case {
        const char *model;
        // This count goes in through the seam and need not match the file, which lists two
        // processors in each case.
        uint32_t processors;
        bool strong;
    } cases[] = {
        {"Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", 8u, false},
        {"11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", 8u, true},
        {"AMD Ryzen 5 3500U with Radeon Vega Mobile Gfx", 8u, false},
        {"AMD Ryzen 5 5600H with Radeon Graphics", 12u, true},
        {"AMD Ryzen 5 5600H with Radeon Graphics", 4u, false},   // too few processors
        {"Intel(R) Core(TM) i7-8550U", 8u, true},                // above 7
        {"Intel(R) Core(TM) i7-4770", 8u, false},
        {"Intel(R) Core(TM) i7-1260P", 12u, true},               // below 2
        {"Intel(R) Core(TM) i3-1115G4", 8u, false},
        {"Intel(R) Core(TM) i9-9900K", 16u, true},
        {"Intel(R) Core(TM) Ultra 7 155H", 16u, true},
        {"Intel(R) Xeon(R) Gold 6338", 64u, false},
        {"AMD Ryzen 7 2700X Eight-Core Processor", 16u, true},
        {"AMD Ryzen 7 1700", 16u, false},
        {"AMD Ryzen 3 5300U", 8u, false},
        {"AMD Ryzen 9 7950X", 32u, true},
        {"ARMv8 Processor rev 0", 8u, false},
        // Names cut before the model digit are not strong (nothing read past the text).
        {"Intel(R) Core(TM) i5", 8u, false},
        {"Intel(R) Core(TM) i7-", 8u, false},
        {"AMD Ryzen 5 ", 8u, false},
        {"AMD Ryzen 7", 8u, false},
        {"", 8u, false},
    };
    for (const Case &c : cases) {
        // The loop variable has to be a reference into the array: its address minus the array's
        // start is the case's index, here used as the directory name. With a copy the subtraction
        // would have no meaning.
        const std::string root = dir.path() + "/" + std::to_string(&c - cases);
        WriteCpuInfo(root, c.model, 2);
        ProjectionClientSeamSetCpuRoot(root.c_str());
        ProjectionClientSeamSetCpuCount(c.processors);
        EXPECT_EQ(IsSoftHighCpu(), c.strong) << c.model << " x" << c.processors;
    }
    // A missing file reads as no name.
    ProjectionClientSeamSetCpuRoot((dir.path() + "/none").c_str());
    // Eight processors are enough for the i5-1135G7 above, so the refusal that follows comes from
    // the absent name and not from a low count.
    ProjectionClientSeamSetCpuCount(8u);
    EXPECT_FALSE(IsSoftHighCpu());
    // The root and the count outlive this test inside the library, so both are handed back before
    // the temporary directory goes away. Otherwise a later test could be judged by this fixture.
    ProjectionClientSeamSetCpuRoot(nullptr);
    ProjectionClientSeamSetCpuCount(0u);
    // The brand text is bounded.
    const std::string longName(2000, 'x');
    // Of the 2000 characters 511 are kept. A text that has no model name line gives an empty name,
    // as the next check shows.
    EXPECT_EQ(ProjectionClientCpuNameFromInfo("model name\t: " + longName + "\n").size(), 511u);
    EXPECT_EQ(ProjectionClientCpuNameFromInfo("processor : 0\n"), "");
}

// The limit keeps the picture's proportions and does not enlarge. For a new terminal 1920 x 1200
// is bound by its height: 1080 / 1200 is 0.9, and 1920 x 0.9 gives 1728. 3000 x 1000 is bound by
// its width: 1920 / 3000 is 0.64, which gives 640 lines. An upright screen is held to the same
// limit turned, and 1280 x 720 passes unchanged.
TEST(EncoderChoice, ScreenFrameLimits)
{
    struct Case {
        uint32_t w, h;
        bool newTerminal, highRes;
        uint32_t ow, oh;
    } cases[] = {
        {2560, 1440, true, true, 1920, 1080},  {1440, 2560, true, true, 1080, 1920},
        {1920, 1200, true, true, 1728, 1080},  {3000, 1000, true, true, 1920, 640},
        {1280, 720, true, true, 1280, 720},    {5120, 2880, false, true, 3840, 2160},
        {3840, 2160, false, true, 3840, 2160}, {5120, 2880, false, false, 1280, 720},
        {2560, 1600, false, true, 2560, 1600},
    };
    for (const Case &c : cases) {
        // Both results start at zero in each round, so a call that wrote nothing could not pass on
        // the previous case's size.
        uint32_t w = 0;
        uint32_t h = 0;
        ASSERT_TRUE(ProjectionClientScreenFrameLimit(c.w, c.h, c.newTerminal, c.highRes, &w, &h));
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h;
    }
    // Seven is a marker: a zero width is refused, and the width still being 7 afterwards shows
    // that the refusal left the caller's value alone.
    uint32_t w = 7;
    uint32_t h = 7;
    EXPECT_FALSE(ProjectionClientScreenFrameLimit(0u, 1080u, true, true, &w, &h));
    EXPECT_EQ(w, 7u);
}

// The return value names the rule that chose the size, and the checks need it because different
// rules can give equal sizes. In these cases 3 keeps the first size, made even; 4 falls back to
// the level's size; 1 and 2 take the first or the second size.
TEST(EncoderChoice, SizeChoiceCases)
{
    H264LevelLimits l85{};
    ASSERT_EQ(ProjectionClientGetH264LevelLimits(85u, &l85), 0u);
    H264LevelLimits l50{};
    ASSERT_EQ(ProjectionClientGetH264LevelLimits(50u, &l50), 0u);
    // These limits stay all zero instead of coming from the level lookup. They lead to case 2
    // below even with the larger first argument.
    H264LevelLimits none{};
    // The two results are shared by all the calls and not cleared in between, so each size check
    // belongs to the call directly above it and must stay behind it.
    uint32_t w = 0;
    uint32_t h = 0;
    EXPECT_EQ(AdjPolicyCapsParam(2048u, l85, 1920u, 1081u, 1920u, 1080u, &w, &h), 3u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u) << "the odd height loses its lowest bit";
    EXPECT_EQ(AdjPolicyCapsParam(2048u, l85, 2560u, 1600u, 0u, 0u, &w, &h), 4u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(AdjPolicyCapsParam(2048u, l85, 1600u, 2560u, 0u, 0u, &w, &h), 4u);
    EXPECT_EQ(w, 1080u) << "upright screens get the level's size turned";
    EXPECT_EQ(h, 1920u);
    EXPECT_EQ(AdjPolicyCapsParam(2048u, l50, 1920u, 1080u, 0u, 0u, &w, &h), 4u);
    EXPECT_EQ(w, 704u) << "a small level size becomes 704 x 576";
    EXPECT_EQ(h, 576u);
    // With 100 as the first argument the smaller of the two sizes wins. This call and the next
    // swap the sizes: both end at a width of 1280, and just the return value tells which argument
    // it came from.
    EXPECT_EQ(AdjPolicyCapsParam(100u, l85, 1280u, 720u, 1920u, 1080u, &w, &h), 1u);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(AdjPolicyCapsParam(100u, l85, 1920u, 1080u, 1280u, 720u, &w, &h), 2u);
    EXPECT_EQ(w, 1280u);
    // 640 x 480 is 307200 pixels, below 405504, which is exactly 704 x 576, so the size is raised
    // to that.
    EXPECT_EQ(AdjPolicyCapsParam(2048u, none, 1920u, 1080u, 640u, 480u, &w, &h), 2u);
    EXPECT_EQ(w, 704u) << "case 2 below 405504 pixels";
    EXPECT_EQ(h, 576u);
}

// Every case is the base input with a few members changed, so its result can be read against the
// first case. The rate is scaled by the ratio of the format's pixels to the picture's, rounded and
// then capped: 1920 x 1080 x 30 / (1280 x 720) is 67.5, taken as 67, rounded to 60 and capped at
// 30.
TEST(EncoderChoice, PolicyFrameRates)
{
    PolicyRateInputs base{};
    base.protocol = 2u;
    base.formatW = 1920u;
    base.formatH = 1080u;
    base.frameRate = 30u;
    base.bandwidth = 4000u;
    base.width = 1920u;
    base.height = 1080u;
    base.processors = 8u;
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing. One that
        // captures would not convert and would need another member type.
        void (*edit)(PolicyRateInputs &);
        uint32_t fps;
    } cases[] = {
        {"1080p at 30", [](PolicyRateInputs &) {}, 30u},
        {"scaled up from 1080p to 720p: 67 rounds to 60, capped by the base value 30",
         [](PolicyRateInputs &i) { i.width = 1280u; i.height = 720u; }, 30u},
        {"small picture with many processors: scaled 270 rounds to 270, small cap 30",
         [](PolicyRateInputs &i) { i.width = 640u; i.height = 360u; }, 30u},
        {"few processors: small picture capped at the small value 30",
         [](PolicyRateInputs &i) { i.processors = 2u; i.width = 640u; i.height = 360u; }, 30u},
        {"few processors: 720p gets the base 15",
         [](PolicyRateInputs &i) { i.processors = 2u; i.width = 1280u; i.height = 720u; }, 15u},
        {"H.265 above 1080p gets 4", [](PolicyRateInputs &i) { i.protocol = 3u; i.width = 2560u; i.height = 1440u; },
         4u},
        {"strong processor with bandwidth goes to 60", [](PolicyRateInputs &i) { i.strongCpu = true; i.bandwidth = 8000u; },
         60u},
        {"strong processor, hardware chosen", [](PolicyRateInputs &i) {
             // This differs from the case above by the hardware choice alone, which takes the rate
             // from 60 back to 30.
             i.strongCpu = true; i.bandwidth = 8000u; i.hardwareChosen = true; }, 30u},
        {"strong processor, low bandwidth", [](PolicyRateInputs &i) { i.strongCpu = true; }, 30u},
        {"new terminal at most 30", [](PolicyRateInputs &i) {
             i.strongCpu = true; i.bandwidth = 8000u; i.newTerminal = true; }, 30u},
        {"rate 23 rounds down to 20", [](PolicyRateInputs &i) { i.frameRate = 23u; }, 20u},
        {"rate 12 stays", [](PolicyRateInputs &i) { i.frameRate = 12u; }, 12u},
        {"4K without device support: frame size cap 15", [](PolicyRateInputs &i) {
             i.formatW = 3840u; i.formatH = 2160u; i.width = 3840u; i.height = 2160u; }, 15u},
        {"4K with device support: 30", [](PolicyRateInputs &i) {
             i.formatW = 3840u; i.formatH = 2160u; i.width = 3840u; i.height = 2160u; i.device4K = true; }, 30u},
        // 7680 x 4800 x 60 overflows 32 bits; the scaled rate must still be right.
        {"large format scaled in 64 bits", [](PolicyRateInputs &i) {
             // 7680 x 4800 x 120 is 4,423,680,000, more than 32 bits hold. A wrapped product would
             // be 128,712,704, and dividing that by the 36,864,000 pixels gives about 3 frames
             // instead of a value that reaches the cap of 30.
             i.formatW = 7680u; i.formatH = 4800u; i.frameRate = 120u; i.width = 7680u; i.height = 4800u;
             i.device4K = true; }, 30u},
        {"in a conference without transcoding: base 30", [](PolicyRateInputs &i) {
             // The same two processors and 1280 x 720 picture gave 15 above, so the 30 here is due
             // to the conference.
             i.inConference = true; i.processors = 2u; i.width = 1280u; i.height = 720u; }, 30u},
    };
    for (const Case &c : cases) {
        // The edit works on a fresh copy, so no change carries over into the next case and the
        // order of the cases does not matter.
        PolicyRateInputs in = base;
        c.edit(in);
        EXPECT_EQ(ProjectionClientPolicyFrameRate(in), c.fps) << c.what;
    }
}

// The tables' structure: exact row counts and byte sizes, groups 6, 2, 3 in order, falling
// macroblock thresholds from the listed set, rising bandwidth inside a threshold, the quoted rows.
TEST(EncoderChoice, FrameAdjustTablesStructure)
{
    struct Case {
        bool strong;
        bool k4;
        // 4K support adds two rows to either table, and a strong processor five. The two rows
        // looked up further down are present exactly in the 4K tables.
        uint32_t rows;
    } cases[] = {{true, true, 105u}, {true, false, 103u}, {false, true, 100u}, {false, false, 98u}};
    for (const Case &c : cases) {
        uint32_t bytes = 0;
        const FrameAdjustRow *t = ProjectionClientFrameAdjustTableFor(c.strong, c.k4, &bytes);
        ASSERT_NE(t, nullptr);
        // This has to hold before the copy below, which reads as many rows as the case expects, 16
        // bytes each: 105 rows are 1680 bytes.
        ASSERT_EQ(bytes, c.rows * 16u);
        std::vector<FrameAdjustRow> rows(t, t + c.rows);
        const std::vector<uint32_t> groups = {6u, 2u, 3u};
        size_t g = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const FrameAdjustRow &r = rows[i];
            // The group index moves forward and never back. A row of group 6 behind one of group 2
            // finds no match, pushes the index past the end and fails the check below.
            while (g < groups.size() && r.protocolType != groups[g]) {
                ++g;
            }
            ASSERT_LT(g, groups.size()) << "row " << i << " out of group order";
            const std::vector<uint32_t> mbs = r.protocolType == 6u ? std::vector<uint32_t>{20000, 10000, 5000, 3000, 1500, 1}
                                                                   : std::vector<uint32_t>{5000, 3000, 1500, 1};
            EXPECT_NE(std::find(mbs.begin(), mbs.end(), r.mbThreshold), mbs.end()) << i;
            // Neighbours are compared inside one group, since the thresholds start high again
            // where the next group begins.
            if (i > 0 && rows[i - 1].protocolType == r.protocolType) {
                const FrameAdjustRow &p = rows[i - 1];
                EXPECT_GE(p.mbThreshold, r.mbThreshold) << "falling thresholds at row " << i;
                if (p.mbThreshold == r.mbThreshold) {
                    // The comparison is strict, so two neighbouring rows with the same threshold
                    // and the same bandwidth fail as well.
                    EXPECT_LT(p.bandwidthThreshold, r.bandwidthThreshold) << "rising bandwidth at row " << i;
                }
            }
            EXPECT_GT(r.frameRate, 0u);
            EXPECT_LE(r.frameRate, 60u);
        }
        auto has = [&rows](FrameAdjustRow want) {
            for (const FrameAdjustRow &r : rows) {
                if (r.protocolType == want.protocolType && r.mbThreshold == want.mbThreshold &&
                    r.bandwidthThreshold == want.bandwidthThreshold && r.frameRate == want.frameRate) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_EQ(has({6u, 20000u, 8000000u, 20u}), c.k4);
        EXPECT_EQ(has({6u, 20000u, 10000000u, 30u}), c.k4);
        // The last two rows of protocol 2 and the last of protocol 3.
        size_t last2 = 0;
        // The scan leaves the index of the last row of protocol 2. As the groups were found in
        // order above, the rows just before it belong to the same group.
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].protocolType == 2u) {
                last2 = i;
            }
        }
        const FrameAdjustRow a = rows[last2 - 1];
        const FrameAdjustRow b = rows[last2];
        EXPECT_EQ(a.mbThreshold, 1u);
        EXPECT_EQ(a.bandwidthThreshold, c.strong ? 550000u : 300000u);
        EXPECT_EQ(a.frameRate, c.strong ? 30u : 15u);
        EXPECT_EQ(b.mbThreshold, 1u);
        EXPECT_EQ(b.bandwidthThreshold, 10000000u);
        EXPECT_EQ(b.frameRate, c.strong ? 60u : 30u);
        const FrameAdjustRow &end = rows.back();
        EXPECT_TRUE(end.protocolType == 3u && end.mbThreshold == 1u && end.bandwidthThreshold == 2000000u &&
                    end.frameRate == 30u);
    }
}

TEST(EncoderChoice, PenSamplerChecksEveryFifthMoveFromTheTenth)
{
    const PenDetectorView sampling{true, 3u};
    // The move count lives in the library and not in this test, so it is cleared before the first
    // event.
    ProjectionClientPenSamplerReset();
    EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_DOWN, sampling), PenAction::kRequestCheck);
    std::vector<uint32_t> checked;
    // The loop runs on to 70 to show the end of the sampling: 65 and 70 would be next in the
    // rhythm, but nothing is asked for after move 60.
    for (uint32_t move = 1; move <= 70; ++move) {
        if (ProjectionClientPenSample(PEN_EVENT_MOVE, sampling) == PenAction::kRequestCheck) {
            checked.push_back(move);
        }
    }
    EXPECT_EQ(checked, (std::vector<uint32_t>{10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}));
    EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_UP, sampling), PenAction::kMarkTime);
    // A busy detector or another mode: moves are not counted and a down does not reset the count.
    const PenDetectorView busy{false, 3u};
    EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_DOWN, busy), PenAction::kRequestCheck);
    EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_MOVE, busy), PenAction::kNone);
    // Here the detector is free but the mode is 1 instead of 3, and a move is again ignored. Both
    // members of the view have to fit.
    EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_MOVE, PenDetectorView{true, 1u}), PenAction::kNone);
    // A new down in sampling mode starts again.
    EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_DOWN, sampling), PenAction::kRequestCheck);
    // Nine silent moves and a check on the tenth show that the count began anew. Had it gone on
    // from 70, the tenth move would be far past 60 and would ask for nothing.
    for (uint32_t move = 1; move < 10; ++move) {
        EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_MOVE, sampling), PenAction::kNone) << move;
    }
    EXPECT_EQ(ProjectionClientPenSample(PEN_EVENT_MOVE, sampling), PenAction::kRequestCheck);
    EXPECT_EQ(ProjectionClientPenSample(9u, sampling), PenAction::kNone);
}

}  // namespace

namespace {

// Builds a device list with one linked screen in which just the width and height vary, so
// differences between the cases that use it do not come from the other members.
std::string OneScreen(uint32_t w, uint32_t h)
{
    return "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":18284545,\"linkState\":1,\"posX\":0,\"posY\":0,"
           "\"resolution\":{\"width\":" +
           std::to_string(w) + ",\"height\":" + std::to_string(h) + "},\"fps\":60,\"screenId\":0}]}";
}

}  // namespace

// The encoding policy over the listed screen: the size choice for the frame-limited screen, then
// the frame rate scaled from the device's format and capped by this computer.
TEST(EncoderChoice, EncodingPolicyComposesSizeAndRateForTheListedScreen)
{
    // Each case sets up the processor and the screen list first and asks for the policy
    // afterwards, because the call takes both from the library's shared state. Its own arguments
    // bring the encoder's capabilities.
    vyra::test::TempDir dir;
    struct Case {
        const char *why;
        uint32_t screenW, screenH;
        const char *model;
        uint32_t processors;
        AuxEncCaps caps;  // protocol, level code, profile, format, fps, bandwidth
        AuxEncPolicy want;
    } cases[] = {
        {"the screen fits the level", 1920, 1080, "Intel(R) Core(TM) i5-8250U", 8, {1, 85, 8, 57, 30, 4096},
         {1920, 1080, 30, 0, 0, 0}},
        {"a larger screen takes the level's size", 2560, 1440, "Intel(R) Core(TM) i5-8250U", 8,
         {1, 85, 8, 57, 30, 4096}, {1920, 1080, 30, 0, 0, 0}},
        {"upright: the level's size turned", 1080, 1920, "Intel(R) Core(TM) i5-8250U", 8, {1, 71, 8, 31, 30, 4096},
         {720, 1280, 30, 0, 0, 0}},
        {"low bandwidth: the smaller screen, the rate scaled up", 1280, 720, "Intel(R) Core(TM) i5-8250U", 8,
         {1, 85, 8, 57, 30, 100}, {1280, 720, 60, 0, 0, 0}},
        {"few processors", 1280, 720, "Intel(R) Core(TM) i5-8250U", 2, {1, 85, 8, 57, 30, 100},
         {1280, 720, 15, 0, 0, 0}},
        {"a strong processor with bandwidth", 1920, 1080, "Intel(R) Core(TM) i9-9900K", 16, {1, 85, 8, 57, 30, 8192},
         {1920, 1080, 60, 0, 0, 0}},
        {"protocol 3 on a large picture", 1920, 1080, "Intel(R) Core(TM) i5-8250U", 8, {3, 85, 8, 57, 30, 4096},
         {1920, 1080, 15, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string root = dir.path() + "/policy" + std::to_string(&c - cases);
        WriteCpuInfo(root, c.model, 1);
        ProjectionClientSeamSetCpuRoot(root.c_str());
        ProjectionClientSeamSetCpuCount(c.processors);
        const std::string list = OneScreen(c.screenW, c.screenH);
        // The length passed is one more than the text's size, so it includes the closing zero.
        ASSERT_TRUE(ScreenInfoManager::GetInstance().RefreshFrom(list.c_str(), list.size() + 1, 0u));
        uint32_t w = 0;
        uint32_t h = 0;
        ASSERT_TRUE(ProjectionClientGetScreenFrameLimit(&w, &h));
        // The frame limit leaves all these screens at their own size, 2560 x 1440 too. The smaller
        // size expected for that screen therefore comes from the encoder's level and not from the
        // screen limit.
        EXPECT_EQ(w, c.screenW);
        EXPECT_EQ(h, c.screenH);
        AuxEncPolicy got{};
        // The result is filled with 0xEE so that a member the call leaves unwritten shows up. This
        // matters most for the three data members, which must come back as zero.
        std::memset(&got, 0xEE, sizeof(got));
        ASSERT_EQ(ProjectionClientAuxEncodePolicy(&c.caps, 1u, 0u, &got), 0u);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
        EXPECT_EQ(got.frameRate, c.want.frameRate);
        // Joining the three values with a bitwise or gives zero just when all of them are zero, so
        // one check covers them.
        EXPECT_EQ(got.dataWidth | got.dataHeight | got.dataFrameRate, 0u);
    }
    EXPECT_EQ(ProjectionClientAuxEncodePolicy(nullptr, 1u, 0u, nullptr), 1u);
    // The screen list and the processor seams are shared by the whole test program, so they are
    // put back for the tests that follow.
    ScreenInfoManager::GetInstance().ClearForTest();
    ProjectionClientSeamSetCpuRoot(nullptr);
    ProjectionClientSeamSetCpuCount(0u);
}

// A 4K screen: the frame-size cap and the frame-adjust table follow the 4K at 30 fps support the
// control connection keeps (what the 4K report told the device).
TEST(EncoderChoice, FourKSupportOfTheControlConnectionLiftsTheCap)
{
    vyra::test::TempDir dir;
    // One computer and one 3840 x 2160 screen serve all three cases, and the expected size never
    // changes. The differences in rate and table come from the stored 4K support.
    WriteCpuInfo(dir.path(), "Intel(R) Core(TM) i5-8250U", 1);
    ProjectionClientSeamSetCpuRoot(dir.path().c_str());
    ProjectionClientSeamSetCpuCount(8u);
    const std::string list = OneScreen(3840u, 2160u);
    ASSERT_TRUE(ScreenInfoManager::GetInstance().RefreshFrom(list.c_str(), list.size() + 1, 0u));
    const AuxEncCaps caps{1u, 113u, 8u, 77u, 30u, 20000u};
    struct Case {
        const char *why;
        bool connection;
        uint32_t support4K;
        uint32_t fps;
        // The sizes are rows times 16 bytes from the tables for a processor that is not strong: 98
        // rows are 1568 bytes, and 100 rows with 4K support are 1600.
        uint32_t tableBytes;
    } cases[] = {
        {"no control connection", false, 0u, 15u, 1568u},
        {"4K not supported", true, 0u, 15u, 1568u},
        {"4K at 30 fps supported", true, 1u, 30u, 1600u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.connection) {
            // The connection's block has to be set up before the support value can be stored in
            // it, and the store has to come before the policy call that depends on it.
            ASSERT_EQ(ProjectionClientTcpInit(), 0u);
            ProjectionClientGetTcpClientGlbMngr()->support4K.store(c.support4K);
        }
        EXPECT_EQ(ProjectionClientSupports4K(), c.support4K == 1u);
        AuxEncPolicy got{};
        ASSERT_EQ(ProjectionClientAuxEncodePolicy(&caps, 1u, 0u, &got), 0u);
        EXPECT_EQ(got.width, 3840u);
        EXPECT_EQ(got.height, 2160u);
        EXPECT_EQ(got.frameRate, c.fps);
        uint32_t bytes = 0u;
        (void)ProjectionClientFrameAdjustTableFor(IsSoftHighCpu(), ProjectionClientSupports4K(), &bytes);
        EXPECT_EQ(bytes, c.tableBytes);
        if (c.connection) {
            // Each case that opened the control connection closes it again, so the next one starts
            // with its own set-up and not with the support value stored here.
            ProjectionClientTcpUninit();
        }
    }
    ScreenInfoManager::GetInstance().ClearForTest();
    ProjectionClientSeamSetCpuRoot(nullptr);
    ProjectionClientSeamSetCpuCount(0u);
}
