// Result events of the service reaching the general callbacks: exact lengths, the values
// handed on, the callback table's limits and order, and start-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "fake_nms_service.h"

namespace {

using namespace nmstest;

class NmsEvents : public NmsTest {};

struct FixedCase {
    uint32_t eventId;
    uint32_t len;
};

// Every fixed-length event: one byte short or long never reaches a callback and the handler
// rejects it; the exact length reaches it with the first word and the bytes after it.
TEST_F(NmsEvents, FixedLengthEventsReachCallbacksOnlyAtTheirExactLength)
{
    const FixedCase cases[] = {{NMS_EVENT_CERT_VERSION, 64u},       {NMS_EVENT_CERT_DOWNLOAD, 4868u},
                               {NMS_EVENT_UPGRADE_INFO, 1428u},      {NMS_EVENT_LIST_UPDATE, 516u},
                               {NMS_EVENT_ARDENHALL_UPDATE_CERT, 516u}};
    VyraOmNmsNotifyCallback(RecordGeneral);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.eventId);
        // A callback gets a bare pointer with no length, so the recorder has to be told how much
        // to copy. For the 64-byte event that is 60 bytes, the part behind the first word; without
        // this call the recorded data would stay empty and the last comparison would fail.
        SetPeekLen(c.eventId, c.len - 4u);
        // For the 64-byte event these are 63 and 65 bytes. The count of one after the exact send
        // below covers both refusals, since a call made here would be recorded too.
        for (uint32_t len : {c.len - 1u, c.len + 1u}) {
            std::vector<uint8_t> data = Bytes(len, 0x5A);
            TagMsgBlock msg{};
            msg.msgId = c.eventId;
            msg.data = data.data();
            msg.dataLen = len;
            EXPECT_EQ(NmsClientMsgHandler(&msg), 1);
        }
        std::vector<uint8_t> data(c.len);
        for (uint32_t i = 0; i < c.len; ++i) {
            // The value wraps at 256, for example i = 37 gives 259, stored as 3. As 7 is odd, the
            // pattern repeats only after 256 bytes, so data shifted by a few bytes would not
            // match.
            data[i] = static_cast<uint8_t>(i * 7u);
        }
        const uint32_t first = 0x01020304u + c.eventId;
        std::memcpy(data.data(), &first, 4);
        TagMsgBlock msg{};
        msg.msgId = c.eventId;
        msg.data = data.data();
        msg.dataLen = c.len;
        EXPECT_EQ(NmsClientMsgHandler(&msg), 0);
        auto calls = GeneralCalls(c.eventId);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].v1, first);
        EXPECT_EQ(calls[0].v2, 0u);
        EXPECT_EQ(calls[0].data, std::vector<uint8_t>(data.begin() + 4, data.end()));
    }
}

// The same through the bus: the service's broadcasts arrive on the client task.
TEST_F(NmsEvents, PublishedEventsArriveOnTheClientTask)
{
    VyraOmNmsNotifyCallback(RecordGeneral);
    std::vector<uint8_t> version(64, 0);
    const uint32_t reason = 7;
    std::memcpy(version.data(), &reason, 4);
    // The text starts right behind the reason word. The zeroed rest ends it and leaves the later
    // fields empty, which is why the expected log line shows nothing after server, gm and crl.
    std::memcpy(version.data() + 4, "1.2.3", 5);
    // The 63-byte event goes out first and the log event last. Events arrive in order, so once the
    // last is recorded both certificate events have been handled, and a count of one means the
    // short one was dropped.
    Publish(NMS_EVENT_CERT_VERSION, Bytes(63));
    Publish(NMS_EVENT_CERT_VERSION, version);
    Publish(NMS_EVENT_LOG_UPLOAD, Word(42));
    ASSERT_TRUE(WaitFor([] { return GeneralCalls(NMS_EVENT_LOG_UPLOAD).size() == 1u; }));
    auto v = GeneralCalls(NMS_EVENT_CERT_VERSION);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].v1, 7u);
    EXPECT_TRUE(SawLog("reason:7 ca:1.2.3 server: gm: crl:"));
    EXPECT_TRUE(SawLog("dataLen 63 not same as 64"));
    auto u = GeneralCalls(NMS_EVENT_LOG_UPLOAD);
    EXPECT_EQ(u[0].v1, 42u);
    // This event is one word long, so nothing is left to point at and the callback gets a null
    // pointer.
    EXPECT_FALSE(u[0].hasData);
}

TEST_F(NmsEvents, ShortOrMissingDataIsRejected)
{
    VyraOmNmsNotifyCallback(RecordGeneral);
    const struct {
        uint32_t id;
        uint32_t len;
        bool withData;
    } cases[] = {
        {NMS_EVENT_LOG_UPLOAD, 3u, true},  {NMS_EVENT_LOG_UPLOAD, 5u, true},  {NMS_EVENT_LOG_UPLOAD, 4u, false},
        {NMS_EVENT_CERT_VERSION, 64u, false}, {NMS_EVENT_ARDENHALL_UPLOAD_LOG, 0u, false},
        {NMS_EVENT_ARDENHALL_UPLOAD_LOG, 3u, true},
    };
    for (const auto &c : cases) {
        // One byte more than announced, so a 3-byte case still has four real bytes behind its
        // pointer and its refusal rests on dataLen alone.
        std::vector<uint8_t> data = Bytes(c.len + 1u);
        TagMsgBlock msg{};
        msg.msgId = c.id;
        msg.data = c.withData ? data.data() : nullptr;
        msg.dataLen = c.len;
        EXPECT_EQ(NmsClientMsgHandler(&msg), 1) << c.id << " " << c.len;
    }
    EXPECT_TRUE(GeneralCalls().empty());
    EXPECT_EQ(NmsClientMsgHandler(nullptr), 1);
    TagMsgBlock other{};
    other.msgId = 1234;
    // An unknown id is not an error and returns 0, while a null message returns 1.
    EXPECT_EQ(NmsClientMsgHandler(&other), 0);

    std::vector<uint8_t> upload = Word(5);
    TagMsgBlock msg{};
    msg.msgId = NMS_EVENT_ARDENHALL_UPLOAD_LOG;
    msg.data = upload.data();
    msg.dataLen = 4;
    EXPECT_EQ(NmsClientMsgHandler(&msg), 0);
    ASSERT_EQ(GeneralCalls(NMS_EVENT_ARDENHALL_UPLOAD_LOG).size(), 1u);
    EXPECT_EQ(GeneralCalls(NMS_EVENT_ARDENHALL_UPLOAD_LOG)[0].v1, 5u);
}

std::atomic<int> g_counted{0};
void Count(uint32_t, uint32_t, uint32_t, void *) { g_counted.fetch_add(1); }

// 64 callbacks fill the table; the 65th is refused and the first 64 keep receiving.
TEST_F(NmsEvents, TheSixtyFifthCallbackIsRefused)
{
    g_counted = 0;
    for (int i = 0; i < 63; ++i) {
        VyraOmNmsNotifyCallback(Count);
    }
    // This takes slot 64, the last one, so a recorded call shows that a full table is served to
    // its end.
    VyraOmNmsNotifyCallback(RecordGeneral);
    VyraOmNmsNotifyCallback(RecordGeneral); // the 65th
    EXPECT_TRUE(SawLog("register cert call back failed"));
    Publish(NMS_EVENT_LOG_UPLOAD, Word(1));
    ASSERT_TRUE(WaitFor([] { return GeneralCalls().size() == 1u; }));
    // Callbacks run in the order of registration, so once the recorder has run, the 63 counters
    // before it have too. An accepted 65th entry would add a second recorded call.
    EXPECT_EQ(g_counted.load(), 63);
    EXPECT_EQ(GeneralCalls().size(), 1u);
}

// A null callback takes a slot and is skipped; with an empty table the event is dropped.
TEST_F(NmsEvents, NullCallbackIsSkippedAndEmptyTableDropsTheEvent)
{
    std::vector<uint8_t> data = Word(9);
    TagMsgBlock msg{};
    msg.msgId = NMS_EVENT_LOG_UPLOAD;
    msg.data = data.data();
    msg.dataLen = 4;
    EXPECT_EQ(NmsClientMsgHandler(&msg), 0);
    EXPECT_TRUE(SawLog("[NmsClientMsgHandler]g_callBackPtr is NULL"));
    // The null entry goes in first, so the recorder is reached only if the dispatch steps over the
    // gap instead of ending there.
    VyraOmNmsNotifyCallback(nullptr);
    VyraOmNmsNotifyCallback(RecordGeneral);
    EXPECT_EQ(NmsClientMsgHandler(&msg), 0);
    EXPECT_EQ(GeneralCalls(NMS_EVENT_LOG_UPLOAD).size(), 1u);
}

std::atomic<int> g_lateCalls{0};
void Late(uint32_t, uint32_t, uint32_t, void *) { g_lateCalls.fetch_add(1); }
void RegistersLate(uint32_t, uint32_t, uint32_t, void *)
{
    static bool once = false;
    if (!once) {
        once = true;
        // Registration happens in the middle of a dispatch, so the handler must not hold a lock
        // here that registration would wait for.
        VyraOmNmsNotifyCallback(Late);
    }
}

// A callback registered during a dispatch is called in that same dispatch.
TEST_F(NmsEvents, CallbackRegisteredDuringDispatchIsCalledInIt)
{
    g_lateCalls = 0;
    VyraOmNmsNotifyCallback(RegistersLate);
    std::vector<uint8_t> data = Word(1);
    TagMsgBlock msg{};
    msg.msgId = NMS_EVENT_LOG_UPLOAD;
    msg.data = data.data();
    msg.dataLen = 4;
    EXPECT_EQ(NmsClientMsgHandler(&msg), 0);
    // RegistersLate sits in the first slot and Late lands in the second, which the running loop
    // has yet to reach. A dispatch that fixed its number of entries beforehand would give 0 here.
    EXPECT_EQ(g_lateCalls.load(), 1);
}

TEST_F(NmsEvents, SecondInitStartsNoSecondTask)
{
    EXPECT_EQ(VyraOmNmsInit(), 0);
    EXPECT_EQ(VyraOmNmsUnInit(), 0);
    // Registering the name again serves as a probe: the refusal shows that the client task from
    // the global start-up still exists, even after the un-init call returned 0.
    EXPECT_EQ(OsMsgRegTask(NMS_CLIENT_TASK_NAME, 0, nullptr), OS_MSG_ERR_TASK_EXIST);
    // Still served after both calls.
    VyraOmNmsNotifyCallback(RecordGeneral);
    Publish(NMS_EVENT_LOG_UPLOAD, Word(3));
    ASSERT_TRUE(WaitFor([] { return GeneralCalls(NMS_EVENT_LOG_UPLOAD).size() == 1u; }));
}

TEST_F(NmsEvents, CallsThatDoNothingReturnZero)
{
    using Fn = int (*)(const void *);
    const Fn calls[] = {VyraOmNmsActiveSnmp, VyraOmNmsGetVersion, VyraOmNmsReportAlarm, VyraOmNmsActiveByCode,
                        VyraOmNmsActiveByPwd, VyraOmNmsGetAcsParam, VyraOmNmsGetSrvConnStatus, VyraOmNmsClearConfig,
                        VyraOmNmsSetToken, VyraOmNmsReportResult, VyraOmNmsNotifySnmpActiveState,
                        VyraOmNmsRegisterConfigChecker, VyraOmNmsRegisterConfigProcessor,
                        VyraOmNmsNotifyOnlineDiagResult, VyraOmNmsGetDiagTaskInfo, VyraOmNmsLocalDiagReport,
                        VyraOmNmsSetSigningInfo, VyraOmNmsDeleteBulletinResource,
                        VyraOmNmsGetArdenhallBulletinResource, VyraOmNmsGetCommonCap, VyraNmsUploadChrFile,
                        VyraOmNmsModifyUserPwd, VyraOmNmsDelUser, VyraOmNmsModifyUserInfo, VyraOmNmsBindUserNfcCard,
                        VyraOmNmsUnbindUserNfcCard, VyraOmNmsNotifyDeleteUsers};
    static const char junk[8] = "junk";
    for (Fn fn : calls) {
        EXPECT_EQ(fn(nullptr), 0);
        EXPECT_EQ(fn(junk), 0);
    }
    // The default id 0 matches all requests, so this covers any id the calls might have sent.
    EXPECT_TRUE(Requests().empty());
}

}  // namespace
