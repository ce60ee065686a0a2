// Triple-screen requests: peer choice, request records and bodies, answers, and the real
// device-management client that gives no answer on this platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "media_http.h"
#include "media_http_internal.h"
#include "media_json.h"

namespace {

struct Sent {
    uint32_t peer;
    uint32_t method;
    std::string path;
    uint32_t pathLen;
    std::string body;
    uint32_t bodyLen;
    bool hasBody;
};
std::vector<Sent> g_sent;
const char *g_answer = nullptr; // what the peer answers (nullptr: nothing)
int g_result = 0;
int g_freed = 0;

int CaptureSend(uint32_t peer, const VyraOmDevmHttpReq *request, char **answer)
{
    g_sent.push_back({peer, request->method, request->path, request->pathLen,
                      request->body != nullptr ? request->body : "", request->bodyLen, request->body != nullptr});
    *answer = g_answer != nullptr ? strdup(g_answer) : nullptr;
    return g_result;
}
int CaptureFree(char *answer)
{
    std::free(answer);
    ++g_freed;
    return 0;
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sent.clear();
        g_answer = nullptr;
        g_result = 0;
        g_freed = 0;
        capture::Clear();
        MediaHttpInit(300);
        MediaHttpSetTransportForTest(CaptureSend, CaptureFree);
    }
    void TearDown() override { MediaHttpSetTransportForTest(nullptr, nullptr); }
    size_t Logged(const std::string &text) { return capture::Count("MsgHttp", text); }
};

TEST_F(HttpTest, UnknownScreenTypesAreRefusedWithoutSending)
{
    for (int type : {3, -1, 100}) {
        capture::Clear();
        EXPECT_EQ(MediaHttpSendGetLayout(type), "");
        EXPECT_FALSE(MediaHttpSendIsInConf(type));
        EXPECT_EQ(MediaHttpSendSetCast(type, 1, true), 1);
        EXPECT_EQ(MediaHttpSendTripleScreenMidFlowControl(type, 1, 1), 1);
        EXPECT_EQ(Logged("not support type " + std::to_string(type)), 4u);
    }
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(HttpTest, RequestsCarryPeerMethodPathAndBody)
{
    g_answer = "{\"success\":1}";
    EXPECT_EQ(MediaHttpSendGetLayout(0), g_answer);
    EXPECT_EQ(MediaHttpSendSetLayout(1, 2, 5), g_answer);
    EXPECT_TRUE(MediaHttpSendIsInConf(2));
    EXPECT_EQ(MediaHttpSendSetCast(0, 4, true), 0);
    EXPECT_EQ(MediaHttpSendSetCast(0, 4, false), 0);
    EXPECT_EQ(MediaHttpSendTripleScreenMidFlowControl(1, 4000000000u, 3), 0);
    ASSERT_EQ(g_sent.size(), 6u);
    struct Expect {
        uint32_t peer;
        uint32_t method;
        const char *path;
        const char *body; // nullptr: none
    } expect[] = {
        {1, 3, "/v1/mediacontrol/layout", nullptr},
        {2, 2, "/v1/mediacontrol/layout", "{\n\t\"layoutMode\" : 2,\n\t\"layoutViewList\" : \n\t[\n\t\t5\n\t]\n}\n"},
        {3, 3, "/v1/meeting/conference/conf-param", nullptr},
        {1, 0, "/v1/cast/share", "{\n\t\"castType\" : 4\n}\n"},
        {1, 1, "/v1/cast/share", "{\n\t\"castType\" : 4\n}\n"},
        {2, 2, "/v1/mediacontrol/data-flow-control", "{\n\t\"bandwidth\" : 4000000000,\n\t\"streamType\" : 3\n}\n"},
    };
    for (size_t i = 0; i < g_sent.size(); ++i) {
        EXPECT_EQ(g_sent[i].peer, expect[i].peer) << i;
        EXPECT_EQ(g_sent[i].method, expect[i].method) << i;
        EXPECT_EQ(g_sent[i].path, expect[i].path) << i;
        EXPECT_EQ(g_sent[i].pathLen, std::strlen(expect[i].path)) << i;
        EXPECT_EQ(g_sent[i].hasBody, expect[i].body != nullptr) << i;
        if (expect[i].body != nullptr) {
            EXPECT_EQ(g_sent[i].body, expect[i].body) << i;
            EXPECT_EQ(g_sent[i].bodyLen, std::strlen(expect[i].body)) << i;
            MediaJson parsed;
            EXPECT_EQ(parsed.Deserialize(g_sent[i].body), 0);
        }
    }
    EXPECT_EQ(g_freed, 6);
}

TEST_F(HttpTest, AnswersAreReadAsTheRulesSay)
{
    struct Case {
        const char *answer;
        bool inConf;
        int cast;
    } cases[] = {{"{\"success\":1}", true, 0},     {"{\"success\":\"1\"}", false, 1}, {"{\"other\":1}", false, 1},
                 {"{\"success\":2}", false, 1},    {"not json", false, 1},            {"[1]", false, 1},
                 {"{\"success\":1.0}", true, 0},   {"{\"success\":true}", false, 1}};
    for (const Case &c : cases) {
        g_answer = c.answer;
        EXPECT_EQ(MediaHttpSendIsInConf(0), c.inConf) << c.answer;
        EXPECT_EQ(MediaHttpSendSetCast(0, 1, true), c.cast) << c.answer;
        EXPECT_EQ(MediaHttpSendTripleScreenMidFlowControl(0, 1, 1), 0) << c.answer; // any answer will do
    }
}

TEST_F(HttpTest, SendFailuresAreLoggedPerRequestKind)
{
    g_result = 5;
    EXPECT_EQ(MediaHttpSendGetLayout(0), "");
    EXPECT_EQ(MediaHttpSendTripleScreenMidFlowControl(0, 1, 1), 1);
    EXPECT_EQ(Logged("VyraOmDevmHttpSyncSend error, ret = 5"), 1u);
    EXPECT_EQ(Logged("Http send MidScreen FlowControl error, ret = 5"), 1u);
}

TEST_F(HttpTest, RealClientGivesNoAnswer)
{
    MediaHttpSetTransportForTest(nullptr, nullptr);
    EXPECT_EQ(MediaHttpSendGetLayout(0), "");
    EXPECT_EQ(MediaHttpSendSetLayout(0, 1, 1), "");
    EXPECT_FALSE(MediaHttpSendIsInConf(1));
    EXPECT_EQ(MediaHttpSendSetCast(2, 1, false), 1);
    EXPECT_EQ(MediaHttpSendTripleScreenMidFlowControl(2, 1, 1), 1);
    EXPECT_EQ(Logged("VyraOmDevmHttpSyncSend error, recv nullptr"), 4u);
    EXPECT_EQ(Logged("Http send MidScreen FlowControl error, recv nullptr"), 1u);
}

} // namespace
