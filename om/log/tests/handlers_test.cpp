// Dispatch and the asynchronous handlers of "omLogTask" (no reply involved).
#include <gtest/gtest.h>

#include "plog_test_env.h"
#include "vyra_os_thread.h"

using namespace plogtest;

namespace {

class HandlersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        ASSERT_EQ(ModuleListInit(), 0u);
        ASSERT_EQ(CreateLogServerInit(), 0u);
        cfg_ = MakeConfig(131072, 262144, 3);
        MakeTypeDirs(cfg_);
        ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
        ASSERT_EQ(LogBaseInit(1), 0u);
    }
    static int Send(uint32_t msgId, const void *data, uint32_t len, uint32_t uid = OsGetUId())
    {
        TagMsgBlock msg;
        memset(&msg, 0, sizeof(msg));
        msg.msgId = msgId;
        msg.uid = uid;
        msg.data = const_cast<void *>(data);
        msg.dataLen = len;
        return PlogMsgProc(&msg);
    }
    PlogConfig cfg_;
};

TEST_F(HandlersTest, RecordBodiesAreChecked)
{
    PLogInfo rec = MakeRecord(3, "ok");
    struct Case {
        uint32_t msgId;
        const void *data;
        uint32_t len;
        int want;
    } cases[] = {
        {0x11105, &rec, sizeof(rec), 0},
        {0x11102, &rec, sizeof(rec) - 1, PLOG_ERR_SHORT},
        {0x11103, nullptr, 0, PLOG_ERR_SHORT},
        {PLOG_MSG_MODULE_LOG, &rec, sizeof(rec), PLOG_ERR_SHORT},
        {PLOG_MSG_TEST_LEVEL, nullptr, 0, PLOG_ERR_BODY},
        {PLOG_MSG_UNSUPPORTED, nullptr, 0, 1},
        {PLOG_MSG_RESERVED, nullptr, 0, 1},
        {0x11113, nullptr, 0, 1},
        {PLOG_MSG_SAVE_TIMER, nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Send(c.msgId, c.data, c.len), c.want) << std::hex << c.msgId;
    }
    PLogInfo bad = MakeRecord(3, "no line", 1, 1765791005u, 0u);
    EXPECT_EQ(Send(0x11105, &bad, sizeof(bad)), PLOG_ERR_BODY);
    EXPECT_EQ(PlogMsgProc(nullptr), PLOG_ERR_NO_MSG);
    EXPECT_EQ(Send(0x11105, &rec, sizeof(rec), OsGetUId() + 1), 1) << "foreign sender";
    EXPECT_TRUE(HasLine("Permission deny"));
    EXPECT_EQ(g_plogMemBuff->astCache[3].num, 0u) << "the save-timer message wrote the one good record";
    const uint8_t level = 9;
    EXPECT_EQ(Send(PLOG_MSG_TEST_LEVEL, &level, 1), 0);
    EXPECT_EQ(PlogGetPrintLevel(), 5u);
}

TEST_F(HandlersTest, RecordsOfCustomLogsGoToTheirRing)
{
    CreateLogConfig e;
    memset(&e, 0, sizeof(e));
    e.maxSize = 512;
    e.fileNum = 2;
    e.fileSize = 524288;
    strcpy(e.name, "Ring.log");
    uint16_t id = 0;
    ASSERT_EQ(CreateLog(&e, &id), 0u);
    PLogInfo rec = MakeRecord(id, "custom");
    EXPECT_EQ(Send(0x11102, &rec, sizeof(rec)), 0) << "the record's own type decides, not the message id";
    EXPECT_EQ(PlogCustomRing()->number, 1u);
    EXPECT_EQ(g_plogMemBuff->astCache[0].num, 0u);
}

}  // namespace
