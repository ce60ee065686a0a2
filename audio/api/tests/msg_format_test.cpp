// The audio message in the bus header: placement, read-back, the task and codec tables, the
// synchronous reply rule and the library log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio_api_internal.h"
#include "scripted_audioctrl.h"
#include "vyra_om_log_client.h"
#include "vyra_os_thread.h"

namespace audtest {
namespace {

// Copies the value out byte by byte instead of casting the pointer, because some offsets read here
// are not aligned for their type: 108 and 116 hold 64-bit values but are not multiples of 8.
template <typename T>
T At(const TagMsgBlock &h, size_t off)
{
    T v;
    memcpy(&v, reinterpret_cast<const uint8_t *>(&h) + off, sizeof(v));
    return v;
}

AudSerMsg Msg(uint32_t task, uint16_t id, uint16_t sub, intptr_t p1, int32_t p2)
{
    // Zeroing first gives the members not set below a known value, so a case depends on its five
    // arguments alone. The first parameter is pointer-sized because the data form carries a
    // block's address in it.
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.udwTaskID = task;
    m.uwMsgID = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

// One message and the header values it must give. With data false the parameters are expected in
// p1 and p2, and length and address are zero. With data true it is the other way round: sdwParam1
// becomes dataAddr and sdwParam2 becomes dataLen.
struct PlaceCase {
    const char *name;
    AudSerMsg msg;
    bool data;
    // Expected word at offset 92: the sub id in the upper 16 bits, the task's low byte in bits 8
    // to 15, and 0x10 at the bottom. Task 18 (0x12) with sub 1 gives 0x00011210, and task 0x1FF
    // keeps just 0xFF.
    uint32_t word;
    uint64_t p1;
    uint64_t p2;
    uint32_t dataLen;
    uintptr_t dataAddr;
};

TEST(AudioMsgPlacement, GoldenHeaderWords)
{
    const PlaceCase cases[] = {
        {"plain", Msg(18, 40, 1, 7, 9), false, 0x00011210u, 7u, 9u, 0u, 0u},
        {"with data", Msg(18, 40, 1, 7, 9), true, 0x00011210u, 0u, 0u, 9u, 7u},
        {"layer task, sub 0", Msg(19, 169, 0, 0, 0), false, 0x00001310u, 0u, 0u, 0u, 0u},
        {"task low byte only, top sub", Msg(0x1FF, 1, 0xFFFF, 1, 2), false, 0xFFFFFF10u, 1u, 2u, 0u, 0u},
        {"negative plain parameters zero-extended", Msg(18, 9, 0, -1, -2), false, 0x00001210u, 0xFFFFFFFFu,
         0xFFFFFFFEu, 0u, 0u},
        {"task 0", Msg(0, 3, 2, 5, 6), false, 0x00020010u, 5u, 6u, 0u, 0u},
    };
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        TagMsgBlock h;
        // The header starts as 0xA5 bytes, so each zero expected below must have been written by
        // the placement and cannot be left over from the setup.
        memset(&h, 0xA5, sizeof(h));
        AudApiMessageToAudioMsg(&c.msg, &h, c.data ? 1u : 0u);
        EXPECT_EQ(At<uint32_t>(h, 0), 0u);
        EXPECT_EQ(At<uint32_t>(h, 12), 0u);
        EXPECT_EQ(At<uint32_t>(h, 48), c.msg.uwMsgID);
        EXPECT_EQ(At<uint32_t>(h, 52), 0u);
        EXPECT_EQ(At<uint32_t>(h, 92), c.word);
        EXPECT_EQ(At<uint64_t>(h, 108), c.p1);
        EXPECT_EQ(At<uint64_t>(h, 116), c.p2);
        EXPECT_EQ(At<uint32_t>(h, 156), c.dataLen);
        // In the data case the address is simply the number 7, so it can be compared but not
        // followed. Placement and read-back have to pass it on without touching what it points to.
        EXPECT_EQ(At<uintptr_t>(h, 160), c.dataAddr);
        EXPECT_EQ(At<uint32_t>(h, 32), 0u) << "names are not the placement's";

        // Read back: the same fields (the task id through its low byte).
        AudSerMsg back;
        AudSerReadBackMsg(&h, &back);
        EXPECT_EQ(back.uwMsgID, c.msg.uwMsgID);
        EXPECT_EQ(back.uwSubMsgID, c.msg.uwSubMsgID);
        EXPECT_EQ(back.sdwParam2, c.msg.sdwParam2);
        // A plain first parameter travels as 32 bits and is sign-extended on the way back: -1 is
        // stored as 0xFFFFFFFF and reads as -1 again. The data form keeps the full pointer width,
        // hence no cast there.
        EXPECT_EQ(back.sdwParam1, c.data ? c.msg.sdwParam1 : static_cast<int32_t>(c.msg.sdwParam1));
        // With a zero task byte the read-back turns to the sender's name instead, and the
        // placement left that empty, so the original id cannot be expected back.
        if ((c.msg.udwTaskID & 0xFFu) != 0u) {
            EXPECT_EQ(back.udwTaskID, c.msg.udwTaskID & 0xFFu);
        }
    }
}

TEST(AudioMsgPlacement, PreparedHeaderFormSignExtendsAndRefusesNull)
{
    TagMsgBlock h;
    memset(&h, 0, sizeof(h));
    const AudSerMsg m = Msg(18, 24, 0, -1, -3);
    // The fourth argument is the message type that appears at offset 0. This form widens
    // parameters with their sign, so -3 fills all 64 bits as 0xFFFFFFFFFFFFFFFD, where
    // AudApiMessageToAudioMsg leaves the high half zero. Read-back gives the same values for both,
    // since it uses the low half only.
    ASSERT_EQ(AudApiTranComMsgToMsgBlock(99, &m, &h, 1, 0), 0u);
    EXPECT_EQ(At<uint32_t>(h, 0), 1u);
    EXPECT_EQ(At<uint32_t>(h, 52), 0u) << "the cpu id argument is not used";
    EXPECT_EQ(At<uint64_t>(h, 108), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(At<uint64_t>(h, 116), 0xFFFFFFFFFFFFFFFDull);
    AudSerMsg back;
    AudSerReadBackMsg(&h, &back);
    EXPECT_EQ(back.sdwParam1, -1);
    EXPECT_EQ(back.sdwParam2, -3);

    ClearLines();
    EXPECT_EQ(AudApiTranComMsgToMsgBlock(0, nullptr, &h, 0, 0), 1u);
    EXPECT_EQ(AudApiTranComMsgToMsgBlock(0, &m, nullptr, 0, 0), 1u);
    // The log id stays 0 until the library log has been created, and nothing is logged before
    // that. The line check therefore runs only if something earlier in the process created the
    // log; the return codes are checked regardless.
    if (AudioApiLogId() != 0u) {
        EXPECT_EQ(CountLines("[AudioSerTranComMsgToMsgBlock] VOS_NULL_PTR"), 2u);
    }
    EXPECT_EQ(AudApiASynSendMsg(nullptr), 1u);
}

// The task id is taken from bits 8 to 15 of the word when they are not zero, and otherwise looked
// up from the sender's task name. 0x00071610 holds 0x16, so it gives 22 even though the name says
// "API".
struct ReadBackCase {
    const char *name;
    uint32_t word;
    const char *sendTask;
    uint32_t expectTask;
};

TEST(AudioMsgReadBack, TaskIdFromWordOrSenderName)
{
    const ReadBackCase cases[] = {
        {"word wins over the name", 0x00071610u, "API", 22u},
        {"name fallback AUDIOCTRL", 0x00070010u, "AUDIOCTRL", 22u},
        {"name fallback client_task", 0x00000010u, "client_task", 0u},
        {"name not in the table", 0x00000010u, "MediaCtlSrvTask", 35u},
        {"prefix is not a match", 0x00000010u, "AUDIOCTR", 35u},
        {"empty name", 0x00000010u, "", 35u},
    };
    for (const ReadBackCase &c : cases) {
        SCOPED_TRACE(c.name);
        TagMsgBlock h;
        memset(&h, 0, sizeof(h));
        // The id field of the header is wider than uwMsgID, so read-back keeps the low 16 bits:
        // 0x12345 becomes 0x2345.
        h.msgId = 0x12345u;
        h.params[0] = c.word;
        // The copy stops one byte short of the field, and the memset above has cleared that last
        // byte, so the name is terminated whatever its length.
        strncpy(h.sendTaskName, c.sendTask, sizeof(h.sendTaskName) - 1u);
        h.params[4] = 0xFFFFFFF0u;
        h.params[5] = 0x11111111u;  // high words are never read
        h.params[6] = 44u;
        AudSerMsg m;
        AudSerReadBackMsg(&h, &m);
        EXPECT_EQ(m.udwTaskID, c.expectTask);
        EXPECT_EQ(m.uwMsgID, 0x2345u);
        EXPECT_EQ(m.uwSubMsgID, static_cast<uint16_t>(c.word >> 16));
        EXPECT_EQ(m.sdwParam1, -16);
        EXPECT_EQ(m.sdwParam2, 44);
    }
}

TEST(AudioMsgReadBack, DataFormAndDataRule)
{
    uint8_t block[12] = {1, 2, 3};
    TagMsgBlock h;
    memset(&h, 0, sizeof(h));
    h.params[0] = 0x00051210u;
    // This value must be ignored: once the header carries a data block, the message parameters
    // come from the data pointer and dataLen, not from the parameter words.
    h.params[4] = 77u;
    h.dataLen = sizeof(block);
    h.data = block;
    AudSerMsg m;
    AudSerReadBackMsg(&h, &m);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(m.sdwParam1), block);
    EXPECT_EQ(m.sdwParam2, 12);
    // The block is handed out only when the caller's expected size equals the message's length
    // exactly. One byte less or more gives null, and so does a null block address.
    EXPECT_EQ(AudSerMsgGetData(&m, 12), block);
    EXPECT_EQ(AudSerMsgGetData(&m, 11), nullptr);
    EXPECT_EQ(AudSerMsgGetData(&m, 13), nullptr);
    m.sdwParam1 = 0;
    EXPECT_EQ(AudSerMsgGetData(&m, 12), nullptr);
    EXPECT_EQ(AudSerMsgGetData(nullptr, 12), nullptr);

    // A plain message whose two values happen to read as an address and the expected length (a
    // sender's choice) gives no block.
    const intptr_t address = reinterpret_cast<intptr_t>(block);
    TagMsgBlock plain;
    memset(&plain, 0, sizeof(plain));
    plain.params[0] = 0x00051210u;
    plain.params[4] = static_cast<uint32_t>(address);
    plain.params[6] = 12u;
    AudSerMsg p;
    AudSerReadBackMsg(&plain, &p);
    EXPECT_EQ(p.sdwParam2, 12);
    p.sdwParam1 = address;  // even holding the whole address
    // Here p holds the same address and length as the message built below, yet gives null. The
    // difference has to come from what read-back leaves elsewhere in the message, so a change that
    // judges by the two parameters alone would fail here.
    EXPECT_EQ(AudSerMsgGetData(&p, 12), nullptr);
    // A message the process builds itself keeps the data rule.
    AudSerMsg built{};
    built.sdwParam1 = address;
    built.sdwParam2 = 12;
    EXPECT_EQ(AudSerMsgGetData(&built, 12), block);
}

TEST(AudioMsgReadBack, SenderCheckRefusesForeignUid)
{
    TagMsgBlock h;
    memset(&h, 0, sizeof(h));
    h.uid = 1000u;
    h.msgId = 4;
    strcpy(h.sendProcName, "other");
    strcpy(h.sendTaskName, "AUDIOCTRL");
    AudSerMsg m;
    ClearLines();
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(&h), AUD_SER_ERR_SENDER);
    // Parsing runs the sender check itself and passes its error on, so a caller that only parses
    // is still covered.
    EXPECT_EQ(AudSerParseOsMsgBlockSafety(&h, &m), AUD_SER_ERR_SENDER);
    if (AudioApiLogId() != 0u) {
        EXPECT_TRUE(HasLine("Permission deny! check uid[1000] failed for msgid[4] sender[other AUDIOCTRL]"));
    }
    // With the uid of this process the same header is accepted, which shows that the refusal above
    // came from the uid and not from the names or the id.
    h.uid = OsGetUId();
    EXPECT_EQ(AudSerParseOsMsgBlockSafety(&h, &m), 0u);
    EXPECT_EQ(AudSerParseOsMsgBlockSafety(nullptr, &m), AUD_SER_ERR_NULL);
    EXPECT_EQ(AudSerParseOsMsgBlockSafety(&h, nullptr), AUD_SER_ERR_NULL);
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(nullptr), AUD_SER_ERR_NULL);
}

TEST(AudioTables, TaskCodecAndMessageNames)
{
    const std::pair<uint32_t, const char *> tasks[] = {
        {0, "client_task"}, {2, "AUDMCTRL"}, {18, "API"},    {19, "AUDLAYER"},  {22, "AUDIOCTRL"},
        {26, "AUDIORECOVERY"}, {34, "AUDWAKEUP"}, {35, "UNKNOW"}, {36, "UNKNOW"}, {0xFFFFFFFF, "UNKNOW"}};
    for (const auto &t : tasks) {
        EXPECT_STREQ(AudSerGetTaskName(t.first), t.second) << t.first;
        // The reverse lookup is limited to ids below 36 because 36 and 0xFFFFFFFF also read as
        // "UNKNOW", and that name maps back to 35 alone.
        if (t.first < 36u) {
            EXPECT_EQ(AudSerGetTaskIdByName(t.second), t.first);
        }
    }
    const std::pair<uint32_t, const char *> codecs[] = {
        {0, "g711u"}, {9, "aac_ld"}, {13, "g7221_c"}, {16, "g719"}, {17, "opus"}, {18, "pcm"}, {19, "Unknow"}};
    for (const auto &c : codecs) {
        EXPECT_STREQ(AudSerGetProtocolName(c.first), c.second);
    }
    EXPECT_STREQ(AudSerGetMsgName(1), "MSG_TERM_SHUT_DOWN");
    EXPECT_STREQ(AudSerGetMsgName(129), "OUT_EFFECT_MODE");
    EXPECT_STREQ(AudSerGetMsgName(169), "MSG_LAYER_WHOIS_MASTER");
    EXPECT_STREQ(AudSerGetMsgName(185), "MSG_INPUT_GAIN_LEVEL");
    // An id without a name gives null, not a placeholder text as the task and codec tables do, so
    // a caller has to test the result before printing it.
    EXPECT_EQ(AudSerGetMsgName(44), nullptr);
    EXPECT_EQ(AudSerGetMsgName(176), nullptr);
    EXPECT_EQ(AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT, 167);
    EXPECT_EQ(AUD_SER_MSG_GET_CODEC_CAPABILITY, 96);
    EXPECT_STREQ(AudioGetFileName("a/b\\c/audio_api_comm.c"), "audio_api_comm.c");
    EXPECT_STREQ(AudioGetFileName("plain"), "plain");
}

// What the service receives of a posted message, through the real bus.
TEST(AudioMsgPost, ServiceSeesPlacementAndNames)
{
    AudioCtrl::Reset();
    const AudSerMsg plain = Msg(18, 40, 1, 7, 9);
    // The task numbers become names on the bus: source 18 arrives as "API" and target 22 as
    // "AUDIOCTRL". The last argument selects the data form.
    ASSERT_EQ(AudApiAsynTransferMasterMsg(0, 18, 22, &plain, 0), 0u);
    uint8_t block[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const AudSerMsg data = Msg(18, 41, 1, reinterpret_cast<intptr_t>(block), 9);
    ASSERT_EQ(AudApiAsynTransferMasterMsg(0, 18, 22, &data, 1), 0u);
    memset(block, 0, sizeof(block));  // the bus copied it
    // Waiting for message 41 is enough for both, because 40 was posted before it; reading Of(40)
    // next relies on that order.
    ASSERT_TRUE(AudioCtrl::WaitCount(41, 1));
    const Received a = AudioCtrl::Of(40).at(0);
    EXPECT_EQ(a.msgType, 0u);
    EXPECT_EQ(a.word, 0x00011210u);
    EXPECT_EQ(a.param1, 7u);
    EXPECT_EQ(a.param2, 9u);
    EXPECT_EQ(a.dataLen, 0u);
    EXPECT_EQ(a.sendTask, "API");
    EXPECT_EQ(a.recvTask, "AUDIOCTRL");
    const Received b = AudioCtrl::Of(41).at(0);
    EXPECT_EQ(b.word, 0x00011210u);
    EXPECT_EQ(b.param1, 0u);
    EXPECT_EQ(b.param2, 0u);
    EXPECT_EQ(b.body, (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(AudApiAsynTransferMasterMsg(0, 18, 22, nullptr, 0), 1u);
}

// The reply rule: exactly N bytes, else failure with the caller's buffer untouched.
TEST(AudioMsgSync, ReplyMustHaveTheExactLength)
{
    struct Case {
        const char *name;
        Bytes reply;
        uint32_t expect;
    };
    const Case cases[] = {
        {"exact", {1, 2, 3, 4}, 0u},
        {"3 bytes", {1, 2, 3}, 1u},
        {"5 bytes", {1, 2, 3, 4, 5}, 1u},
        {"no data", {}, 1u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioCtrl::Reset();
        AudioCtrl::Answer(97, c.reply);
        // The buffer is filled with a value that occurs in none of the replies, so even a partial
        // copy before a failure would show.
        uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const AudSerMsg m = Msg(18, 97, 0, 3, 4);
        EXPECT_EQ(AudLayerGetSyncMsgRespData(&m, buf, sizeof(buf)), c.expect);
        if (c.expect == 0u) {
            EXPECT_EQ(Bytes(buf, buf + 4), c.reply);
        } else {
            EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{0xEE, 0xEE, 0xEE, 0xEE}));
        }
        const Received r = AudioCtrl::Of(97).at(0);
        EXPECT_EQ(r.msgType, 1u);
        EXPECT_EQ(r.word, 0x00001210u);
        EXPECT_EQ(r.param1, 3u);
        EXPECT_EQ(r.param2, 4u);
        EXPECT_EQ(r.recvTask, "AUDIOCTRL");
    }
    uint8_t buf[4];
    const AudSerMsg m = Msg(18, 97, 0, 0, 0);
    EXPECT_EQ(AudLayerGetSyncMsgRespData(&m, buf, 0), 1u);
    EXPECT_EQ(AudLayerGetSyncMsgRespData(&m, nullptr, 4), 1u);
    EXPECT_EQ(AudLayerGetSyncMsgRespData(nullptr, buf, 4), 1u);
}

TEST(AudioMsgSync, MissingServiceAndNameCopyFail)
{
    AudioCtrl::Stop();
    ClearLines();
    uint8_t buf[4] = {0};
    const AudSerMsg m = Msg(18, 97, 0, 0, 0);
    // A non-fatal check is used on purpose: the service must be started again on the next line
    // whatever the result, or the tests that follow would have no service to talk to.
    EXPECT_EQ(AudLayerGetSyncMsgRespData(&m, buf, sizeof(buf)), 1u);
    AudioCtrl::Start();
    if (AudioApiLogId() != 0u) {
        EXPECT_TRUE(HasLine("OsMsgSynSend failed, for msg[97] to task[AUDIOCTRL] of proc[AUDIO_MAIN], ret["));
        EXPECT_TRUE(HasLine("Send SyncMsg[0x61] To Audio Master Failed! Ret[0x"));
    }
    TagMsgBlock *reply = nullptr;
    // The process name has 16 characters before its terminator and is refused when it is copied.
    // The service is running again by now, so its absence is not the cause.
    EXPECT_EQ(AudSerTransferSynMsg("ProcessNameOf16c", 22, &m, &reply, 0), AUD_SER_ERR_NAME_COPY);
    EXPECT_EQ(AudSerTransferSynMsg(nullptr, 22, &m, &reply, 0), AUD_SER_ERR_NULL);
    EXPECT_EQ(reply, nullptr);
}

TEST(AudioApiLogFile, CreationRecordLevelsAndCut)
{
    if (AudioApiLogId() == 0u) {
        ClearLines();
        AudioApiLog(AUD_LOG_ERROR, "audio_api_comm", 1, "before the log exists");
        EXPECT_FALSE(HasLine("before the log exists"));
    }
    // The count is compared with its earlier value because another test may have created the log
    // already; each call of AudioApiLogInit adds one creation record.
    const size_t before = CreatedLogCount();
    ASSERT_EQ(AudioApiLogInit(), 0u);
    ASSERT_EQ(CreatedLogCount(), before + 1u);
    const Bytes rec = LastCreatedLog();
    ASSERT_EQ(rec.size(), sizeof(CreateLogConfig));
    CreateLogConfig c;
    memcpy(&c, rec.data(), sizeof(c));
    EXPECT_EQ(c.maxSize, 512u);
    EXPECT_EQ(c.fileNum, 2u);
    EXPECT_EQ(c.fileSize, 4194304u);
    EXPECT_STREQ(c.name, "AudioApi.log");
    EXPECT_EQ(AudioApiLogId(), 300u);

    // Library levels 0 to 3 map to 4 down to 1 in reverse order, and a level outside that range is
    // treated like 0, giving 4.
    const std::pair<uint32_t, uint8_t> levels[] = {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 4}, {7, 4}, {0xFFFFFFFF, 4}};
    for (const auto &l : levels) {
        EXPECT_EQ(AudioApiMapLogLevel(l.first), l.second);
        ClearLines();
        AudioApiLog(l.first, "audio_api_comm", 2, "level line %u", l.first);
        EXPECT_EQ(LevelOf("level line " + std::to_string(l.first)), l.second);
    }
    ClearLines();
    // A message is cut to 511 characters, which with the terminator makes 512, the maxSize in the
    // creation record. The 600 characters must give one shortened line, not two.
    const std::string longText(600, 'x');
    AudioApiLog(AUD_LOG_INFO, "audio_api_comm", 3, "%s", longText.c_str());
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(511, 'x'));
    ClearLines();
    AudApiMsgDebug("hello");
    EXPECT_TRUE(HasLine("AUDIO_OS_MSG_TRACE, hello"));
}

}  // namespace
}  // namespace audtest
