// Media events: the bytes a subscriber receives and the history they leave.
#include <atomic>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "media_server_internal.h"
#include "media_server_test_hooks.h"
#include "server_env.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

using namespace server_test;

// A record is the event id in four bytes, the payload length in four more, then the payload, so
// its size is 8 plus the length. Using sizeof on the text counts the terminating null as well, and
// the subscriber must receive that byte too.
TEST(MediaEvents, SubscriberReceivesEventLengthAndPayloadByteExact)
{
    EventSubscriber subscriber;
    const char json[] = "{\n\t\"status\" : 2\n}\n";
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_SERVICE_STATUS, json, sizeof(json));
    // The second byte is already zero, so a path that handled payloads as text would cut this one
    // short.
    uint8_t binary[8] = {1, 0, 0, 0, 9, 0, 0, 0};
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_DIAGNOSE_STATUS, binary, sizeof(binary));
    // Null data with a length of 5 still produces a record: 13 bytes, of which the last five are
    // expected to be zero.
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_RTP_CHANNEL_DATA, nullptr, 5);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Count() == 3; }));
    const auto events = subscriber.Events();
    auto expect = [](const std::vector<uint8_t> &got, int32_t event, const void *payload, uint32_t len) {
        // A failed assertion leaves just this lambda, which keeps the copies below from reading
        // past a short record; the remaining calls of expect still run.
        ASSERT_EQ(got.size(), 8u + len);
        int32_t e;
        uint32_t l;
        std::memcpy(&e, got.data(), 4);
        std::memcpy(&l, got.data() + 4, 4);
        EXPECT_EQ(e, event);
        EXPECT_EQ(l, len);
        std::vector<uint8_t> zeros(len, 0);
        EXPECT_EQ(std::memcmp(got.data() + 8, payload != nullptr ? payload : zeros.data(), len), 0);
    };
    expect(events[0], 13, json, sizeof(json));
    expect(events[1], 17, binary, sizeof(binary));
    expect(events[2], 31, nullptr, 5);
}

TEST(MediaEvents, HistoryRecordsMarkedEventsWithSummaryAndDetail)
{
    const std::string header =
        " No |        Time        |        Event Type        |                 Params                 \n";
    // A row count of 200 is accepted further down, so 0, 201 and -1 probe just outside the range
    // and below zero.
    for (int bad : {0, 201, -1}) {
        EXPECT_EQ(MediaSrvPrintNotifyEvent(bad), "invalid msg number!");
    }
    // A detail position out of range yields an empty string, not the message that a bad row count
    // gives. Here 200 is already refused.
    EXPECT_EQ(MediaSrvPrintEventDetail(200), "");
    EXPECT_EQ(MediaSrvPrintEventDetail(-1), "");

    // Never recorded: unmarked events and ids without a row.
    const std::string before = MediaSrvPrintNotifyEvent(200);
    for (int id : {0, 1, 2, 7, 14, 15, 18, 26, 36}) {
        const char text[] = "{}";
        MediaSrvNotifySubscriber(static_cast<VyraMediaEvent>(id), text, sizeof(text));
    }
    EXPECT_EQ(MediaSrvPrintNotifyEvent(200), before);

    // The summary column of a layout change starts with the detail position.
    const char layout[] = "{\"mode\":1}";
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_LAYOUT_CHANGE, layout, sizeof(layout));
    // With one row requested, cutting off the header leaves the newest record alone.
    std::string newest = MediaSrvPrintNotifyEvent(1).substr(header.size());
    EXPECT_NE(newest.find("LAYOUT_CHANGE"), std::string::npos);
    int detailPos = -1;
    // The offset of 51 characters skips the columns in front of the parameters, and %d then passes
    // over leading blanks. The position read here links the summary row to its stored detail.
    ASSERT_EQ(std::sscanf(newest.c_str() + 4 + 1 + 20 + 1 + 25, "%d", &detailPos), 1) << newest;
    EXPECT_EQ(MediaSrvPrintEventDetail(detailPos), layout);
    std::string details = MediaSrvPrintAllEventDetail();
    char first[64];
    std::snprintf(first, sizeof(first), "MediaNotifyDetail: %4d ", detailPos);
    // Searching backwards from index 0 can match at the very start alone, so the newest detail
    // must be printed first.
    EXPECT_EQ(details.rfind(first, 0), 0u) << details;
    EXPECT_NE(details.find(layout), std::string::npos);

    struct Case {
        int event;
        const char *payload;
        const char *summary;
    };
    // The ids appear in hexadecimal: 16 becomes 0x10 and 65537 becomes 0x10001. Status 5 has a
    // name, while 9 has none and shows as UNKNOWN(9). Text that is not JSON is still sent, with an
    // empty summary expected.
    const Case cases[] = {
        {4, "{\"streamId\":16,\"status\":5}", "strmId:0x10 RUNNING"},
        {4, "{\"streamId\":16,\"status\":9}", "strmId:0x10 UNKNOWN(9)"},
        {3, "{\"streamId\":1,\"recvTotalBandwidth\":300}", "strmId:0x1 rate:300"},
        {10, "{\"deviceId\":65537,\"deviceName\":\"cam\",\"plugStatus\":0}", "devId:0x10001 cam OUT"},
        {25, "{\"deviceId\":2,\"type\":3,\"data\":4}", "devId:0x2   type:3   data:4"},
        {24, "{\"type\":2,\"state\":1,\"deviceId\":3}", "type:0x2 state:1 deviceId:0x3"},
        {4, "not json", ""},
    };
    for (const Case &c : cases) {
        MediaSrvNotifySubscriber(static_cast<VyraMediaEvent>(c.event), c.payload,
                                 static_cast<unsigned>(std::strlen(c.payload) + 1));
        newest = MediaSrvPrintNotifyEvent(1).substr(header.size());
        const std::string expected = std::string(c.summary) + "\n";
        ASSERT_GE(newest.size(), expected.size());
        // Just the tail of the row is compared, because the time column in front of it changes
        // from run to run.
        EXPECT_EQ(newest.substr(newest.size() - expected.size()), expected) << newest;
    }
    // A recorded event with null data stores neither summary nor detail.
    const std::string allBefore = MediaSrvPrintAllEventDetail();
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_LAYOUT_CHANGE, nullptr, 0);
    EXPECT_EQ(MediaSrvPrintAllEventDetail(), allBefore);
}

TEST(MediaEvents, IdsWithoutARowCostNothingAndNonEventsAreDropped)
{
    EventSubscriber subscriber;
    const size_t rows = MediaSrvEventCatalogueSizeForTest();
    EXPECT_EQ(rows, 28u);
    const char text[] = "{}";
    // An event without a row is published and not recorded; the catalogue keeps its rows.
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_DEVICE_AVAILABILITY, text, sizeof(text));
    // Numbers outside the enumeration are no events: nobody receives them, nothing is kept.
    ClearLines();
    // A catalogue that gained a row for each unknown id would show up in the size check after
    // these 10000 calls.
    for (int32_t id = VYRA_MEDIA_EVT_END; id < VYRA_MEDIA_EVT_END + 10000; ++id) {
        MediaSrvNotifySubscriber(static_cast<VyraMediaEvent>(id), text, sizeof(text));
    }
    for (int32_t id : {-1, INT32_MIN, INT32_MAX}) {
        MediaSrvNotifySubscriber(static_cast<VyraMediaEvent>(id), text, sizeof(text));
        // The recorder is also called directly, so these ids reach it even if publishing drops
        // them first.
        MediaSrvRecordEventForTest(static_cast<VyraMediaEvent>(id), text, sizeof(text));
    }
    EXPECT_EQ(MediaSrvEventCatalogueSizeForTest(), rows);
    size_t logged = 0;
    for (const std::string &line : Lines()) {
        logged += line.find("MediaSrvNotifySubscriber|unknown event:") != std::string::npos ? 1 : 0;
    }
    // Over ten thousand dropped ids may leave at most one matching line, so the message must not
    // be repeated for each of them.
    EXPECT_LE(logged, 1u);
    // This valid event marks the end of the stream. Once it has arrived, a total of two records
    // shows that nothing from the loops was delivered in between.
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_SERVICE_STATUS, text, sizeof(text));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber.Texts(VYRA_MEDIA_EVT_SERVICE_STATUS).size() == 1; }));
    const auto events = subscriber.Events();
    ASSERT_EQ(events.size(), 2u);
    int32_t first = -1;
    std::memcpy(&first, events[0].data(), 4);
    EXPECT_EQ(first, VYRA_MEDIA_EVT_DEVICE_AVAILABILITY);
}

TEST(MediaEvents, BusLimitRefusesTheFirstTooLargeEventAndRecordsNothing)
{
    constexpr uint32_t kLimit = 4194141;
    // The first call sends 4194096 bytes, which with 44 added stays one below kLimit and must
    // pass. The second sends 4194097, which reaches kLimit exactly and must be refused, so the two
    // calls pin the boundary to a single byte.
    std::vector<char> payload(kLimit - 44, '{');
    payload.back() = '\0';
    ClearLines();
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_SERVICE_STATUS, payload.data(), kLimit - 44 - 1);
    EXPECT_FALSE(HasLine("cast event failed"));
    payload.push_back('\0');
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_SERVICE_STATUS, payload.data(), kLimit - 44);
    EXPECT_TRUE(HasLine("MediaSrvNotifySubscriber|broad[13] cast event failed![0x8002000b]"));
}

TEST(MediaEvents, ConcurrentPublishersAndPrintersKeepTheHistoryWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads are
        // already running.
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) {
                std::string text = "{\"streamId\":" + std::to_string(t) + ",\"status\":1}";
                MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_STREAM_RUN_STATUS, text.c_str(),
                                         static_cast<unsigned>(text.size() + 1));
            }
        });
    }
    threads.emplace_back([] {
        for (int i = 0; i < 100; ++i) {
            (void)MediaSrvPrintNotifyEvent(200);
            (void)MediaSrvPrintAllEventDetail();
        }
    });
    for (auto &t : threads) {
        t.join();
    }
    // The table is read after the joins, when no writer is left. The eight threads published 2000
    // events, ten times the 200 rows asked for, so the ring must have wrapped and be full.
    std::string table = MediaSrvPrintNotifyEvent(200);
    size_t lines = 0;
    for (char c : table) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 201u);  // the header and a full ring
}
