// Group runs through the real inspection client: the result in request order, the stop of a
// group, the refusal of a second run of the same group and the tail that waits for the stop.
#include <cstring>
#include <string>
#include <vector>

#include "inspect_result.h"
#include "items.h"
#include "service_fixture.h"

namespace {

using insptest::Mode;

struct Group {
    std::vector<std::string> texts;
    std::vector<InspectItemInfo> items;
};

Group MakeGroup(const std::vector<std::string> &names)
{
    Group g;
    for (const std::string &n : names) {
        g.texts.push_back(insptest::Request(n));
    }
    for (const std::string &t : g.texts) {
        InspectItemInfo info;
        std::memset(&info, 0, sizeof(info));
        info.param = t.c_str();
        info.paramLen = static_cast<uint32_t>(t.size() + 1u);
        g.items.push_back(info);
    }
    return g;
}

uint32_t StopGroupAnswer(uint32_t id)
{
    insptest::Answer a = insptest::Ask(INSPECT_MSG_STOP_GROUP, nullptr, 0u, id);
    uint32_t v = 0xFFFFFFFFu;
    if (a.data.size() == 4u) {
        std::memcpy(&v, a.data.data(), 4);
    }
    return v;
}

bool GroupResultOf(uint32_t id, InspectGroupResult *out)
{
    for (const insptest::Notice &n : insptest::Notices(INSPECT_NOTIFY_GROUP)) {
        uint32_t got = 0;
        std::memcpy(&got, n.data.data(), 4);
        if (got == id && n.data.size() == sizeof(*out)) {
            std::memcpy(out, n.data.data(), sizeof(*out));
            return true;
        }
    }
    return false;
}

void WaitGroupEnded(const std::string &lastItem)
{
    ASSERT_TRUE(insptest::WaitFor([&] { return insptest::Logged("group task set : " + lastItem + " to idle"); }));
}

TEST(InspectGroupRuns, ResultInRequestOrderOnceTheLastItemReports)
{
    insptest::AddItem("gr_a", Mode::Final, 0u);
    insptest::AddItem("gr_b", Mode::Running, 0u);
    insptest::AddItem("gr_c", Mode::Final, 0u);
    insptest::ClearLog();
    Group g = MakeGroup({"gr_a", "gr_b", "gr_c"});
    uint32_t id = 0;
    ASSERT_EQ(VyraOmInspectASyncGroupRequest(g.items.data(), 3u, &id), 0);
    EXPECT_GE(id, INSPECT_GROUP_ID_MIN);
    // The same group (its items belong to no table group) cannot run twice at once.
    uint32_t second = 99;
    EXPECT_EQ(VyraOmInspectASyncGroupRequest(g.items.data(), 3u, &second), INSPECT_ERR_GROUP_RUNNING);
    EXPECT_EQ(second, 0u);

    ASSERT_TRUE(insptest::WaitHandlerEntered("gr_c", 1));
    InspectGroupResult r;
    EXPECT_FALSE(GroupResultOf(id, &r));
    insptest::Report("gr_b", "success", "b later");
    ASSERT_TRUE(insptest::WaitFor([&] { return GroupResultOf(id, &r); }));
    EXPECT_EQ(r.itemCount, 3u);
    EXPECT_EQ(std::string(r.serviceName, 20), std::string(20, '\0'));
    const char *names[] = {"gr_a", "gr_b", "gr_c"};
    const char *details[] = {"ok", "b later", "ok"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(insptest::Text(r.items[i].result.itemName, 32), names[i]);
        EXPECT_EQ(insptest::Text(r.items[i].result.result, 32), "success");
        EXPECT_EQ(insptest::Text(r.items[i].result.detail, 512), details[i]);
        EXPECT_NE(r.items[i].startTime, 0u);
        EXPECT_GE(r.items[i].stopTime, r.items[i].startTime);
    }
    EXPECT_EQ(r.items[3].startTime, 0u);
    EXPECT_EQ(StopGroupAnswer(id), 0u);
    WaitGroupEnded("gr_c");
    EXPECT_EQ(insptest::IdleState("gr_a"), 1);
    EXPECT_FALSE(insptest::Logged("group wait stop overtime[" + std::to_string(id) + "]"));
    // A stopped group's id is no run any more.
    ASSERT_TRUE(insptest::WaitFor([&] { return StopGroupAnswer(id) == 1u; }));
}

TEST(InspectGroupRuns, StopBeforeAllItemsRanLeavesLaterSlotsZero)
{
    insptest::AddItem("gs_a", Mode::Block, 0u);
    insptest::AddItem("gs_b", Mode::Final, 0u);
    insptest::AddItem("gs_c", Mode::Final, 0u);
    insptest::ClearLog();
    Group g = MakeGroup({"gs_a", "gs_b", "gs_c"});
    uint32_t id = 0;
    ASSERT_EQ(VyraOmInspectASyncGroupRequest(g.items.data(), 3u, &id), 0);
    ASSERT_TRUE(insptest::WaitHandlerEntered("gs_a", 1));
    EXPECT_EQ(StopGroupAnswer(id), 0u);
    insptest::ReleaseBlocked();
    InspectGroupResult r;
    ASSERT_TRUE(insptest::WaitFor([&] { return GroupResultOf(id, &r); }));
    EXPECT_EQ(insptest::Text(r.items[0].result.itemName, 32), "gs_a");
    const InspectResultTimes zero{};
    EXPECT_EQ(std::memcmp(&r.items[1], &zero, sizeof(zero)), 0);
    EXPECT_EQ(std::memcmp(&r.items[2], &zero, sizeof(zero)), 0);
    EXPECT_TRUE(insptest::TextsOf("gs_b").empty());
    WaitGroupEnded("gs_c");
}

TEST(InspectGroupRuns, UnstoppedGroupEndsAfterItsTail)
{
    insptest::AddItem("gt_a", Mode::Final, 0u);
    insptest::ClearLog();
    Group g = MakeGroup({"gt_a"});
    uint32_t id = 0;
    ASSERT_EQ(VyraOmInspectASyncGroupRequest(g.items.data(), 1u, &id), 0);
    ASSERT_TRUE(insptest::WaitFor([&] {
        return insptest::Logged("group wait stop overtime[" + std::to_string(id) + "]");
    }));
    WaitGroupEnded("gt_a");
    InspectResultTimes t;
    inspect::ResultMgr::Instance().PeekResult(INSPECT_DEFAULT_GROUP, &t);
    EXPECT_EQ(insptest::Text(t.result.result, 32), "success");
}

}  // namespace
