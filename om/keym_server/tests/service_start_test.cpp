// The service's start as the boot sees it, its start event, its version and its sender check.
#include <gtest/gtest.h>

#include "service_fixture.h"
#include "keym_server_internal.h"
#include "vyra_keym_server.h"
#include "vyra_om_keym_client.h"
#include "vyra_os_sysctrl.h"

namespace {

TEST(KeymServiceStart, ReportsCreatedToSysctrlWithinTenSeconds)
{
    auto notices = keymsrv::Sysctrl().Messages(OS_MSG_SERVICE_CREATED);
    ASSERT_EQ(notices.size(), 1u);
    // Checked before the copy below, which reads a whole OsServiceInfo from the notice.
    ASSERT_EQ(notices[0].data.size(), sizeof(OsServiceInfo));
    OsServiceInfo info;
    std::memcpy(&info, notices[0].data.data(), sizeof(info));
    EXPECT_STREQ(info.instName, KEYM_SERVER_PROC_NAME);
    EXPECT_EQ(info.flag, 1u);
    EXPECT_LT(keymsrv::TimeToReport().count(), 10000);
}

TEST(KeymServiceStart, AnnouncesThatKeysCanBeUsed)
{
    // The fixture waits only for the created notice, so the start event may still be on its way
    // here.
    ASSERT_TRUE(keymtest::WaitFor([] { return !keymsrv::EventSink().Messages(KEYM_MSG_SERVER_STARTED).empty(); }));
    EXPECT_EQ(keymsrv::EventSink().Messages(KEYM_MSG_SERVER_STARTED)[0].data, std::vector<uint8_t>(4, 0));
}

TEST(KeymServiceStart, AnswersTheVersionQuery)
{
    char version[64];
    ASSERT_EQ(VyraOmKeymGetVersion(version, sizeof(version)), 0u);
    EXPECT_STREQ(version, KEYM_SERVER_VERSION);
    char tiny[4];
    // A version that does not fit the 4 bytes is a failure; it is not cut short.
    EXPECT_EQ(VyraOmKeymGetVersion(tiny, sizeof(tiny)), 1u);
}

TEST(KeymServiceStart, RefusesSendersOfOtherUsers)
{
    keymsrv::ClearServerLog();
    char keyId[KEYM_KEY_ID_LEN] = "foreign";
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = KEYM_MSG_REGISTER;
    msg.uid = 7;
    msg.data = keyId;
    msg.dataLen = sizeof(keyId);
    // Calling the handler directly lets the test choose the sender's uid. The id and length are
    // valid, so only the sender can be the reason for the refusal.
    EXPECT_EQ(KeymServerMsgHandler(&msg), 1);
    EXPECT_TRUE(keymsrv::ServerLogged("[KeymServerMsgHandler]Permission deny, uid: 7, msgId: 11002."));
    // Asked through the ordinary client, which shows that the refused request left no key behind.
    EXPECT_EQ(VyraOmKeymIsExsit("foreign"), 3u);
    EXPECT_EQ(KeymServerMsgHandler(nullptr), 1);
    EXPECT_EQ(KeymRandMsgHandler(nullptr), 1);
}

}  // namespace
