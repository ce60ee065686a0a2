// The facade's start, stop and registration calls reach the one engine client of the process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_inspect_service.h"
#include "vyra_om_inspect_client.h"

using namespace inspecttest;

namespace {

void Version(const char *, uint32_t, InspectItemResult *r)
{
    std::strcpy(r->result, INSPECT_RESULT_SUCCESS);
    std::strcpy(r->detail, "V1.2");
}

TEST(ForwardingTest, TwoModulesShareTheTaskAndTheirItemsSurviveARestart)
{
    ClearLog();
    // Two libraries start the client under their own names: one task.
    EXPECT_EQ(VyraOmInspectClientInit("configInspect", 13), INSPECT_OK);
    EXPECT_EQ(VyraOmInspectClientInit("videoinspect", 12), INSPECT_OK);
    EXPECT_TRUE(Logged("already init return"));
    EXPECT_EQ(VyraOmInspectClientInit(nullptr, 0), INSPECT_ERR_PARAM);

    // A table written the way the owning libraries write theirs.
    InspectItemInfo items[] = {{"fwd_version_ft", {Version}, {100}}};
    ASSERT_EQ(VyraOmInspectRegHandler(items, 1), INSPECT_OK);
    ASSERT_EQ(VyraOmInspectClientUnInit("configInspect", 13), INSPECT_OK);
    ASSERT_EQ(VyraOmInspectClientInit("configInspect", 13), INSPECT_OK);

    RunReply r = RunItem(INSPECT_CLIENT_TASK_NAME, "fwd_version_ft", "{}");
    ASSERT_EQ(r.ret, OS_MSG_OK);
    ASSERT_EQ(r.data.size(), INSPECT_RESULT_LEN);
    EXPECT_STREQ(reinterpret_cast<const InspectItemResult *>(r.data.data())->detail, "V1.2");

    const char *names[] = {"fwd_version_ft"};
    ASSERT_EQ(VyraOmInspectUnRegHandler(names, 1), INSPECT_OK);
    r = RunItem(INSPECT_CLIENT_TASK_NAME, "fwd_version_ft", "{}");
    EXPECT_STREQ(reinterpret_cast<const InspectItemResult *>(r.data.data())->result, "fail");
}

TEST(ForwardingTest, CallbackRegisteredThroughFacadeSeesEvents)
{
    static std::atomic<int> seen{0};
    uint32_t n = VyraOmInspectNotifyCallback([](uint32_t id, uint32_t, uint32_t, const void *) {
        if (id == INSPECT_EVENT_RUN_FINISHED) {
            ++seen;
        }
    });
    EXPECT_EQ(n, 2u);  // after the environment's recorder
    uint32_t v = 1;
    Publish(INSPECT_EVENT_RUN_FINISHED, &v, 4);
    EXPECT_TRUE(WaitFor([] { return seen.load() == 1; }));
}

}  // namespace
