// The video capture control against the stand-in video service on the real bus, through the
// real video client and the real object model: the engine calls of controls that share one
// input, refused opens, source changes and what observers are told, colour spaces, stills and
// the per-input extras.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input_engine.h"
#include "media_device.h"
#include "media_log_capture.h"
#include "media_test_objects.h"
#include "video_capture.h"
#include "video_capture_notify.h"
#include "vyra_video_msg.h"

namespace {

using devices_test::Bytes;
using devices_test::EngineCalls;
using devices_test::Fence;
using devices_test::Input;
using devices_test::Le;
using devices_test::P1;
using devices_test::P2;
using devices_test::Reply;
using devices_test::Request;
using devices_test::SetInputs;
using devices_test::Sub;
using devices_test::U32At;
using devices_test::Vctl;

// A device media whose controls are captures on the video port of their device id; device ids
// on port 9 give a control of another kind.
class CaptureMedia : public MediaDevice {
public:
    explicit CaptureMedia(uint32_t type) : MediaDevice(static_cast<int>(type), "capture test") {}
    // Takes the media off the configuration listeners while it is still a whole CaptureMedia,
    // before the base destructor runs.
    ~CaptureMedia() override { MediaConfigRemoveListener(*this); }

    MediaControl *CreateControl(unsigned deviceId) override
    {
        // The video port is the second byte of the device id: DEVICE_CAMERA | (2u << 8) gives port
        // 2. The unit in the lowest byte plays no part here.
        unsigned port = (deviceId >> 8) & 0xFFu;
        if (port == 9) {
            return new media_test::TestControl(*this, 1, 0);
        }
        return new VideoCapture(*this, port);
    }
    // Frees what CreateControl allocated with new, so a control must be closed through its media
    // and must not be deleted by a test as well.
    void DestoryControl(MediaControl &control) override { delete &control; }

    // A port of this media, described as the device-information text gives it.
    PortInfo &Port(uint32_t videoPort, const std::string &json)
    {
        // Looks the port up before adding it, so a second call with the same video port describes
        // the existing port anew instead of adding another. The media keeps the port; callers get
        // a reference.
        unsigned id = GenerateDeviceId(videoPort, 0);
        PortInfo *port = GetDevicePortById(id);
        if (port == nullptr) {
            port = AddDevicePort(id);
        }
        // Fields the text leaves out keep their values. The source-change test relies on this when
        // it sends nothing but a link state and expects no size change.
        port->UpdateDeviceInfo(json);
        return *port;
    }
};

// Records the update bits it is told, and whether the media's lock was held meanwhile.
class SourceObserver : public VideoCaptureNotify {
public:
    // Runs inside the capture's notification and probes the lock from two sides: the notifying
    // thread must get it again, another thread must be refused.
    void RecvUpdateSource(MediaControl &capture, unsigned updateType) override
    {
        // One entry per notification, so the tests can check both how many were sent and what the
        // latest one carried.
        bits.push_back(updateType);
        // Re-entering the media from the notification works (its lock is recursive) ...
        reentered = capture.ControlledMedia()->GetController().size();
        // Taken a second time on the thread that already holds it. With a plain mutex this line
        // would hang the notification.
        std::lock_guard<std::recursive_mutex> again(capture.GetLock());
        // ... and another thread cannot take the lock meanwhile.
        std::thread other([&] {
            // The probe needs its own thread, because try_lock on a recursive mutex succeeds for
            // the thread that owns it and would prove nothing.
            if (capture.GetLock().try_lock()) {
                // A lock won by the probe has to be given back before its thread ends, or the
                // media would stay locked for good.
                capture.GetLock().unlock();
            } else {
                // Set to true and not cleared again, so one notification that ran under the lock
                // is enough for the check at the end of a test.
                heldByNotifier = true;
            }
        });
        // Joined before returning, because the lambda refers to this observer and to the capture
        // by reference.
        other.join();
    }
    std::vector<unsigned> bits;
    // The number of controls the media listed during the latest notification; each notification
    // overwrites it.
    size_t reentered = 0;
    bool heldByNotifier = false;
};

class CaptureTest : public ::testing::Test {
protected:
    // Each test begins with log capture on and the input engine scripted afresh. The tests compare
    // whole call lists and log lines, so leftovers from an earlier test would break them.
    void SetUp() override
    {
        media_test::CaptureLog();
        devices_test::ScriptInputEngine();
    }
    // Gives nullptr for a control of another kind, such as the one CreateControl makes on port 9.
    // The tests call it for ports that carry a capture.
    static VideoCapture *Capture(MediaControl *control) { return dynamic_cast<VideoCapture *>(control); }
    // Builds the complete expected line, with VideoCapture as the class, so the level, the
    // function and the text must all match.
    static bool Logged(MediaLogger::Level level, const std::string &function, const std::string &text)
    {
        return media_test::Log().HasLine(media_test::Line(level, function, "VideoCapture", text));
    }
};

// Two captures share input 2. Opens and starts go to the engine for both, while stop and close go
// out once, when the last running user stops and the last capture closes.
TEST_F(CaptureTest, ControlsSharingAnInputStopAndCloseItOnlyWithTheirLastUser)
{
    CaptureMedia media(DEVICE_CAMERA);
    PortInfo &port = media.Port(2, "{\"videoPort\":2,\"linkState\":1}");
    // Both values are set before the starts, because Start copies them into the engine's parameter
    // block; the checks at the end look for 5 and 1 there.
    port.SetConfigValue(static_cast<PortInfo::ConfigType>(1), 5);  // adapt mode
    port.SetConfigValue(static_cast<PortInfo::ConfigType>(3), 1);  // mirror
    {
        std::lock_guard<std::mutex> guard(devices_test::Engine().lock);
        // Fills the 40-byte block with 0x80 to 0xA7. All bytes differ, so a byte that was moved or
        // cleared on the way back to the engine shows up.
        for (size_t i = 0; i < 40; ++i) {
            devices_test::Engine().param[i] = static_cast<uint8_t>(0x80 + i);  // bytes the capture must carry
        }
    }
    unsigned deviceId = DEVICE_CAMERA | (2u << 8);
    MediaControl *first = media.OpenControl(deviceId);
    // The same device id opened twice gives a second control on the same input, not the first one
    // again. The call list has an "open 2" for each of them.
    MediaControl *second = media.OpenControl(deviceId);
    // A control of another kind in the media's list is no user of the input.
    MediaControl *other = media.OpenControl(DEVICE_CAMERA | (9u << 8));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Capture(first)->GetCaptureId(), 2u);
    EXPECT_EQ(first->ControlStatus(), IMediaControl::CONTROL_CREATED);

    unsigned queue = 0;
    EXPECT_EQ(first->CreateQueue(queue), 0);
    EXPECT_EQ(queue, 0x3301u);
    // Each start reads the parameter block, writes it back and then starts the input, which gives
    // the run "get 2", "set 2", "start 2" in the list below.
    EXPECT_EQ(first->Start(), 0);
    EXPECT_EQ(second->Start(), 0);
    EXPECT_EQ(first->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    unsigned channel = 0;
    unsigned overlayQueue = 0;
    EXPECT_EQ(Capture(second)->CreateOverlayQueue(overlayQueue, channel, 0), 0);
    // The overlay channel 0x21 is 33 in decimal, the number that appears in the overlay entries of
    // the call list.
    EXPECT_EQ(Capture(second)->GetOverlayChannelId(), 0x21u);

    // The first stream stops and lets its control go: the engine input runs on for the second.
    EXPECT_EQ(first->Stop(), 0);
    // The status speaks for the shared input and not for this one control: it stays running as
    // long as the second capture runs.
    EXPECT_EQ(first->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    media.CloseControl(*first);
    media.CloseControl(*other);
    // Neither the first capture's stop and close nor the closing of the port 9 control left an
    // entry: the list ends with the second start.
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 2", "open 2", "queue 2", "get 2", "set 2", "start 2",
                                                       "get 2", "set 2", "start 2"}));
    // The last running user switches its overlay off and stops the input; the last user closes it.
    EXPECT_EQ(second->Stop(), 0);
    EXPECT_EQ(second->ControlStatus(), IMediaControl::CONTROL_STOPPED);
    media.CloseControl(*second);
    // The order counts: the overlay is disabled before the input stops, and destroyed before the
    // input closes.
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 2", "open 2", "queue 2", "get 2", "set 2", "start 2",
                                                       "get 2", "set 2", "start 2", "enable overlay 33", "stop 2",
                                                       "destroy overlay 33", "close 2"}));
    ASSERT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_ENABLE_OVERLAY_PARAM).size(), 1u);
    // The word at offset 12 of the request is the overlay's on/off value; 0 means off, so the
    // "enable overlay 33" entry is in fact a switch-off.
    EXPECT_EQ(U32At(Vctl::RequestsOf(VYRA_VIDEO_MSG_ENABLE_OVERLAY_PARAM)[0].data, 12), 0u);  // switched off

    // Each start wrote the port's adapt mode and mirror flag into the block it read, the other
    // bytes as the engine gave them.
    std::vector<Request> sets = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VI_PARAM);
    ASSERT_EQ(sets.size(), 2u);
    // Skips the 16 bytes that precede the parameter block, so the offsets below count from the
    // start of the 40 bytes.
    Bytes body(sets[0].data.begin() + 16, sets[0].data.end());
    ASSERT_EQ(body.size(), 40u);
    // The adapt mode fills bytes 36 to 39 and the mirror flag is byte 13. Both positions held
    // filler before, 0xA4 to 0xA7 and 0x8D.
    EXPECT_EQ(U32At(body, 36), 5u);
    EXPECT_EQ(body[13], 1u);
    // Samples bytes the capture must not touch, among them the neighbours 12 and 14 of the mirror
    // flag and byte 35 just before the adapt mode. Byte 20, for example, must still be 0x94.
    for (size_t i : {0u, 4u, 8u, 12u, 14u, 20u, 35u}) {
        EXPECT_EQ(body[i], static_cast<uint8_t>(0x80 + i)) << i;
    }
    EXPECT_TRUE(Logged(MediaLogger::INFO, "OnDestroy", "close vi[2]"));
}

// Once the destroy has been tried, the capture drops its channel id whatever the engine answers,
// so later steps don't work on that channel again.
TEST_F(CaptureTest, AFailedOverlayDestroyStillForgetsTheChannel)
{
    CaptureMedia media(DEVICE_CAMERA);
    media.Port(5, "{\"videoPort\":5,\"linkState\":1}");
    MediaControl *control = media.OpenControl(DEVICE_CAMERA | (5u << 8));
    ASSERT_NE(control, nullptr);
    VideoCapture *capture = Capture(control);
    ASSERT_EQ(control->Start(), 0);
    unsigned queue = 0;
    unsigned channel = 0;
    ASSERT_EQ(capture->CreateOverlayQueue(queue, channel, 3), 0);
    EXPECT_EQ(channel, 0x21u);
    EXPECT_EQ(queue, 0x4401u);
    // Scripts status 5 for the destroy. The capture must hand that same code back to its caller.
    Vctl::Answer(VYRA_VIDEO_MSG_DESTROY_OVERLAY_PARAM, Reply(VYRA_VIDEO_MSG_DESTROY_OVERLAY_PARAM, 5));
    EXPECT_EQ(capture->DestoryOverlayQueue(channel), 5);
    // Channel id 0 stands for no overlay, and it is what keeps Stop and the close from sending
    // overlay requests.
    EXPECT_EQ(capture->GetOverlayChannelId(), 0u);
    // Neither the stop nor the close touches the forgotten channel.
    EXPECT_EQ(control->Stop(), 0);
    media.CloseControl(*control);
    // One destroy and no "enable overlay 33" before the stop, unlike the shared-input test, where
    // the channel was still known.
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 5", "get 5", "set 5", "start 5", "destroy overlay 33",
                                                       "stop 5", "close 5"}));
}

TEST_F(CaptureTest, ARefusedOpenLeavesTheControlClosedAndPrintsNoInput)
{
    CaptureMedia media(DEVICE_CAMERA);
    media.Port(4, "{\"videoPort\":4,\"linkState\":1}");
    {
        std::lock_guard<std::mutex> guard(devices_test::Engine().lock);
        // Must be in place before OpenControl, since the capture opens its engine input during
        // that call.
        devices_test::Engine().refusedOpens.insert(4);
    }
    MediaControl *control = media.OpenControl(DEVICE_CAMERA | (4u << 8));
    ASSERT_NE(control, nullptr);  // the open answers 0 all the same
    EXPECT_EQ(control->ControlStatus(), IMediaControl::CONTROL_IDLE);
    // The failed open leaves the no-capture mark in place of an input number. It is 255, seen as
    // [255] in the log line and as 0xff in the printed text.
    EXPECT_EQ(Capture(control)->GetCaptureId(), VideoCapture::kNoCapture);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "OnCreate", "VyraVideoViOpen[4][255] failed. ret:0x7."));
    std::string text = control->Print();
    // rfind with position 0 can match at the start alone, so this checks that the text begins with
    // the heading.
    EXPECT_EQ(text.rfind("Video Capture :\r\n", 0), 0u) << text;
    // The type is printed without the port: the control was opened with 4 in the second byte, and
    // that 4 appears under capturePort instead.
    EXPECT_NE(text.find("type: 0x1010000     "), std::string::npos) << text;
    EXPECT_NE(text.find("capturePort: 0x4 "), std::string::npos) << text;
    EXPECT_NE(text.find("captureId: 0xff "), std::string::npos) << text;
    EXPECT_NE(text.find("runStatus: Stop\r\n"), std::string::npos) << text;
    // Stopping what never started changes nothing.
    EXPECT_EQ(control->Stop(), 0);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "OnStop", "VyraVideoViStop has been stop"));
    media.CloseControl(*control);
}

// Walks one capture through a chain of source changes. Each row starts from the state the row
// before it left, so rows can't be reordered or dropped on their own.
TEST_F(CaptureTest, SourceChangesReachObserversWithTheirBits)
{
    // A Type-C input plugged in without a size yet: the capture assumes 3840 x 2160.
    SetInputs({Input(3, 4, 1, 0, 0)});
    CaptureMedia media(DEVICE_OPS_IN);
    PortInfo &port = media.Port(3, "{\"videoPort\":3,\"linkState\":1}");
    MediaControl *control = media.OpenControl(DEVICE_OPS_IN | (3u << 8));
    ASSERT_NE(control, nullptr);
    VideoCapture *capture = Capture(control);
    EXPECT_EQ(capture->GetWidth(), 3840u);
    EXPECT_EQ(capture->GetHeight(), 2160u);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "InitPixelByVideoDevice", "get typec viprotInfo failed."));
    SourceObserver observer;
    observer.Listen(*control);

    struct Step {
        const char *name;
        const char *port;     // the registered port's new description
        // Set on the port apart from the description, so a row that means to leave the colour
        // space alone must repeat the value of the row before.
        int32_t colorSpace;
        int notified;         // the bits told, -1 none
        bool paramsWritten;   // the engine's parameters read and written back
    };
    // The bits follow from the rows: 0x1 size, 0x2 frame rate, 0x8 plugged, 0x10 colour space. The
    // first row gives all four, 0x1B. The zero-rate row already stores 1920 x 1080, so the next
    // one reports 0x2 alone. Rows with a size or rate bit also rewrite the engine's parameters;
    // colour space and plugging don't.
    const Step steps[] = {
        {"the real size equals the assumed one", "{\"linkState\":1,\"format\":{\"width\":3840,\"height\":2160,\"fps\":30}}",
         0, 0x1 | 0x2 | 0x8 | 0x10, true},
        {"nothing changed", "{\"linkState\":1}", 0, -1, false},
        {"a zero rate is stored, not told", "{\"format\":{\"width\":1920,\"height\":1080,\"fps\":0}}", 0, -1, false},
        {"the rate comes back", "{\"format\":{\"width\":1920,\"height\":1080,\"fps\":30}}", 0, 0x2, true},
        {"colour space", "{\"linkState\":1}", 2, 0x10, false},
        {"unplugged", "{\"linkState\":0}", 2, -1, false},
        {"plugged again with the same source", "{\"linkState\":1}", 2, 0x8, false},
        {"plugged to no signal", "{\"linkState\":3}", 2, -1, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Lets requests already under way arrive first, so they are counted in writes and not
        // charged to this row.
        Fence();
        size_t writes = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VI_PARAM).size();
        // The port is changed first, because OnUpdateSource compares the port's present
        // description with what the capture stored earlier.
        port.UpdateDeviceInfo(s.port);
        port.SetColorSpace(s.colorSpace);
        size_t before = observer.bits.size();
        capture->OnUpdateSource();
        if (s.notified < 0) {
            EXPECT_EQ(observer.bits.size(), before);
        } else {
            // An assertion that ends the test on failure, since back() on an empty vector is
            // undefined.
            ASSERT_EQ(observer.bits.size(), before + 1);
            EXPECT_EQ(observer.bits.back(), static_cast<unsigned>(s.notified));
        }
        Fence();
        EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VI_PARAM).size() - writes, s.paramsWritten ? 1u : 0u);
    }
    EXPECT_EQ(capture->GetWidth(), 1920u);
    EXPECT_EQ(capture->GetFrameRate(), 30u);
    EXPECT_EQ(capture->GetPlugState(), 3u);
    EXPECT_TRUE(observer.heldByNotifier);
    // The media listed its one open control while it was notifying.
    EXPECT_EQ(observer.reentered, 1u);
    EXPECT_TRUE(Logged(MediaLogger::INFO, "OnUpdateSource", "recv PixelInfo is invalid."));
    EXPECT_TRUE(Logged(MediaLogger::INFO, "OnUpdateSource", "recv PixelInfo is not changed."));
    // The observer leaves while the control still exists; after CloseControl the reference would
    // be dangling.
    observer.Quit(*control);
    media.CloseControl(*control);
}

// The result is the position of the first flag set, or 4 when none is. With flags 0,1,1,1 it is 1.
TEST_F(CaptureTest, TheWallpaperAsksTheEngineForItsColourSpace)
{
    struct Case {
        std::vector<uint8_t> flags;
        int32_t status;
        uint32_t expected;
    };
    // The last row depends on the one before it: its flags alone would give 0, but the failed
    // query keeps the 1 stored by the row 0,1,1,1.
    const Case cases[] = {
        {{1, 0, 0, 0}, 1, 0}, {{0, 1, 0, 0}, 1, 1}, {{0, 0, 1, 0}, 1, 2}, {{0, 0, 0, 1}, 1, 3},
        {{0, 0, 0, 0}, 1, 4}, {{0, 1, 1, 1}, 1, 1},
        {{1, 0, 0, 0}, 3, 1},  // no signal: the query fails and the stored value stays
    };
    CaptureMedia media(DEVICE_WALLPAPER);
    SetInputs({Input(6, 3, 1, 1280, 720)});
    MediaControl *control = media.OpenControl(DEVICE_WALLPAPER | (6u << 8));
    ASSERT_NE(control, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // A decoy on port 5, listed first and with flag 0 set. A capture that took the first entry
        // instead of its own port would answer 0.
        VyraVideoInPortInfo other = Input(5, 3, 1, 640, 480);
        other.colorSpaceFlags[0] = 1;
        VyraVideoInPortInfo mine = Input(6, 3, c.status, 1280, 720);
        std::memcpy(mine.colorSpaceFlags, c.flags.data(), 4);
        SetInputs({other, mine});
        // The inputs change between rows while the control stays open, so each call has to query
        // the engine again.
        EXPECT_EQ(Capture(control)->GetColorSpace(), c.expected);
    }
    media.CloseControl(*control);
}

TEST_F(CaptureTest, StillsCarryTheirRecordToTheEngine)
{
    CaptureMedia media(DEVICE_CAMERA);
    media.Port(1, "{\"videoPort\":1,\"linkState\":1}");
    MediaControl *control = media.OpenControl(DEVICE_CAMERA | (1u << 8));
    ASSERT_NE(control, nullptr);
    VideoCapture *capture = Capture(control);
    SnapshotFormat format{640, 360, {77, 78}, 9};

    // Queue 0xFFFFFFFF is -1 as a signed number and asks for a connected queue. None is connected
    // yet, so both overloads fail.
    EXPECT_EQ(capture->Snapshot(0xFFFFFFFFu, 1u), -1);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "Snapshot", "Not found queueId"));
    EXPECT_EQ(capture->Snapshot(0xFFFFFFFFu, format), -1);
    // This text has two spaces before queueId, which tells the formatted overload's line from the
    // plain one's.
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "Snapshot", "Not found  queueId"));
    // Without the fence the empty list could just mean that a request had not arrived yet.
    Fence();
    EXPECT_TRUE(Vctl::RequestsOf(VYRA_VIDEO_MSG_GET_SNAPSHOT).empty());

    // A whiteboard's queue stands in for -1.
    media_test::TestMedia board(DEVICE_WB, "board");
    media_test::TestControl boardControl(board, 1, 0);
    // Of the two queues the first, 0x51, is the one the whiteboard row expects.
    std::vector<unsigned> queues = {0x51, 0x52};
    capture->ConnectQueue(queues, boardControl);

    struct Case {
        const char *name;
        std::function<int()> call;
        uint32_t queue, mode, kind, width, height, format;
        int32_t snapshotQueue;
    };
    // The order matters for the last column: the plain still stores queue 5, the full and the
    // formatted one leave it alone, and the still with -1 stores -1.
    const Case cases[] = {
        {"picture", [&] { return capture->Snapshot(5u, 1u); }, 5, 1, 0, 0, 0, 0, 5},
        {"full picture", [&] { return capture->FullSnapshot(6u, 0u); }, 6, 0, 3, 0, 0, 0, 5},
        {"formatted", [&] { return capture->Snapshot(7u, format); }, 7, 2, 0, 640, 360, 9, 5},
        {"whiteboard queue", [&] { return capture->Snapshot(0xFFFFFFFFu, 4u); }, 0x51, 4, 0, 0, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before the call, so the wait below is for this row's request and not for one
        // from an earlier row.
        size_t sent = Vctl::RequestsOf(VYRA_VIDEO_MSG_GET_SNAPSHOT).size();
        ASSERT_EQ(c.call(), 0);
        ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_GET_SNAPSHOT, sent + 1, 30000));
        Request r = Vctl::RequestsOf(VYRA_VIDEO_MSG_GET_SNAPSHOT).back();
        EXPECT_EQ(P1(r), c.queue);
        EXPECT_EQ(P2(r), c.mode);
        // 16 leading bytes and a 280-byte record. The size is asserted first because the checks
        // below index up to the record's end.
        ASSERT_EQ(r.data.size(), 16u + 280u);
        Bytes b(r.data.begin() + 16, r.data.end());
        EXPECT_EQ(U32At(b, 0), 1u);  // the engine input
        EXPECT_EQ(U32At(b, 4), c.kind);
        for (size_t i = 8; i < 268; ++i) {
            ASSERT_EQ(b[i], 0u) << i;  // name and task id stay 0
        }
        // The video service's layout: width, height, format.
        EXPECT_EQ(U32At(b, 268), c.width);
        EXPECT_EQ(U32At(b, 272), c.height);
        EXPECT_EQ(U32At(b, 276), c.format);
        EXPECT_EQ(capture->GetSnapshotQueueId(), c.snapshotQueue);
    }

    // Switching the annotation off gives the last explicit still's queue back, once.
    ASSERT_EQ(capture->Snapshot(5u, 1u), 0);
    EXPECT_EQ(capture->SetAnnotStatus(2, false), 0);
    // The second switch-off finds -1 stored and destroys nothing, yet it still sends its
    // annotation request: one destroy and two annotation requests are expected below.
    EXPECT_EQ(capture->SetAnnotStatus(2, false), 0);
    EXPECT_EQ(capture->GetSnapshotQueueId(), -1);
    Fence();
    std::vector<Request> destroyed = Vctl::RequestsOf(VYRA_VIDEO_MSG_DESTROY_QUEUE);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(P2(destroyed[0]), 5u);
    std::vector<Request> annotation = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ANNOTATION_STATUS);
    ASSERT_EQ(annotation.size(), 2u);
    EXPECT_EQ(Sub(annotation[0]), 1u);  // the engine input
    EXPECT_EQ(P1(annotation[0]), 2u);
    EXPECT_EQ(P2(annotation[0]), 0u);
    media.CloseControl(*control);
}

TEST_F(CaptureTest, AdaptModeResolutionAndStatistics)
{
    CaptureMedia media(DEVICE_CAMERA);
    PortInfo &port = media.Port(1, "{\"videoPort\":1,\"linkState\":1}");
    MediaControl *control = media.OpenControl(DEVICE_CAMERA | (1u << 8));
    ASSERT_NE(control, nullptr);
    VideoCapture *capture = Capture(control);

    // No Start is needed: on an open input both setters send their own parameter write, while the
    // port keeps the adapt mode as well.
    EXPECT_EQ(capture->SetAdaptMode(3), 0);
    EXPECT_EQ(port.GetConfigValueKey(static_cast<PortInfo::ConfigType>(1)).value, 3);
    EXPECT_EQ(capture->SetCaptureResolution(1280, 720), 0);
    // Waits for both writes before indexing them; sets[0] belongs to the adapt mode and sets[1] to
    // the resolution.
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_SET_VI_PARAM, 2, 30000));
    std::vector<Request> sets = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VI_PARAM);
    EXPECT_EQ(U32At(sets[0].data, 16 + 36), 3u);
    EXPECT_EQ(U32At(sets[1].data, 16 + 0), 1280u);
    EXPECT_EQ(U32At(sets[1].data, 16 + 4), 720u);
    EXPECT_EQ(capture->GetWidth(), 0u);  // the stored size follows the source, not the request

    // With the read refused, SetAdaptMode has no block to change and returns -1, but the port's
    // value has already been updated by then.
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VI_PARAM, Reply(VYRA_VIDEO_MSG_GET_VI_PARAM, 9));
    EXPECT_EQ(capture->SetAdaptMode(4), -1);
    EXPECT_EQ(port.GetConfigValueKey(static_cast<PortInfo::ConfigType>(1)).value, 4);  // kept for the next start
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SetAdaptMode", "setadapt mode vi[1] get param error"));

    // A 20-byte record: three 16-bit input values, two 16-bit output values, 2 bytes of padding,
    // then two 32-bit counters from offset 12. The bytes 3c 00 are 60 in little-endian order, and
    // their length is given explicitly because the second one is zero. 0xFFFFFFF0 would come out
    // negative if the counter were read as signed.
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VI_CHR_STATISTICS,
                 Reply(VYRA_VIDEO_MSG_GET_VI_CHR_STATISTICS, 0,
                       Le().U16(1920).U16(1080).Raw("\x3c\x00", 2).U16(1280).U16(720).Zero(2).U32(0xFFFFFFF0u).U32(7)));
    VideoCaptureChrStatistics stats{};
    ASSERT_EQ(capture->GetChrStatistics(stats), 0);
    EXPECT_EQ(stats.capWidth, 1920u);
    EXPECT_EQ(stats.capHeight, 1080u);
    EXPECT_EQ(stats.capFrameRate, 60u);
    EXPECT_EQ(stats.outWidth, 1280u);
    EXPECT_EQ(stats.outHeight, 720u);
    EXPECT_EQ(stats.outCapFrames, 0xFFFFFFF0u);
    EXPECT_EQ(stats.capOvertimeCnt, 7u);
    // Replaces the good answer with status 6. The caller sees -1, and the engine's own code goes
    // to the log alone.
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VI_CHR_STATISTICS, Reply(VYRA_VIDEO_MSG_GET_VI_CHR_STATISTICS, 6));
    EXPECT_EQ(capture->GetChrStatistics(stats), -1);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "GetChrStatistics", "VyraVideViGetChrStatistics fail ret 6."));
    media.CloseControl(*control);
}

} // namespace
