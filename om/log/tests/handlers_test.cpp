// Dispatch and the asynchronous handlers of "omLogTask" (no reply involved).
#include <gtest/gtest.h>

#include "plog_test_env.h"
#include "vyra_os_thread.h"

using namespace plogtest;

namespace {

// Sends messages straight to PlogMsgProc, as the task would receive them, and checks the return
// code and what is left in the store. SetUp brings up the module list, the log server, the
// configuration and the type logs, in that order, so record messages have somewhere to go. Send
// builds the message block, with the current user as sender unless a test names another. Accepted
// records land in the cache of their type or, for custom ids, in the shared ring, and the tests
// look there directly.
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
    // The default sender is worked out at each call and matches the process's own user, which the
    // dispatcher accepts.
    static int Send(uint32_t msgId, const void *data, uint32_t len, uint32_t uid = OsGetUId())
    {
        TagMsgBlock msg;
        memset(&msg, 0, sizeof(msg));
        msg.msgId = msgId;
        msg.uid = uid;
        // The cast drops const because the block's pointer has none. One test passes a const
        // variable, so handlers must not write to the body.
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
    // The cases run in table order and depend on it: the first puts a record into the cache of
    // type 3, and the save timer at the end writes it out. The cases between them add nothing to
    // that cache.
    for (const Case &c : cases) {
        EXPECT_EQ(Send(c.msgId, c.data, c.len), c.want) << std::hex << c.msgId;
    }
    PLogInfo bad = MakeRecord(3, "no line", 1, 1765791005u, 0u);
    EXPECT_EQ(Send(0x11105, &bad, sizeof(bad)), PLOG_ERR_BODY);
    EXPECT_EQ(PlogMsgProc(nullptr), PLOG_ERR_NO_MSG);
    // The same record with the process's own user was accepted above, so the sender alone causes
    // this refusal.
    EXPECT_EQ(Send(0x11105, &rec, sizeof(rec), OsGetUId() + 1), 1) << "foreign sender";
    EXPECT_TRUE(HasLine("Permission deny"));
    EXPECT_EQ(g_plogMemBuff->astCache[3].num, 0u) << "the save-timer message wrote the one good record";
    const uint8_t level = 9;
    // The level arrives as a single byte and is limited just as in a direct call, so 9 becomes 5.
    EXPECT_EQ(Send(PLOG_MSG_TEST_LEVEL, &level, 1), 0);
    EXPECT_EQ(PlogGetPrintLevel(), 5u);
}

TEST_F(HandlersTest, RecordsOfCustomLogsGoToTheirRing)
{
    CreateLogConfig e;
    // Clears the whole entry first, so that fields not set below are zero and not leftover stack
    // contents.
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
    // The record must not be in a type cache as well, or it would be written twice.
    EXPECT_EQ(g_plogMemBuff->astCache[0].num, 0u);
}

// What a record message leaves in the cache does not depend on whether the service prints the
// record (the whole record is then copied) or not (only what the cache takes is): texts that
// fill the field without a NUL, that claim more or less than they hold, and odd file names.
TEST_F(HandlersTest, RecordMessagesAreCachedTheSameWhetherPrintedOrNot)
{
    struct Case {
        const char *name;
        std::string text;
        int claimed;  // -1: its real length
        bool fullFileName;
    } cases[] = {
        {"plain", "plain text", -1, false},
        {"field_full_without_nul", std::string(400, 'x'), 400, true},
        {"claims_more", "short", 399, false},
        {"claims_less", "longer text than claimed", 6, false},
        {"claims_far_more", std::string(399, 'y'), 65535, true},
        {"empty", "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PLogInfo rec = MakeRecord(5, "", 1, 1765791005u, 77u);
        // Copies at most the size of the field and adds no NUL, so the text of 400 fills it to the
        // last byte.
        memcpy(rec.text, c.text.data(), std::min(c.text.size(), sizeof(rec.text)));
        // The claimed length is set apart from the real one. 65535 is the largest value the 16-bit
        // field can carry.
        rec.textLength = static_cast<uint16_t>(c.claimed >= 0 ? c.claimed : static_cast<int>(c.text.size()));
        if (c.fullFileName) {
            memset(rec.fileName, 'f', sizeof(rec.fileName));
        }
        std::vector<std::vector<unsigned char>> slots;
        for (uint32_t level : {2u, 4u}) {
            // Calling SetUp again gives each print level a fresh store, so the record is alone in
            // its cache and sits in slot 0 both times.
            SetUp();
            PlogSetPrintLevel(level);
            ASSERT_EQ(Send(0x11105, &rec, sizeof(rec)), 0);
            const PlogCache &cache = g_plogMemBuff->astCache[5];
            ASSERT_EQ(cache.num, 1u);
            const auto *slot = reinterpret_cast<const unsigned char *>(PlogCacheSlot(g_plogMemBuff, &cache, 0));
            // The slot is copied out because its memory belongs to the store, which the next SetUp
            // resets.
            slots.emplace_back(slot, slot + g_plogMemBuff->ulMaxLogLen);
        }
        // Compares whole slots, including the bytes behind the text, so leftovers copied on one
        // path but not on the other would fail here.
        EXPECT_EQ(slots[0], slots[1]);
        const auto *cached = reinterpret_cast<const PlogCacheRecord *>(slots[0].data());
        // The smallest of real length, 399 and claimed length wins: 5 for "short" that claims 399,
        // 6 for the 24 characters that claim 6, and 399 for the full field of 400.
        EXPECT_EQ(cached->textLength, std::min<size_t>({c.text.size(), 399u, rec.textLength}));
        // A file name without a terminator is cut to 31 characters, which leaves the last byte for
        // the NUL.
        EXPECT_EQ(strlen(cached->fileName), c.fullFileName ? 31u : strlen("cfgmain.c"));
    }
}

}  // namespace
