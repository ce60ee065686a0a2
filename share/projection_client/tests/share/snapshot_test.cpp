// The screen snapshot through the real shared-memory snapshot queues of the real media-control
// server: the library attaches its two queues to the server's queue map at start-up, the test
// module's display stream answers the snapshot command by writing the buffer the test scripted
// into the queue the command names, and the application's picture must stay intact after that
// buffer went back to its pool.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "media_real_server.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_env.h"
#include "session_links.h"
#include "vyra_mediacontrol_msg.h"
#include "vyra_os_queue.h"
#include "vyra_test_bytes.h"

namespace snapshottest {
namespace {

using projtest::SawLine;

// Device ids of the two screens that SetUp lists. The same numbers are searched for in the
// module's record, so the JSON and DisplayOf have to use these constants.
constexpr uint32_t kPrimaryScreen = 0x1170001u;
constexpr uint32_t kSecondaryScreen = 0x1170002u;
// Length of the header in front of the picture in a snapshot buffer. The first picture byte sits
// at offset 40, and a buffer of 39 bytes is one short of a header.
constexpr uint32_t kHeaderLen = 40u;

// A command the module's display stream received: the stream and the command's text.
struct Command {
    uint32_t streamId = 0;
    std::string text;
};

// A text that does not parse is a non-fatal failure printed with the text, and the caller goes on
// with whatever value the reader left.
Json::Value ParseJson(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// The display streams' commands in the module's record ("control <stream> <text>").
std::vector<Command> Commands(const std::string &calls)
{
    std::vector<Command> out;
    std::istringstream lines(calls);
    std::string line;
    while (std::getline(lines, line)) {
        // The record also holds lines of other kinds, such as "create", which are skipped here.
        if (line.rfind("control ", 0) != 0) {
            continue;
        }
        // The search starts at 8, the length of "control ". In "control 0x41a0003 {...}" the space
        // is found at 17, so the stream id is the 9 characters from 8, and base 16 accepts its 0x
        // prefix.
        const size_t space = line.find(' ', 8);
        Command c;
        c.streamId = static_cast<uint32_t>(std::stoul(line.substr(8, space - 8), nullptr, 16));
        // Just the first space after the id splits the line, so spaces inside the command's JSON
        // stay in the text.
        c.text = line.substr(space + 1);
        out.push_back(c);
    }
    return out;
}

// The display stream the service's start made from a screen device ("create 0x41a0000 device <id> <stream>").
uint32_t DisplayOf(const std::string &calls, uint32_t device)
{
    char prefix[64];
    // The space at the end keeps a longer id that begins with the same digits from matching, and
    // leaves the end of the match at the first character of the stream id.
    std::snprintf(prefix, sizeof(prefix), "create 0x41a0000 device %#x ", device);
    const size_t at = calls.find(prefix);
    if (at == std::string::npos) {
        return MEDIA_ID_NONE;
    }
    // stoul stops at the first character that is not a hex digit, so the rest of the record after
    // the id does no harm.
    return static_cast<uint32_t>(std::stoul(calls.substr(at + std::strlen(prefix)), nullptr, 16));
}

// Builds a snapshot buffer: width at offset 4, height at 8, format at 20, the picture's length at
// 32, the other header bytes zero, then the picture. The length is a parameter of its own so that
// a test can declare another size than the picture has.
std::vector<uint8_t> Buffer(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint8_t> &picture,
                            uint32_t declared)
{
    std::vector<uint8_t> b(kHeaderLen, 0u);
    std::memcpy(&b[4], &width, 4);
    std::memcpy(&b[8], &height, 4);
    std::memcpy(&b[20], &format, 4);
    std::memcpy(&b[32], &declared, 4);
    vyra::test::Append(b, picture);
    return b;
}

// Once the picture's event reaches the application, every buffer of the queue's pool is taken
// and overwritten: what the application reads must not be the pool's memory.
std::atomic<uint32_t> g_scribbleQueue{0};
// True when the last scribble got hold of all ten buffers. Atomic, like the queue id, so the test
// body and the event watch can share it without a lock.
std::atomic<bool> g_scribbled{false};

// Event watch that acts on the snapshot event alone; other events pass through untouched.
void ScribbleThePool(uint32_t id, uint32_t, uint32_t)
{
    if (id != CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED) {
        return;
    }
    const uint32_t queue = g_scribbleQueue.load();
    std::vector<QueueBuffer *> taken;
    // A buffer may still be on its way back when the event arrives, so an empty pool is tried
    // again after 10 ms. The 500 rounds bound the wait to about 5 seconds of sleeping.
    for (int i = 0; i < 500 && taken.size() < 10u; ++i) {
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0u);
        if (b != nullptr) {
            taken.push_back(b);
        } else {
            usleep(10000);
        }
    }
    // Overwriting starts after the taking has ended, and none is freed before that. Freeing each
    // one at once could hand out the same buffer again and leave another unwritten.
    for (QueueBuffer *b : taken) {
        std::memset(b->data, 0xEE, b->size);
    }
    // With fewer than ten buffers, one of them could still hold the picture untouched, so the test
    // must not count the overwrite as done.
    g_scribbled.store(taken.size() == 10u);
    for (QueueBuffer *b : taken) {
        (void)OsShmAdvancedMemFreeBuffer(b);
    }
}

class Snapshot : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        projtest::realmedia::Script(nullptr, 0, 2222u);
        projtest::EngineTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so the failure has
        // to be looked up here before going on.
        if (HasFatalFailure()) {
            return;
        }
        // The service started again with two screens: a display stream for each, the queues on
        // the server's map.
        ProjectionClientUninitMediaService();
        // The screens have to be listed before the service starts again, because the display
        // streams looked up below are made during that start.
        projtest::realmedia::SetScreens(
            "{\"deviceNum\":2,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kPrimaryScreen) +
            ",\"linkState\":1,\"posX\":0,\"posY\":0,\"resolution\":{\"width\":1920,\"height\":1080},"
            "\"fps\":60,\"screenId\":0},{\"deviceId\":" + std::to_string(kSecondaryScreen) +
            ",\"linkState\":1,\"posX\":1920,\"posY\":0,\"resolution\":{\"width\":1280,\"height\":720},"
            "\"fps\":60,\"screenId\":1}]}");
        ScreenInfoManager::GetInstance().ClearForTest();
        (void)projtest::realmedia::TakeCalls();
        // The record was emptied just before, so what is taken after this call holds the creations
        // of this start and not those of the base SetUp.
        ASSERT_EQ(ProjectionClientInitMediaService(), 0u);
        const std::string started = projtest::realmedia::TakeCalls();
        primaryDisplay_ = DisplayOf(started, kPrimaryScreen);
        secondaryDisplay_ = DisplayOf(started, kSecondaryScreen);
        ASSERT_NE(primaryDisplay_, MEDIA_ID_NONE) << started;
        ASSERT_NE(secondaryDisplay_, MEDIA_ID_NONE) << started;
        ProjectionClientWithShareStreams([&](ShareStreamState &s) {
            primaryQueue_ = s.primarySnapshotQueue;
            secondaryQueue_ = s.secondarySnapshotQueue;
        });
        ASSERT_NE(primaryQueue_, MEDIA_ID_NONE);
        ASSERT_NE(secondaryQueue_, MEDIA_ID_NONE);
        // Events and log lines of the start are dropped, so the counts in the tests cover their
        // own snapshot.
        projtest::ClearEvents();
        projtest::ClearLines();
    }
    void TearDown() override
    {
        // The watch goes first, so that an event during the base TearDown cannot start taking
        // buffers from a queue that is being closed.
        projtest::SetEventWatch(nullptr);
        projtest::EngineTest::TearDown();
        // Undoes the refusal that one test scripts for "control"; the next SetUp sets the same
        // defaults again.
        projtest::realmedia::Script(nullptr, 0, 2222u);
        projtest::realmedia::SetScreens("{\"deviceNum\":0,\"deviceInfo\":[]}");
        ScreenInfoManager::GetInstance().ClearForTest();
    }
    static void Answer(const std::vector<uint8_t> &buffer) { projtest::realmedia::SetSnapshot(&buffer); }
    // The full name is needed because this member hides the free function of the same name.
    static std::vector<Command> Commands() { return snapshottest::Commands(projtest::realmedia::TakeCalls()); }
    // Waits until the waiting thread is done with its queue (the picture told, dropped or given up).
    static bool Done(const char *line) { return projtest::WaitFor([&] { return SawLine(line); }, 10000); }

    uint32_t primaryDisplay_ = MEDIA_ID_NONE;
    uint32_t secondaryDisplay_ = MEDIA_ID_NONE;
    uint32_t primaryQueue_ = MEDIA_ID_NONE;
    uint32_t secondaryQueue_ = MEDIA_ID_NONE;
};

TEST_F(Snapshot, ThePictureReachesTheApplicationIntactAfterItsBufferWentBack)
{
    std::vector<uint8_t> picture(2000);  // a buffer of the queue holds 2432 bytes
    for (size_t i = 0; i < picture.size(); ++i) {
        // The values run 1, 8, 15 and so on and wrap at 256, so a picture copied from a wrong
        // offset differs unless the shift is a multiple of 256.
        picture[i] = static_cast<uint8_t>(i * 7u + 1u);
    }
    const size_t head = sizeof(CorvalinkSnapshotInfo);
    projtest::ExpectDataLen(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED, head + picture.size());
    Answer(Buffer(1280, 720, 3, picture, static_cast<uint32_t>(picture.size())));
    // Queue and flag are set before the watch is installed, since the watch may run as soon as the
    // event comes.
    g_scribbleQueue.store(primaryQueue_);
    g_scribbled.store(false);
    projtest::SetEventWatch(ScribbleThePool);

    // The arguments are screen index, format, width and height; the command and the header put the
    // format after the sizes.
    ASSERT_EQ(ProjectionClientCapSnapshotScreen(0u, 3u, 1280u, 720u), 0u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED, 1u));
    EXPECT_TRUE(g_scribbled.load()) << "every buffer of the pool was free again";

    const std::vector<Command> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].streamId, primaryDisplay_) << "the primary screen's display stream";
    Json::Value want;
    want["cmd"] = "snapshot";
    want["snapshotQueueId"] = primaryQueue_;
    want["width"] = 1280;
    want["height"] = 720;
    want["format"] = 3;
    // The expected value is written out and parsed again because JsonCpp compares number types
    // too: an unsigned queue id would differ from the signed one the reader makes of the same
    // digits.
    EXPECT_EQ(ParseJson(commands[0].text),
              ParseJson(Json::writeString(Json::StreamWriterBuilder(), want)));

    const std::vector<projtest::Event> events = projtest::EventsWithId(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED);
    ASSERT_EQ(events.size(), 1u);
    // The first parameter returns the index asked for, the second the picture's length without the
    // info in front of it.
    EXPECT_EQ(events[0].p1, 0u);
    EXPECT_EQ(events[0].p2, picture.size());
    ASSERT_EQ(events[0].data.size(), head + picture.size());
    CorvalinkSnapshotInfo info;
    std::memcpy(&info, events[0].data.data(), head);
    EXPECT_EQ(info.format, 3u);
    EXPECT_EQ(info.width, 1280u);
    EXPECT_EQ(info.height, 720u);
    EXPECT_EQ(info.dataLen, picture.size());
    EXPECT_EQ(std::vector<uint8_t>(events[0].data.begin() + head, events[0].data.end()), picture);
}

// Index 7 goes to the secondary screen's stream and queue, yet the event carries 7 as it was
// given, not a corrected index.
TEST_F(Snapshot, AnyOtherIndexUsesTheSecondaryScreen)
{
    const std::vector<uint8_t> picture(64, 0x5A);
    projtest::ExpectDataLen(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED, sizeof(CorvalinkSnapshotInfo) + picture.size());
    Answer(Buffer(640, 480, 1, picture, 64u));
    ASSERT_EQ(ProjectionClientCapSnapshotScreen(7u, 1u, 640u, 480u), 0u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED, 1u));
    const std::vector<Command> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].streamId, secondaryDisplay_);
    EXPECT_EQ(ParseJson(commands[0].text)["snapshotQueueId"].asUInt(), secondaryQueue_);
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED)[0].p1, 7u);
}

// Both cases miss by one byte: 39 bytes against a header of 40, and 101 declared bytes where a
// buffer of 140 leaves 100 after the header.
TEST_F(Snapshot, BuffersThatHoldNoWholePictureAreDroppedAndGoBack)
{
    const struct {
        const char *name;
        std::vector<uint8_t> buffer;
        const char *line;
    } cases[] = {
        {"39 bytes", std::vector<uint8_t>(39, 1), "buffer len 39 is shorter than 40"},
        {"a picture longer than the buffer", Buffer(16, 16, 1, std::vector<uint8_t>(100, 2), 101u),
         "snapshot picture of 101 bytes in a buffer of 140"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        projtest::ClearLines();
        projtest::ClearEvents();
        Answer(c.buffer);
        ASSERT_EQ(ProjectionClientCapSnapshotScreen(0u, 1u, 16u, 16u), 0u);
        ASSERT_TRUE(Done(c.line));
        // Notifications still under way are let through first; without this the checks for no
        // event could pass too early.
        projtest::NotifyBarrier();
        EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED).empty());
        EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
    }
    // Every buffer went back: the whole pool can be taken.
    QueueBuffer *bufs[10] = {};
    // Had either dropped buffer been kept, ten could not be taken from the pool.
    const uint32_t n = OsShmAdvancedMemAllocBulk(primaryQueue_, 0u, bufs, 10u);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(bufs, n), n);
}

TEST_F(Snapshot, AQueueNeverFilledEndsTheWaitAfterTenTriesWithoutAnEvent)
{
    // No buffer is scripted here. The command itself is accepted, so the call returns 0 and the
    // timeout shows up later, as a log line.
    ASSERT_EQ(ProjectionClientCapSnapshotScreen(0u, 1u, 320u, 240u), 0u);
    ASSERT_TRUE(Done("snapshot timeout, try too many times to read buffer."));
    EXPECT_EQ(projtest::CountLines("try time: "), 10u);
    // The tries count from 0, so the tenth and last is number 9.
    EXPECT_TRUE(SawLine("try time: 9, readLen: 0"));
    projtest::NotifyBarrier();
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_SCREEN_SNAPSHOT_FINISHED).empty());
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
}

TEST_F(Snapshot, ARefusedCommandReportsTheSnapshotError)
{
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, sizeof(CorvalinkEventValue));
    projtest::realmedia::Script("control", 1, 2222u);
    // Unlike a timeout, a refusal is seen by the caller at once as a result of 1 and also reported
    // as an error event.
    EXPECT_EQ(ProjectionClientCapSnapshotScreen(1u, 1u, 320u, 240u), 1u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 1u));
    const projtest::Event e = projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY)[0];
    EXPECT_EQ(e.p1, uint32_t{CORVALINK_GET_SNAPSHOT_ERROR});
    // No try was logged, so the wait for a buffer did not begin after the refusal.
    EXPECT_FALSE(SawLine("try time"));
}

}  // namespace
}  // namespace snapshottest
