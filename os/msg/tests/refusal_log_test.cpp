// What a flood of refused messages leaves in the local log: one line per kind and second,
// and the next line of the kind tells how many were not logged.
#include <fstream>
#include <sstream>

#include "msg_seams.h"
#include "msg_test_util.h"
#include "vyra_os_log.h"
#include "vyra_os_time.h"

using namespace msgtest;

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeClock() { return g_now.load(); }

// The log's lines from the one holding start to the one holding end, once end is written.
std::vector<std::string> LogLinesBetween(const std::string &start, const std::string &end)
{
    std::vector<std::string> lines;
    bool done = WaitFor(
        [&] {
            lines.clear();
            std::ifstream in(LogFile());
            std::string line;
            bool inside = false;
            while (std::getline(in, line)) {
                if (line.find(start) != std::string::npos) {
                    inside = true;
                    lines.clear();
                } else if (inside && line.find(end) != std::string::npos) {
                    return true;
                } else if (inside) {
                    lines.push_back(line);
                }
            }
            return false;
        },
        10000);
    EXPECT_TRUE(done) << "end marker " << end << " not in the log";
    return lines;
}

size_t CountHolding(const std::vector<std::string> &lines, const std::string &part)
{
    size_t n = 0;
    for (const auto &l : lines) {
        n += l.find(part) != std::string::npos ? 1u : 0u;
    }
    return n;
}

class RefusalLogTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        // Far from any time an earlier test of this program logged at.
        g_now = OsGetSysRunTime() + 100000u;
        MsgSeamSetClock(FakeClock);
    }
};

}  // namespace

TEST_F(RefusalLogTest, RepeatedRefusalsAreLoggedOncePerSecondWithACount)
{
    constexpr uint32_t kFlood = 5000;
    struct Case {
        const char *name;
        const char *recvProc;
        const char *task;
        uint32_t code;     // what each sender is told
        const char *line;  // the refusal's line
    } cases[] = {
        {"full_ring", "unitproc", "full", OS_MSG_ERR_FULL, "simple msg full. recvPro=unitproc,recvTask=full"},
        {"unknown_task", "unitproc", "ghost", OS_MSG_ERR_NO_TASK, "SimpleMsgGetQueue NULL[ghost]"},
        {"loop_back_unknown", "elsewhere", "ghost", OS_MSG_OK, "MsgAdpTransact transcat ret=0x80020005"},
    };
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("full", 1, nullptr));
    TagMsgBlock first = MakeMsg("", "", "unitproc", "full", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&first));
    uint32_t payload[4] = {1, 2, 3, 4};
    for (const auto &c : cases) {
        auto send = [&] {
            TagMsgBlock m = MakeMsg("", "", c.recvProc, c.task, 9, payload, sizeof(payload));
            return OsMsgAsynSend(&m);
        };
        const std::string start = std::string("flood start ") + c.name;
        const std::string end = std::string("flood end ") + c.name;
        OsLogPrintf(OS_LOG_ERROR, "OS_MSG_TEST", "%s", start.c_str());
        for (uint32_t i = 0; i < kFlood; ++i) {
            ASSERT_EQ(c.code, send()) << c.name << " " << i;
        }
        g_now += 999;  // still within the second of the first line
        EXPECT_EQ(c.code, send());
        g_now += 1;
        EXPECT_EQ(c.code, send());
        OsLogPrintf(OS_LOG_ERROR, "OS_MSG_TEST", "%s", end.c_str());
        std::vector<std::string> lines = LogLinesBetween(start, end);
        EXPECT_EQ(2u, CountHolding(lines, c.line)) << c.name;
        EXPECT_EQ(1u, CountHolding(lines, "(" + std::to_string(kFlood) + " more like it not logged)")) << c.name;
    }
    // Each message that was refused left nothing behind: the ring holds its one message.
    EXPECT_EQ(1, WaitingCount("full"));
}
