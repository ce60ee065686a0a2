#include "tsocket_fixture.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace {

using tsock_test::Log;
using tsock_test::Sink;

class TsocketLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsocket_log_register_func(Sink);
        Log().Clear();
    }
    void TearDown() override { tsocket_log_set_level(0); }
};

TEST_F(TsocketLog, LineFormatIsThreadFileLineMessage)
{
    tsocket_log_set_level(0);
    tsocket_log_output(2, 77, "/some/dir/tsocket_core", "value=%d %s", 5, "x");
    std::string expect = "[" + std::to_string(syscall(SYS_gettid)) + "][tsocket_core:77]value=5 x";
    EXPECT_TRUE(Log().HasLine(expect)) << (Log().Lines().empty() ? "" : Log().Lines()[0]);
}

TEST_F(TsocketLog, ThresholdTable)
{
    struct Case {
        uint32_t set;
        uint32_t stored;
        uint32_t level;
        bool passes;
    } cases[] = {
        {4, 4, 5, true}, {4, 4, 4, true}, {4, 4, 3, false}, {9, 6, 5, false}, {6, 6, 5, false}, {0, 0, 0, true},
    };
    for (const Case &c : cases) {
        Log().Clear();
        EXPECT_EQ(tsocket_log_set_level(c.set), c.set);
        EXPECT_EQ(tsocket_log_get_level(), c.stored);
        EXPECT_EQ(tsocket_get_log_level(), c.stored);
        tsocket_log_output(c.level, 1, "f", "line");
        EXPECT_EQ(Log().Lines().size(), c.passes ? 1u : 0u) << c.set << " " << c.level;
    }
}

TEST_F(TsocketLog, NothingWithoutFileOrHookOrOnOverlongMessage)
{
    tsocket_log_output(5, 1, nullptr, "no file");
    tsocket_log_output(5, 1, "f", "%s", std::string(1100, 'm').c_str()); // does not fit 1024
    EXPECT_TRUE(Log().Lines().empty());
    // A file name too long for its 56-byte part is replaced, the line still goes out.
    tsocket_log_output(5, 1, std::string(80, 'n').c_str(), "kept");
    EXPECT_TRUE(Log().Contains("[ERR_FILELINE]kept"));
    tsocket_log_register_func(nullptr);
    tsocket_log_output(5, 1, "f", "dropped");
    EXPECT_FALSE(Log().Contains("dropped"));
}

TEST_F(TsocketLog, HookRegistration)
{
    tsocket_register_log_output(nullptr); // ignored
    EXPECT_EQ(tsocket_get_register_log_output(), &Sink);
    EXPECT_EQ(tsocket_get_log_register_func(), &Sink);
    tsocket_caas_log_register_func(Sink);
    EXPECT_EQ(tsocket_get_caas_log_register_func(), &Sink);
    tsocket_register_caas_log_output(nullptr);
    EXPECT_EQ(tsocket_get_register_caas_log_output(), &Sink);
    tsocket_caas_log_register_func(nullptr);
    EXPECT_EQ(tsocket_log_level[4].level, 4u);
    EXPECT_STREQ(tsocket_log_level[4].letter, "E");
}

} // namespace
