// The server task's dispatch, its common checks and the catalogue, against the real bus.
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>

#include "media_resource_manager.h"
#include "media_server_internal.h"
#include "media_server_device_requests.h"
#include "media_server_resource.h"
#include "media_server_stream_requests.h"
#include "server_env.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {
// A request that is expected to stay unanswered waits out this whole time, so raising it slows
// each such case down. An answer that took longer than this would be seen as a timeout.
constexpr uint32_t kShortTimeoutMs = 200;

// An answer of any other size gives 0, the same as a real 0, so a caller that must tell the two
// apart has to check data.size() as well.
int32_t IntOf(const Answer &answer)
{
    int32_t value = 0;
    if (answer.data.size() == sizeof(value)) {
        std::memcpy(&value, answer.data.data(), sizeof(value));
    }
    return value;
}

// A request left unanswered: addressed to the server's process name, which is not the name of
// the boot's bus, it travels through the transport and times out there.
constexpr uint32_t kUnanswered = OS_MSG_ERR_TRANS_TIMEOUT;

// The initialised flag belongs to the whole process, so it is put back to false before and after
// each test. A test that needs its requests served has to raise it itself.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaSrvSetInitialized(false);
        ClearLines();
    }
    void TearDown() override { MediaSrvSetInitialized(false); }
};
} // namespace

// While the flag is down, INITIALIZE gets a four-byte -1 and CALLBACK an OK with no data. Other
// ids, UNINITIALIZE included, get nothing, and their sender runs into the timeout.
TEST_F(Dispatch, NotInitialisedAnswersOnlyThroughTheResponders)
{
    struct Case {
        uint32_t id;
        uint32_t expectResult;
        size_t answerLen;
        int32_t answerValue;
    };
    const Case cases[] = {
        {kMsgInitialize, OS_MSG_OK, 4, -1},
        {kMsgCallback, OS_MSG_OK, 0, 0},
        {0x700000, kUnanswered, 0, 0},
        {kMsgUninitialize, kUnanswered, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Read before the request goes out, because the server task may count the message before
        // Request returns.
        uint32_t before = MediaSrvStatistics().msgNum.load();
        uint64_t token = 0;
        Answer answer = Request(c.id, &token, sizeof(token), kShortTimeoutMs);
        EXPECT_EQ(answer.result, c.expectResult);
        EXPECT_EQ(answer.data.size(), c.answerLen);
        if (c.answerLen == 4) {
            EXPECT_EQ(IntOf(answer), c.answerValue);
        }
        // The counter rises by two for each message, refused ones included, for example from 6 to
        // 8. Waiting for the second step keeps a late count from slipping into the next case's
        // starting value, which is why a failure here ends the test.
        ASSERT_TRUE(vyra::test::WaitFor([before] { return MediaSrvStatistics().msgNum.load() == before + 2; }));
    }
    EXPECT_TRUE(HasLine("MediaSrvMsgHandler|srv is not initialized!"));
    EXPECT_TRUE(HasLine("MediaSrvMsgRsp|Cannot find msg:0x700000!"));
    // Nothing registered by an unserved INITIALIZE.
    EXPECT_FALSE(HasLine("Initialize proc:"));

    ClearLines();
    uint32_t before = MediaSrvStatistics().msgNum.load();
    // A posted message has no sender waiting for an answer. The responder is still found but logs
    // that the message is not synchronous, and the message is counted twice like any other.
    ASSERT_EQ(Post(kMsgInitialize, 0, nullptr, 0), OS_MSG_OK);
    EXPECT_TRUE(WaitLine("MediaSrvMsgRsp|Not sync msg."));
    EXPECT_TRUE(vyra::test::WaitFor([before] { return MediaSrvStatistics().msgNum.load() == before + 2; }));
}

TEST_F(Dispatch, IdsOutsideTheServedCatalogueAreRefusedWithoutAnswer)
{
    // With the flag up, a refusal can come only from the id having no handler and not from the
    // server being uninitialised.
    MediaSrvSetInitialized(true);
    // Gaps of the catalogue and the history's empty marker; every row of the catalogue is served.
    for (uint32_t id : {0x70004cu, 0x700050u, 0x700063u}) {
        SCOPED_TRACE(id);
        ClearLines();
        uint32_t before = MediaSrvStatistics().msgNum.load();
        Answer answer = Request(id, nullptr, 0, kShortTimeoutMs);
        EXPECT_EQ(answer.result, kUnanswered);
        char text[64];
        // The # flag makes printf write the 0x prefix, so 0x70004c gives a line of 44 characters,
        // which fits the buffer with its terminator.
        std::snprintf(text, sizeof(text), "MediaSrvMsgHandler|Cannot find msg:%#x!", id);
        EXPECT_TRUE(WaitLine(text));
        EXPECT_TRUE(vyra::test::WaitFor([before] { return MediaSrvStatistics().msgNum.load() == before + 2; }));
        // A refused id is stored as well, so lastMsgId tells which message arrived last and not
        // which one was handled.
        EXPECT_EQ(MediaSrvStatistics().lastMsgId.load(), id);
    }
}

TEST(Catalogue, HoldsEveryIdOnceAndServesOnlyBuiltHandlers)
{
    const auto &rows = MediaSrvCatalogue();
    // The range 0x700000 to 0x700062 has 99 ids. Less the two gaps that is 97, and the four event
    // ids bring it to 101, so the size and the two loops below together leave no room for an
    // unexpected row.
    ASSERT_EQ(rows.size(), 101u);
    std::set<uint32_t> ids;
    for (const auto &row : rows) {
        // The second member of insert's result is false when the id is already in the set, which
        // is how a duplicate row shows up.
        EXPECT_TRUE(ids.insert(row.msgId).second) << std::hex << row.msgId;
        EXPECT_NE(row.msgId, kMsgHistoryEmpty);
    }
    for (uint32_t id = 0x700000; id <= 0x700062; ++id) {
        EXPECT_EQ(ids.count(id), (id == 0x70004c || id == 0x700050) ? 0u : 1u) << std::hex << id;
    }
    for (uint32_t id : {0x200002u, 0x200003u, 0x1000001u, 0x1000002u}) {
        EXPECT_EQ(ids.count(id), 1u);
    }
    struct Served {
        uint32_t id;
        // Names are not unique: SET_TRIPLE_SCREEN_VIEW is served as "SET_VIEW_ATTRIBUTE" and
        // STOP_STREAMS_DISPLAY as "STOP_STREAM_PREVIEW". Rows therefore have to be looked up by
        // id.
        const char *name;
        // The recorder skips a request whose row says false even when it is called directly, as
        // the history tests show with GET_SERVER_VERSION.
        bool history;
    };
    // The expected handler table written out in full. Adding or removing a handler, or changing
    // its name or history flag, needs the same change here.
    const Served served[] = {
        {kMsgInitialize, "INITIALIZE", true},
        {kMsgUninitialize, "UNINITIALIZE", true},
        {kMsgCallback, "CALLBACK", false},
        {VIDEO_CODEC_INFO, "VIDEO_CODEC_INFO", false},
        {AUDIO_CODEC_INFO, "AUDIO_CODEC_INFO", false},
        {SET_LINE_PARAM, "SET_LINE_PARAM", false},
        {SET_LOG_PRINT_TH, "SET_LOG_PRINT_TH", false},
        {GET_TRANS_PARAM, "GET_TRANS_PARAM", false},
        {DISPATCH_MSG, "DISPATCH_MSG", false},
        {REQ_LOCAL_ADDRESS, "REQ_LOCAL_ADDRESS", false},
        {FREE_LOCAL_ADDRESS, "FREE_LOCAL_ADDRESS", false},
        {DISPATCH_MIDSCREEN_FLOW_CONTROL, "DISPATCH_MIDSCREEN_FLOW_CONTROL", false},
        {HEART_BEAT, "HEART_BEAT", false},
        {PROC_EXIT, "PROC_EXIT", true},
        {PROC_START, "PROC_START", true},
        {SERVICE_STATE_SYNC, "SERVICE_STATE_SYNC", false},
        {NOTIFY_CALL_START, "NOTIFY_CALL_START", false},
        {NOTIFY_CALL_END, "NOTIFY_CALL_END", false},
        {OUTPUT_POLICY, "OUTPUT_POLICY", false},
        {GET_SCREEN_INFO, "GET_SCREEN_INFO", false},
        {GET_TRIPLE_SCREEN_INFO, "GET_TRIPLE_SCREEN_INFO", false},
        {GET_TRIPLE_AVAILABLE_MODE_INFO, "GET_TRIPLE_AVAILABLE_MODE_INFO", false},
        {SET_VIEW_ATTRIBUTE, "SET_VIEW_ATTRIBUTE", true},
        {SET_TRIPLE_SCREEN_VIEW, "SET_VIEW_ATTRIBUTE", true},
        {HIDE_VIEW, "HIDE_VIEW", true},
        {RETURN_APPLICATION_VIEW, "RETURN_APPLICATION_VIEW", true},
        {RETURN_HOME_VIEW, "RETURN_HOME_VIEW", true},
        {MAXIMIZE_VIEW, "MAXIMIZE_VIEW", true},
        {REQUEST_LAYOUT, "REQUEST_LAYOUT", true},
        {CANCEL_LAYOUT, "CANCEL_LAYOUT", true},
        {CLEAR_ATTR, "CLEAR_ATTR", true},
        {REPLACE_STRM, "REPLACE_STRM", true},
        {UPDATE_LAYOUT, "UPDATE_LAYOUT", true},
        {SWITCH_PIP_VIEW, "SWITCH_PIP_VIEW", true},
        {UPDATE_VIEW, "UPDATE_VIEW", true},
        {CAN_SWITCH, "CAN_SWITCH", false},
        {SWITCH, "SWITCH", true},
        {CLONE, "CLONE", true},
        {GET_AVAILABLE_INFO, "GET_AVAILABLE_INFO", false},
        {SET_LAYOUT_POLICY, "SET_LAYOUT_POLICY", true},
        {OPEN_APPLICATION, "OPEN_APPLICATION", false},
        {LAYOUT_TIMER_TIME_OUT, "LAYOUT_TIMER_TIME_OUT", false},
        {SET_SURFACE_VIEW_INFO, "SET_SURFACE_VIEW_INFO", false},
        {ACTIVITY_STATUS, "ACTIVITY_STATUS", true},
        {GET_BUFFER_QUEUE_FROM_DEVICE, "GET_BUFFER_QUEUE_FROM_DEVICE", false},
        {FREEZE_SHARE_APP, "FREEZE_SHARE_APP", false},
        {STREAM_SET_PARAMETERS, "STREAM_SET_PARAMETERS", true},
        {SET_ANDROID_CONTEXT, "SET_ANDROID_CONTEXT", false},
        {SET_ANDROID_PROJECTION, "SET_ANDROID_PROJECTION", false},
        {GET_SERVER_VERSION, "GET_SERVER_VERSION", false},
        {GET_PLATFORM_VERSION, "GET_PLATFORM_VERSION", false},
        {CHR_STREAM_GET_PARAM, "CHR_STREAM_GET_PARAM", false},
        {CHR_DEVICE_GET_PARAM, "CHR_DEVICE_GET_PARAM", false},
        {STREAM_STOP, "STREAM_STOP", true},
        {SUSPEND_STREAM, "SUSPEND_STREAM", true},
        {FREE_STREAM, "FREE_STREAM", true},
        {CREATE_STREAM, "CREATE_STREAM", true},
        {CREATE_STREAM_FROM_DEVICE_ID, "CREATE_STREAM_FROM_DEVICE_ID", true},
        {STREAM_SET_PARAM, "STREAM_SET_PARAM", true},
        {STREAM_GET_PARAM, "STREAM_GET_PARAM", false},
        {STREAM_GET_PARAMETERS, "STREAM_GET_PARAMETERS", false},
        {STREAM_START, "STREAM_START", true},
        {CREATE_FORK_STREAM, "CREATE_FORK_STREAM", true},
        {CREATE_STREAM_FROM_SRC, "CREATE_STREAM_FROM_SRC", true},
        {STREAM_CONTROL, "STREAM_CONTROL", true},
        {CREATE_FORK_STREAM_FROM_STREAM_ID, "CREATE_FORK_STREAM_FROM_STREAM_ID", true},
        {UPDATE_SOURCE, "UPDATE_SOURCE", true},
        {UPDATE_SOURCE_BY_STREAM_ID, "UPDATE_SOURCE_BY_STREAM_ID", true},
        {START_STREAM_PREVIEW, "START_STREAM_PREVIEW", true},
        {STOP_STREAM_PREVIEW, "STOP_STREAM_PREVIEW", true},
        {START_STREAMS_DISPLAY, "START_STREAMS_DISPLAY", true},
        {STOP_STREAMS_DISPLAY, "STOP_STREAM_PREVIEW", true},
        {NOTIFY_VIEW_CHANGE, "NOTIFY_VIEW_CHANGE", true},
        {STREAM_GET_STATE, "STREAM_GET_STATE", false},
        {STREAM_GET_TYPE, "STREAM_GET_TYPE", false},
        {GET_STREAM_DEVICE_TYPE, "GET_STREAM_DEVICE_TYPE", false},
        {CRYPTO_SET_PARAM, "CRYPTO_SET_PARAM", true},
        // The device requests.
        {DEVICES_INFO, "DEVICES_INFO", false},
        {DEVICES_INFO_ID, "DEVICES_INFO_ID", false},
        {DEVICE_CONTROL, "DEVICE_CONTROL", true},
        {DEVICE_AVAILABLE_NUM, "DEVICE_AVAILABLE_NUM", false},
        {DEVICE_GET_AVAILABLE_TYPE, "DEVICE_GET_AVAILABLE_TYPE", false},
        {DEVICE_UVC_INFO, "DEVICE_UVC_INFO", true},
        {DEVICE_VIDEOSOURCE_INFO, "DEVICE_VIDEOSOURCE_INFO", true},
        {DEVICE_TYPE_ID, "DEVICE_TYPE_ID", false},
        {DEVICE_INFO_TYPE, "DEVICE_INFO_TYPE", false},
        {AUDIO_BUSINESS_CAP, "AUDIO_BUSINESS_CAP", false},
        {BYOM_CAP, "BYOM_CAP", false},
        {CAMERA_CAP, "CAMERA_CAP", false},
        {GET_SPEAKER_MODE, "GET_SPEAKER_MODE", false},
        {SET_SPEAKER_MODE, "SET_SPEAKER_MODE", false},
        {SET_PRIVACY_COVER, "SET_PRIVACY_COVER", false},
        {SET_VIDEO_CALLBACK, "SET_VIDEO_CALLBACK", false},
        {SET_AUDIO_CALLBACK, "SET_AUDIO_CALLBACK", false},
        {VERIFG_IMAGE, "VERIFG_IMAGE", false},
        {AUX_SOURCE_DELAY_NOTIFY, "AUX_SOURCE_DELAY_NOTIFY", false},
        {DEVICE_GET_CAMPTZ_VALUE, "DEVICE_GET_CAMPTZ_VALUE", false},
        {DEVICE_SET_CAMPTZ_VALUE, "DEVICE_SET_CAMPTZ_VALUE", false},
        {DEVICE_CTRL_TYPE, "DEVICE_CTRL_TYPE", true},
        {VIDEO_CAP, "VIDEO_CAP", false},
        {OUTPUT_CAP, "OUTPUT_CAP", false}};
    const auto &table = MediaSrvMsgTable();
    // Equal sizes, together with the lookup of every listed id below, mean that both sides hold
    // the same ids. A handler missing from the list is noticed here and not in the loop, as long
    // as the list has no id twice.
    EXPECT_EQ(table.size(), sizeof(served) / sizeof(served[0]));
    for (const Served &s : served) {
        auto found = table.find(s.id);
        // This has to stop the test, since the iterator is dereferenced in the next lines.
        ASSERT_NE(found, table.end());
        EXPECT_STREQ(found->second.name, s.name);
        EXPECT_EQ(found->second.recordHistory, s.history);
        EXPECT_NE(found->second.handler, nullptr);
        // The requests the history describes are formatted by their family's formatter.
        MediaSrvFormatter family = &MediaSrvStreamParamsText;
        if (s.id == DEVICES_INFO || s.id == DEVICES_INFO_ID) {
            family = &MediaSrvDevInfoText;
        } else if (s.id == DEVICE_AVAILABLE_NUM || s.id == DEVICE_GET_AVAILABLE_TYPE) {
            family = &MediaSrvDevAvailableText;
        } else if (s.id == HIDE_VIEW || s.id == MAXIMIZE_VIEW || s.id == CANCEL_LAYOUT || s.id == CLEAR_ATTR) {
            family = &MediaSrvLayoutParamsText;
        } else if (s.id == GET_BUFFER_QUEUE_FROM_DEVICE) {
            family = &MediaSrvBufferQueueParamsText;
        }
        // The family chosen above matters only for rows with the formatted flag; the others must
        // carry no formatter at all. HIDE_VIEW, for example, needs MediaSrvLayoutParamsText if it
        // is flagged and nullptr if it is not.
        EXPECT_EQ(found->second.formatter, found->second.formatted ? family : nullptr);
    }
    // Names the clients know, spelt as they are.
    auto nameOf = [&rows](uint32_t id) {
        // An id without a row gives an empty string, so a lost row shows as a wrong name in the
        // comparisons below.
        for (const auto &row : rows) {
            if (row.msgId == id) {
                return std::string(row.name);
            }
        }
        return std::string();
    };
    EXPECT_EQ(nameOf(0x700029), "STOP_STREAM_PREVIEW");
    EXPECT_EQ(nameOf(0x70004a), "SET_VIEW_ATTRIBUTE");
    EXPECT_EQ(nameOf(0x700010), "VERIFG_IMAGE");
    // Two responders match the two ids, INITIALIZE and CALLBACK, that get an answer from a server
    // that is not initialised.
    EXPECT_EQ(MediaSrvRspTable().size(), 2u);
}

TEST(RequestChecks, TextCheckBoundaries)
{
    // One byte more than the longest accepted length, so the call with 10241 still describes
    // memory inside the buffer.
    std::vector<char> text(10241, 'a');
    text[100] = '\0';
    // 10240 is the last accepted length. The NUL at index 100 lies within both lengths, so the
    // refusal of 10241 that follows is due to the length alone.
    EXPECT_TRUE(MediaCheckValidString(text.data(), 10240));
    ClearLines();
    EXPECT_FALSE(MediaCheckValidString(text.data(), 10241));
    EXPECT_TRUE(HasLine("json string lenth[10241] error!"));
    ClearLines();
    EXPECT_FALSE(MediaCheckValidString(text.data(), 0));
    // A zero length is refused without a log line, unlike a length that is too large.
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(MediaCheckValidString(text.data(), 100));  // no NUL within the length
    // The terminator has to lie within the length: 100 covers indexes 0 to 99 and misses it, while
    // 101 takes in index 100.
    EXPECT_TRUE(MediaCheckValidString(text.data(), 101));
    EXPECT_FALSE(MediaCheckValidString(nullptr, 5));
    EXPECT_TRUE(HasLine("str is nullptr"));
}

TEST(RequestChecks, HeaderRulesInOrder)
{
    TagMsgBlock good;
    // Zeroing leaves NUL bytes behind the copied names. The task name is compared over its whole
    // field, so leftover bytes there would make a correct name fail.
    std::memset(&good, 0, sizeof(good));
    good.msgId = kMsgInitialize;
    std::strcpy(good.recvProcName, "sysctrl");  // every process name passes on this platform
    std::strcpy(good.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
    EXPECT_TRUE(MediaSrvCheckMsgData(&good, kMsgInitialize));

    TagMsgBlock tail = good;
    tail.recvTaskName[15] = 'x';  // all 16 bytes count
    TagMsgBlock other = good;
    std::strcpy(other.recvTaskName, "MediaCtlSrvTas");
    struct Case {
        TagMsgBlock *msg;
        uint32_t expected;
        const char *line;
    };
    // Each row breaks one rule, and its log line tells which check refused it: no block at all, a
    // changed last byte in the task field, another task name, and a correct block whose id is not
    // the one expected.
    const Case cases[] = {
        {nullptr, kMsgInitialize, "MediaSrvCheckMsgData|msg failed!"},
        {&tail, kMsgInitialize, "MediaSrvCheckTask|task:"},
        {&other, kMsgInitialize, "MediaSrvCheckTask|task:MediaCtlSrvTas failed!"},
        {&good, kMsgCallback, "MediaSrvCheckTask|msgId:7340084, func:7340115 failed!"},
    };
    for (const Case &c : cases) {
        ClearLines();
        // The log prints ids in decimal. In the last row 7340084 is 0x700034, the id in the block,
        // and 7340115 is 0x700053, the id the caller expected.
        EXPECT_FALSE(MediaSrvCheckMsgData(c.msg, c.expected));
        EXPECT_TRUE(HasLine(c.line)) << c.line;
    }
}

TEST(Subscriptions, TwentyTwoRecordsInTableOrder)
{
    auto table = MediaSrvSubscriptionTable();
    // Two call publishers and nine process publishers with two events each make 4 + 18 = 22
    // records. The delivery test below publishes these pairs one by one, so a change to the table
    // has to be carried over to its lists.
    ASSERT_EQ(table.size(), 22u);
    EXPECT_EQ(table[0].eventId, 0x1000001u);
    EXPECT_STREQ(table[0].pubProcName, "VyraUIConf");
    EXPECT_STREQ(table[0].pubTaskName, "callctrl");
    EXPECT_EQ(table[3].eventId, 0x1000002u);
    EXPECT_STREQ(table[3].pubTaskName, "LoginServer");
    EXPECT_EQ(table[4].eventId, 0x200003u);
    EXPECT_EQ(table[5].eventId, 0x200002u);
    EXPECT_STREQ(table[21].pubProcName, "CP_SERVICE");
    for (const auto &record : table) {
        // The subscriber has to be the server task in every record, because that is the task whose
        // dispatcher reacts to these events.
        EXPECT_STREQ(record.subTaskName, MEDIA_CTL_SRV_TASK_NAME);
        EXPECT_EQ(record.pubCpuId, 0u);
    }
}

namespace {
// Publishes events as the named tasks would, in one broadcast, so the bus hands them to their
// subscribers in this order.
void Publish(std::initializer_list<std::pair<const char *, uint32_t>> events)
{
    std::vector<OsMsgBroadcastInfo> entries;
    for (const auto &e : events) {
        OsMsgBroadcastInfo entry;
        std::memset(&entry, 0, sizeof(entry));
        // The entry is zeroed and the copy stops one byte short, so the name always ends in a NUL.
        // A name that is too long would be published in its cut form.
        std::strncpy(entry.srcTaskName, e.first, sizeof(entry.srcTaskName) - 1);
        entry.eventId = e.second;
        entries.push_back(entry);
    }
    // A failed ASSERT leaves only this function. The calling test is marked as failed but carries
    // on to its own wait.
    ASSERT_EQ(OsMsgBroadcastEvent(entries.data(), static_cast<uint32_t>(entries.size())), OS_MSG_OK);
}

// The server task finished dispatching a message of this id (every served id has a handler
// now, so refusal lines no longer witness delivery). lastMsgId is cleared before publishing.
bool WaitDispatched(uint32_t id)
{
    return vyra::test::WaitFor([id] {
        // An odd msgNum means that a message is still between its two counts. The id alone could
        // be seen while its handler is running, so the even count is what shows that the dispatch
        // is over.
        return MediaSrvStatistics().lastMsgId.load() == id && MediaSrvStatistics().msgNum.load() % 2 == 0;
    });
}

// The exit notice of this program's own process, which has no exit reaction, reached the server.
const char *const kExitWithoutReaction = "MediaSrvAppQuitHandler|OnProcExitEvent error: -1";

} // namespace

TEST_F(Dispatch, BusDeliversTheSubscribedCallAndProcessEventsToTheServerTask)
{
    MediaSrvSetInitialized(true);
    // Call start and end of the two call publishers; process exit and start of the others.
    const char *const callPublishers[] = {"callctrl", "LoginServer"};
    const char *const processPublishers[] = {"AUDIO_MAIN", "VIDEO", "MediaProcess", "omconfig", "omssh",
                                             "omdevm", "omlog", "ominspect", "CP_SERVICE"};
    auto expectDelivered = [](const char *task, uint32_t id) {
        SCOPED_TRACE(std::string(task) + " " + std::to_string(id));
        ClearLines();
        // The same ids come round for every publisher, so a value left by the previous one would
        // satisfy WaitDispatched before the new event had arrived.
        MediaSrvStatistics().lastMsgId.store(0);
        Publish({{task, id}});
        EXPECT_TRUE(WaitDispatched(id));
    };
    for (const char *task : callPublishers) {
        expectDelivered(task, 0x1000001);
        expectDelivered(task, 0x1000002);
    }
    for (const char *task : processPublishers) {
        expectDelivered(task, 0x200003);
        expectDelivered(task, 0x200002);
    }
    // Events the server did not ask for stay away; the event behind them in the same broadcast
    // shows they would have arrived by now.
    const std::pair<const char *, uint32_t> unasked[] = {
        {"omlog", 0x1000001}, {"callctrl", 0x200003}, {"nobody", 0x200003}, {"VIDEO", 0x1000002}};
    // The pairs show that the bus matches task and event together: omlog and VIDEO are subscribed
    // to but not for call events, callctrl is but not for process events, and "nobody" is not a
    // known publisher at all.
    for (const auto &u : unasked) {
        SCOPED_TRACE(u.first);
        ClearLines();
        MediaSrvStatistics().lastMsgId.store(0);
        const uint32_t before = MediaSrvStatistics().msgNum.load();
        Publish({u, {"omconfig", 0x200002}});
        EXPECT_TRUE(WaitDispatched(0x200002));
        // One message went through the dispatcher (two counts), not two.
        EXPECT_EQ(MediaSrvStatistics().msgNum.load(), before + 2);
    }
}

TEST_F(Dispatch, InitializeSubscribesTheServerToTheClientsExit)
{
    MediaSrvSetInitialized(true);
    // Start from no subscription, whatever earlier requests of this program left.
    OsMsgSubscribeInfo record;
    std::memset(&record, 0, sizeof(record));
    record.eventId = kMsgProcExit;
    std::strcpy(record.pubProcName, kBootBusName);
    std::strcpy(record.pubTaskName, kBootBusName);
    std::strcpy(record.subTaskName, MEDIA_CTL_SRV_TASK_NAME);
    // An earlier served INITIALIZE in the same program may have made this subscription already.
    // With it in place, the two events published below would raise msgNum by 4 instead of 2.
    ASSERT_EQ(OsMsgUnsubscribeEvent(&record, 1), OS_MSG_OK);
    ClearLines();
    MediaSrvStatistics().lastMsgId.store(0);
    uint32_t before = MediaSrvStatistics().msgNum.load();
    Publish({{kBootBusName, kMsgProcExit}, {"omconfig", 0x200002}});
    ASSERT_TRUE(WaitDispatched(0x200002));
    // This is the baseline of the test: the exit event is not delivered yet. Without it, the
    // delivery at the end would not prove that INITIALIZE made the subscription.
    ASSERT_EQ(MediaSrvStatistics().msgNum.load(), before + 2);

    // This program's process asks to be served: it is registered, and its exit now reaches
    // the server task.
    MediaResourceManager::GetInstance().ClearForTest();
    // The request carries no data, so the name and process id registered for the client do not
    // come from its payload.
    Answer answer = Request(kMsgInitialize, nullptr, 0);
    ASSERT_EQ(answer.result, OS_MSG_OK);
    // An initialised server answers 0, where one that is not initialised answers -1 to the same
    // request.
    EXPECT_EQ(IntOf(answer), 0);
    const auto processes = MediaResourceManager::GetInstance().Processes();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].first, kBootBusName);
    EXPECT_EQ(processes[0].second, static_cast<uint32_t>(getpid()));
    ClearLines();
    // No second event is needed as a marker here, since the exit notice leaves a log line of its
    // own to wait for.
    Publish({{kBootBusName, kMsgProcExit}});
    EXPECT_TRUE(WaitLine(kExitWithoutReaction));
}

TEST_F(Dispatch, ExitSubscriptionTakesNamesThatFitTheirFieldOnly)
{
    MediaSrvSetInitialized(true);
    // The longest name a process can have is subscribed to as it is.
    ClearLines();
    // The name has 15 characters and takes 16 bytes with its terminator.
    EXPECT_EQ(MediaMsgSubscribeEvent("ClientProcess15", 0, kMsgProcExit), 0);
    Publish({{"ClientProcess15", kMsgProcExit}});
    EXPECT_TRUE(WaitLine(kExitWithoutReaction));
    // A name without room for its terminator is refused with the bus's invalid-parameter code,
    // and no cut-down name is subscribed to in its place.
    ClearLines();
    // The text has 16 characters and needs a 17th byte for its terminator. Cut to 15 characters it
    // would read "ClientProcess16", the name published further down to show that nobody subscribed
    // to it.
    char full[OS_MSG_NAME_LEN + 1] = "ClientProcess16x";
    // The function returns a signed int, so the unsigned code is cast to compare as the same
    // negative number.
    EXPECT_EQ(MediaMsgSubscribeEvent(full, 0, kMsgProcExit), static_cast<int>(0x80020001u));
    EXPECT_TRUE(HasLine("MediaMsgSubscribeEvent|call subs api failed:0x80020001  MSG_E_INVAL = 0x80020001!"));
    ClearLines();
    MediaSrvStatistics().lastMsgId.store(0);
    uint32_t before = MediaSrvStatistics().msgNum.load();
    Publish({{"ClientProcess16", kMsgProcExit}, {"omconfig", 0x200002}});
    EXPECT_TRUE(WaitDispatched(0x200002));
    // A rise of 2 accounts for the omconfig event alone. Had the shortened name been subscribed
    // to, its exit would have made it 4.
    EXPECT_EQ(MediaSrvStatistics().msgNum.load(), before + 2);
}
