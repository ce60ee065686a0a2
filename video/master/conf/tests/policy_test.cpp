// The picture adaptation, the frame-rate ladders and the air-aux format policy, checked against
// placements and targets worked out by hand (policy in -> target out).
#include "master_test_support.h"
#include "send_path_fixture.h"
#include "video_service_internal.h"

namespace sendpath_test {
namespace {

// Feeds tables of hand-worked inputs straight into the scaling, frame-rate and air-aux policy
// functions and compares the exact results. A scaling row gives a mode, a box and a source
// picture, then the expected place of the picture in the output and the part of the source used.
// No tasks or messages take part, but the air-aux policy reads the terminal type and OS from
// shared state, which its test sets for each row and puts back at the end.
struct ScaleCase {
    const char *name;
    uint32_t mode;
    JbxvPicRect box, src;
    JbxvPicRect placed, used;
};

bool Same(const JbxvPicRect &a, const JbxvPicRect &b)
{
    return a.x == b.x && a.y == b.y && a.usWidth == b.usWidth && a.usHeight == b.usHeight;
}

// Prints x, y, width and height in the order of the table's initialisers, so a failure can be
// compared with its row directly.
std::string Text(const JbxvPicRect &r)
{
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.usWidth) + "," +
           std::to_string(r.usHeight) + ")";
}

TEST_F(SendPathTest, PicturesArePlacedInTheirBoxByAdaptMode)
{
    // Divisions round down. Zoom of 1920x1080 into 800x600: height 800 * 1080 / 1920 = 450, top
    // (600 - 450) / 2 = 75. Aspects are compared as width * 100 / height: 1280x720 gives 177, so
    // 1670x1000 (167, difference 10) fills, while 1660x1000 (166, difference 11) becomes 720 *
    // 1660 / 1000 = 1195 wide with 42 at the left. Smart mode cuts the source instead: for a
    // 720x1280 box, 720 * 720 / 1280 = 405 columns from x 437. Mode 6 scales by the box against
    // 1280x720, so 640x360 in 1920x1080 becomes 960x540.
    const ScaleCase cases[] = {
        {"zoom 16:9 into 4:3: bars above and below", 0u, {0, 0, 800, 600}, {0, 0, 1920, 1080}, {0, 75, 800, 450},
         {0, 0, 1920, 1080}},
        {"zoom into an offset box", 0u, {100, 50, 800, 600}, {0, 0, 1920, 1080}, {100, 125, 800, 450},
         {0, 0, 1920, 1080}},
        {"zoom, equal aspect fills", 0u, {0, 0, 1280, 720}, {0, 0, 1920, 1080}, {0, 0, 1280, 720}, {0, 0, 1920, 1080}},
        {"zoom, difference 10 fills", 0u, {0, 0, 1280, 720}, {0, 0, 1670, 1000}, {0, 0, 1280, 720}, {0, 0, 1670, 1000}},
        {"zoom, difference 11: bars left and right", 0u, {0, 0, 1280, 720}, {0, 0, 1660, 1000}, {42, 0, 1195, 720},
         {0, 0, 1660, 1000}},
        {"zoom, narrower source", 0u, {0, 0, 1280, 720}, {0, 0, 1600, 1000}, {64, 0, 1152, 720}, {0, 0, 1600, 1000}},
        {"normal, smaller source centred", 4u, {0, 0, 1280, 720}, {0, 0, 640, 360}, {320, 180, 640, 360},
         {0, 0, 640, 360}},
        {"normal, same size fills", 4u, {0, 0, 1280, 720}, {0, 0, 1280, 720}, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {"smart, wide box uses the source from x 32", 2u, {0, 0, 1280, 720}, {0, 0, 1024, 768}, {0, 0, 1280, 720},
         {32, 96, 960, 576}},
        {"smart, tall box uses a centred slice", 2u, {0, 0, 720, 1280}, {0, 0, 1280, 720}, {0, 0, 720, 1280},
         {437, 0, 405, 720}},
        {"smart, equal aspect uses all", 2u, {0, 0, 640, 360}, {0, 0, 1280, 720}, {0, 0, 640, 360}, {0, 0, 1280, 720}},
        {"1280x720 reference, 640x360 source", 6u, {0, 0, 1920, 1080}, {0, 0, 640, 360}, {480, 270, 960, 540},
         {0, 0, 640, 360}},
        {"1280x720 reference, 1280x720 source", 6u, {0, 0, 1920, 1080}, {0, 0, 1280, 720}, {0, 0, 1920, 1080},
         {0, 0, 1280, 720}},
        {"stretch fills", 1u, {0, 0, 1280, 720}, {0, 0, 800, 600}, {0, 0, 1280, 720}, {0, 0, 800, 600}},
        {"small source in a large box: at most 480 high", 1u, {0, 0, 1920, 1080}, {0, 0, 160, 120},
         {640, 300, 640, 480}, {0, 0, 160, 120}},
        {"small source, smallest large box", 7u, {0, 0, 705, 481}, {0, 0, 174, 144}, {62, 0, 580, 480},
         {0, 0, 174, 144}},
        {"small source, box one short", 7u, {0, 0, 704, 481}, {0, 0, 174, 144}, {0, 0, 704, 481}, {0, 0, 174, 144}},
        {"small source, source one too wide", 7u, {0, 0, 1920, 1080}, {0, 0, 175, 144}, {0, 0, 1920, 1080},
         {0, 0, 175, 144}},
        {"small source in a tall box: 704 wide", 3u, {0, 0, 720, 1280}, {0, 0, 160, 120}, {8, 376, 704, 528},
         {0, 0, 160, 120}},
    };
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvPicRect placed{};
        JbxvPicRect used{};
        // Starts at 1 so that the 0 expected below must have been written by the call.
        uint32_t full = 1u;
        // The small-source rows hold for sources up to 174x144 in boxes from 705x481. There
        // 160x120 grows to 480 high and 640 wide, and in a tall box to 704 wide and 528 high,
        // centred both times.
        ASSERT_EQ(JbxvLogicAdjImgScale(c.mode, &c.box, &c.src, &placed, &used, &full), 0u);
        EXPECT_TRUE(Same(placed, c.placed)) << Text(placed) << " want " << Text(c.placed);
        EXPECT_TRUE(Same(used, c.used)) << Text(used) << " want " << Text(c.used);
        EXPECT_EQ(full, 0u);
    }
    JbxvPicRect box{0, 0, 1280, 720};
    JbxvPicRect zero{0, 0, 0, 720};
    JbxvPicRect out{};
    uint32_t full = 0u;
    // Refused inputs return 1: a mode past 7, a source without width, which leaves no aspect to
    // compute, and a missing output.
    EXPECT_EQ(JbxvLogicAdjImgScale(8u, &box, &box, &out, &out, &full), 1u);
    EXPECT_EQ(JbxvLogicAdjImgScale(0u, &box, &zero, &out, &out, &full), 1u);
    EXPECT_EQ(JbxvLogicAdjImgScale(0u, &box, &box, nullptr, &out, &full), 1u);
}

TEST_F(SendPathTest, FrameRateLadders)
{
    // The first number drops to the next step of 60, 50, 40, 30, 25, 20, 15, 10, 8 or 5, and below
    // 5 stays as it is; the second then limits it. So 59 with 60 gives 50, and 40 with 25 gives
    // 25. The exception is 30 with 50, which gives 25, an even half of the input, rather than 30.
    const struct {
        uint32_t r, v, fr;
    } aux[] = {{60u, 60u, 60u}, {60u, 30u, 30u}, {59u, 60u, 50u}, {50u, 60u, 50u}, {49u, 60u, 40u}, {40u, 25u, 25u},
               {39u, 60u, 30u}, {30u, 50u, 25u}, {30u, 24u, 24u}, {29u, 60u, 25u}, {25u, 60u, 25u}, {24u, 60u, 20u},
               {20u, 60u, 20u}, {19u, 60u, 15u}, {15u, 60u, 15u}, {14u, 60u, 10u}, {10u, 60u, 10u}, {9u, 60u, 8u},
               {8u, 60u, 8u},   {7u, 60u, 5u},   {5u, 60u, 5u},   {4u, 60u, 4u},   {4u, 3u, 3u},    {0u, 60u, 0u}};
    for (const auto &c : aux) {
        EXPECT_EQ(JBXV_EncAdjustAuxTarFr(c.r, c.v), c.fr) << c.r << " " << c.v;
    }
    // Here too 30 from an input of 50 becomes 25, so that every second picture is taken; the other
    // rows give the smaller of the two rates.
    const struct {
        uint32_t cfg, in, fr;
    } tar[] = {{30u, 60u, 30u}, {30u, 50u, 25u}, {30u, 25u, 25u}, {25u, 60u, 25u}, {60u, 30u, 30u}, {30u, 30u, 30u}};
    for (const auto &c : tar) {
        EXPECT_EQ(JBXV_EncGetTarFr(c.cfg, c.in), c.fr) << c.cfg << " " << c.in;
    }
}

// Pixel count and pixels per second are derived from the same arguments, so a row cannot
// contradict itself. The largest row, 3840 * 2160 * 60 = 497664000, fits in 32 bits.
JbxvVideoDesc Video(uint32_t w, uint32_t h, uint32_t fr, uint32_t br = 0u)
{
    return JbxvVideoDesc{br, 8u, 0u, w, h, fr, 0u, w * h, w * h * fr};
}

// The last field is there because the policy also writes to its input: it is the input frame rate
// expected after the call.
struct AirAuxCase {
    const char *name;
    uint32_t os;
    uint32_t adaptMode;
    JbxvVideoDesc cfg, in;
    uint32_t w, h, fr;
    uint32_t inFrAfter;
};

TEST_F(SendPathTest, TheAirAuxPolicyTable)
{
    // With OS 2 the input rate reads 60 afterwards even where it was 30, while with OS 1 it stays
    // 30. That explains the stretch row with a 1280x720 input, whose target runs at 60 although
    // both rates given are 30. 2560x1600 has 4096000 pixels, more than the 2073600 of 1920x1080,
    // and is held to 30.
    const AirAuxCase cases[] = {
        {"4K input on a 1080p configuration, OS 2", 2u, 0u, Video(1920u, 1080u, 30u, 4000000u),
         Video(3840u, 2160u, 60u), 1920u, 1080u, 30u, 60u},
        {"4K input on a 1080p configuration, OS 1", 1u, 0u, Video(1920u, 1080u, 30u, 4000000u),
         Video(3840u, 2160u, 30u), 1920u, 1080u, 30u, 30u},
        {"portrait input turns the box", 2u, 0u, Video(1920u, 1080u, 30u, 4000000u), Video(1080u, 1920u, 30u),
         1080u, 1920u, 30u, 60u},
        {"smaller input is not enlarged", 2u, 0u, Video(1920u, 1080u, 60u, 4000000u), Video(1280u, 720u, 60u), 1280u,
         720u, 60u, 60u},
        {"stretch mode takes the box", 2u, 1u, Video(1920u, 1080u, 30u, 4000000u), Video(2560u, 1440u, 30u), 1920u,
         1080u, 30u, 60u},
        {"stretch mode, input inside the box", 2u, 1u, Video(1920u, 1080u, 30u, 4000000u), Video(1280u, 720u, 30u),
         1280u, 720u, 60u, 60u},
        {"above 1080p pixels at most 30 fps", 2u, 1u, Video(2560u, 1600u, 60u, 8000000u), Video(2560u, 1600u, 60u),
         2560u, 1600u, 30u, 60u},
        {"OS 6 takes the configuration", 6u, 0u, Video(1920u, 1080u, 25u, 4000000u), Video(3840u, 2160u, 60u),
         1920u, 1080u, 25u, 60u},
        {"odd sizes rounded up to even", 1u, 0u, Video(1920u, 1080u, 30u, 4000000u), Video(1365u, 767u, 30u), 1366u,
         768u, 30u, 30u},
    };
    for (const AirAuxCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the policy call, which picks its rules by the OS set here.
        VideoServiceSeamSetVdmTerminal(200u, c.os);
        JbxvEncPolicyParam policy{};
        policy.proto = 2u;
        policy.stmType = 2u;
        policy.picAdaptMode = c.adaptMode;
        // A writable copy, since the table is constant and the policy changes the frame rate of
        // its input.
        JbxvVideoDesc in = c.in;
        JbxvVideoDesc tar{};
        JBXV_PolicyOfH264AirAux(&policy, &c.cfg, &in, &tar);
        // The same format is expected in all rows, whatever the size; the size itself is carried
        // by the two custom fields.
        EXPECT_EQ(tar.format, 145u);
        EXPECT_EQ(tar.ulCustWidth, c.w);
        EXPECT_EQ(tar.ulCustHeight, c.h);
        EXPECT_EQ(tar.ulFrameRate, c.fr);
        // The bit rate is taken over from the configuration even when the picture shrinks.
        EXPECT_EQ(tar.bitRate, c.cfg.bitRate);
        EXPECT_EQ(tar.field, 0u);
        EXPECT_EQ(in.ulFrameRate, c.inFrAfter);
    }
    // Restores the terminal for later tests. The loop uses only checks that do not leave the test,
    // so a failed row does not skip this.
    VideoServiceSeamSetVdmTerminal(201u, 2u);
}

}  // namespace
}  // namespace sendpath_test
