// Group requests: the text block sent to the service and the reading of its reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_inspect_service.h"
#include "inspect_internal.h"
#include "vyra_om_inspect_client.h"

using namespace inspecttest;

namespace {

class GroupRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearLog();
        ClearRequests();
        ResetReplies();
    }
    void TearDown() override
    {
        ResetReplies();
        InspectSeamSetSyncTimeout(0);
    }
};

std::vector<InspectItemInfo> Records(const std::vector<const char *> &texts)
{
    std::vector<InspectItemInfo> v(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::memset(&v[i], 0, sizeof(v[i]));
        v[i].param = texts[i];
        v[i].paramLen = texts[i] != nullptr ? static_cast<uint32_t>(std::strlen(texts[i]) + 1u) : 0u;
    }
    return v;
}

TEST_F(GroupRequestTest, RefusedArgumentsSendNothing)
{
    std::vector<InspectItemInfo> one = Records({"{}"});
    std::vector<InspectItemInfo> many = Records(std::vector<const char *>(33, "{}"));
    uint32_t gid = 99;
    struct Case {
        const char *what;
        const InspectItemInfo *items;
        uint32_t count;
        uint32_t *gid;
        int want;
    } cases[] = {
        {"null array", nullptr, 1, &gid, INSPECT_ERR_PARAM},
        {"no records", one.data(), 0, &gid, INSPECT_ERR_PARAM},
        {"null group id", one.data(), 1, nullptr, INSPECT_ERR_PARAM},
        {"33 records", many.data(), 33, &gid, INSPECT_ERR_TOO_MANY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VyraOmInspectASyncGroupRequest(c.items, c.count, c.gid), c.want);
    }
    EXPECT_EQ(gid, 99u);
    EXPECT_TRUE(AllRequests().empty());
}

TEST_F(GroupRequestTest, BlockJoinsTextsWithNulsAndOneMore)
{
    struct Case {
        const char *what;
        std::vector<const char *> texts;
        std::string want;
    } cases[] = {
        {"32 empty texts", std::vector<const char *>(32, ""), [] {
             std::string s;
             for (int i = 0; i < 32; ++i) s += std::string("{}", 3);
             return s + std::string(1, '\0');
         }()},
        {"mixed", {"{\"a\":1}", nullptr, "", "{\"b\":2}"},
         std::string("{\"a\":1}\0{}\0{}\0{\"b\":2}\0\0", 23)},
        {"one", {"{\"only\":true}"}, std::string("{\"only\":true}\0\0", 15)},
    };
    SetReply(INSPECT_MSG_GROUP_REQUEST, U32Bytes(40));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearRequests();
        std::vector<InspectItemInfo> items = Records(c.texts);
        uint32_t gid = 0;
        ASSERT_EQ(VyraOmInspectASyncGroupRequest(items.data(), static_cast<uint32_t>(items.size()), &gid), INSPECT_OK);
        EXPECT_EQ(gid, 40u);
        std::vector<Request> reqs = Requests(INSPECT_MSG_GROUP_REQUEST);
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].msgType, OS_MSG_TYPE_SYN);
        EXPECT_EQ(reqs[0].TaskWords(), INSPECT_CLIENT_TASK_NAME);
        EXPECT_EQ(std::string(reqs[0].data.begin(), reqs[0].data.end()), c.want);
    }
    // 32 "{}" texts of 3 bytes each and the closing NUL.
    EXPECT_EQ(cases[0].want.size(), 97u);
}

TEST_F(GroupRequestTest, ReplyAboveSeventeenIsTheGroupIdElseTheError)
{
    struct Case {
        uint32_t reply;
        int wantRet;
        uint32_t wantGid;
    } cases[] = {{18u, 0, 18u}, {17u, 17, 0u}, {1u, 1, 0u}, {0u, 0, 0u}, {0x7FFFu, 0, 0x7FFFu}};
    std::vector<InspectItemInfo> items = Records({"{}"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        SetReply(INSPECT_MSG_GROUP_REQUEST, U32Bytes(c.reply));
        uint32_t gid = 12345;
        EXPECT_EQ(VyraOmInspectASyncGroupRequest(items.data(), 1, &gid), c.wantRet);
        EXPECT_EQ(gid, c.wantGid);
    }
}

TEST_F(GroupRequestTest, UnansweredGroupReturnsTheSendCode)
{
    InspectSeamSetSyncTimeout(30);
    Silence(INSPECT_MSG_GROUP_REQUEST);
    std::vector<InspectItemInfo> items = Records({"{}", "{}"});
    uint32_t gid = 55;
    EXPECT_EQ(VyraOmInspectASyncGroupRequest(items.data(), 2, &gid), INSPECT_ERR_BUS);
    EXPECT_TRUE(Logged("ASyncGroupRequest msg err, ret = 11 "));
}

}  // namespace
