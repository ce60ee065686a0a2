// The mouse codec plug-in against the stand-in video service: the parameter text, the encoder's
// local mouse with the real screen plug-in for the screen it follows, the decoder's remote mouse
// with its delayed start on a real timer thread, the decoder's queues and the manager's local
// mouse.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "input_engine.h"
#include "media_log_capture.h"
#include "media_module.h"
#include "media_stream.h"
#include "media_test_objects.h"
#include "mouse_codecs.h"
#include "video_codec_interface.h"
#include "vyra_os_queue.h"
#include "vyra_video_msg.h"

#include <unistd.h>

namespace {

using devices_test::P1;
using devices_test::P2;
using devices_test::Sub;
using devices_test::U32At;
using vctl_test::Bytes;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Request;
using vctl_test::Vctl;

// Three different engine numbers, so that an expected call shows which object it addressed.
constexpr uint32_t kLocalMouse = 12;
constexpr uint32_t kRemoteMouse = 34;
constexpr uint32_t kVideoDecoder = 77;

// Atomic because the remote start is made from the timer's thread while the test thread may change
// these values.
std::atomic<uint32_t> g_refused{0};  // one request id answered with 7
std::atomic<int> g_startDelayMs{0};  // how long the remote mouse start takes to answer

// The id in g_refused gets result 7 and no body; all other scripted requests get 0 with the given
// body. Tests store 0 to end a refusal.
Bytes Answer(uint32_t id, const Bytes &body = {})
{
    return g_refused.load() == id ? Reply(static_cast<uint16_t>(id), 7) : Reply(static_cast<uint16_t>(id), 0, body);
}

// Installs an answer for each mouse request and resets both knobs, so a refusal or delay must be
// set after this call, or it is lost.
void ScriptMouseEngine()
{
    devices_test::ScriptInputEngine();
    g_refused = 0;
    g_startDelayMs = 0;
    // The open and create answers carry the new engine number as their body, which is how the
    // controls come by 12, 34 and 77.
    Vctl::AnswerWith(VYRA_VIDEO_MSG_OPEN_LOCAL_MOUSE,
                     [](const Request &) { return Answer(VYRA_VIDEO_MSG_OPEN_LOCAL_MOUSE, Le().U32(kLocalMouse)); });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_OPEN_MOUSE_PORT,
                     [](const Request &) { return Answer(VYRA_VIDEO_MSG_OPEN_MOUSE_PORT, Le().U32(kRemoteMouse)); });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_DEC_CREATE,
                     [](const Request &) { return Answer(VYRA_VIDEO_MSG_DEC_CREATE, Le().U32(kVideoDecoder)); });
    // Sleeps before answering, which keeps a start request in flight long enough for a test to
    // stop the decoder meanwhile.
    Vctl::AnswerWith(VYRA_VIDEO_MSG_MOUSE_START, [](const Request &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(g_startDelayMs.load()));
        return Answer(VYRA_VIDEO_MSG_MOUSE_START);
    });
    // These requests need a result and no body. The id is captured by value, as the answers are
    // used long after the loop has ended.
    for (uint32_t id :
         {VYRA_VIDEO_MSG_SET_MOUSE_QUE_HANDLE, VYRA_VIDEO_MSG_MOUSE_CONNECT, VYRA_VIDEO_MSG_MOUSE_STOP,
          VYRA_VIDEO_MSG_CLOSE_MOUSE_PORT, VYRA_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA,
          VYRA_VIDEO_MSG_START_LOCAL_MOUSE, VYRA_VIDEO_MSG_STOP_LOCAL_MOUSE, VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT,
          VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM, VYRA_VIDEO_MSG_ATTACH_LOCAL_MOUSE, VYRA_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE,
          VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE, VYRA_VIDEO_MSG_CLOSE_LOCAL_MOUSE, VYRA_VIDEO_MSG_DEC_DELETE}) {
        Vctl::AnswerWith(id, [id](const Request &) { return Answer(id); });
    }
}

// The mouse requests made so far, in order: "<name> <sub id> <first word> <second word>".
std::vector<std::string> MouseCalls()
{
    // Requests missing from this table are left out, so traffic from other plug-ins does not
    // disturb the expected lists.
    static const std::map<uint32_t, std::string> names = {
        {VYRA_VIDEO_MSG_OPEN_LOCAL_MOUSE, "local open"},   {VYRA_VIDEO_MSG_START_LOCAL_MOUSE, "local start"},
        {VYRA_VIDEO_MSG_STOP_LOCAL_MOUSE, "local stop"},   {VYRA_VIDEO_MSG_CLOSE_LOCAL_MOUSE, "local close"},
        {VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, "local independent"},
        {VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM, "local param"}, {VYRA_VIDEO_MSG_ATTACH_LOCAL_MOUSE, "local attach"},
        {VYRA_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, "local show"}, {VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE, "local queue"},
        {VYRA_VIDEO_MSG_OPEN_MOUSE_PORT, "remote open"},    {VYRA_VIDEO_MSG_SET_MOUSE_QUE_HANDLE, "remote queue"},
        {VYRA_VIDEO_MSG_MOUSE_CONNECT, "remote connect"},   {VYRA_VIDEO_MSG_MOUSE_START, "remote start"},
        {VYRA_VIDEO_MSG_MOUSE_STOP, "remote stop"},         {VYRA_VIDEO_MSG_CLOSE_MOUSE_PORT, "remote close"},
        {VYRA_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA, "remote area"}, {VYRA_VIDEO_MSG_DESTROY_QUEUE, "release"},
    };
    devices_test::Fence();
    std::vector<std::string> out;
    for (const Request &r : Vctl::Requests()) {
        auto name = names.find(r.msgId);
        if (name != names.end()) {
            // The engine number's place depends on the request: "local start 12 0 0" has it as sub
            // id, while "local show 0 12 1" has it as first word, followed by the enable flag.
            out.push_back(name->second + " " + std::to_string(Sub(r)) + " " + std::to_string(P1(r)) + " " +
                          std::to_string(P2(r)));
        }
    }
    return out;
}

// Gives the next expectation a fresh start by scripting the engine again. It also clears g_refused
// and g_startDelayMs, which is why tests set those afterwards.
void ClearCalls()
{
    devices_test::Fence();
    ScriptMouseEngine();
}

// Takes the most recent request of this id and drops its first 16 bytes, leaving the record the
// engine would read; no such request gives empty bytes.
Bytes BodyOf(uint32_t id)
{
    devices_test::Fence();
    std::vector<Request> requests = Vctl::RequestsOf(id);
    return requests.empty() ? Bytes{} : Bytes(requests.back().data.begin() + 16, requests.back().data.end());
}

// A new object for each text matters, because FromJson does not clear bits left by an earlier one.
std::unique_ptr<MouseCodecParameters> Read(const std::string &json)
{
    auto p = std::make_unique<MouseCodecParameters>();
    EXPECT_EQ(p->FromJson(json), 0) << json;
    return p;
}

// A peer whose media type the test chooses, since that type is what the decoder's ConnectQueue and
// DisconnectQueue look at.
class TransferMedia : public Media {
public:
    TransferMedia(uint32_t type) : Media(static_cast<int>(type), "peer") {}
    MediaControl *CreateControl(unsigned) override { return new media_test::TestControl(*this, 2, 0); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// Runs both managers inside a started media framework, with the engine's answers scripted.
// Controls are opened either on a manager or through a stream, and the latter gives the decoder an
// original stream to look at.
class MouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        // Scripted before the framework starts, so that a request made during start-up or
        // registration would find its answer.
        ScriptMouseEngine();
        InitParameters init{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(init), 0);
        // The fixture keeps plain pointers and does not delete the managers; TearDown gives them
        // up through ForceRelease.
        decoders_ = new MouseDecoderManager;
        Media::RegisterMedia(*decoders_, Parameters());
        encoders_ = new MouseEncoderManager;
        Media::RegisterMedia(*encoders_, Parameters());
        // Requests from the set-up must not show up in a test's first expected list.
        ClearCalls();
    }
    void TearDown() override
    {
        // The streams close their controls before the media go.
        for (MediaStreamGroup *g : groups_) {
            g->Shutdown();
        }
        for (Media *m : {static_cast<Media *>(decoders_), static_cast<Media *>(encoders_)}) {
            // Looked up by type, and done before the framework is shut down.
            Media::ForceRelease(m->Type());
        }
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }
    MouseEncoder &OpenEncoder()
    {
        MediaControl *control = encoders_->OpenControl(0);
        EXPECT_NE(control, nullptr);
        // The downcast holds because this manager's CreateControl makes nothing but MouseEncoder
        // objects.
        return *static_cast<MouseEncoder *>(control);
    }
    MouseDecoder &OpenDecoder()
    {
        MediaControl *control = decoders_->OpenControl(0);
        EXPECT_NE(control, nullptr);
        return *static_cast<MouseDecoder *>(control);
    }
    // A stream can be created once a group of its type is registered, hence the order. The group
    // is remembered for TearDown, and callers check the returned stream for null.
    MediaStream *StreamOf(uint32_t type)
    {
        auto *group = new media_test::TestGroup(static_cast<int>(type), 4);
        EXPECT_EQ(MediaStreamGroup::RegisterGroup(*group), 0);
        groups_.push_back(group);
        return IMediaStream::CreateStream(static_cast<int>(type));
    }

    MouseDecoderManager *decoders_ = nullptr;
    MouseEncoderManager *encoders_ = nullptr;
    std::vector<media_test::TestGroup *> groups_;
};

// Table of texts with the fields and bits each must leave behind, followed by the copy and compare
// rules for the region.
TEST(MouseCodecParametersTest, ReadingATextFollowsItsKeys)
{
    struct Case {
        const char *json;
        int result;
        MouseCaptureRegion region;
        // The exact list of set bits: 1 for independence, 2 for frame rate, 3 for shape, 4 for the
        // output number. A region leaves none.
        std::vector<int> bits;
        uint32_t frameRate, shape, output;
        bool independent;
    };
    // In the third row paramName is "Other", so x 5 is ignored while frameRate 30 is still read
    // and sets bit 2. The array row succeeds because it parses and simply has no members; the
    // cut-off and empty texts give -1 with the defaults kept. An output number that was not given
    // reads 0xFFFFFFFF.
    const Case cases[] = {
        {R"({"x": 1, "y": 2, "width": 3, "height": 4})", 0, {1, 2, 3, 4}, {}, 0, 0, 0xFFFFFFFF, false},
        {R"({"paramName": "CaptureRegion", "x": -5, "height": 9})", 0, {-5, 0, 0, 9}, {}, 0, 0, 0xFFFFFFFF, false},
        {R"({"paramName": "Other", "x": 5, "frameRate": 30})", 0, {0, 0, 0, 0}, {2}, 30, 0, 0xFFFFFFFF, false},
        {R"({"isMouseIndependent": true, "mouseShape": 2, "outputEngNo": 1})", 0, {0, 0, 0, 0}, {1, 3, 4}, 0, 2, 1, true},
        // Other kinds read as 0 or false, and the bit is set all the same.
        {R"({"x": "a", "frameRate": "fast", "isMouseIndependent": "yes"})", 0, {0, 0, 0, 0}, {1, 2}, 0, 0, 0xFFFFFFFF,
         false},
        {R"([1, 2])", 0, {0, 0, 0, 0}, {}, 0, 0, 0xFFFFFFFF, false},
        {R"({"x": 1,)", -1, {0, 0, 0, 0}, {}, 0, 0, 0xFFFFFFFF, false},
        {"", -1, {0, 0, 0, 0}, {}, 0, 0, 0xFFFFFFFF, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Built anew for each row, so the expected values are the defaults plus what this text
        // changed.
        MouseCodecParameters p;
        EXPECT_EQ(p.FromJson(c.json), c.result);
        EXPECT_EQ(p.x, c.region.x);
        EXPECT_EQ(p.y, c.region.y);
        EXPECT_EQ(p.width, c.region.width);
        EXPECT_EQ(p.height, c.region.height);
        std::vector<int> bits;
        // Walks all bits rather than the expected ones, so a bit set by mistake is noticed too.
        for (int bit = 0; bit < MouseCodecParameters::kBitCount; ++bit) {
            if (p.IsSet(bit)) {
                bits.push_back(bit);
            }
        }
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(p.frameRate, c.frameRate);
        EXPECT_EQ(p.mouseShape, c.shape);
        EXPECT_EQ(p.outputEngNo, c.output);
        EXPECT_EQ(p.isMouseIndependent, c.independent);
    }
    // Copy takes the region alone; compare gives one bit.
    MouseCodecParameters a;
    ASSERT_EQ(a.FromJson(R"({"x": 1, "y": 2, "width": 3, "height": 4, "frameRate": 9})"), 0);
    MouseCodecParameters b;
    a.CopyTo(b);
    // Width 3 arrives, but the frame rate 9 and its bit do not.
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.frameRate, 0u);
    EXPECT_FALSE(b.IsSet(MouseCodecParameters::kFrameRate));
    MediaBitSet same = a.Compare(b);
    ASSERT_EQ(same.Count(), 1u);
    EXPECT_TRUE(same.Test(0));
    // One differing region field is enough to clear the single bit, even though the other three
    // still match.
    b.height = 5;
    EXPECT_FALSE(a.Compare(b).Test(0));
    EXPECT_TRUE(a.ToString().empty());
}

// Each row gives a text, an optional refusal and the exact requests that must follow, which shows
// both the order of the steps and where they end.
TEST_F(MouseTest, TheEncoderAppliesItsStepsInOrderAndStopsAtTheFirstRefusal)
{
    MouseEncoder &encoder = OpenEncoder();
    EXPECT_EQ(encoder.GetEngineNo(), kLocalMouse);
    ClearCalls();
    struct Case {
        const char *json;
        uint32_t refused;
        int result;
        std::vector<std::string> calls;
        const char *log;
    };
    // A region alone causes no request, as the encoder only stores it. In the fourth row the
    // refused independence request keeps the frame rate from being sent; in the fifth the refused
    // parameter record ends the work before the screen is looked up. The "local param" entries
    // show engine number 12 and a second word of 0; the record itself is checked further down.
    const Case cases[] = {
        {R"({"x": 1, "y": 2, "width": 3, "height": 4})", 0, 0, {}, nullptr},
        {R"({"mouseShape": 2})", 0, 0, {"local param 0 12 0"}, "baseparam succ, fr 0, ms 2"},
        {R"({"isMouseIndependent": true, "frameRate": 25})", 0, 0, {"local independent 0 12 1", "local param 0 12 0"},
         "succ, isDep 1"},
        {R"({"isMouseIndependent": false, "frameRate": 25})", VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, -1,
         {"local independent 0 12 0"}, "VyraVideoLocalMouseSetIndependent failed, ret 7, engNo 12, dep 0"},
        {R"({"frameRate": 25, "outputEngNo": 0})", VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM, -1, {"local param 0 12 0"},
         "baseparam err, encStmNo 12, fr 25, ms 0 ret[7]"},
        // No screen-input media: the earlier steps stay applied.
        {R"({"frameRate": 15, "outputEngNo": 0})", 0, -1, {"local param 0 12 0"}, "no main source."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        ClearCalls();
        // Set after ClearCalls, which would put it back to 0.
        g_refused = c.refused;
        // Cleared for each row, so a message left by an earlier one cannot satisfy the check.
        media_test::Log().Clear();
        auto p = Read(c.json);
        EXPECT_EQ(encoder.SetCodecParam(*p), c.result);
        EXPECT_EQ(MouseCalls(), c.calls);
        if (c.log != nullptr) {
            EXPECT_TRUE(media_test::Log().Contains(c.log)) << c.log;
        }
    }
    g_refused = 0;
    auto shape = Read(R"({"mouseShape": 7})");
    ClearCalls();
    ASSERT_EQ(encoder.SetCodecParam(*shape), 0);
    // The record is two words, frame rate then shape: 0 and 7, since the text named the shape
    // alone.
    EXPECT_EQ(BodyOf(VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM), Bytes(Le().U32(0).U32(7))) << "frame rate 0 with it";
    // A fixed zero region and a successful ConnectCodec, even with null, are the encoder's plain
    // answers.
    EXPECT_EQ(encoder.GetCaptureRegion().width, 0);
    EXPECT_EQ(encoder.ConnectCodec(nullptr), 0);
    EXPECT_EQ(encoder.Print(), "m_mouseEngineNo: 12\r\n");
    encoder.CloseSelf();
}

// Checks the way from screen number to engine port with the screen plug-in loaded, for a known
// screen, an unknown one and a refused attach.
TEST_F(MouseTest, TheEncoderFollowsTheScreenOfTheRealScreenPlugin)
{
    // Three screens the engine can capture, on ports 0, 1 and 2.
    devices_test::SetInputs({devices_test::Input(0, 20, 1, 1920, 1080, 60, "screen 0"),
                             devices_test::Input(1, 20, 1, 2560, 1440, 60, "screen 1"),
                             devices_test::Input(2, 20, 1, 3840, 2160, 30, "screen 2")});
    // The module manager is itself a media, found by its type, and loads the plug-in that
    // registers the screen-input media ApplyParam looks for.
    auto *modules = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
    ASSERT_NE(modules, nullptr);
    ASSERT_EQ(modules->RegisterModule("libvyra_mediacontrol_device_screen.so"), 0);
    MouseEncoder &encoder = OpenEncoder();
    ClearCalls();
    // Listed again because ClearCalls has scripted the input engine anew.
    devices_test::SetInputs({devices_test::Input(0, 20, 1, 1920, 1080, 60, "screen 0"),
                             devices_test::Input(1, 20, 1, 2560, 1440, 60, "screen 1"),
                             devices_test::Input(2, 20, 1, 3840, 2160, 30, "screen 2")});
    auto follow2 = Read(R"({"outputEngNo": 2})");
    EXPECT_EQ(encoder.SetCodecParam(*follow2), 0);
    // Screen 2 sits on port 2, so local mouse 12 is attached to 2.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"local attach 0 12 2"}));
    EXPECT_TRUE(media_test::Log().Contains("id 0x2, no 2"));
    auto follow3 = Read(R"({"outputEngNo": 3})");
    // Screen 3 is not in the list, so no port information is found and no attach request is made.
    EXPECT_EQ(encoder.SetCodecParam(*follow3), -1);
    EXPECT_TRUE(media_test::Log().Contains("portInfo of device 0x3 is null"));
    // The lookup succeeds as before, and the failure now comes from the engine's answer of 7.
    g_refused = VYRA_VIDEO_MSG_ATTACH_LOCAL_MOUSE;
    EXPECT_EQ(encoder.SetCodecParam(*follow2), -1);
    EXPECT_TRUE(media_test::Log().Contains("attach error, encStmNo 12, No 2, ret[7]"));
    g_refused = 0;
    encoder.CloseSelf();
}

// Follows one encoder through queue, start, hide, stop and close, including repeated calls and an
// encoder that could not be opened.
TEST_F(MouseTest, TheEncoderStartsShowsStopsAndGivesItsQueueBack)
{
    MouseEncoder &encoder = OpenEncoder();
    Media *peers = new TransferMedia(0x3000000);
    Media::RegisterMedia(*peers, Parameters());
    MediaControl *channel = peers->OpenControl(0);
    ClearCalls();
    std::vector<unsigned> none;
    // An empty list sends nothing, as the single "local queue" entry in the list below confirms.
    encoder.ConnectQueue(none, *channel);
    std::vector<unsigned> queues{0x51, 0x52};
    encoder.ConnectQueue(queues, *channel);
    EXPECT_EQ(encoder.MouseQueueId(), 0x51u);
    EXPECT_EQ(encoder.SecondQueueId(), 0x52u);
    EXPECT_EQ(encoder.OnStart(nullptr), 0);
    // The repeated start returns 0 and adds a warning but no request.
    EXPECT_EQ(encoder.OnStart(nullptr), 0);
    EXPECT_TRUE(media_test::Log().Contains("Mouse encoder has been started."));
    EXPECT_EQ(encoder.ShowMouse(false), 0);
    EXPECT_EQ(encoder.OnStop(nullptr), 0);
    EXPECT_EQ(encoder.OnStop(nullptr), 0);
    EXPECT_TRUE(media_test::Log().Contains("Mouse encoder has been stopped."));
    // Queue 0x51 appears as 81. The pointer is shown once by OnStart and hidden twice, by
    // ShowMouse and again by OnStop; the second start and second stop leave no trace.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"local queue 12 81 0", "local start 12 0 0", "local show 0 12 1",
                                                      "local show 0 12 0", "local show 0 12 0", "local stop 12 0 0"}));
    ClearCalls();
    encoder.CloseSelf();
    // The order comes from OnDestroy closing the mouse before the destructor releases the queue.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"local close 12 0 0", "release 0 0 81"}));

    // A control whose local mouse never opened gives back the queue it never had.
    g_refused = VYRA_VIDEO_MSG_OPEN_LOCAL_MOUSE;
    EXPECT_EQ(encoders_->OpenControl(0), nullptr);
    g_refused = 0;
    // 4294967295 is kNone, 0xFFFFFFFF: the destructor releases the stored id without testing it.
    EXPECT_EQ(MouseCalls().back(), "release 0 0 4294967295");

    auto *manager = static_cast<MouseManagerInterface *>(encoders_->Interfaces());
    ClearCalls();
    // The encoder manager refuses all five operations without a request to the engine.
    EXPECT_EQ(manager->EnableLocalMouse(), -1);
    EXPECT_EQ(manager->DisableLocalMouse(), -1);
    EXPECT_EQ(manager->CloseLocalMouse(), -1);
    EXPECT_EQ(manager->StartLocalMouse(), -1);
    EXPECT_EQ(manager->StopLocalMouse(), -1);
    EXPECT_EQ(MouseCalls(), std::vector<std::string>{});
    channel->CloseSelf();
    peers->Shutdown();
}

// Goes through the delayed start in four situations: stopped early, started twice, stopped while
// the start is being answered, and a stop that the engine refuses.
TEST_F(MouseTest, TheRemoteMouseStartsOneSecondAfterTheControlUnlessStoppedBefore)
{
    MouseDecoder &decoder = OpenDecoder();
    EXPECT_EQ(decoder.GetEngineNo(), kRemoteMouse);
    ClearCalls();

    // Stopped within the delay: no start, one stop.
    ASSERT_EQ(decoder.OnStart(nullptr), 0);
    EXPECT_EQ(decoder.ControlStatus(), IMediaControl::CONTROL_RUNNING) << "at once";
    EXPECT_EQ(decoder.OnStop(nullptr), 0);
    EXPECT_EQ(decoder.ControlStatus(), IMediaControl::CONTROL_STOPPED);
    // No "remote start" precedes the stop, so the timer was cancelled in time.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"remote stop 34 0 0"}));

    // Started, started again (a warning only): one start, after the delay.
    ClearCalls();
    // Taken before OnStart, so the measured time covers the whole delay and cannot come out
    // shorter than it.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(decoder.OnStart(nullptr), 0);
    ASSERT_EQ(decoder.OnStart(nullptr), 0);
    EXPECT_TRUE(media_test::Log().Contains("Mouse decoder has been started."));
    // Waits up to ten seconds for the first request, which leaves room for a slow machine; the
    // lower bound is checked next.
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_MOUSE_START, 1, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(MouseDecoder::kStartDelayMs));
    // Waiting 300 ms more for a second request must fail, which shows that the second OnStart
    // armed nothing and the timer does not repeat.
    EXPECT_FALSE(Vctl::WaitRequests(VYRA_VIDEO_MSG_MOUSE_START, 2, 300)) << "the timer fires once";
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"remote start 34 0 0"}));

    // A stop while the start request is in flight waits for it.
    EXPECT_EQ(decoder.OnStop(nullptr), 0);
    ClearCalls();
    // Set after ClearCalls, which resets the delay to 0.
    g_startDelayMs = 300;
    ASSERT_EQ(decoder.OnStart(nullptr), 0);
    // The service holds the start's answer back: once it has the request, the start is in flight.
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_MOUSE_START, 1, 10000));
    EXPECT_EQ(decoder.OnStop(nullptr), 0);
    // Start stands before stop because stopping the timer waits for the running callback, and the
    // stop request is sent after that.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"remote start 34 0 0", "remote stop 34 0 0"}));

    // A refused stop keeps the status; the pending start is cancelled all the same.
    ASSERT_EQ(decoder.OnStart(nullptr), 0);
    ClearCalls();
    g_refused = VYRA_VIDEO_MSG_MOUSE_STOP;
    EXPECT_EQ(decoder.OnStop(nullptr), 0);
    // Still running although OnStop returned 0: the status is how a caller can see the refusal.
    EXPECT_EQ(decoder.ControlStatus(), IMediaControl::CONTROL_RUNNING);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoRemoteMouseStop failed, mouseEngineNo 34."));
    g_refused = 0;
    ClearCalls();
    decoder.CloseSelf();
    // No queue was connected in this test, so the id released at the end is kNone. There is also
    // no late start, although the last stop was refused.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"remote close 34 0 0", "release 0 0 4294967295"}));
}

// Offers queues from three kinds of peer and follows where each goes, then checks the repeat at
// start, the return of the local queue and the background area.
TEST_F(MouseTest, TheDecoderWiresQueuesByPeerAndReplaysTheLocalQueueAtStart)
{
    MediaStream *stream = StreamOf(0x40e0000);  // a mouse data decode stream
    ASSERT_NE(stream, nullptr);
    // Opened through the stream, not the manager, so that the stream becomes the decoder's first
    // original stream and selects plain pointer data.
    auto *decoder = static_cast<MouseDecoder *>(stream->CreateControl(static_cast<int>(kMediaMouseDec), 0u));
    ASSERT_NE(decoder, nullptr);
    // The three peer types cover the branches: 0x3010000 has 3 in bits 24 to 27, 0x1140000 is the
    // device transfer, and 0x1070000 is neither and must be ignored.
    Media *channels = new TransferMedia(0x3010000);
    Media::RegisterMedia(*channels, Parameters());
    Media *transfers = new TransferMedia(0x1140000);
    Media::RegisterMedia(*transfers, Parameters());
    Media *others = new TransferMedia(0x1070000);
    Media::RegisterMedia(*others, Parameters());
    MediaControl *channel = channels->OpenControl(0);
    MediaControl *transfer = transfers->OpenControl(0);
    MediaControl *other = others->OpenControl(0);
    ClearCalls();

    std::vector<unsigned> three{0x61, 0x62, 0x63};
    // The first id goes to the engine and the second is recorded; the third has no place and is
    // dropped.
    decoder->ConnectQueue(three, *channel);
    EXPECT_EQ(decoder->RemoteDataQueueId(), 0x61u);
    EXPECT_EQ(decoder->SecondQueueId(), 0x62u);
    std::vector<unsigned> local{0x71};
    decoder->ConnectQueue(local, *other);
    EXPECT_EQ(decoder->LocalMouseQueueId(), 0xFFFFFFFFu);
    decoder->ConnectQueue(local, *transfer);
    // The local id is 0x71 by now, so this unset id matches nothing and must not raise the active
    // flag.
    decoder->ActivateQueue(0xFFFFFFFF, true);
    EXPECT_FALSE(decoder->IsLocalQueueActive());
    decoder->ActivateQueue(0x71, true);
    EXPECT_TRUE(decoder->IsLocalQueueActive());
    // Plain pointer data under a mouse data decode stream: isRtp 0.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"remote queue 34 97 0", "local queue 34 113 0"}));
    ClearCalls();
    ASSERT_EQ(decoder->OnStart(stream), 0);
    // Queue 0x71, which is 113, is sent a second time because it was active at the start. The
    // remote start is absent, as its second has not passed yet.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"local queue 34 113 0"}));
    EXPECT_TRUE(media_test::Log().Contains("local mouse 34 connect queue 0x71 success."));
    EXPECT_EQ(decoder->OnStop(stream), 0);

    // Only the transfer device takes the local queue back.
    ClearCalls();
    // The id is right but the peer is not, so the queue stays connected.
    decoder->DisconnectQueue(0x71, *other);
    EXPECT_EQ(decoder->LocalMouseQueueId(), 0x71u);
    decoder->DisconnectQueue(0x71, *transfer);
    EXPECT_EQ(decoder->LocalMouseQueueId(), 0xFFFFFFFFu);
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"release 0 0 113"}));

    // The background area always goes, zeros without region keys; refused, the region stays.
    ClearCalls();
    auto region = Read(R"({"x": 10, "y": 20, "width": 640, "height": 360, "frameRate": 5})");
    EXPECT_EQ(decoder->ApplyParam(*region), 0);
    // The four region words and nothing more; the frame rate in the text has no effect on a
    // decoder.
    EXPECT_EQ(BodyOf(VYRA_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA), Bytes(Le().U32(10).U32(20).U32(640).U32(360)));
    EXPECT_EQ(decoder->GetCaptureRegion().height, 360);
    auto empty = Read("{}");
    g_refused = VYRA_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA;
    EXPECT_EQ(decoder->ApplyParam(*empty), -1);
    EXPECT_TRUE(media_test::Log().Contains("set mouse region failed. enginNo = 34."));
    g_refused = 0;
    // The zeros of the refused region have replaced 640, since the region is stored before the
    // engine is asked.
    EXPECT_EQ(decoder->GetCaptureRegion().width, 0);
    // These two encoder operations are refused by the decoder without looking at the argument.
    EXPECT_EQ(decoder->SetCodecParam(*empty), -1);
    EXPECT_EQ(decoder->ShowMouse(true), -1);

    for (MediaControl *c : {channel, transfer, other}) {
        c->CloseSelf();
    }
    for (Media *m : {channels, transfers, others}) {
        m->Shutdown();
    }
}

// Uses the actual video codec plug-in, so the cast in ConnectCodec meets a real
// VideoCodecInterface.
TEST_F(MouseTest, TheRemoteMouseIsBoundToTheRealVideoDecodersPicture)
{
    auto *modules = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
    ASSERT_NE(modules, nullptr);
    ASSERT_EQ(modules->RegisterModule("libvyra_mediacontrol_codecs_video.so"), 0);
    Media *videoDecoders = IMedia::GetMedia(0x2030000);
    ASSERT_NE(videoDecoders, nullptr);
    MediaControl *video = videoDecoders->OpenControl(0);
    ASSERT_NE(video, nullptr);
    MouseDecoder &decoder = OpenDecoder();
    ClearCalls();
    EXPECT_EQ(decoder.ConnectCodec(video), 0);
    // Remote mouse 34 is bound to engine decoder 77, the number scripted for the decoder's
    // creation.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"remote connect 34 77 0"}));
    EXPECT_EQ(decoder.ConnectCodec(nullptr), -1);
    EXPECT_TRUE(media_test::Log().Contains("Get VideoCodecInterface failed."));
    g_refused = VYRA_VIDEO_MSG_MOUSE_CONNECT;
    EXPECT_EQ(decoder.ConnectCodec(video), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoRemoteMouseConnect errorm ret 7"));
    g_refused = 0;
    // The mouse is closed before the video decoder it is bound to.
    decoder.CloseSelf();
    video->CloseSelf();
}

// Measures each queue by emptying it, because the count and buffer size are chosen inside
// CreateQueue and not reported.
TEST_F(MouseTest, TheQueueIsSizedByTheFirstStream)
{
    // The queue calls need a running queue server; the process id in its name keeps test runs on
    // the same machine apart.
    ASSERT_NE(OsShmAdvancedQueueServerInit(("mousequeue" + std::to_string(getpid())).c_str()), nullptr);
    struct Case {
        uint32_t streamType;
        int32_t bytes;
        int buffers;
    };
    // Stream type 0x40d0000 stands for any type other than mouse data: it must give 500 buffers of
    // class 1, while 0x40e0000 gives 200 of class 0.
    for (const Case c : {Case{0x40d0000, OsShmAdvancedBytes(1), 500}, Case{0x40e0000, OsShmAdvancedBytes(0), 200}}) {
        SCOPED_TRACE(c.streamType);
        MediaStream *stream = StreamOf(c.streamType);
        ASSERT_NE(stream, nullptr);
        auto *decoder = static_cast<MouseDecoder *>(stream->CreateControl(static_cast<int>(kMediaMouseDec), 0u));
        ASSERT_NE(decoder, nullptr);
        unsigned queue = 0;
        ASSERT_EQ(decoder->CreateQueue(queue), 0);
        std::vector<QueueBuffer *> taken;
        // Takes buffers until the queue has none left, so the number taken is its capacity.
        for (QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0); b != nullptr; b = OsShmAdvancedMemAllocBuffer(queue, 0)) {
            EXPECT_EQ(static_cast<int32_t>(b->size), c.bytes);
            taken.push_back(b);
        }
        EXPECT_EQ(static_cast<int>(taken.size()), c.buffers);
        // Each buffer goes back before the queue is destroyed.
        for (QueueBuffer *b : taken) {
            EXPECT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
        }
        decoder->DestoryQueue(queue);
        // A destroyed queue can no longer be found by its id.
        EXPECT_EQ(OsShmAdvancedGetQueByID(queue), nullptr);
    }
    // The encoder's queue: 500 buffers of 2560 bytes.
    MouseEncoder &encoder = OpenEncoder();
    unsigned queue = 0;
    ASSERT_EQ(encoder.CreateQueue(queue), 0);
    int count = 0;
    std::vector<QueueBuffer *> taken;
    for (QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queue, 0); b != nullptr; b = OsShmAdvancedMemAllocBuffer(queue, 0)) {
        EXPECT_EQ(static_cast<int32_t>(b->size), OsShmAdvancedBytes(1));
        taken.push_back(b);
        ++count;
    }
    // The encoder has no stream here and still gets 500, as its size is fixed.
    EXPECT_EQ(count, 500);
    for (QueueBuffer *b : taken) {
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
    }
    encoder.DestoryQueue(queue);
    EXPECT_EQ(OsShmAdvancedGetQueByID(queue), nullptr);
    encoder.CloseSelf();
    (void)OsShmAdvancedQueueDeinit(nullptr);
}

// Covers the decoder manager's own local mouse: the taken and free states of Start and Stop, what
// refusals leave behind, and the route of Enable and Disable beside it.
TEST_F(MouseTest, TheManagersLocalMouseIsTakenAndFreed)
{
    auto *manager = static_cast<MouseManagerInterface *>(decoders_->Interfaces());
    // Nothing has been started, so the stop is refused before it reaches the engine.
    EXPECT_EQ(manager->StopLocalMouse(), -1);
    EXPECT_TRUE(media_test::Log().Contains("mouse not using"));
    EXPECT_EQ(manager->StartLocalMouse(), 0);
    EXPECT_EQ(manager->StartLocalMouse(), -1);
    EXPECT_TRUE(media_test::Log().Contains("mouse not free"));
    EXPECT_EQ(manager->StopLocalMouse(), 0);
    EXPECT_TRUE(decoders_->IsMouseFree());
    EXPECT_EQ(decoders_->LocalMouseStrNo(), 0xFFFFFFFFu);
    // The refused second start and the first stop are missing from the list, so the free flag
    // alone turned them away.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"local open 0 0 0", "local start 12 0 0", "local stop 12 0 0",
                                                      "local close 12 0 0"}));

    // A refused start leaves the mouse open and taken; a refused stop leaves it taken.
    ClearCalls();
    // The open is accepted and the start is not, which leaves the mouse taken; the later
    // StopLocalMouse can then release it.
    g_refused = VYRA_VIDEO_MSG_START_LOCAL_MOUSE;
    EXPECT_EQ(manager->StartLocalMouse(), -1);
    EXPECT_FALSE(decoders_->IsMouseFree());
    g_refused = VYRA_VIDEO_MSG_STOP_LOCAL_MOUSE;
    EXPECT_EQ(manager->StopLocalMouse(), -1);
    EXPECT_FALSE(decoders_->IsMouseFree());
    g_refused = 0;
    EXPECT_EQ(manager->StopLocalMouse(), 0);
    // Here the open itself fails, so the flag is not touched and the mouse stays free.
    g_refused = VYRA_VIDEO_MSG_OPEN_LOCAL_MOUSE;
    EXPECT_EQ(manager->StartLocalMouse(), -1);
    EXPECT_TRUE(decoders_->IsMouseFree());
    g_refused = 0;

    // Enable, disable and close leave the free flag alone.
    ClearCalls();
    EXPECT_EQ(manager->EnableLocalMouse(), 0);
    EXPECT_EQ(manager->DisableLocalMouse(), 0);
    EXPECT_TRUE(decoders_->IsMouseFree());
    // Disable both hides and closes. No start or stop appears, which is the difference from the
    // Start and Stop pair.
    EXPECT_EQ(MouseCalls(), (std::vector<std::string>{"local open 0 0 0", "local show 0 12 1", "local show 0 12 0",
                                                      "local close 12 0 0"}));
    g_refused = VYRA_VIDEO_MSG_CLOSE_LOCAL_MOUSE;
    // The mouse is already closed at this point; the request is still sent, and its answer 7
    // becomes -1.
    EXPECT_EQ(manager->CloseLocalMouse(), -1);
    EXPECT_TRUE(media_test::Log().Contains("close local mouse failed.ret = 7"));
    g_refused = 0;
}

} // namespace
