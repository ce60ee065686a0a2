// The USB HID link against a simulated key in the HID layer's table: report framing and header
// moves byte for byte, reassembly of the key's stream into a real queue, the message ids passed
// up, the open conditions and the state table, the time message in two time zones, read errors
// closing the link, the resend window and the statistics on the clock seam, plug events, and
// hidapi's real back end finding no key.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "hid/usb_control.h"
#include "hid_key.h"
#include "mediapro_toolkit_internal.h"
#include "pooled_engine.h"
#include "rtp_pool.h"
#include "vyra_hid_link.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_test_wait.h"

namespace {

using hidtest::Bytes;

// SetUp hands this pair to the link, and the open test checks that the same two values reach
// KeyOpen. The pair 0, 0 would leave the link disabled.
constexpr uint16_t kVendor = 0x12D1;
constexpr uint16_t kProduct = 0x3B40;

// Guards the three records below. The callbacks that fill them can run on the link's receive
// thread while the test thread reads them.
std::mutex g_lock;
std::vector<std::string> g_log;
std::vector<Bytes> g_passedUp;
std::vector<uint8_t> g_statuses;

void Tap(uint16_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.emplace_back(text);
}
// Takes g_lock itself, so it must not be called with that lock held: std::mutex is not recursive.
// SetUp holds the lock and clears the record in place instead.
void ClearLog()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.clear();
}
// Counts lines that contain the needle, not occurrences within a line. A needle ending in a number
// also matches a longer number, so "res 1" would count a line with "res 12".
size_t Logged(const std::string &needle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    size_t n = 0;
    for (const std::string &line : g_log) {
        n += line.find(needle) != std::string::npos ? 1u : 0u;
    }
    return n;
}
// The state lines in order.
std::vector<std::string> StateLines()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::string> out;
    for (const std::string &line : g_log) {
        const size_t at = line.find("USBcontrol state change: ");
        if (at != std::string::npos) {
            // 25 is the length of the prefix searched for, its trailing space included, which
            // leaves just the "[FROM] - > [TO]" part.
            out.push_back(line.substr(at + 25));
        }
    }
    return out;
}
void Notified(uint32_t type, uint32_t strmNo, void *data)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Other notification types, other streams and null data are ignored. The copy takes a full
    // HID_REPORT_LEN bytes whatever the length of the report, so the link must pass a buffer of
    // that size even for a short one.
    if (type == MEDIAPROCESS_NOTIFY_HID_DATA && strmNo == 0 && data != nullptr) {
        const uint8_t *p = static_cast<const uint8_t *>(data);
        g_passedUp.emplace_back(p, p + HID_REPORT_LEN);
    }
}
// Returns a copy made under the lock, so a test can index into it while the receive thread goes on
// appending.
std::vector<Bytes> PassedUp()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_passedUp;
}
// Records the link's status in order: 0 when it closes, 1 when a plug-in has reopened it. The
// first open by client request adds no entry.
void Status(uint8_t status)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_statuses.push_back(status);
}
std::vector<uint8_t> Statuses()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_statuses;
}

// The link's clock in these tests, in milliseconds. It stands still until a test stores a new
// value, so time limits can be hit to the millisecond. SetUp does not reset it.
std::atomic<uint32_t> g_now{0};
uint32_t Now()
{
    return g_now.load();
}
int64_t Wall()
{
    return 1700000000; // 2023-11-14 22:13:20 UTC
}

// A client message in engine form: the id is at bytes 0 and 1, low byte first, with no report id
// in front. Id 500 (0x01F4) gives F4 01. On the wire the same bytes sit one place later.
Bytes Message(uint16_t id, uint8_t fill = 0)
{
    Bytes m(HID_REPORT_LEN, fill);
    m[0] = static_cast<uint8_t>(id);
    m[1] = static_cast<uint8_t>(id >> 8);
    return m;
}

// The pooled engine and the queue live for the whole suite, while the link, the key and the
// records start afresh for each test. Tests that put messages into the queue must therefore drain
// it.
class HidLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(MediaSrvInitTimer(), 0u);
        // The process id keeps the prefix distinct between test processes running at the same
        // time.
        prefix_ = "hidl" + std::to_string(getpid());
        // An ASSERT inside a called function returns from that function alone; the wrapper makes
        // this one stop as well.
        ASSERT_NO_FATAL_FAILURE(mptest::StartPooledEngine(prefix_, 64));
        // The queue a consumer binds the key's stream to.
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = 32;
        ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue_), 0);
        ASSERT_EQ(OsShmAdvancedActivateQueue(queue_, 1), 0);
    }
    static void TearDownTestSuite()
    {
        mptest::StopPooledEngine(prefix_);
    }
    void SetUp() override
    {
        MediaProLogSetTapForTest(Tap);
        HidLinkResetForTest();
        hidtest::InstallKey();
        HidSetIdsForTest(kVendor, kProduct);
        HidSetClockForTest(Now);
        HidSetWallClockForTest(Wall);
        // The monitor thread installs the same callback; set here so no plug event can miss it.
        LinuxHIDEvent::SetEventCallback(HidEventCallBack);
        // Cleared as the last step, so lines and callbacks caused by the set-up calls above do not
        // count in the test.
        std::lock_guard<std::mutex> hold(g_lock);
        g_log.clear();
        g_passedUp.clear();
        g_statuses.clear();
    }
    void TearDown() override
    {
        // Must come before the reset. While the hold is on, KeyRead waits with no time-out, and a
        // receive thread inside it could not return. A test that stops early on a failed ASSERT
        // also relies on this.
        hidtest::HoldEmptyReads(false);
        // Runs while the simulated key is still installed, so a close it causes goes to the key's
        // table and not to the hidapi back end that the null below brings back.
        HidLinkResetForTest();
        HidSetIdsForTest(0, 0);
        HidSetClockForTest(nullptr);
        HidSetWallClockForTest(nullptr);
        VyraHidSetBackend(nullptr);
        MediaProLogSetTapForTest(nullptr);
    }
    // Callback, stream task and open request: the link opens on the key.
    void OpenLink()
    {
        // The open request comes after the other conditions because it is what triggers the open,
        // and the state is checked straight afterwards. A successful open also writes one time
        // message, so tests that count writes call ClearWrites first.
        HidSetNotifyCallback(Notified);
        SetHidSwitchStatusNotifyCallback(Status);
        HidSetStreamTaskResult(1);
        const Bytes open = Message(HID_MSG_OPEN);
        ASSERT_EQ(HidDispatchWriteData(open.data(), HID_REPORT_LEN), 0);
        // The dispatch returns 0 even when the link stays closed, as the tests without ids and
        // without a key show, so the state is what proves the open.
        ASSERT_EQ(USBcontrol::GetInstance()->State(), OPENED);
    }
    static std::string prefix_;
    static uint32_t queue_;
};
std::string HidLink::prefix_;
uint32_t HidLink::queue_ = 0;

TEST_F(HidLink, HeaderMovesUpBeforeAWriteAndDownAfterARead)
{
    uint8_t message[HID_REPORT_LEN];
    for (uint32_t i = 0; i < HID_REPORT_LEN; ++i) {
        // The step of 7 gives neighbouring bytes different values and repeats only after 256
        // bytes, so a move that is off by one place shows. Bytes 0, 1 and 2 are 3, 10 and 17; byte
        // 37 wraps from 262 to 6.
        message[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    uint8_t report[HID_REPORT_LEN];
    HidHeaderToReport(message, report);
    EXPECT_EQ(report[0], 1);
    // Message bytes 0 to 22 go to report bytes 1 to 23, behind the report id. The payload stays at
    // 24 on both sides, so message byte 23 has no place on the wire and is lost.
    for (uint32_t i = 0; i < 23; ++i) {
        EXPECT_EQ(report[i + 1], message[i]) << i;
    }
    EXPECT_EQ(std::memcmp(report + 24, message + 24, 1000), 0);

    uint8_t back[HID_REPORT_LEN];
    // 600 counts the 24 header bytes, so 576 payload bytes are carried. back starts uninitialized,
    // so the zeros checked below must be written by the call itself.
    HidHeaderFromReport(report, 600, back);
    EXPECT_EQ(std::memcmp(back, message, 23), 0);
    // The original byte here was 164 (23 * 7 + 3), so zero shows that it was cleared and not
    // copied.
    EXPECT_EQ(back[23], 0);
    EXPECT_EQ(std::memcmp(back + 24, message + 24, 600 - 24), 0);
    for (uint32_t i = 600; i < HID_REPORT_LEN; ++i) {
        ASSERT_EQ(back[i], 0) << "bytes the report did not carry are zero: " << i;
    }
}

TEST_F(HidLink, StreamDataIsFramedIntoReports)
{
    ASSERT_NO_FATAL_FAILURE(OpenLink());
    struct Chunk {
        uint32_t index;
        uint32_t bytes;
        uint32_t from; // offset in the data
    };
    // Data over 1000 bytes takes two reports, the odd remainder first and a full 1000 second: 1500
    // becomes 500 + 1000. Media type 2 drops the first 12 bytes of the data, so 1512 also becomes
    // 500 + 1000, starting at offset 12, and 12 bytes leave nothing to send. Type 1 accepts at
    // most 2000 bytes.
    const struct {
        uint32_t mediaType;
        uint32_t length;
        int32_t result;
        uint32_t msgId;
        // The same value is expected in both reports of a split message: it tells that the message
        // is split, not that another report follows.
        uint32_t more;
        std::vector<Chunk> chunks;
        const char *logged;
    } rows[] = {
        {1, 1, 0, 2500, 0, {{0, 1, 0}}, nullptr},
        {1, 1000, 0, 2500, 0, {{0, 1000, 0}}, nullptr},
        {1, 1001, 0, 2500, 1, {{0, 1, 0}, {1, 1000, 1}}, nullptr},
        {1, 1500, 0, 2500, 1, {{0, 500, 0}, {1, 1000, 500}}, nullptr},
        {1, 2000, 0, 2500, 1, {{0, 1000, 0}, {1, 1000, 1000}}, nullptr},
        {1, 2001, -1, 0, 0, {}, "data len 2001 unsupported."},
        {2, 12, -1, 0, 0, {}, "too short for media type 2"},
        {2, 13, 0, 2501, 0, {{0, 1, 12}}, nullptr},
        {2, 1512, 0, 2501, 1, {{0, 500, 12}, {1, 1000, 512}}, nullptr},
        {0, 100, -1, 0, 0, {}, "invalid media type 0."},
        {3, 100, -1, 0, 0, {}, "invalid media type 3."},
    };
    USBcontrol *control = USBcontrol::GetInstance();
    for (const auto &row : rows) {
        hidtest::ClearWrites();
        Bytes data(row.length);
        for (uint32_t i = 0; i < row.length; ++i) {
            data[i] = static_cast<uint8_t>(i * 13 + row.length);
        }
        // The counter runs on across the rows, so each row looks at the difference. It counts
        // messages, not reports: 1500 bytes make two writes but add 1.
        const uint32_t before = control->counters.sendData.load();
        EXPECT_EQ(control->WriteDataToSendQueue(row.mediaType, data.data(), row.length), row.result) << row.length;
        const std::vector<Bytes> writes = hidtest::Writes();
        ASSERT_EQ(writes.size(), row.chunks.size()) << row.length;
        for (size_t k = 0; k < writes.size(); ++k) {
            const Bytes &r = writes[k];
            ASSERT_EQ(r.size(), HID_REPORT_LEN);
            EXPECT_EQ(r[0], 1);
            // Header fields on the wire are 16 bits, low byte first: message id at 1, the value 1
            // at 3, the split flag at 5, the chunk index at 7 and the chunk's byte count at 9.
            // Bytes 11 to 23 stay zero.
            EXPECT_EQ(hidtest::U16(r, 1), row.msgId);
            EXPECT_EQ(hidtest::U16(r, 3), 1u);
            EXPECT_EQ(hidtest::U16(r, 5), row.more);
            EXPECT_EQ(hidtest::U16(r, 7), row.chunks[k].index);
            EXPECT_EQ(hidtest::U16(r, 9), row.chunks[k].bytes);
            for (uint32_t i = 11; i < 24; ++i) {
                EXPECT_EQ(r[i], 0) << i;
            }
            EXPECT_EQ(std::memcmp(&r[24], data.data() + row.chunks[k].from, row.chunks[k].bytes), 0);
            // Each report goes out at full length, so the tail after a short chunk must be zero
            // and not left-over data. A 1-byte chunk is followed by zeros from byte 25 on.
            for (uint32_t i = 24 + row.chunks[k].bytes; i < HID_REPORT_LEN; ++i) {
                ASSERT_EQ(r[i], 0) << i;
            }
        }
        EXPECT_EQ(control->counters.sendData.load() - before, row.result == 0 ? 1u : 0u);
        if (row.logged != nullptr) {
            // The log is not cleared between rows, so a count of 1 needs a text that no other row
            // produces; the length or media type in the messages sees to that.
            EXPECT_EQ(Logged(row.logged), 1u) << row.logged;
        }
    }
    // Nothing goes out while the link is not open.
    control->Try2Close();
    hidtest::ClearWrites();
    Bytes data(100, 1);
    EXPECT_EQ(control->WriteDataToSendQueue(1, data.data(), 100), -1);
    EXPECT_TRUE(hidtest::Writes().empty());
}

TEST_F(HidLink, OpenConditionsStatesAndPlugEvents)
{
    USBcontrol *control = USBcontrol::GetInstance();
    const Bytes open = Message(HID_MSG_OPEN);
    const Bytes close = Message(HID_MSG_CLOSE);
    // Each condition alone is not enough.
    HidSetNotifyCallback(Notified);
    // The first number follows the stream task result, going from 0 to 1 in the next step. The
    // second is still 0 because no open request has come yet.
    EXPECT_EQ(Logged("usb open failed not null 0 0"), 1u);
    HidSetStreamTaskResult(1);
    EXPECT_EQ(Logged("usb open failed not null 1 0"), 1u);
    EXPECT_EQ(control->State(), NOT_OPEN);
    SetHidSwitchStatusNotifyCallback(Status);
    ASSERT_EQ(HidDispatchWriteData(open.data(), HID_REPORT_LEN), 0);
    EXPECT_EQ(control->State(), OPENED);
    EXPECT_TRUE(LinuxHIDEvent::IsEnabled());
    EXPECT_EQ(Logged("start open hid"), 1u);
    EXPECT_EQ(Logged("Start Receive Thread"), 1u);
    EXPECT_EQ(Logged("StartRelTimer statisticTimer success"), 1u);
    EXPECT_EQ(Logged("Open USB Device Successed."), 1u);
    EXPECT_EQ(Logged("usb open res 0"), 1u);
    EXPECT_EQ(hidtest::TheKey().vendor, kVendor);
    EXPECT_EQ(hidtest::TheKey().product, kProduct);
    // Opening sends a single report on its own, the time message.
    ASSERT_EQ(hidtest::Writes().size(), 1u);
    EXPECT_EQ(hidtest::U16(hidtest::Writes()[0], 1), HID_MSG_TIME);
    // Asked again: nothing more.
    ASSERT_EQ(HidDispatchWriteData(open.data(), HID_REPORT_LEN), 0);
    // OPENED prints as 1. A second open request is answered with 0 like the first but starts no
    // second open, as the state lines at the end confirm.
    EXPECT_EQ(Logged("state 1, return"), 1u);

    // The client closes: status 0, plug events off; a plug-in changes nothing then.
    ASSERT_EQ(HidDispatchWriteData(close.data(), HID_REPORT_LEN), 0);
    EXPECT_EQ(control->State(), END);
    EXPECT_FALSE(LinuxHIDEvent::IsEnabled());
    EXPECT_EQ(Statuses(), (std::vector<uint8_t>{0}));
    EXPECT_EQ(Logged("read queue is empty."), 1u);
    // 1 stands for a plug-in and 0 for a plug-out. The close above turned events off, so this one
    // must not bring the link back.
    LinuxHIDEvent::Notify(1);
    EXPECT_EQ(control->State(), END);

    // Plug-in and plug-out of the key while enabled.
    LinuxHIDEvent::SetEnable(true);
    LinuxHIDEvent::Notify(1);
    // Notify does its work on the calling thread, so the state can be checked without waiting. The
    // reopen passes through END_CAN_REOPEN and reports status 1.
    EXPECT_EQ(control->State(), OPENED);
    EXPECT_EQ(Logged("key plugin"), 1u);
    EXPECT_EQ(Logged("reopen hid device"), 1u);
    EXPECT_EQ(Statuses(), (std::vector<uint8_t>{0, 1}));
    LinuxHIDEvent::Notify(1);
    EXPECT_EQ(Logged("Can not set to reopen, current state is 1"), 1u);
    LinuxHIDEvent::Notify(0);
    EXPECT_EQ(control->State(), END);
    EXPECT_EQ(Logged("try to close hid device"), 1u);
    EXPECT_EQ(Statuses(), (std::vector<uint8_t>{0, 1, 0}));
    // Closing a closed link logs a line and makes no state change.
    control->Try2Close();
    EXPECT_EQ(Logged("OUT current usb state is not opened."), 1u);

    // A key that cannot be opened, a back end that cannot start.
    hidtest::TheKey().openFails = true;
    // The reopen moves to END_CAN_REOPEN first, and the failed open takes it back to END, which is
    // the state SetCanReOpen needs below.
    control->Try2Reopen();
    EXPECT_EQ(Logged("open usb device gen2 failed."), 1u);
    EXPECT_EQ(control->State(), END);
    control->SetCanReOpen();
    EXPECT_EQ(control->State(), END_CAN_REOPEN);
    // SetCanReOpen is accepted from END alone, so the second call in a row is refused and leaves
    // END_CAN_REOPEN in place.
    control->SetCanReOpen();
    EXPECT_EQ(Logged("usb state is not End, can not set re open."), 1u);
    hidtest::TheKey().openFails = false;
    hidtest::TheKey().initResult = -1;
    // Open returns 1 for failure whatever code the back end gave; the -1 appears just in the log.
    // The state falls from END_CAN_REOPEN to END.
    EXPECT_EQ(control->Open(), 1);
    EXPECT_EQ(Logged("HidInit failed, ret -1"), 1u);
    EXPECT_EQ(control->State(), END);

    // In order: client open, client close, plug-in (two steps), plug-out, failed reopen (two
    // steps), SetCanReOpen, and the open whose init failed. Refused calls add no line, so an extra
    // or missing transition anywhere above shows here.
    EXPECT_EQ(StateLines(), (std::vector<std::string>{
                                "[NOT_OPEN] - > [OPENED]",
                                "[OPENED] - > [END]",
                                "[END] - > [END_CAN_REOPEN]",
                                "[END_CAN_REOPEN] - > [OPENED]",
                                "[OPENED] - > [END]",
                                "[END] - > [END_CAN_REOPEN]",
                                "[END_CAN_REOPEN] - > [END]",
                                "[END] - > [END_CAN_REOPEN]",
                                "[END_CAN_REOPEN] - > [END]",
                            }));
}

TEST_F(HidLink, WithoutConfiguredIdsTheLinkStaysDisabled)
{
    HidSetIdsForTest(0, 0);
    HidSetNotifyCallback(Notified);
    HidSetStreamTaskResult(1);
    const Bytes open = Message(HID_MSG_OPEN);
    ASSERT_EQ(HidDispatchWriteData(open.data(), HID_REPORT_LEN), 0);
    // The state stays NOT_OPEN because no open is tried. An open that is tried and fails ends in
    // END, as in the next test.
    EXPECT_EQ(USBcontrol::GetInstance()->State(), NOT_OPEN);
    EXPECT_EQ(Logged("not configured, link disabled"), 1u);
    EXPECT_EQ(hidtest::TheKey().opens, 0);
}

TEST_F(HidLink, HidapiFindsNoKeyAndLeavesTheLinkClosed)
{
    // A null table selects the hidapi back end. The ids from SetUp stay set, so an open is really
    // attempted, and the result depends on no device with those ids being attached to the machine.
    VyraHidSetBackend(nullptr);
    HidSetNotifyCallback(Notified);
    HidSetStreamTaskResult(1);
    const Bytes open = Message(HID_MSG_OPEN);
    ASSERT_EQ(HidDispatchWriteData(open.data(), HID_REPORT_LEN), 0);
    EXPECT_EQ(USBcontrol::GetInstance()->State(), END);
    EXPECT_EQ(Logged("open usb device gen2 failed."), 1u);
    EXPECT_EQ(Logged("usb open res 1"), 1u);
}

TEST_F(HidLink, TimeMessageInTwoZones)
{
    const char *old = std::getenv("TZ");
    // Copied into a string because the setenv calls below may invalidate the pointer getenv
    // returned.
    const std::string saved = old != nullptr ? old : "";
    // POSIX TZ offsets count westward: "-8" is eight hours east, or +480 minutes, and "EST5" is
    // five hours west, or -300. The fixed time of 22:13:20 UTC plus eight hours crosses midnight,
    // so the date must change too.
    const struct {
        const char *tz;
        const char *date;
        int32_t zone;
    } rows[] = {
        {"UTC0", "2023-11-14 22:13:20", 0},
        {"<+08>-8", "2023-11-15 06:13:20", 480},
        {"EST5", "2023-11-14 17:13:20", -300},
    };
    ASSERT_NO_FATAL_FAILURE(OpenLink());
    for (const auto &row : rows) {
        // There is no tzset here, so a row passes only if the link picks up the changed zone
        // itself.
        setenv("TZ", row.tz, 1);
        hidtest::ClearWrites();
        EXPECT_EQ(USBcontrol::GetInstance()->NotifyAppInitResult(), 0);
        const std::vector<Bytes> writes = hidtest::Writes();
        ASSERT_EQ(writes.size(), 1u);
        const Bytes &r = writes[0];
        EXPECT_EQ(r[0], 1);
        EXPECT_EQ(hidtest::U16(r, 1), HID_MSG_TIME);
        EXPECT_EQ(hidtest::U16(r, 19), 1u);
        // The payload begins with the local time as zero-terminated text. The zone follows 32
        // bytes in, at report byte 56, as a signed 32-bit number of minutes.
        EXPECT_STREQ(reinterpret_cast<const char *>(&r[24]), row.date) << row.tz;
        int32_t zone = 0;
        std::memcpy(&zone, &r[24 + 32], sizeof(zone));
        EXPECT_EQ(zone, row.zone) << row.tz;
    }
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // Makes the C library take up the restored zone, so later tests in this process do not run in
    // the last row's.
    tzset();
    // One from opening the link and one for each of the three rows.
    EXPECT_EQ(Logged("notify key, app init ok ret 0."), 4u);
}

TEST_F(HidLink, ReceivedMessagesByIdThroughTheReceiveThread)
{
    ASSERT_NO_FATAL_FAILURE(OpenLink());
    Bytes payload(1000);
    for (uint32_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(i + 1);
    }
    Bytes first = hidtest::KeyReport(1, payload);
    first[23] = 0xAB; // the report's last header byte lands at 22; 23 becomes 0
    // Of the 20 reports queued from here on, 16 are passed up: ids 1, 2624 and 9, and the thirteen
    // with 2610. Ids 0 and 2625 lie just outside the accepted range, 700 is too short, and the
    // stream report has no queue.
    hidtest::QueueReport(first, 1024);
    hidtest::QueueReport(hidtest::KeyReport(0), 1024);
    hidtest::QueueReport(hidtest::KeyReport(2624), 1024);
    hidtest::QueueReport(hidtest::KeyReport(2625), 1024);
    hidtest::QueueReport(hidtest::KeyReport(700), 23); // shorter than a header: not handled
    for (int i = 0; i < 13; ++i) {
        hidtest::QueueReport(hidtest::KeyReport(2610), 1024);
    }
    hidtest::QueueReport(hidtest::KeyReport(2612, payload, 1, 1000), 1024); // no bound queue: dropped
    hidtest::QueueReport(hidtest::KeyReport(9), 100);
    // Reports are handled in order and id 9 is queued last, so once 16 have arrived the earlier
    // ones are done with, and the checks for dropped ids below need no extra wait.
    ASSERT_TRUE(vyra::test::WaitFor([] { return PassedUp().size() == 16; }, 30000));
    const std::vector<Bytes> up = PassedUp();
    EXPECT_EQ(hidtest::U16(up[0], 0), 1u);
    EXPECT_EQ(up[0][22], 0xAB);
    EXPECT_EQ(up[0][23], 0);
    EXPECT_EQ(std::memcmp(&up[0][24], payload.data(), 1000), 0);
    EXPECT_EQ(hidtest::U16(up[1], 0), 2624u);
    for (int i = 2; i < 15; ++i) {
        EXPECT_EQ(hidtest::U16(up[i], 0), 2610u);
    }
    EXPECT_EQ(hidtest::U16(up[15], 0), 9u);
    EXPECT_EQ(up[15][100], 0);
    EXPECT_EQ(Logged("msgId is 0"), 1u);
    EXPECT_EQ(Logged("usb data msgID 2610"), 1u); // the twelfth of thirteen
    EXPECT_EQ(Logged("usb data msgID 2625"), 0u);
    EXPECT_EQ(Logged("usb data msgID 700"), 0u);
    USBcontrol *control = USBcontrol::GetInstance();
    // All 20 queued reports except the 23-byte one: dropped ids still count as received. The
    // stream report without a queue counts here but not in recvStream.
    EXPECT_EQ(control->counters.recv.load(), 19u);
    EXPECT_EQ(control->counters.recvStream.load(), 0u);
}

TEST_F(HidLink, StreamReassemblyIntoTheBoundQueue)
{
    const uint32_t queue = queue_;
    USBcontrol *control = USBcontrol::GetInstance();
    // The claimed length is separate from the number of payload bytes written, so a report can
    // state more than it holds.
    auto chunk = [](uint32_t n, uint8_t seed, uint32_t last, uint32_t field) {
        Bytes p(n);
        for (uint32_t i = 0; i < n; ++i) {
            p[i] = static_cast<uint8_t>(seed + i);
        }
        return hidtest::KeyReport(HID_MSG_STREAM_RECV, p, last, field);
    };
    struct Part {
        uint32_t bytes;    // payload bytes written into the report
        uint32_t field;    // the chunk length the report claims
        uint32_t last;
        uint32_t reportLen;
    };
    // A reassembled message may hold up to 2047 bytes; 2048 is rejected. An overflow on the last
    // chunk also discards what was held (left is 0), while one on a middle chunk drops that chunk
    // alone, keeps the 2000 bytes and raises both error counts.
    const struct {
        const char *what;
        std::vector<Part> parts;
        std::vector<uint32_t> delivered; // message lengths in the queue
        uint32_t lenErrors;
        uint32_t tagErrors;
        uint32_t left; // reassembly bytes held at the end
    } rows[] = {
        {"one chunk", {{700, 700, 1, 1024}}, {700}, 0, 0, 0},
        {"1000 + 1000 + 47", {{1000, 1000, 0, 1024}, {1000, 1000, 0, 1024}, {47, 47, 1, 1024}}, {2047}, 0, 0, 0},
        {"1000 + 1000 + 48 rejected", {{1000, 1000, 0, 1024}, {1000, 1000, 0, 1024}, {48, 48, 1, 1024}}, {}, 1, 0, 0},
        {"an overflowing middle chunk is dropped, the rest kept",
         {{1000, 1000, 0, 1024}, {1000, 1000, 0, 1024}, {100, 100, 0, 1024}},
         {},
         1,
         1,
         2000},
        {"a length above the report's room", {{1000, 5000, 1, 1024}}, {1000}, 0, 0, 0},
        {"a length above a short report", {{1000, 900, 1, 524}}, {500}, 0, 0, 0},
        {"zero bytes then a last chunk", {{0, 0, 0, 24}, {10, 10, 1, 34}}, {10}, 0, 0, 0},
    };
    for (const auto &row : rows) {
        // Clears the counters and the held bytes of the row before; the queue is bound again
        // straight after.
        HidLinkResetForTest();
        StartHidStreamRecv(queue);
        EXPECT_EQ(control->BoundQueueForTest(), queue);
        Bytes expect;
        for (size_t k = 0; k < row.parts.size(); ++k) {
            const Part &p = row.parts[k];
            const Bytes report = chunk(p.bytes, static_cast<uint8_t>(k * 50), p.last, p.field);
            // Called directly on a link that was not opened, so no receive thread takes part and
            // each result is there when the call returns.
            control->ReadHidDataCallBack(report.data(), p.reportLen);
            // The bytes taken are the smallest of the claimed length, the room after the 24-byte
            // header and 1000. Claiming 5000 in a full report gives 1000; claiming 900 in a
            // 524-byte report gives 500. The subtraction is unsigned, so reportLen must be at
            // least 24 in each row.
            const uint32_t carried = std::min({p.field, p.reportLen - 24, 1000u});
            expect.insert(expect.end(), report.begin() + 24, report.begin() + 24 + carried);
        }
        std::vector<uint32_t> got;
        // Reads until the queue is empty, since the next row and other tests share it. Each buffer
        // must be given back to the pool.
        while (QueueBuffer *buf = RtpQueueReadOne(queue, 0)) {
            got.push_back(buf->len);
            // expect joins all parts of the row, so the content can be compared where one message
            // comes out. The seeds 0, 50 and 100 make chunks joined in the wrong order show.
            if (row.delivered.size() == 1 && buf->len == row.delivered[0]) {
                EXPECT_EQ(std::memcmp(buf->data, expect.data(), buf->len), 0) << row.what;
            }
            (void)RtpApiFreeBuffer(buf);
        }
        EXPECT_EQ(got, row.delivered) << row.what;
        EXPECT_EQ(control->counters.lenError.load(), row.lenErrors) << row.what;
        EXPECT_EQ(control->counters.tagError.load(), row.tagErrors) << row.what;
        EXPECT_EQ(control->ReassemblyLengthForTest(), row.left) << row.what;
        EXPECT_EQ(control->counters.recvStream.load(), row.parts.size()) << row.what;
        EXPECT_EQ(control->counters.writeQueue.load(), row.delivered.size()) << row.what;
    }
    // Row resets do not clear the log, so this count covers the whole table: just the 1000 + 1000
    // + 48 row may log it.
    EXPECT_EQ(Logged("error stream, reject error data. curData len 2000 last data len 48"), 1u);
    // The statistics report the errors once and clear them.
    for (uint32_t last : {0u, 0u, 0u}) {
        // None of the three is a last chunk: two fill 2000 bytes and the third overflows, giving
        // one length error and one tag error as in the table.
        const Bytes report = chunk(1000, 1, last, 1000);
        control->ReadHidDataCallBack(report.data(), HID_REPORT_LEN);
    }
    control->UpdateStatisticInfo();
    EXPECT_EQ(Logged("recveStream len error 1, tag error 1"), 1u);
    EXPECT_EQ(control->counters.lenError.load(), 0u);
    control->UpdateStatisticInfo();
    // Still 1 after the second update: with the counts back at zero no new line is logged.
    EXPECT_EQ(Logged("recveStream len error"), 1u);
    // Another queue's stop leaves the binding; its own clears it.
    StopHidStreamRecv(queue + 1);
    EXPECT_EQ(control->BoundQueueForTest(), queue);
    StopHidStreamRecv(queue);
    EXPECT_EQ(control->BoundQueueForTest(), 0u);
}

TEST_F(HidLink, StatisticsShiftFourSnapshots)
{
    USBcontrol *control = USBcontrol::GetInstance();
    // Five updates go into four slots, newest in slot 0, so the first one (10) is shifted out and
    // slot 3 ends with the second (20). Slots hold the counter values as they stand, not
    // differences; index 0 is recv and index 4 is writeQueue.
    for (uint32_t tick = 1; tick <= 5; ++tick) {
        control->counters.recv.store(tick * 10);
        control->counters.writeQueue.store(tick);
        control->UpdateStatisticInfo();
    }
    EXPECT_EQ(control->snapshots[0][0], 50u);
    EXPECT_EQ(control->snapshots[1][0], 40u);
    EXPECT_EQ(control->snapshots[2][0], 30u);
    EXPECT_EQ(control->snapshots[3][0], 20u);
    EXPECT_EQ(control->snapshots[3][4], 2u);
    // Slot 3 is printed as 15 seconds ago and slot 0 as 0. Slot 3 holds 20 only after the fifth
    // update, so the line appears once although each update prints.
    EXPECT_EQ(Logged("last 15 second recv 20 sendData 0 sendSignal 0 recv stream 0 writeQueuNum 2"), 1u);
    EXPECT_EQ(Logged("last 0 second recv 50 sendData 0 sendSignal 0 recv stream 0 writeQueuNum 5"), 1u);
}

TEST_F(HidLink, ThreeReadErrorsInARowCloseTheLink)
{
    ASSERT_NO_FATAL_FAILURE(OpenLink());
    // The errors must come one right after another, however slowly this thread queues them.
    hidtest::HoldEmptyReads(true);
    // Six errors in pairs, parted by a full and a short report, so the count reaches 2 three times
    // but not 3. The single error queued later follows the last pair and is the third in a row.
    hidtest::QueueError();
    hidtest::QueueError();
    hidtest::QueueReport(hidtest::KeyReport(5), 1024);
    hidtest::QueueError();
    hidtest::QueueError();
    hidtest::QueueReport(hidtest::KeyReport(6), 10); // a short read resets the count too
    hidtest::QueueError();
    hidtest::QueueError();
    ASSERT_TRUE(vyra::test::WaitFor([] { return hidtest::ReadsTaken(); }, 30000));
    // Just id 5 is passed up: the 10-byte report is too short to handle, though it still counts as
    // a good read.
    ASSERT_TRUE(vyra::test::WaitFor([] { return PassedUp().size() == 1; }, 30000));
    EXPECT_EQ(USBcontrol::GetInstance()->State(), OPENED);
    EXPECT_TRUE(Statuses().empty());
    hidtest::QueueError();
    ASSERT_TRUE(vyra::test::WaitFor([] { return USBcontrol::GetInstance()->State() == END; }, 30000));
    // The receive thread closes the link by itself, so the END state, the status callback and the
    // device's close are each waited for instead of assumed to appear together.
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Statuses().empty(); }, 30000));
    EXPECT_EQ(Logged("hid recv persist failed, try to close hid device"), 1u);
    EXPECT_EQ(Statuses(), (std::vector<uint8_t>{0}));
    ASSERT_TRUE(vyra::test::WaitFor([] { return hidtest::TheKey().closes == 1; }, 30000));
}

TEST_F(HidLink, MessagesFailedWhileStatusIsZeroAreResentWithinTheWindow)
{
    USBcontrol *control = USBcontrol::GetInstance();
    // The window is 2000 ms with the end included, measured from the moment the status became 0.
    // In the wrap row the clock goes from 0xFFFFFF00 to 1743, and the unsigned difference is still
    // 1999. Ten messages are kept, so of twelve the oldest two, 500 and 501, are lost.
    const struct {
        const char *what;
        uint32_t statusZeroAt;
        uint32_t elapsed;
        uint32_t stored;
        std::vector<uint32_t> resent;
    } rows[] = {
        {"1999 ms", 1000, 1999, 3, {500, 501, 502}},
        {"2000 ms", 1000, 2000, 3, {500, 501, 502}},
        {"2001 ms", 1000, 2001, 3, {}},
        {"across the tick's wrap", 0xFFFFFF00u, 1999, 3, {500, 501, 502}},
        {"twelve into ten slots", 5000, 10, 12, {502, 503, 504, 505, 506, 507, 508, 509, 510, 511}},
    };
    for (const auto &row : rows) {
        HidLinkResetForTest();
        // Installing the key again empties its writes and counts, and the cleared log lets each
        // row count "Resend finish." from zero.
        hidtest::InstallKey();
        ClearLog();
        g_now.store(row.statusZeroAt);
        const uint8_t zero = 0;
        ASSERT_EQ(MediaProcessHidSwitchStatusMsg(&zero), 0u);
        for (uint32_t i = 0; i < row.stored; ++i) {
            const Bytes m = Message(static_cast<uint16_t>(500 + i), static_cast<uint8_t>(i));
            // The link is closed, so the send fails and the message is kept for later. The caller
            // still gets the message id back, not an error.
            EXPECT_EQ(MediaProcessDispatchMsg(m.data(), HID_REPORT_LEN), 500u + i) << row.what;
        }
        EXPECT_EQ(HidResendCountForTest(), std::min(row.stored, 10u)) << row.what;
        ASSERT_NO_FATAL_FAILURE(OpenLink());
        // Removes the time message sent by the open, leaving the resent messages as the only
        // writes. The open itself does not send the kept ones; the status of 1 does.
        hidtest::ClearWrites();
        g_now.store(row.statusZeroAt + row.elapsed);
        const uint8_t one = 1;
        ASSERT_EQ(MediaProcessHidSwitchStatusMsg(&one), 0u);
        std::vector<uint32_t> ids;
        for (const Bytes &r : hidtest::Writes()) {
            ids.push_back(hidtest::U16(r, 1));
            // Message 500 + i was filled with i, so 505 must carry 5. This ties each payload to
            // its id after the slots have been reused.
            EXPECT_EQ(r[24], static_cast<uint8_t>(hidtest::U16(r, 1) - 500)) << row.what;
        }
        EXPECT_EQ(ids, row.resent) << row.what;
        // Kept messages are gone after the status turns 1, whether they were sent or had outlived
        // the window.
        EXPECT_EQ(HidResendCountForTest(), 0u) << row.what;
        EXPECT_EQ(Logged("Resend finish."), row.resent.empty() ? 0u : 1u) << row.what;
        control->Try2Close();
    }
    EXPECT_EQ(MediaProcessHidSwitchStatusMsg(nullptr), 1u);
    EXPECT_EQ(Logged("check data null."), 1u);
    // A short client message is refused and not kept while the status is 1.
    const Bytes m = Message(600);
    EXPECT_EQ(MediaProcessDispatchMsg(m.data(), HID_REPORT_LEN - 1), 1u);
    EXPECT_EQ(Logged("check data failed, 1023"), 1u);
    EXPECT_EQ(HidResendCountForTest(), 0u);
    // Nor while it is 0: a refused message was never tried, and its bytes are not read past its
    // end (each is a copy of exactly its length).
    const uint8_t zero = 0;
    ASSERT_EQ(MediaProcessHidSwitchStatusMsg(&zero), 0u);
    for (uint32_t length : {0u, 1u, 2u, HID_REPORT_LEN - 1u}) {
        // An allocation of exactly the message's length lets a memory checker catch a read past
        // its end. Length 0 gets one byte, so the two calls below try a null and a non-null
        // pointer with it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[length == 0u ? 1u : length]);
        std::memcpy(exact.get(), m.data(), length);
        EXPECT_EQ(MediaProcessDispatchMsg(length == 0u ? nullptr : exact.get(), length), 1u) << length;
        EXPECT_EQ(MediaProcessDispatchMsg(exact.get(), length), 1u) << length;
        EXPECT_EQ(HidResendCountForTest(), 0u) << length;
    }
}

// The receive thread, plug events from another thread and stream sends from a third at once.
TEST_F(HidLink, ReceiveSendsAndPlugEventsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenLink());
    StartHidStreamRecv(queue_);
    std::atomic<bool> stop{false};
    // The result is ignored because a plug-out may close the link between sends, and a send then
    // returns -1. Each 1200-byte send makes two reports, 200 and 1000 bytes.
    std::thread sender([&stop] {
        Bytes data(1200, 7);
        while (!stop.load()) {
            (void)USBcontrol::GetInstance()->WriteDataToSendQueue(1, data.data(), 1200);
        }
    });
    std::thread plugs([&stop] {
        for (int i = 0; i < 20 && !stop.load(); ++i) {
            // Even steps unplug and odd steps plug in, so the run starts with a plug-out and its
            // last event, step 19, is a plug-in.
            LinuxHIDEvent::Notify(i % 2);
        }
    });
    for (int i = 0; i < 50; ++i) {
        // Each is a complete 100-byte stream message. The reports wait in the key while the link
        // is closed and are read after the next reopen.
        hidtest::QueueReport(hidtest::KeyReport(HID_MSG_STREAM_RECV, Bytes(100, 3), 1, 100), 1024);
        hidtest::QueueReport(hidtest::KeyReport(40), 1024);
    }
    plugs.join();
    // Sent after the plug thread has ended, so no plug-out can follow. If the link is already open
    // this changes nothing; otherwise it is reopened, and the remaining reports can be read.
    LinuxHIDEvent::Notify(1);
    ASSERT_TRUE(vyra::test::WaitFor([] { return hidtest::ReadsTaken(); }, 30000));
    stop.store(true);
    sender.join();
    // Empties the suite's shared queue and returns the buffers. The number of messages is not
    // checked, since it depends on how the threads interleave.
    while (QueueBuffer *buf = RtpQueueReadOne(queue_, 0)) {
        (void)RtpApiFreeBuffer(buf);
    }
    EXPECT_EQ(USBcontrol::GetInstance()->State(), OPENED);
}

} // namespace
