// The parts of the service that need no bus: the group table, the group request split, the
// run-task ids and stops, and the store waiting for its runs.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "inspect_result.h"
#include "inspect_runs.h"
#include "service_fixture.h"

namespace {

TEST(InspectUnits, FindGroupTable)
{
    struct Case {
        std::vector<std::string> texts;
        const char *group;
    } cases[] = {
        {{"{\"name\":\"bsp_wifiClient_ft\"}", "{\"name\":\"vyra_om_diag_log\"}"}, "vyra_group_hardware_diag"},
        {{"{\"name\":\"vyra_om_diag_log\"}", "{\"name\":\"bsp_wifiClient_ft\"}"}, "vyra_group_hardware_diag"},
        {{"{\"name\":\"vyra_devm_uwb_log\"}"}, "vyra_group_trace"},
        {{"{\"name\":\"other\"}", "{\"name\":\"x\"}"}, "unknown_group"},
        {{"{\"cmd\":\"run\"}", "{\"name\":\"vyra_devm_uwb_log\"}"}, "unknown_group"},
        {{"not json", "{\"name\":\"bsp_mainboard_ft\"}"}, "unknown_group"},
        {{"{\"name\":7}"}, "unknown_group"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(inspect::FindGroup(c.texts), c.group) << c.texts[0];
    }
}

TEST(InspectUnits, GroupRequestSplitStaysWithinItsLength)
{
    const char data[] = "a\0bb\0\0ccc";
    EXPECT_EQ(inspect::SplitGroupTexts(data, sizeof(data)), (std::vector<std::string>{"a", "bb"}));
    // A last text without its NUL ends at the data's end.
    EXPECT_EQ(inspect::SplitGroupTexts("ab\0cd", 5u), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_TRUE(inspect::SplitGroupTexts(data, 0u).empty());
}

TEST(InspectUnits, StopTextEscapesTheName)
{
    EXPECT_EQ(inspect::StopText("item"), "{\"name\":\"item\", \"cmd\":\"stop\"}");
    EXPECT_EQ(inspect::StopText("a\"b\\c"), "{\"name\":\"a\\\"b\\\\c\", \"cmd\":\"stop\"}");
}

TEST(InspectUnits, RunTaskIdsAndStops)
{
    inspect::TaskMgr tasks;
    std::atomic<bool> release{false};
    auto hold = [&release](inspect::TaskData &) {
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    tasks.SeedForTest(0xFFFFFFFEu);
    const uint32_t a = tasks.StartTask(hold, inspect::kTaskSingle);
    const uint32_t b = tasks.StartTask(hold, inspect::kTaskGroup);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    EXPECT_EQ(b, 18u);
    tasks.SeedForTest(17u);  // 18 is in use
    const uint32_t c = tasks.StartTask(hold, inspect::kTaskSingle);
    EXPECT_EQ(c, 19u);
    struct Row {
        uint32_t id;
        bool force;
        uint32_t answer;
    } rows[] = {{a, false, 1u}, {a, true, 0u}, {b, false, 0u}, {12345u, true, 1u}, {0u, false, 1u}};
    for (const Row &r : rows) {
        EXPECT_EQ(tasks.StopTask(r.id, r.force), r.answer) << r.id << " " << r.force;
    }
    release = true;
    tasks.Drain();
    EXPECT_EQ(tasks.Running(), 0u);
    EXPECT_EQ(tasks.StopTask(b, true), 1u);
}

TEST(InspectUnits, RunWhoseThreadCannotStart)
{
    inspect::TaskMgr tasks;
    tasks.SeedForTest(100u);
    tasks.FailStartsForTest(1u);
    insptest::ClearLog();
    std::atomic<int> ran{0};
    EXPECT_EQ(tasks.StartTask([&ran](inspect::TaskData &) { ++ran; }, inspect::kTaskGroup), 0u);
    EXPECT_TRUE(insptest::Logged("createthread error"));
    EXPECT_EQ(tasks.Running(), 0u);  // its entry is gone: the id can be stopped no more
    EXPECT_EQ(tasks.StopTask(101u, true), 1u);
    // The next start works and never waits for the failed one.
    EXPECT_EQ(tasks.StartTask([&ran](inspect::TaskData &) { ++ran; }, inspect::kTaskGroup), 102u);
    tasks.Drain();
    EXPECT_EQ(ran.load(), 1);
}

TEST(InspectUnits, StoreWaitsForItsRunsBeforeItGoes)
{
    inspect::TaskMgr tasks;
    std::atomic<int> rounds{0};
    {
        inspect::ResultMgr store(tasks);
        store.InitResult({"held"});
        ASSERT_NE(tasks.StartTask(
                      [&store, &rounds](inspect::TaskData &) {
                          InspectResultTimes t;
                          for (int i = 0; i < 30; ++i) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              store.PeekResult("held", &t);
                              ++rounds;
                          }
                      },
                      inspect::kTaskSingle),
                  0u);
    }
    // The store went only after its run was over (ASan would see a use after free otherwise).
    EXPECT_EQ(rounds.load(), 30);
}

}  // namespace
