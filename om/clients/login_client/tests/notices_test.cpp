// What the service tells the client: notices to the callbacks, the service's start and exit,
// the connection id query, and the handler's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "fake_login_service.h"

namespace {

using namespace logintest;

class LoginNotices : public LoginTest {};

TEST_F(LoginNotices, ServiceNoticesReachTheCallbacks)
{
    Connect();
    ASSERT_EQ(Notify(31, {1, 2, 3, 4, 5}), 0u);
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 1u; }));
    auto c = Calls()[0];
    EXPECT_EQ(c.event, 31u);
    ASSERT_TRUE(c.hasData);
    EXPECT_EQ(c.data, std::vector<uint8_t>({1, 2, 3, 4}));
}

// The service's process start reaches the callbacks as event 12 with a word holding 1; its
// exit as event 13 without data, and the client is no longer connected.
TEST_F(LoginNotices, ServiceStartAndExit)
{
    Connect();
    PublishProcessEvent(OS_MSG_PROC_STARTRESULT);
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 1u; }));
    EXPECT_EQ(Calls()[0].event, LOGIN_EVENT_SERVICE_STARTED);
    EXPECT_EQ(Calls()[0].data, std::vector<uint8_t>({1, 0, 0, 0}));
    EXPECT_EQ(LoginClientSeamConnectionId(), kConnId);

    PublishProcessEvent(OS_MSG_PROC_EXITRESULT);
    ASSERT_TRUE(WaitFor([] { return Calls().size() == 2u; }));
    EXPECT_EQ(Calls()[1].event, LOGIN_EVENT_SERVICE_EXITED);
    EXPECT_FALSE(Calls()[1].hasData);
    EXPECT_EQ(LoginClientSeamConnectionId(), -1);
    EXPECT_EQ(VyraLoginLogout(), LOGIN_ERR_NOT_CONNECTED);
}

TEST_F(LoginNotices, ServiceAsksForTheConnectionId)
{
    Connect();
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, kProc);
    std::strcpy(msg.recvTaskName, LOGIN_CLIENT_TASK_NAME);
    msg.msgId = LOGIN_MSG_UNINIT;
    TagMsgBlock *resp = nullptr;
    ASSERT_EQ(OsMsgSynSend(&msg, &resp, 2000), 0u);
    ASSERT_NE(resp, nullptr);
    ASSERT_EQ(resp->dataLen, 4u);
    int32_t id = 0;
    std::memcpy(&id, resp->data, 4);
    EXPECT_EQ(id, kConnId);
    (void)OsMsgSynRespFree(resp);
}

TEST_F(LoginNotices, HandlerRefusesOversizedDataAndForeignSenders)
{
    Connect();
    std::vector<uint8_t> data(4001, 1);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = LOGIN_MSG_NOTIFY;
    msg.data = data.data();
    msg.dataLen = 4001;
    EXPECT_EQ(LoginClientMsgHandler(&msg), LOGIN_ERR_PARAM);
    EXPECT_TRUE(SawLog("[LoginClientMsgHandler]msg->dataLen: 4001 is too big"));
    msg.dataLen = 4000;
    EXPECT_EQ(LoginClientMsgHandler(&msg), 0);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(LoginClientMsgHandler(nullptr), LOGIN_ERR_MSG);

    msg.uid = 4242;
    const uint32_t own = static_cast<uint32_t>(getuid());
    const int expected = (own == 0u || own == 1000u) ? LOGIN_ERR_PARAM : 0;
    EXPECT_EQ(LoginClientMsgHandler(&msg), expected);
}

}  // namespace
