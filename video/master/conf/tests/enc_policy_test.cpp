// The encode format and frame-rate policy of the conference terminals, checked against targets
// worked out by hand from the rules (policy in -> target out), and its companions: the supported
// formats, the HD input rows, the far end's largest format for landscape and portrait pictures,
// the auxiliary frame rate and the master-decoder marks.
#include "conf_internal.h"
#include "jbxv_codec_ctrl.h"
#include "master_test_support.h"
#include "send_path_fixture.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace sendpath_test {
namespace {

// The braces fill the struct by position: bit rate, adapt mode, format, width, height, frame rate,
// field flag, then the derived area (w * h) and capability (w * h * fr). A new or moved field in
// JbxvVideoDesc must be matched here, because neighbouring integers would swap without a compile
// error. D(57, 1920, 1080, 30) gives area 2073600 and capability 62208000. The bit rate defaults
// to 0, which suits inputs.
JbxvVideoDesc D(uint32_t format, uint32_t w, uint32_t h, uint32_t fr, uint32_t br = 0u, uint32_t adapt = 0u,
                uint32_t field = 0u)
{
    return JbxvVideoDesc{br, adapt, format, w, h, fr, field, w * h, w * h * fr};
}

// A configured picture carries adapt mode 8. Every target in the policy table expects 0 or 2, so a
// policy that merely copied the configuration's adapt mode through would fail the row. The bit
// rate defaults to 2000000, which is why that figure appears in many expected targets whose row
// names no rate.
JbxvVideoDesc Cfg(uint32_t format, uint32_t w, uint32_t h, uint32_t fr, uint32_t br = 2000000u,
                  uint32_t field = 0u)
{
    return D(format, w, h, fr, br, 8u, field);
}

// The hook installed by PolicyEnv is a lambda without captures, so the value it returns has to
// live at namespace scope. It is read when the hook is called, not when it is installed.
uint32_t g_confType = 0u;

// Area and capability are left out because the table test derives both from w, h and fr, so a row
// cannot contradict itself.
struct Want {
    uint32_t format, w, h, fr, br, adapt, field;
};

// Rows are aggregates filled by position, and most fields are plain integers, so two swapped
// values still compile. In the first row, 2, 66, 0, kNoFluent, 0, 100, 0, 0 reads as protocol 2,
// profile 66, stream type 0, fluent level 2, no capability bits, source stream 100, no SVC and
// picture adapt mode 0. The configured picture comes before the input, and the expected target
// follows the conference type and the CIF switch.
struct PolicyCase {
    const char *name;
    uint32_t proto, profile, stmType, fluent;
    uint64_t cap;
    uint32_t srcStm, svc, picAdapt;
    JbxvVideoDesc cfg, in;
    uint32_t confType, cifDefine;
    Want tar;
    // These can differ from the target. The row with a rate of 75 expects 60 in the target but
    // still 75 in the configuration, while the first row expects the lowered 25 fps and 1200000
    // bit/s in both.
    uint32_t cfgFormat, cfgFr, cfgBr; // the configured picture after the policy
};

// The main-stream rows pass this level. The auxiliary rows pass 0, or 1 where the row is named
// smooth.
constexpr uint32_t kNoFluent = 2u;
// The shift starts from a 64-bit one because the table uses bit 32. With a 32-bit operand that
// shift would be undefined, and the two rows about source stream 97 would have no dependable
// input.
constexpr uint64_t B(uint32_t bit)
{
    return 1ull << bit;
}

// Every row was worked out by hand from the rules; none is computed from the code's tables.
const PolicyCase kPolicyCases[] = {
    // Main streams.
    {"H.264 BP 2CIF 30 fps 1.5 Mbit/s: 25 fps, 1.2 Mbit/s", 2, 66, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(8, 352, 576, 30, 1500000), D(8, 352, 576, 30), 0, 0, {8, 352, 576, 25, 1200000, 2, 0}, 8, 25, 1200000},
    {"H.263 4CIF 30 fps: 25 fps", 1, 0, 0, kNoFluent, 0, 100, 0, 0, Cfg(20, 704, 576, 30), D(20, 704, 576, 30), 0,
     0, {20, 704, 576, 25, 2000000, 2, 0}, 20, 25, 2000000},
    {"CIF from a 1080p input, high profile: custom 416x224", 2, 100, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(4, 352, 288, 30, 512000), D(57, 1920, 1080, 30), 0, 0, {145, 416, 224, 30, 512000, 0, 0}, 4, 30, 512000},
    {"CIF from a 1080p input, baseline: CIF at 25", 2, 66, 0, kNoFluent, 0, 100, 0, 0, Cfg(4, 352, 288, 30, 512000),
     D(57, 1920, 1080, 30), 0, 0, {4, 352, 288, 25, 512000, 2, 0}, 4, 25, 512000},
    {"CIF from a 1080p input, baseline with the CIF target on: 416x224", 2, 66, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(4, 352, 288, 30, 512000), D(57, 1920, 1080, 30), 0, 1, {145, 416, 224, 25, 512000, 0, 0}, 4, 25, 512000},
    {"CIF from a stretched 1080p input keeps CIF", 2, 100, 0, kNoFluent, 0, 100, 0, 0, Cfg(4, 352, 288, 30, 512000),
     D(57, 1920, 1080, 30, 0, 1), 0, 0, {4, 352, 288, 30, 512000, 2, 0}, 4, 30, 512000},
    {"CIF from a 4:3 input keeps CIF", 2, 100, 0, kNoFluent, 0, 100, 0, 0, Cfg(4, 352, 288, 30, 512000),
     D(28, 1024, 768, 30), 0, 0, {4, 352, 288, 30, 512000, 2, 0}, 4, 30, 512000},
    {"CIF from an input of exactly 1.6:1 is wide", 2, 100, 0, kNoFluent, 0, 100, 0, 0, Cfg(4, 352, 288, 30, 512000),
     D(145, 1600, 1000, 30), 0, 0, {145, 416, 224, 30, 512000, 0, 0}, 4, 30, 512000},
    {"1080p scaled from 4K rounds to 1088 and encodes 1080", 2, 100, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(57, 1920, 1080, 30, 4000000), D(77, 3840, 2160, 30), 0, 0, {57, 1920, 1080, 30, 4000000, 0, 0}, 57, 30,
     4000000},
    {"1080p60 zoomed into 960x720: 960x544 encodes 960x540 at 30", 2, 100, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(91, 960, 720, 30), D(57, 1920, 1080, 60), 0, 0, {106, 960, 540, 30, 2000000, 0, 0}, 91, 30, 2000000},
    {"4:3 input zoomed into 720p: width rounded up to 16", 2, 100, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(31, 1280, 720, 30), D(44, 1280, 1024, 30), 0, 0, {145, 912, 720, 30, 2000000, 0, 0}, 31, 30, 2000000},
    {"the same under SVC: rounded up to 2", 2, 100, 0, kNoFluent, 0, 100, 1, 0, Cfg(31, 1280, 720, 30),
     D(44, 1280, 1024, 30), 0, 0, {145, 900, 720, 30, 2000000, 0, 0}, 31, 30, 2000000},
    {"2SIF keeps its size, bit rate to 1.2 Mbit/s", 2, 100, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(7, 352, 480, 30, 1500000), D(57, 1920, 1080, 30), 0, 0, {7, 352, 480, 30, 1200000, 2, 0}, 7, 30, 1200000},
    {"BP 4CIF from a stretched input: 2 Mbit/s at the configured size", 2, 66, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(20, 704, 576, 30, 3000000), D(57, 1920, 1080, 30, 0, 1), 0, 0, {20, 704, 576, 30, 2000000, 0, 0}, 20, 30,
     2000000},
    {"BP 4CIF zoom-scaled: 704x396 rounds to 704x400", 2, 66, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(20, 704, 576, 30, 3000000), D(57, 1920, 1080, 30), 0, 0, {125, 704, 400, 30, 2000000, 0, 0}, 20, 30,
     2000000},
    {"SVC main 1080p60 configured at 30", 2, 100, 0, kNoFluent, 0, 100, 1, 0, Cfg(57, 1920, 1080, 60, 4000000),
     D(57, 1920, 1080, 60), 0, 0, {57, 1920, 1080, 30, 4000000, 0, 0}, 57, 30, 4000000},
    {"interlaced 1080i50 input: 25 fps, interlaced", 2, 100, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(57, 1920, 1080, 60, 4000000, 1), D(57, 1920, 1080, 50, 0, 0, 1), 0, 0, {57, 1920, 1080, 25, 4000000, 0, 1},
     57, 25, 4000000},
    {"4K configuration in front of a 720p50 input: 720p50", 2, 100, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(77, 3840, 2160, 30, 8000000), D(31, 1280, 720, 50), 0, 0, {31, 1280, 720, 50, 8000000, 0, 0}, 31, 50,
     8000000},
    {"a target rate of 75 becomes 60", 1, 0, 0, kNoFluent, 0, 100, 0, 0, Cfg(31, 1280, 720, 75, 1000000),
     D(31, 1280, 720, 75), 0, 0, {31, 1280, 720, 60, 1000000, 2, 0}, 31, 75, 1000000},
    {"a target rate of 0 becomes 1", 1, 0, 0, kNoFluent, 0, 100, 0, 0, Cfg(31, 1280, 720, 0, 1000000),
     D(31, 1280, 720, 30), 0, 0, {31, 1280, 720, 1, 1000000, 2, 0}, 31, 0, 1000000},
    {"another protocol takes the configuration, the input rate caps it", 4, 0, 0, kNoFluent, 0, 100, 0, 0,
     Cfg(31, 1280, 720, 30, 1000000), D(57, 1920, 1080, 15), 0, 0, {31, 1280, 720, 15, 1000000, 2, 0}, 31, 30,
     1000000},

    // H.264 and H.265 auxiliary streams.
    {"H.265 aux with capability bit 0: CIF at 3 fps", 3, 0, 1, 0, 1 | B(8), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(57, 1920, 1080, 30), 0, 0, {4, 352, 288, 3, 2000000, 0, 0}, 57, 30, 2000000},
    {"H.264 aux: bit 0 is masked off", 2, 100, 1, 0, 1 | B(8), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(57, 1920, 1080, 30), 0, 0, {57, 1920, 1080, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"H.264 aux 1080p, b8 clear and b5 set: 720p", 2, 100, 1, 0, B(5), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(57, 1920, 1080, 30), 0, 0, {31, 1280, 720, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"H.264 aux 1080p, only b4: the wide list ends at 640x480", 2, 100, 1, 0, B(4), 100, 0, 0,
     Cfg(57, 1920, 1080, 30), D(57, 1920, 1080, 30), 0, 0, {14, 640, 480, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"smooth, large input: the budget picks 720p", 2, 100, 1, 1, B(5) | B(8), 100, 0, 0, Cfg(31, 1280, 720, 30),
     D(57, 1920, 1080, 60), 0, 0, {31, 1280, 720, 30, 2000000, 0, 0}, 31, 30, 2000000},
    {"smooth in conference type 2 counts as none: the input at 10 fps", 2, 100, 1, 1, B(5) | B(8), 100, 0, 0,
     Cfg(31, 1280, 720, 30), D(57, 1920, 1080, 60), 2, 0, {57, 1920, 1080, 10, 2000000, 0, 0}, 31, 30, 2000000},
    {"smooth 4:3: 800x600 at 15", 2, 100, 1, 1, B(3), 100, 0, 0, Cfg(28, 1024, 768, 10, 1000000),
     D(28, 1024, 768, 30), 0, 0, {24, 800, 600, 15, 1000000, 0, 0}, 28, 10, 1000000},
    {"smooth, 4CIF input uses it", 2, 100, 1, 1, B(2), 100, 0, 0, Cfg(57, 1920, 1080, 30), D(20, 704, 576, 30), 0, 0,
     {20, 704, 576, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"custom input replaced by the supported 768x448", 2, 100, 1, 0, B(7), 100, 0, 0, Cfg(31, 1280, 720, 30),
     D(145, 1300, 700, 30), 0, 0, {16, 768, 448, 30, 2000000, 0, 0}, 31, 30, 2000000},
    {"a format outside the catalogue above the far end's largest: chosen", 2, 100, 1, 0, B(1), 100, 0, 0,
     Cfg(20, 704, 576, 25), D(15, 704, 480, 30), 0, 0, {14, 640, 480, 30, 2000000, 0, 0}, 20, 25, 2000000},
    {"a format outside the catalogue within the far end's largest: kept", 2, 100, 1, 0, B(2), 100, 0, 0,
     Cfg(20, 704, 576, 25), D(15, 704, 480, 30), 0, 0, {15, 704, 480, 30, 2000000, 0, 0}, 20, 25, 2000000},
    {"source stream 97 keeps bit 32", 2, 100, 1, 0, 1 | B(32), 97, 0, 0, Cfg(77, 3840, 2160, 30, 8000000),
     D(101, 3200, 1800, 30), 0, 0, {101, 3200, 1800, 30, 8000000, 0, 0}, 77, 30, 8000000},
    {"other source streams lose it", 2, 100, 1, 0, 1 | B(32), 100, 0, 0, Cfg(77, 3840, 2160, 30, 8000000),
     D(101, 3200, 1800, 30), 0, 0, {14, 640, 480, 30, 8000000, 0, 0}, 77, 30, 8000000},
    {"portrait input, 1080p far end: 1080x1920", 2, 100, 1, 0, B(8), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(145, 1080, 1920, 30), 0, 0, {145, 1080, 1920, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"portrait input, 720p far end: 720x1280", 2, 100, 1, 0, B(5), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(145, 1080, 1920, 30), 0, 0, {145, 720, 1280, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"portrait input, stream type 3: the maximum is not turned", 2, 100, 3, 0, B(5), 100, 0, 0,
     Cfg(57, 1920, 1080, 30), D(145, 1080, 1920, 30), 0, 0, {145, 400, 720, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"portrait input, 4K far end: at most 2160 high", 2, 100, 1, 0, B(11), 97, 0, 0, Cfg(77, 3840, 2160, 30),
     D(145, 2160, 3840, 30), 0, 0, {145, 1214, 2160, 30, 2000000, 0, 0}, 77, 30, 2000000},
    {"portrait 1200x1920 under H.264: 1080x1920", 2, 100, 1, 0, B(10), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(145, 1200, 1920, 30), 0, 0, {145, 1080, 1920, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"portrait 1200x1920 under H.265 keeps it, 25 fps", 3, 0, 1, 0, B(10), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(145, 1200, 1920, 30), 0, 0, {145, 1200, 1920, 25, 2000000, 0, 0}, 57, 30, 2000000},
    {"SIF aux at 3 fps, a slower input caps it", 2, 100, 1, 0, B(1), 100, 0, 0, Cfg(4, 352, 288, 30),
     D(2, 352, 240, 2), 0, 0, {2, 352, 240, 2, 2000000, 0, 0}, 4, 30, 2000000},

    // H.263 auxiliary streams.
    {"H.263 aux, 4CIF configured, 1080p input: 720p at 3 fps", 1, 0, 1, 0, B(5) | B(8), 100, 0, 0,
     Cfg(20, 704, 576, 25), D(57, 1920, 1080, 30), 0, 0, {31, 1280, 720, 3, 2000000, 0, 0}, 20, 25, 2000000},
    {"the same in conference type 2: the input at 3 fps", 1, 0, 1, 0, B(5) | B(8), 100, 0, 0, Cfg(20, 704, 576, 25),
     D(57, 1920, 1080, 30), 2, 0, {57, 1920, 1080, 3, 2000000, 0, 0}, 20, 25, 2000000},
    {"H.263 aux, 4SIF input: the configured format", 1, 0, 1, 0, 0, 100, 0, 0, Cfg(15, 704, 480, 30),
     D(20, 704, 576, 30), 0, 0, {15, 704, 480, 30, 2000000, 0, 0}, 15, 30, 2000000},
    {"H.263 aux, other input: the input at 3 fps", 1, 0, 1, 0, B(4), 100, 0, 0, Cfg(20, 704, 576, 25),
     D(28, 1024, 768, 30), 0, 0, {28, 1024, 768, 3, 2000000, 0, 0}, 20, 25, 2000000},
    {"H.263 aux 1080p, b8, b5 and b7 clear, b4 set: 1024x768", 1, 0, 1, 0, B(4), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(57, 1920, 1080, 30), 0, 0, {28, 1024, 768, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"H.263 aux with capability bit 0: CIF", 1, 0, 1, 0, 1 | B(4), 100, 0, 0, Cfg(57, 1920, 1080, 30),
     D(57, 1920, 1080, 30), 0, 0, {4, 352, 288, 30, 2000000, 0, 0}, 57, 30, 2000000},
    {"H.263 wireless aux: the configured 4CIF, adapt mode kept", 1, 0, 2, 0, B(4), 100, 0, 0, Cfg(20, 704, 576, 25),
     D(57, 1920, 1080, 30), 0, 0, {20, 704, 576, 25, 2000000, 2, 0}, 20, 25, 2000000},
};

// Holds the two settings that reach the policy from outside its arguments: the conference type,
// through the neighbour hook, and the CIF target switch. Both are process-wide, so an object of
// this class has to outlive the policy call it serves and be gone before the next row sets its own
// values.
class PolicyEnv {
public:
    PolicyEnv(uint32_t confType, uint32_t cifDefine)
    {
        g_confType = confType;
        VideoConfSeamNeighbours().getConfType = [] { return g_confType; };
        (void)JBXV_SetH264TarCIFEncDefine(cifDefine);
    }
    // Puts back fixed defaults, no hook and switch 0, and not whatever was set before. Two nested
    // objects would therefore not restore each other: the inner one's end would also clear the
    // outer one's settings.
    ~PolicyEnv()
    {
        VideoConfSeamNeighbours().getConfType = nullptr;
        (void)JBXV_SetH264TarCIFEncDefine(0u);
    }
};

// Each row runs the whole policy once, from fresh copies and a zeroed target, and then checks
// three things: the target, the configuration the policy may have rewritten, and the input it must
// not touch. Failures are reported under the row's name and do not stop the later rows, since
// EXPECT is used throughout.
TEST_F(SendPathTest, TheConferencePolicyTable)
{
    for (const PolicyCase &c : kPolicyCases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that its destructor runs at the end of each row. A row with
        // conference type 2 or the CIF switch on then cannot influence the one after it.
        PolicyEnv env(c.confType, c.cifDefine);
        JbxvEncPolicyParam policy{};
        policy.proto = c.proto;
        policy.h264Profile = c.profile;
        policy.stmType = c.stmType;
        policy.fluentLevel = c.fluent;
        policy.one = 1u;
        policy.DtFmtCap = c.cap;
        policy.srcStmNo = c.srcStm;
        policy.svc = c.svc;
        policy.picAdaptMode = c.picAdapt;
        // The policy writes through this pointer, so it gets a copy. The table itself is const and
        // stays usable for the comparison.
        JbxvVideoDesc cfg = c.cfg;
        const JbxvVideoDesc in = c.in;
        JbxvVideoDesc tar{};
        JBXV_PolicyOfEncFmtFr(&policy, &cfg, &in, &tar);
        EXPECT_EQ(tar.format, c.tar.format);
        // Sizes follow the input's aspect and are then aligned. A 1280x1024 input fitted to 720
        // lines needs 720 * 1280 / 1024 = 900 columns: the SVC row keeps 900, already a multiple
        // of 2, while the plain row rounds up to the next multiple of 16, which is 912. In the
        // same way 704 columns of a 16:9 picture need 396 lines, rounded to 400.
        EXPECT_EQ(tar.ulCustWidth, c.tar.w);
        EXPECT_EQ(tar.ulCustHeight, c.tar.h);
        EXPECT_EQ(tar.ulFrameRate, c.tar.fr);
        EXPECT_EQ(tar.bitRate, c.tar.br);
        EXPECT_EQ(tar.adaptMode, c.tar.adapt);
        EXPECT_EQ(tar.field, c.tar.field);
        // The derived fields must belong to the final size and rate, not to those the policy
        // started from. For the 416x224 row at 30 fps that means 93184 and 2795520, not the 101376
        // of the configured CIF.
        EXPECT_EQ(tar.area, c.tar.w * c.tar.h);
        EXPECT_EQ(tar.capability, c.tar.w * c.tar.h * c.tar.fr);
        // The configuration is an output too. With a 4K configuration and a 720p50 input it
        // becomes format 31 at 50 fps. In the 416x224 rows only the target turns to 145, while the
        // configuration stays at format 4.
        EXPECT_EQ(cfg.format, c.cfgFormat);
        EXPECT_EQ(cfg.ulFrameRate, c.cfgFr);
        EXPECT_EQ(cfg.bitRate, c.cfgBr);
        EXPECT_EQ(std::memcmp(&in, &c.in, sizeof in), 0) << "the input is read only";
    }
}

// Checks the guard on each of the four pointers, then a failure inside the picture adaptation. One
// argument is null per call, so each trace can be tied to its own parameter.
TEST_F(SendPathTest, ThePolicyTracesAndRefusesNullArguments)
{
    JbxvEncPolicyParam policy{};
    policy.proto = 2u;
    JbxvVideoDesc cfg = Cfg(57, 1920, 1080, 30);
    const JbxvVideoDesc in = D(57, 1920, 1080, 30);
    // The values 1, 2, 3 and 4 match no real picture used here, so a write to the target before
    // the null check would show in the byte comparison below.
    JbxvVideoDesc tar = D(1, 2, 3, 4);
    const JbxvVideoDesc untouched = tar;
    JBXV_PolicyOfEncFmtFr(nullptr, &cfg, &in, &tar);
    JBXV_PolicyOfEncFmtFr(&policy, nullptr, &in, &tar);
    JBXV_PolicyOfEncFmtFr(&policy, &cfg, nullptr, &tar);
    JBXV_PolicyOfEncFmtFr(&policy, &cfg, &in, nullptr);
    EXPECT_EQ(std::memcmp(&tar, &untouched, sizeof tar), 0);
    // The traces carry the parameter names, so renaming a parameter in the policy's messages
    // breaks this list even when the behaviour is unchanged.
    for (const char *name : {"encPolicyParam", "cfgVideo", "stVinVideo", "tarVideo"}) {
        EXPECT_TRUE(video_master_test::Lines().Contains(std::string(name) + " is NULL!")) << name;
    }
    // An adapt mode the picture adaptation refuses leaves the configured size, not an empty one.
    policy.h264Profile = 100u;
    // The configuration is 720p and the input 4K, so the expected 1280x720 can be confused neither
    // with the input's size nor with the leftover 2x3 in the target. The stream type is still 0,
    // so this runs the main-stream path.
    policy.picAdaptMode = 9u;
    cfg = Cfg(31, 1280, 720, 30);
    const JbxvVideoDesc big = D(77, 3840, 2160, 30);
    JBXV_PolicyOfEncFmtFr(&policy, &cfg, &big, &tar);
    EXPECT_TRUE(video_master_test::Lines().Contains("JbxvLogicAdjImgScale error!"));
    EXPECT_EQ(tar.format, 31u);
    EXPECT_EQ(tar.ulCustWidth, 1280u);
    EXPECT_EQ(tar.ulCustHeight, 720u);
}

// The far end's fallback chain of a non-H.264 auxiliary stream, one row per branch.
TEST_F(SendPathTest, TheAuxiliaryCapabilityChainOfOtherProtocols)
{
    // The capability bits decide how far a format falls. Format 31 stays with bit 5 even when bit
    // 7 is also set, becomes 16 with bit 7 alone, 28 with bit 4 and 14 with no bit. Bit 0
    // overrides the rest: 57 with bits 0 and 8 still ends at 4.
    const struct {
        uint32_t format;
        uint64_t cap;
        uint32_t want;
    } cases[] = {
        {20, B(2), 20},         {20, 0, 14},           {24, B(3), 24},         {24, 0, 14},
        {28, B(4), 28},         {28, B(3), 24},        {28, 0, 14},            {31, B(7) | B(5), 31},
        {31, B(7), 16},         {31, B(5), 31},        {31, B(4), 28},         {31, 0, 14},
        {44, B(6), 44},         {44, B(3), 24},        {56, B(9), 56},         {56, B(6), 44},
        {56, B(4), 28},         {57, B(8), 57},        {57, B(7), 16},         {57, B(4), 28},
        {60, B(10), 60},        {60, B(8), 57},        {60, B(5), 31},         {60, B(4), 14},
        {77, B(11), 77},        {77, B(8), 57},        {77, B(7) | B(5), 31},  {14, 0, 14},
        {16, 0, 16},            {57, 1 | B(8), 4},     {20, 1, 4},
    };
    for (const auto &c : cases) {
        // The size comes from the codec's own table, both here and in the expectations. The loop
        // therefore proves the choice of format and that the size agrees with it, not the numbers
        // in that table.
        const uint32_t w = JBXV_CodecGetWidthByFormatTable(c.format);
        const uint32_t h = JBXV_CodecGetHeightByFormatTable(c.format);
        SCOPED_TRACE(std::to_string(c.format) + " cap " + std::to_string(c.cap));
        JbxvEncPolicyParam policy{};
        policy.proto = 1u;
        policy.stmType = 3u;
        policy.DtFmtCap = c.cap;
        // Configuration and input are the same picture at the same rate, so nothing but the
        // capability can move the result.
        JbxvVideoDesc cfg = Cfg(c.format, w, h, 30);
        const JbxvVideoDesc in = D(c.format, w, h, 30);
        JbxvVideoDesc tar{};
        JBXV_PolicyOfEncFmtFr(&policy, &cfg, &in, &tar);
        EXPECT_EQ(tar.format, c.want);
        EXPECT_EQ(tar.ulCustWidth, JBXV_CodecGetWidthByFormatTable(c.want));
        EXPECT_EQ(tar.ulCustHeight, JBXV_CodecGetHeightByFormatTable(c.want));
        EXPECT_EQ(tar.adaptMode, 0u);
    }
    // A format the chain does not know stays and is reported.
    JbxvEncPolicyParam policy{};
    // Format 15 is configured behind a 4CIF input with no capability bits. The input's format is
    // 20, so the expected 15 can only have come from the configuration.
    policy.proto = 1u;
    policy.stmType = 1u;
    JbxvVideoDesc cfg = Cfg(15, 704, 480, 30);
    const JbxvVideoDesc in = D(20, 704, 576, 30);
    JbxvVideoDesc tar{};
    JBXV_PolicyOfEncFmtFr(&policy, &cfg, &in, &tar);
    EXPECT_EQ(tar.format, 15u);
    EXPECT_TRUE(video_master_test::Lines().Contains("ERR Aus EncFmt[15]"));
}

TEST_F(SendPathTest, SupportedFormatsAtEveryRowBoundary)
{
    // Most rows sit in pairs one pixel apart, to pin both sides of a limit: 1280x720 gives 31 and
    // 1279x720 gives 16. The aspect selects the list first: 1600x1000 is exactly 1.6 and counts as
    // wide, giving 31, while 1599x1000 falls just below and is matched against the 4:3 rows,
    // giving 44.
    const struct {
        uint32_t w, h, format;
    } cases[] = {
        // Wide rows.
        {3840, 2160, 77}, {3839, 2160, 60}, {1920, 1200, 60}, {1920, 1199, 57}, {1920, 1080, 57}, {1919, 1080, 31},
        {1280, 720, 31},  {1279, 720, 16},  {768, 448, 16},   {767, 448, 16},   {16, 10, 16},
        // The 1.6 boundary.
        {1600, 1000, 31}, {1599, 1000, 44},
        // 4:3 rows.
        {1600, 1200, 56}, {1599, 1200, 44}, {1280, 1024, 44}, {1279, 1024, 28}, {1024, 768, 28}, {1023, 768, 24},
        {800, 600, 24},   {799, 600, 20},   {704, 576, 20},   {703, 576, 15},   {704, 480, 15},  {703, 480, 14},
        {640, 480, 14},   {639, 480, 4},    {352, 288, 4},    {351, 288, 2},    {0, 100, 2},     {100, 0, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JBXV_AdaptEncSupportFormat(c.w, c.h), c.format) << c.w << "x" << c.h;
    }
    // A picture with a zero side has no usable aspect, and both such rows expect format 2. The
    // trace is checked for the zero-width one.
    EXPECT_TRUE(video_master_test::Lines().Contains("invalid aspect[0, 100]."));
}

TEST_F(SendPathTest, FormatSeriesAndTheFourKTwoKChoice)
{
    // Each series contains the one before it, so the expectations are built up in steps. Running
    // through all ids from 0 to 29 also checks the formats that belong to none: 3, for example,
    // must give 0 three times.
    for (uint32_t f = 0; f < 30u; ++f) {
        const bool sif = f == 0 || f == 1 || f == 2 || f == 4;
        const bool sif2 = sif || f == 7 || f == 8;
        const bool sif4 = sif2 || f == 15 || f == 20;
        EXPECT_EQ(JBXV_IsSIFSerial(f), sif ? 1u : 0u) << f;
        EXPECT_EQ(JBXV_Is2SIFSerial(f), sif2 ? 1u : 0u) << f;
        EXPECT_EQ(JBXV_Is4SIFSerial(f), sif4 ? 1u : 0u) << f;
    }
    // Byte 10 returns the format passed as the second argument, which is why 99 is expected there.
    // The other bytes map to fixed formats, and -1 stands for a map with no byte set.
    const struct {
        int byte;
        uint32_t want;
    } caps[] = {{10, 99}, {7, 57}, {4, 31}, {6, 16}, {3, 28}, {-1, 14}};
    for (const auto &c : caps) {
        uint8_t bytes[16] = {};
        if (c.byte >= 0) {
            bytes[c.byte] = 1u;
        }
        EXPECT_EQ(JBXV_Get4K_2KAusStrDtFmtCap(bytes, 99u), c.want) << c.byte;
    }
    // Byte 10 wins over the others, byte 7 over 4.
    uint8_t all[16] = {0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1};
    EXPECT_EQ(JBXV_Get4K_2KAusStrDtFmtCap(all, 77u), 77u);
    all[10] = 0u;
    EXPECT_EQ(JBXV_Get4K_2KAusStrDtFmtCap(all, 77u), 57u);
    EXPECT_EQ(JBXV_Get4K_2KAusStrDtFmtCap(nullptr, 77u), 14u);
}

TEST_F(SendPathTest, TheInputRowsAdjustTheConfiguration)
{
    // The input's rate can pull the configured one down or up: 720p60 behind a 1080p50 input
    // becomes 50, and 1080p30 behind 720p60 becomes 720p60. Under SVC a main stream is halved
    // after that, so 720p60 behind 720p50 ends at 25. Inputs without a row, such as 1080p24, leave
    // the configuration as it was.
    const struct {
        const char *name;
        uint32_t stmType, svc;
        JbxvVideoDesc cfg, in;
        uint32_t format, w, h, fr, field;
    } cases[] = {
        {"720p30 from 1080p50: 25", 0, 0, Cfg(31, 1280, 720, 30), D(57, 1920, 1080, 50), 31, 1280, 720, 25, 0},
        {"720p60 from 1080p50: 50", 0, 0, Cfg(31, 1280, 720, 60), D(57, 1920, 1080, 50), 31, 1280, 720, 50, 0},
        {"1080p30 from 720p60: 720p60", 0, 0, Cfg(57, 1920, 1080, 30), D(31, 1280, 720, 60), 31, 1280, 720, 60, 0},
        {"1080p30 from 1080p60: 30", 0, 0, Cfg(57, 1920, 1080, 30), D(57, 1920, 1080, 60), 57, 1920, 1080, 30, 0},
        {"1080p25 from 1080p30: 25", 0, 0, Cfg(57, 1920, 1080, 25), D(57, 1920, 1080, 30), 57, 1920, 1080, 25, 0},
        {"4CIF30 from 4CIF25: 25", 0, 0, Cfg(20, 704, 576, 30), D(20, 704, 576, 25), 20, 704, 576, 25, 0},
        {"4K30 from 1080p50: 1080p50", 0, 0, Cfg(77, 3840, 2160, 30), D(57, 1920, 1080, 50), 57, 1920, 1080, 50, 0},
        {"4K30 from 4K25: 25", 0, 0, Cfg(77, 3840, 2160, 30), D(77, 3840, 2160, 25), 77, 3840, 2160, 25, 0},
        {"4K15 from 720p60: 720p60", 0, 0, Cfg(77, 3840, 2160, 15), D(31, 1280, 720, 60), 31, 1280, 720, 60, 0},
        {"no row for 4K60 input", 0, 0, Cfg(77, 3840, 2160, 30), D(77, 3840, 2160, 60), 77, 3840, 2160, 30, 0},
        {"no row for 1080p24 input", 0, 0, Cfg(57, 1920, 1080, 30), D(57, 1920, 1080, 24), 57, 1920, 1080, 30, 0},
        {"SVC main 60 halves", 0, 1, Cfg(57, 1920, 1080, 60), D(57, 1920, 1080, 60), 57, 1920, 1080, 30, 0},
        {"SVC main 50 halves", 0, 1, Cfg(31, 1280, 720, 60), D(31, 1280, 720, 50), 31, 1280, 720, 25, 0},
        {"SVC aux does not halve", 1, 1, Cfg(57, 1920, 1080, 60), D(57, 1920, 1080, 60), 57, 1920, 1080, 60, 0},
        {"interlaced 60 input: 30, interlace kept", 0, 0, Cfg(57, 1920, 1080, 60, 2000000, 1),
         D(57, 1920, 1080, 60, 0, 0, 1), 57, 1920, 1080, 30, 1},
        {"progressive input clears the configured interlace", 0, 0, Cfg(57, 1920, 1080, 60, 2000000, 1),
         D(57, 1920, 1080, 60), 57, 1920, 1080, 60, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvVideoDesc cfg = c.cfg;
        JBXV_AdjEncStm(c.stmType, c.svc, &c.in, &cfg);
        EXPECT_EQ(cfg.format, c.format);
        EXPECT_EQ(cfg.ulCustWidth, c.w);
        EXPECT_EQ(cfg.ulCustHeight, c.h);
        EXPECT_EQ(cfg.ulFrameRate, c.fr);
        EXPECT_EQ(cfg.field, c.field);
        // The adjustment works in place and has to refresh the derived fields as well. When
        // 1080p30 turns into 720p60, the area drops from 2073600 to 921600 and the capability
        // becomes 55296000. A stale capability would distort later choices that budget by it, such
        // as the smooth mode's.
        EXPECT_EQ(cfg.area, c.w * c.h);
        EXPECT_EQ(cfg.capability, c.w * c.h * c.fr);
    }
}

TEST_F(SendPathTest, SmoothModeFormatChoice)
{
    // Wide input: the budget (configured capability / 11, at most the input area) against the
    // configured format; the smaller id wins.
    const JbxvVideoDesc in = D(57, 1920, 1080, 60);
    // Here 1280 * 720 * 30 / 11 is 2513454, more than the input's area, so the budget is cut to
    // 2073600. That would allow 1080p, but the configured 31 is the smaller id and wins.
    const JbxvVideoDesc cfg720 = Cfg(31, 1280, 720, 30);
    EXPECT_EQ(JBXV_SeletcAusFormatInSmoothMode(&in, &cfg720, &in), 31u);
    const JbxvVideoDesc cfg1080low = Cfg(57, 1920, 1080, 5); // budget 942545: 720p
    EXPECT_EQ(JBXV_SeletcAusFormatInSmoothMode(&in, &cfg1080low, &in), 31u);
    // At 30 fps the budget is again limited by the input's area, and both candidates are 57.
    // Compared with the 5 fps case above, only the configured rate differs, and it alone moves the
    // result from 31 to 57.
    const JbxvVideoDesc cfg1080 = Cfg(57, 1920, 1080, 30);
    EXPECT_EQ(JBXV_SeletcAusFormatInSmoothMode(&in, &cfg1080, &in), 57u);
    // 4:3 input: raised to 20.
    const JbxvVideoDesc in43 = D(28, 1024, 768, 30);
    const JbxvVideoDesc cfgCif = Cfg(4, 352, 288, 30);
    EXPECT_EQ(JBXV_SeletcAusFormatInSmoothMode(&in43, &cfgCif, &in43), 20u);
    // A null input gives the same 20 as the 4:3 floor, so callers get a usable format and not an
    // error code.
    EXPECT_EQ(JBXV_SeletcAusFormatInSmoothMode(nullptr, &cfgCif, &in43), 20u);
}

TEST_F(SendPathTest, TheFarEndsLargestFormatLimitsLandscapeAndPortraitPictures)
{
    JbxvEncPolicyParam h264{};
    h264.proto = 2u;
    h264.stmType = 1u;
    // Copied while the stream type is still 1. The soft-terminal check near the end changes h264
    // to type 3, and this copy is unaffected.
    JbxvEncPolicyParam h263 = h264;
    h263.proto = 1u;
    const JbxvVideoDesc cfg = Cfg(24, 800, 600, 30);
    // Under H.264 the input is fitted inside the maximum and labelled 145, even when the size is
    // exactly 1280x720. With 1280x720 allowed, a 1600x1200 input is limited by height, 720 * 4 / 3
    // = 960, and a 2560x1080 one by width, 1280 * 1080 / 2560 = 540. Without a capability bit the
    // configured 800x600 is the frame, giving 800x450.
    const struct {
        const char *name;
        const JbxvEncPolicyParam *policy;
        uint64_t cap;
        JbxvVideoDesc in;
        uint32_t format, w, h;
    } landscape[] = {
        {"same aspect: the maximum", &h264, B(5), D(57, 1920, 1080, 30), 145, 1280, 720},
        {"4:3 input: the maximum's height", &h264, B(5), D(56, 1600, 1200, 30), 145, 960, 720},
        {"a wider input: the maximum's width", &h264, B(5), D(145, 2560, 1080, 30), 145, 1280, 540},
        {"a smaller input is left alone", &h264, B(5), D(145, 1024, 576, 30), 99, 1, 1},
        {"the largest of several bits", &h264, B(5) | B(4) | B(2), D(57, 1920, 1080, 30), 145, 1280, 720},
        {"no bit: the configured size", &h264, 0, D(57, 1920, 1080, 30), 145, 800, 450},
        {"H.263 takes the maximum size", &h263, B(5), D(57, 1920, 1080, 30), 99, 1280, 720},
    };
    for (const auto &c : landscape) {
        SCOPED_TRACE(c.name);
        // Format 99 at 1x1 marks a target nobody has written. The row with a smaller input expects
        // it intact, and the H.263 row expects a new size under the old format. The function
        // returns 0 in those cases too, so its result does not tell whether the target changed.
        JbxvVideoDesc tar = D(99, 1, 1, 30);
        EXPECT_EQ(JbxvMcAdjHorizontallyAuxStmEncFormat(&c.in, &cfg, &tar, c.cap, c.policy), 0u);
        EXPECT_EQ(tar.format, c.format);
        EXPECT_EQ(tar.ulCustWidth, c.w);
        EXPECT_EQ(tar.ulCustHeight, c.h);
    }
    EXPECT_TRUE(video_master_test::Lines().Contains("Get Format invalid. Adjust to Cfg Format!"));

    // Portrait: a landscape input is left alone; the first auxiliary stream turns the maximum
    // unless the input is nearly square.
    const JbxvVideoDesc cfg1080 = Cfg(57, 1920, 1080, 30);
    // Turning swaps the sides of the maximum, so 1280x720 becomes 720x1280. Unturned, a 1080x1920
    // input is limited to 720 lines and needs 405 columns, cut to 400, a multiple of 8. A
    // 2160x3840 input held to 2160 lines needs 1215, cut to 1214. At a ratio of 1.249 the picture
    // is not turned and shrinks to 576x720. At 1.25 it is, and 1250 lines fit under 1280, so its
    // size stays although 1000 is wider than 720.
    const struct {
        const char *name;
        uint32_t stmType;
        uint64_t cap;
        JbxvVideoDesc in;
        uint32_t format, w, h;
    } portrait[] = {
        {"landscape input: nothing", 1, B(5), D(57, 1920, 1080, 30), 99, 1, 1},
        {"720p turned: 720x1280", 1, B(5), D(145, 1080, 1920, 30), 145, 720, 1280},
        {"stream type 3: not turned", 3, B(5), D(145, 1080, 1920, 30), 145, 400, 720},
        {"nearly square input: not turned", 1, B(5), D(145, 1000, 1249, 30), 145, 576, 720},
        {"1.25 exactly: turned, lower than the maximum keeps its size", 1, B(5), D(145, 1000, 1250, 30), 145, 1000,
         1250},
        {"4K maximum: a low input keeps its size", 1, B(11), D(145, 1080, 1920, 30), 145, 1080, 1920},
        {"4K maximum: at most 2160 high", 3, B(11), D(145, 2160, 3840, 30), 145, 1214, 2160},
    };
    for (const auto &c : portrait) {
        SCOPED_TRACE(c.name);
        // A copy per row keeps the shared h264 parameters at stream type 1 for whoever uses them
        // next.
        JbxvEncPolicyParam p = h264;
        p.stmType = c.stmType;
        JbxvVideoDesc tar = D(99, 1, 1, 30);
        EXPECT_EQ(JbxvMcAdjVerticallyAuxStmEncFormat(&c.in, &cfg1080, &tar, c.cap, &p), 0u);
        EXPECT_EQ(tar.format, c.format);
        EXPECT_EQ(tar.ulCustWidth, c.w);
        EXPECT_EQ(tar.ulCustHeight, c.h);
    }
    // The soft terminals' form: the height the larger side, the width a multiple of 8.
    JbxvVideoDesc tar = D(99, 1, 1, 30);
    const JbxvVideoDesc tall = D(145, 1080, 1920, 30);
    h264.stmType = 3u;
    EXPECT_EQ(SoftTerminalGetVerticallyAuxStmEnc(&tall, &cfg1080, &tar, B(5), &h264), 0u);
    EXPECT_EQ(tar.ulCustWidth, 400u);
    EXPECT_EQ(tar.ulCustHeight, 720u);
    // A null pointer is answered with 1 and a trace naming the parameter, unlike the policy
    // function, which returns nothing and can only trace.
    EXPECT_EQ(JbxvMcAdjVerticallyAuxStmEncFormat(nullptr, &cfg1080, &tar, 0, &h264), 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("inVideo is NULL!"));
    EXPECT_EQ(JbxvMcAdjHorizontallyAuxStmEncFormat(&tall, &cfg1080, nullptr, 0, &h264), 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("tarVideo is NULL!"));
}

TEST_F(SendPathTest, TheAuxiliaryFrameRateFollowsTheBudget)
{
    // The rate is this capability divided by the target's area, then brought to a permitted step.
    // For 1280x720 it is 62208000 / 921600 = 67, limited to the input's 60. For 1600x1200 it is
    // 32, and a 50 fps input is halved to 25. For 4K it is 7, which drops to 5. The SIF target
    // skips the division and gets 3, and a zero area, which could not be divided by, gets 60 even
    // behind a 30 fps input.
    const JbxvVideoDesc cfg = Cfg(57, 1920, 1080, 30); // capability 62208000
    const struct {
        const char *name;
        JbxvVideoDesc tar;
        uint32_t inFr, fr;
    } cases[] = {
        {"SIF target: 3 fps", D(4, 352, 288, 0), 30, 3},
        {"zero area: 60 fps", D(145, 0, 0, 0), 30, 60},
        {"1080p: 30 of a 30 input", D(57, 1920, 1080, 0), 30, 30},
        {"1080p: 30 of a 60 input", D(57, 1920, 1080, 0), 60, 30},
        {"720p: 67 per second, 60 of a 60 input", D(31, 1280, 720, 0), 60, 60},
        {"1600x1200: 32, half of a 50 input", D(56, 1600, 1200, 0), 50, 25},
        {"4K: 7 per second, the 5 step", D(77, 3840, 2160, 0), 60, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const JbxvVideoDesc in = D(57, 1920, 1080, c.inFr);
        // The target is both argument and result: its size is read and its frame rate, 0 in every
        // row, is filled in.
        JbxvVideoDesc tar = c.tar;
        EXPECT_EQ(JbxvMcSetAuxStmEncFramerate(&in, &cfg, &tar), 0u);
        EXPECT_EQ(tar.ulFrameRate, c.fr);
    }
    JbxvVideoDesc tar{};
    EXPECT_EQ(JbxvMcSetAuxStmEncFramerate(&cfg, nullptr, &tar), 1u);
}

TEST_F(SendPathTest, MasterDecoderMarks)
{
    // The mark is global state, so it is saved here and written back at the end. The checks in
    // between use EXPECT, which lets the test reach that restore even after a failure.
    const uint32_t before = JBXV_GetMasterDecoderMainStm();
    // In both calls of this test the setter's result equals the value just set, so 1 here is not
    // an error code, unlike the 1 returned by the format functions above.
    EXPECT_EQ(JBXV_SetMasterDecoderMainStm(1u), 1u);
    EXPECT_EQ(JBXV_GetMasterDecoderMainStm(), 1u);
    // One CPU: the decoder is never only on a slave, whatever the mark.
    EXPECT_EQ(JBXV_IsOnlySlaveCpuDecoder(0u), 0u);
    EXPECT_EQ(JBXV_SetMasterDecoderMainStm(0u), 0u);
    EXPECT_EQ(JBXV_IsOnlySlaveCpuDecoder(5u), 0u);
    (void)JBXV_SetMasterDecoderMainStm(before);
}

}  // namespace
}  // namespace sendpath_test
