// Where the boot looks for its list: the configuration path's length rules and existence.

#include "boot_fixture.h"

namespace {

using boottest::BootEnv;
using boottest::Checks;
using boottest::RunInFreshProcess;

struct PathCase {
    const char *name;
    int pathChars;      // length of a made-up path ("/" and 'a's); -1: null; -2: the real one
    int pathLenDelta;   // pathLen = length + delta
    const char *logged; // the reason logged
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class BootPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(BootPath, RefusedWithOneAndTheReasonLogged)
{
    PathCase param = GetParam();
    RunInFreshProcess([param] {
        Checks c;
        BootEnv env;
        std::string path;
        if (param.pathChars >= 0) {
            path = "/" + std::string(static_cast<size_t>(param.pathChars) - 1, 'a');
        } else if (param.pathChars == -2) {
            path = env.Cfg(); // exists, but holds no boot list
        }
        const char *cfg = param.pathChars == -1 ? nullptr : path.c_str();
        uint32_t len = static_cast<uint32_t>(static_cast<int>(path.size()) + param.pathLenDelta);
        if (param.pathChars == -1) {
            len = 10;
        }
        CHILD_CHECK(c, OsSysctrlSystemBoot(cfg, len) == OS_SYSCTRL_BOOT_ERR_PATH);
        CHILD_CHECK(c, env.LogHas(param.logged));
        CHILD_CHECK(c, env.LogHas("GetBootFile failed! ret = 0x1."));
        // Nothing was set up: the bus was never started under "sysctrl".
        char proc[OS_MSG_NAME_LEN] = {0};
        CHILD_CHECK(c, OsMsgGetProcName(proc, sizeof(proc)) != 0);
        return c.failures;
    });
}

// "<path>/os/bootfile" must fit 255 characters: a 243-character path is the longest that does.
INSTANTIATE_TEST_SUITE_P(
    Rules, BootPath,
    ::testing::Values(PathCase{"NullPath", -1, 0, "cfgPath is null"},
                      PathCase{"LengthAboveLimit", 257, 0, "Invalid pathLen"},
                      PathCase{"ZeroLength", 10, -10, "Invalid pathLen"},
                      PathCase{"LongestLengthTooLongToFormat", 256, 0, "sprintf_s fail, ret:-1, pathLen:256"},
                      PathCase{"OneTooLongToFormat", 244, 0, "sprintf_s fail"},
                      PathCase{"LongestThatFormats", 243, 0, "file not exist"},
                      PathCase{"NoBootList", -2, 0, "file not exist"}),
    [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

} // namespace
