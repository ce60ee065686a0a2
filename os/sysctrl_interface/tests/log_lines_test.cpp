// What the runner writes to the local log: its failures, and the start-up lines when the
// log takes every level.

#include "bus_fixture.h"

#include <cerrno>
#include <sstream>

namespace sysctrl_test {
namespace {

std::string ReadLog()
{
    std::ifstream in(UseTempLogDir() + "/os_log.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for a line of the module "OS_SYSCTRL" at the level that holds the text.
bool WaitForLogLine(const std::string &level, const std::string &text)
{
    auto end = std::chrono::steady_clock::now() + 5s;
    std::string head = "[" + level + "][OS_SYSCTRL]";
    while (std::chrono::steady_clock::now() < end) {
        std::istringstream lines(ReadLog());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find(head) != std::string::npos && line.find(text) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class LogLinesTest : public SysctrlBusTest {
protected:
    void SetUp() override
    {
        SysctrlBusTest::SetUp();
        ASSERT_EQ(OsSetLogLevel(0), 0);
    }
    void TearDown() override
    {
        (void)OsSetLogLevel(OS_LOG_DEFAULT_LEVEL);
        SysctrlBusTest::TearDown();
    }
};

OsTaskInfo g_logTable[1];
OsTaskInfo g_clashTable[1];
OsTaskInfo g_failTables[2][1];

TEST_F(LogLinesTest, StartUpAndFailuresAreLoggedUnderTheModule)
{
    g_logTable[0] = MakeTask("logTask", TaskHandler, LoopEntry);
    StartService("svcLog", g_logTable, 1);
    ASSERT_TRUE(WaitServicesUp({"svcLog"}));

    g_clashTable[0] = MakeTask("svcClog", TaskHandler, LoopEntry);
    EXPECT_EQ(OsTaskRun("svcClog", g_clashTable, 1), OS_SYSCTRL_ERR_PARAM);

    ASSERT_EQ(OsMsgRegTask("dupLog", 4, TaskHandler), OS_MSG_OK);
    g_failTables[0][0] = MakeTask("dupLog", TaskHandler, LoopEntry);
    EXPECT_EQ(OsCreateTask(g_failTables[0], 1), OS_MSG_ERR_TASK_EXIST);
    g_failTables[1][0] = MakeTask("tinyLog", nullptr, NoteEntry, 0, 0, 1);
    EXPECT_EQ(OsCreateTask(g_failTables[1], 1), static_cast<uint32_t>(EINVAL));

    TagMsgBlock msg;
    EXPECT_NE(OsSetMsgBlock(&msg, "sixteen_chars_xx", "to", 1), OS_SYSCTRL_OK);

    struct LineCase {
        const char *level;
        std::string text;
    } cases[] = {
        {"info", "sysctrl init proc: svcLog"},
        {"info", "sysctrl create task: logTask"},
        {"debug", "OsCreateServiceNotify localInstName:svcLog, tid:"},
        {"debug", ", isSuccess:1"},
        {"error", "OsCreateTask fail ret = 0x80010001"},
        {"error", "OsMsgRegTask fail ret = 0x80020013"},
        {"error", "thread attr set stacksize fail ret = 0x16"},
        {"error", "OsSetThreadAttr fail ret = 0x16"},
        {"error", "secure func return fail! ret = "},
    };
    for (const LineCase &c : cases) {
        EXPECT_TRUE(WaitForLogLine(c.level, c.text)) << c.level << " " << c.text;
    }
}

}  // namespace
}  // namespace sysctrl_test
