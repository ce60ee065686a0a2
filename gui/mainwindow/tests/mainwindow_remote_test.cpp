// The main window as the remote controller of the room device (offscreen, recording SDK
// controller, client configuration over the real configuration service): the status answer and
// the device's notifications from a worker thread, the remote page, the round mute buttons'
// hit test, leaving the meeting, "Cast audio", the volume conversion, slider clicks and looks,
// and what the device's capabilities make of the share page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AudioRecognitionDialog.h"
#include "MainWindow.h"
#include "ReConfirmation.h"
#include "captured_log.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace settings_test;
using namespace device::vyra;
using vyra::test::QtWaitFor;
using vyra::test::Drain;

// Records the remote-control requests besides what the settings' controller records.
class Controller : public RecordingController {
public:
    using RecordingController::RecordingController;
    int GetRemoteServiceStatus() override { return Add("GetRemoteServiceStatus"); }
    int SetRemoteMicMute(bool m) override { return Add(QStringLiteral("SetRemoteMicMute:%1").arg(m)); }
    int SetRemoteCameraMute(bool m) override { return Add(QStringLiteral("SetRemoteCameraMute:%1").arg(m)); }
    int SetRemoteSpeakerMute(bool m) override { return Add(QStringLiteral("SetRemoteSpeakerMute:%1").arg(m)); }
    int SetRemoteSpeakerVolume(int v) override { return Add(QStringLiteral("SetRemoteSpeakerVolume:%1").arg(v)); }
    int LeaveConference() override { return Add("LeaveConference"); }
    int EndConference() override { return Add("EndConference"); }
    int SetPolicy(device::vyra::SharePolicy &p) override
    {
        return Add(QStringLiteral("SetPolicy:%1,%2,%3").arg(p.shareQuality).arg(p.isShareAudio).arg(p.isCompatibility));
    }
    QStringList requests;

private:
    int Add(const QString &what)
    {
        requests << what;
        return 0;
    }
};

class TestWindow : public MainWindow {
public:
    explicit TestWindow(ShareServiceController *c) : MainWindow(c, nullptr) {}
    using MainWindow::freshBYOMStates;
    using MainWindow::m_isSharing;
    using MainWindow::m_remotePageRequested;
    using MainWindow::m_remoteVolume;
    using MainWindow::valueRangeConversion;
    using MainWindow::handleVolumeSliderRelease;
    // The device's highest volume step as the window converts with it.
    uint32_t Range() { return valueRangeConversion(static_cast<uint32_t>(horizontalSliderVolume->maximum()), 1); }
};

class RemoteFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
        window = std::make_unique<TestWindow>(&ctrl);
    }
    void TearDown() override
    {
        // The device answers the window's disconnect at once, as a room device does: a window
        // that ends while connected then does not wait out its bound for a device that never does.
        ctrl.onDisconnect = [w = window.get()] { w->HandleDisConnectResult(); };
        window.reset();
        StopConfig();
    }
    // Runs f on a thread of its own, as the SDK calls the window, then lets the GUI thread act.
    void OnSdkThread(const std::function<void()> &f)
    {
        vyra::test::OnSdkThread(f);
        Drain();
    }
    void Capabilities(const RemoteDeviceCapabilitys &caps)
    {
        RemoteDeviceCapabilitys copy = caps;
        OnSdkThread([&] { window->HandRemoteDeviceCapability(&copy); });
    }
    void Status(RemoteServiceStatus status)
    {
        OnSdkThread([&] { window->HandleGetRemoteSericeStatusResult(&status); });
    }
    // Presses "Leave meeting" and cancels: whether the question was the chairman's (with its
    // "leave and end" box).
    bool ChairmanAsked()
    {
        bool shown = true;
        QTimer::singleShot(0, window.get(), [&] {
            auto *confirm = window->findChild<ReConfirmation *>();
            ASSERT_NE(confirm, nullptr);
            shown = confirm->findChild<QWidget *>(QStringLiteral("widgetIsChair"))->isVisible();
            confirm->reject();
        });
        window->on_pushButtonLeaveTheMeeting_clicked();
        return shown;
    }
    // The window on screen with the remote page laid out.
    void ShowRemotePage()
    {
        window->show();
        window->stackedWidget->setCurrentIndex(2);
        Drain();
    }

    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    std::unique_ptr<TestWindow> window;
};

RemoteServiceStatus MakeStatus(int mute, int camMute, int volume, int speakerMute, int chairman)
{
    RemoteServiceStatus s{};
    s.isMute = mute;
    s.isCameraMute = camMute;
    s.volume = volume;
    s.isSpeakerMute = speakerMute;
    s.isChairman = chairman;
    return s;
}

// ---- The status answer and the remote page

TEST_F(RemoteFixture, StatusAnswerReachesTheGuiThreadInOrderAndShowsTheSpeakerMuted)
{
    std::vector<std::string> order;
    QObject receiver;
    auto record = [&](const char *what) { return [&order, what] { order.push_back(what); }; };
    QObject::connect(window.get(), &MainWindow::signalSetVolume, &receiver, record("volume"), Qt::QueuedConnection);
    QObject::connect(window.get(), &MainWindow::signalVoiceIsOpen, &receiver, record("voice"), Qt::QueuedConnection);
    QObject::connect(window.get(), &MainWindow::signalVideoIsOpen, &receiver, record("video"), Qt::QueuedConnection);
    QObject::connect(window.get(), &MainWindow::signalMuteIsOpen, &receiver, record("mic"), Qt::QueuedConnection);
    QObject::connect(window.get(), &MainWindow::signalOnMirrorControlSetRemoteConfStateResult, &receiver,
                     record("chairman"), Qt::QueuedConnection);
    QObject::connect(window.get(), &MainWindow::signalRemoteControlWindow, &receiver, record("page"),
                     Qt::QueuedConnection);
    QSignalSpy chair(window.get(), SIGNAL(signalOnMirrorControlSetRemoteConfStateResult(int)));

    // Microphone on, camera muted, speaker muted at volume 15, chairman; the page was not asked for.
    Status(MakeStatus(0, 1, 15, 1, 7));
    EXPECT_EQ(order, (std::vector<std::string>{"volume", "voice", "video", "mic", "chairman", "page"}));
    ASSERT_EQ(chair.count(), 1);
    EXPECT_EQ(chair.at(0).at(0).toInt(), 7) << "the field's value travels unchanged";
    EXPECT_EQ(window->pushButtonMute->objectName(), "pushButtonMute");
    EXPECT_EQ(window->pushButtonOpenVideo->objectName(), "pushButtonOpenVideo");
    EXPECT_EQ(window->pushButtonMuter->objectName(), "pushButtonUnMuter");
    EXPECT_EQ(window->horizontalSliderVolume->value(), 0);
    EXPECT_EQ(window->m_remoteVolume, 15u);
    EXPECT_EQ(window->stackedWidget->currentIndex(), 0);

    // The speaker button asks for the opposite of what it shows; its name waits for the device.
    window->on_pushButtonMuter_clicked();
    EXPECT_EQ(ctrl.requests, QStringList{"SetRemoteSpeakerMute:0"});
    EXPECT_EQ(window->pushButtonMuter->objectName(), "pushButtonUnMuter");

    // Everything on again: the names follow.
    Status(MakeStatus(0, 0, 15, 0, 0));
    EXPECT_EQ(window->pushButtonOpenVideo->objectName(), "pushButtonVideo");
    EXPECT_EQ(window->pushButtonMuter->objectName(), "pushButtonMuter");
    EXPECT_NE(window->horizontalSliderVolume->value(), 0);
}

TEST_F(RemoteFixture, EachWayInAsksForTheStatusAndThePageOpensWithTheAnswer)
{
    const std::vector<std::function<void()>> ways = {
        [&] { window->on_pushButtonOpenRemoteControl_clicked(); }, [&] { window->on_pushButtonRemote_clicked(); },
        [&] { window->on_pushButtonremotoControl_clicked(); },
        [&] { window->on_pushButtonremotoControlLabel_clicked(); }};
    for (size_t i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE(i);
        window->stackedWidget->setCurrentIndex(1);
        ctrl.requests.clear();
        ways[i]();
        EXPECT_EQ(ctrl.requests, QStringList{"GetRemoteServiceStatus"});
        // No answer yet (or a failed query): the share page stays and the request stays open.
        Drain();
        EXPECT_EQ(window->stackedWidget->currentIndex(), 1);
        EXPECT_TRUE(window->m_remotePageRequested);
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "the wait for the device shows nothing";
        Status(MakeStatus(0, 0, 5, 0, 0));
        EXPECT_EQ(window->stackedWidget->currentIndex(), 2);
        EXPECT_FALSE(window->m_remotePageRequested);
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
        // A later answer refreshes without moving pages.
        window->stackedWidget->setCurrentIndex(1);
        Status(MakeStatus(0, 0, 5, 0, 0));
        EXPECT_EQ(window->stackedWidget->currentIndex(), 1);
    }
}

TEST_F(RemoteFixture, ANullStatusAnswerChangesNothing)
{
    CapturedLog log;
    window->on_pushButtonOpenRemoteControl_clicked();
    QSignalSpy page(window.get(), SIGNAL(signalRemoteControlWindow()));
    OnSdkThread([&] { window->HandleGetRemoteSericeStatusResult(nullptr); });
    EXPECT_EQ(page.count(), 0);
    EXPECT_TRUE(window->m_remotePageRequested);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "remoteServiceStatus is null,so return"), lines.end());
}

// ---- Conference state, chairman and leaving

TEST_F(RemoteFixture, ConferenceStateShowsTheLeaveButtonOnlyForOne)
{
    const struct {
        int state;
        bool visible;
    } rows[] = {{1, true}, {2, false}, {1, true}, {0, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.state);
        OnSdkThread([&] { window->HandleDevConfStatusNotify(static_cast<ConfSate>(r.state), AuxState{}); });
        EXPECT_EQ(window->pushButtonLeaveTheMeeting->isHidden(), !r.visible);
    }
}

// One press of "Leave meeting": the answer the test gives and the request that follows.
struct LeaveRow {
    const char *what;
    bool chairman;
    bool tick;
    bool accept;
    const char *request; // null: none
};

TEST_F(RemoteFixture, LeaveMeetingAsksByRoleAndSendsLeaveOrEnd)
{
    const LeaveRow rows[] = {
        {"participant accepts", false, false, true, "LeaveConference"},
        {"participant cancels", false, false, false, nullptr},
        {"chairman ticks and accepts", true, true, true, "EndConference"},
        {"chairman accepts without ticking", true, false, true, "LeaveConference"},
        {"chairman ticks and cancels", true, true, false, nullptr},
    };
    for (const LeaveRow &r : rows) {
        SCOPED_TRACE(r.what);
        OnSdkThread([&] { window->HandleUpdateChairManNotify(r.chairman); });
        ctrl.requests.clear();
        bool asked = false;
        QTimer::singleShot(0, window.get(), [&] {
            auto *confirm = window->findChild<ReConfirmation *>();
            ASSERT_NE(confirm, nullptr);
            asked = confirm->isVisible() && confirm->testAttribute(Qt::WA_ShowModal);
            // Kind 1 (chairman) carries the "leave and end" box; kind 2 does not.
            auto *chairBox = confirm->findChild<QWidget *>(QStringLiteral("widgetIsChair"));
            ASSERT_NE(chairBox, nullptr);
            EXPECT_EQ(chairBox->isVisible(), r.chairman);
            if (r.tick) {
                auto *box = confirm->findChild<QCheckBox *>(QStringLiteral("leavecheckBox"));
                ASSERT_NE(box, nullptr);
                box->setChecked(true);
            }
            r.accept ? confirm->accept() : confirm->reject();
        });
        window->on_pushButtonLeaveTheMeeting_clicked();
        EXPECT_TRUE(asked);
        EXPECT_EQ(ctrl.requests, r.request ? QStringList{r.request} : QStringList{});
        EXPECT_EQ(window->findChild<ReConfirmation *>(), nullptr) << "the question goes with the press";
    }
}

TEST_F(RemoteFixture, LeaveAndEndResultsClearTheChairmanButKeepTheLeaveButton)
{
    for (bool end : {false, true}) {
        SCOPED_TRACE(end ? "end" : "leave");
        OnSdkThread([&] {
            window->HandleDevConfStatusNotify(static_cast<ConfSate>(1), AuxState{});
            window->HandleUpdateChairManNotify(true);
        });
        QSignalSpy chair(window.get(), SIGNAL(signalOnMirrorControlSetRemoteConfStateResult(int)));
        QSignalSpy meeting(window.get(), SIGNAL(signalOnMirrorControlSetRemoteMeetingResult(int)));
        OnSdkThread([&] { end ? window->HandleEndConference() : window->HandleLeaveConference(); });
        ASSERT_EQ(chair.count(), 1);
        EXPECT_EQ(chair.at(0).at(0).toInt(), 0);
        ASSERT_EQ(meeting.count(), 1);
        EXPECT_EQ(meeting.at(0).at(0).toInt(), 0);
        EXPECT_FALSE(window->pushButtonLeaveTheMeeting->isHidden()) << "until the device reports its state";
        // No longer chairman: the next question is the participant's.
        EXPECT_FALSE(ChairmanAsked());
    }
}

TEST_F(RemoteFixture, WhileExitingTheDevicesNotificationsChangeNothing)
{
    window->setExiting(true);
    window->on_pushButtonOpenRemoteControl_clicked();
    QSignalSpy meeting(window.get(), SIGNAL(signalOnMirrorControlSetRemoteMeetingResult(int)));
    QSignalSpy volume(window.get(), SIGNAL(signalSetVolume(int)));
    Status(MakeStatus(1, 1, 9, 1, 1));
    OnSdkThread([&] {
        window->HandleDevConfStatusNotify(static_cast<ConfSate>(1), AuxState{});
        window->HandleUpdateChairManNotify(true);
        window->HandleUpdateSpeakerVolumeNotify(9);
        window->HandleLeaveConference();
        window->HandleEndConference();
    });
    EXPECT_EQ(window->stackedWidget->currentIndex(), 0);
    EXPECT_TRUE(window->pushButtonLeaveTheMeeting->isHidden());
    EXPECT_EQ(window->pushButtonMute->objectName(), "pushButtonMute");
    EXPECT_EQ(meeting.count(), 0);
    EXPECT_EQ(volume.count(), 0);
    // Still a participant: the question has no "leave and end" box.
    EXPECT_FALSE(ChairmanAsked());
}

TEST_F(RemoteFixture, WithoutAControllerTheButtonsSendNothingAndDoNotBlock)
{
    window.reset();
    window = std::make_unique<TestWindow>(nullptr);
    window->on_pushButtonOpenRemoteControl_clicked();
    EXPECT_TRUE(window->m_remotePageRequested);
    window->on_pushButtonLeaveTheMeeting_clicked(); // shown, not run: returns at once
    EXPECT_EQ(window->findChild<ReConfirmation *>(), nullptr);
    window->on_checkBoxMusic_clicked(false);
    EXPECT_FALSE(config->getConfigData().clientplay);
    EXPECT_TRUE(ctrl.requests.isEmpty());
}

// ---- The round mute buttons

TEST_F(RemoteFixture, RoundButtonsCountClicksInsideTheirCircleOnly)
{
    ShowRemotePage();
    struct Row {
        const char *what;
        QPushButton *button;
        std::function<void()> click;
        QString on;      // the request sent by a counted click
    };
    const Row rows[] = {
        {"microphone", window->pushButtonMute, [&] { window->on_pushButtonMute_clicked(); },
         "SetRemoteMicMute:1"},
        {"camera", window->pushButtonOpenVideo, [&] { window->on_pushButtonOpenVideo_clicked(); },
         "SetRemoteCameraMute:0"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_GT(r.button->width(), 2 * 36) << "the square's corners lie outside the circle";
        const QPoint centre = r.button->mapToGlobal(r.button->rect().center());
        const struct {
            QPoint offset;
            bool counts;
        } points[] = {{{0, 0}, true},
                      {{35, 0}, true},
                      {{0, -35}, true},
                      {{36, 0}, false}, // on the circle: the radius must be strictly greater
                      {{26, 26}, false}, // inside the square, outside the circle
                      {{-r.button->width() / 2 + 1, -r.button->height() / 2 + 1}, false}};
        for (const auto &p : points) {
            SCOPED_TRACE(testing::Message() << p.offset.x() << "," << p.offset.y());
            QCursor::setPos(centre + p.offset);
            ASSERT_EQ(QCursor::pos(), centre + p.offset);
            ctrl.requests.clear();
            r.click();
            EXPECT_EQ(ctrl.requests, p.counts ? QStringList{r.on} : QStringList{});
        }
    }
    // The names decide the request: a muted microphone asks to be unmuted, a camera shown on
    // asks to be turned off.
    OnSdkThread([&] {
        window->HandleUpdateMicMuteNotify(true);
        window->HandleUpdateCameraMuteNotfiy(false);
    });
    ctrl.requests.clear();
    QCursor::setPos(window->pushButtonMute->mapToGlobal(window->pushButtonMute->rect().center()));
    window->on_pushButtonMute_clicked();
    QCursor::setPos(window->pushButtonOpenVideo->mapToGlobal(window->pushButtonOpenVideo->rect().center()));
    window->on_pushButtonOpenVideo_clicked();
    EXPECT_EQ(ctrl.requests, (QStringList{"SetRemoteMicMute:0", "SetRemoteCameraMute:1"}));
}

TEST_F(RemoteFixture, SpeakerButtonWaitsForAVolume)
{
    CapturedLog log;
    window->on_pushButtonMuter_clicked();
    EXPECT_TRUE(ctrl.requests.isEmpty());
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "volume is zero, so mute return"), lines.end());
    window->slotSetValumeValue(4);
    window->on_pushButtonMuter_clicked();
    EXPECT_EQ(ctrl.requests, QStringList{"SetRemoteSpeakerMute:1"});
}

// ---- Cast audio

TEST_F(RemoteFixture, CastAudioStoresTheChoiceSetsThePolicyAndSwitchesThePrompt)
{
    const struct {
        bool sharing;
        bool on;
        bool prompt;
    } rows[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "sharing " << r.sharing << " on " << r.on);
        window->m_isSharing = r.sharing;
        ctrl.requests.clear();
        QSignalSpy prompt(window.get(), SIGNAL(signalAudioRecognitionThreadStates(bool)));
        window->on_checkBoxMusic_clicked(r.on);
        EXPECT_EQ(config->getConfigData().clientplay, r.on);
        EXPECT_EQ(ctrl.requests, QStringList{QStringLiteral("SetPolicy:1,%1,1").arg(r.on)});
        ASSERT_EQ(prompt.count(), 1);
        EXPECT_EQ(prompt.at(0).at(0).toBool(), r.prompt);
    }
}

// ---- The volume slider

TEST_F(RemoteFixture, VolumeConversionTable)
{
    QSlider *slider = window->horizontalSliderVolume;
    slider->setRange(0, 201);
    EXPECT_EQ(window->Range(), 21u) << "21 steps until the device gives its own";
    const struct {
        uint32_t in;
        uint32_t toDevice;
        uint32_t out;
    } rows[] = {{1, 0, 5},   {2, 0, 15},  {10, 0, 95}, {20, 0, 195}, {0, 0, 0},   {21, 0, 201}, {30, 0, 201},
                {1, 1, 1},   {10, 1, 1},  {100, 1, 10}, {200, 1, 20}, {201, 1, 21}, {0, 1, 0},  {500, 1, 21}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.in << (r.toDevice ? " to device" : " to slider"));
        EXPECT_EQ(window->valueRangeConversion(r.in, r.toDevice), r.out);
    }

    // 100 steps over 236 positions: every step comes back as itself.
    RemoteDeviceCapabilitys caps{};
    caps.volume = 100;
    Capabilities(caps);
    slider->setRange(0, 236);
    for (uint32_t s = 1; s < 100; ++s) {
        EXPECT_EQ(window->valueRangeConversion(window->valueRangeConversion(s, 0), 1), s) << s;
    }

    // One step: an endless band; every position but 0 is step 1, every step the top.
    caps.volume = 1;
    Capabilities(caps);
    for (uint32_t p : {1u, 100u, 235u, 236u}) {
        EXPECT_EQ(window->valueRangeConversion(p, 1), 1u) << p;
    }
    EXPECT_EQ(window->valueRangeConversion(0, 1), 0u);
    EXPECT_EQ(window->valueRangeConversion(1, 0), 236u);
    EXPECT_EQ(window->valueRangeConversion(0, 0), 0u);
}

// A mouse release on the slider at x with the given button.
void Release(TestWindow *w, int x, Qt::MouseButton button)
{
    QSlider *s = w->horizontalSliderVolume;
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x, s->height() / 2), button, Qt::NoButton, Qt::NoModifier);
    w->handleVolumeSliderRelease(&e);
}

TEST_F(RemoteFixture, ReleaseMovesTheHandleToTheClickAndSendsTheStep)
{
    ShowRemotePage();
    QSlider *s = window->horizontalSliderVolume;
    const int width = s->width();
    ASSERT_EQ(s->maximum(), width) << "one position per pixel";
    const int middle = width / 2;
    const struct {
        const char *what;
        int from;
        int x;
        Qt::MouseButton button;
        int value;
        const char *sent;
    } rows[] = {
        {"left end", middle, 0, Qt::LeftButton, 0, "SetRemoteSpeakerVolume:0"},
        {"right end", 0, width, Qt::LeftButton, width, "SetRemoteSpeakerVolume:21"},
        {"middle", 0, middle, Qt::LeftButton, middle, "SetRemoteSpeakerVolume:11"},
        {"on the handle", middle, middle + 3, Qt::LeftButton, middle, "SetRemoteSpeakerVolume:11"},
        {"right button: no move, still sent", middle, 0, Qt::RightButton, middle, "SetRemoteSpeakerVolume:11"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        s->setValue(r.from);
        ctrl.requests.clear();
        Release(window.get(), r.x, r.button);
        EXPECT_EQ(s->value(), r.value);
        EXPECT_EQ(ctrl.requests, QStringList{r.sent});
    }
}

TEST_F(RemoteFixture, DeviceVolumesAboveTheSdkLimitAreNotOffered)
{
    RemoteDeviceCapabilitys caps{};
    caps.volume = 250;
    Capabilities(caps);
    EXPECT_EQ(window->Range(), 100u);
    ShowRemotePage();
    ctrl.requests.clear();
    Release(window.get(), window->horizontalSliderVolume->width(), Qt::LeftButton);
    EXPECT_EQ(ctrl.requests, QStringList{"SetRemoteSpeakerVolume:100"});
}

TEST_F(RemoteFixture, HeldAndNormalLookAtScaleOne)
{
    QSlider *s = window->horizontalSliderVolume;
    ASSERT_EQ(s->property("ALLRECTWIN").toRect(), QRect(12, 15, 210, 28));
    const struct {
        std::function<void()> handler;
        QRect geometry;
        const char *sheet;
    } rows[] = {
        {[&] { window->on_horizontalSliderVolume_sliderPressed(); }, QRect(-2, 15, 238, 28),
         "QSlider::groove:horizontal{ height: 2px; left: 14px; right: 14px; }"
         "QSlider::handle:horizontal{ width: 32px; margin: -15px -15px -15px -15px; }"},
        {[&] { window->on_horizontalSliderVolume_sliderReleased(); }, QRect(-1, 15, 236, 28),
         "QSlider::groove:horizontal{ height: 2px; left: 13px; right: 13px; }"
         "QSlider::handle:horizontal{ width: 30px; margin: -14px -14px -14px -14px; }"},
        {[&] { window->on_horizontalSliderVolume_sliderMoved(); }, QRect(-2, 15, 238, 28),
         "QSlider::groove:horizontal{ height: 2px; left: 14px; right: 14px; }"
         "QSlider::handle:horizontal{ width: 32px; margin: -15px -15px -15px -15px; }"},
    };
    for (const auto &r : rows) {
        r.handler();
        EXPECT_EQ(s->geometry(), r.geometry);
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), r.geometry.width());
        EXPECT_EQ(s->styleSheet(), r.sheet);
    }
    // A vertical slider keeps whatever it has.
    s->setOrientation(Qt::Vertical);
    const QRect before = s->geometry();
    const QString sheet = s->styleSheet();
    window->on_horizontalSliderVolume_sliderReleased();
    EXPECT_EQ(s->geometry(), before);
    EXPECT_EQ(s->styleSheet(), sheet);
}

TEST_F(RemoteFixture, VolumeReportsMoveTheSliderUnlessItStandsInTheBand)
{
    QSlider *s = window->horizontalSliderVolume;
    s->setRange(0, 201);
    const struct {
        int from;
        int report;
        int value;
        const char *button;
    } rows[] = {
        {142, 15, 142, "pushButtonMuter"}, // already in the band of 15: kept exactly
        {142, 10, 95, "pushButtonMuter"},
        {60, 0, 0, "pushButtonUnMuter"},
        {0, 21, 201, "pushButtonMuter"},
        {80, -4, 0, "pushButtonUnMuter"}, // no volume below 0
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.report);
        s->setValue(r.from);
        OnSdkThread([&] { window->HandleUpdateSpeakerVolumeNotify(r.report); });
        EXPECT_EQ(s->value(), r.value);
        EXPECT_EQ(window->pushButtonMuter->objectName(), r.button);
        EXPECT_EQ(window->m_remoteVolume, static_cast<uint32_t>(std::max(r.report, 0)));
    }
}

// ---- Capabilities

struct CapsRow {
    const char *what;
    uint32_t cam, mic, volume;
    bool camera, microphone, row, opener;
    uint32_t range;
};

TEST_F(RemoteFixture, CapabilitiesShapeTheRemoteControls)
{
    const CapsRow rows[] = {
        {"camera only", 1, 0, 0, true, false, true, true, 21},
        {"nothing", 0, 0, 0, false, false, false, false, 21},
        {"volume only", 0, 0, 15, false, false, false, true, 15},
        {"camera 2 counts for the row, not the button", 2, 0, 0, false, false, true, true, 21},
        {"both with volume", 1, 1, 30, true, true, true, true, 30},
    };
    for (const CapsRow &r : rows) {
        SCOPED_TRACE(r.what);
        RemoteDeviceCapabilitys caps{};
        caps.camera = r.cam;
        caps.microphone = r.mic;
        caps.volume = r.volume;
        Capabilities(caps);
        EXPECT_EQ(!window->pushButtonOpenVideo->isHidden(), r.camera);
        EXPECT_EQ(!window->labelCamera->isHidden(), r.camera);
        EXPECT_EQ(!window->pushButtonMute->isHidden(), r.microphone);
        EXPECT_EQ(!window->labelMicrophone->isHidden(), r.microphone);
        EXPECT_EQ(!window->widget_7->isHidden(), r.row);
        EXPECT_EQ(!window->widgetOpenRemotoControl->isHidden(), r.opener);
        EXPECT_EQ(window->Range(), r.range);
    }
}

struct ByomRow {
    const char *what;
    int shareStatus;
    uint32_t support, switchOn, driver, driverError;
    bool shown;
    bool errorText; // the label shows the driver-error text (else "Support BYOM function")
};

TEST_F(RemoteFixture, ByomHintFollowsTheShareStatusAndTheBYOMFields)
{
    const ByomRow rows[] = {
        {"all on", 0, 1, 1, 1, 0, true, false},
        {"switch off", 0, 1, 0, 1, 0, false, false},
        {"driver not ready", 1, 1, 1, 0, 0, false, false},
        {"driver error wins", 0, 0, 0, 0, 1, true, true},
        {"status 3 follows the driver alone and keeps the text", 3, 0, 0, 1, 0, true, true},
        {"status 3 without driver", 3, 1, 1, 0, 1, false, true},
        {"back to status 0", 0, 1, 1, 1, 0, true, false},
    };
    for (const ByomRow &r : rows) {
        SCOPED_TRACE(r.what);
        ctrl.shareStatus = r.shareStatus;
        RemoteDeviceCapabilitys caps{};
        caps.isSupportBYOM = r.support;
        caps.byomSwitchStatus = r.switchOn;
        caps.byomDriverStatus = r.driver;
        caps.isBYOMDriverError = r.driverError;
        Capabilities(caps);
        EXPECT_EQ(!window->widgetBYOMTips->isHidden(), r.shown);
        EXPECT_EQ(window->labelBYOMTips->text().contains(QStringLiteral("The BYOM driver is abnormal")), r.errorText);
        EXPECT_EQ(config->getTempData().isSupportBYOM, r.support != 0);
        EXPECT_EQ(config->getTempData().isSwitchOpen, r.switchOn != 0);
    }
    // The return to the code page refreshes the hint alone.
    ctrl.shareStatus = 0;
    window->widgetBYOMTips->hide();
    window->freshBYOMStates();
    EXPECT_FALSE(window->widgetBYOMTips->isHidden());
}

TEST_F(RemoteFixture, MirrorControlSupportPicksTheTilesAndItsWithdrawalClosesItOnce)
{
    QSignalSpy closes(window.get(), SIGNAL(signalRemoteMirrorControlStatusChange()));
    const struct {
        uint32_t support, status;
        int page;
        int closes;
    } rows[] = {{1, 1, 1, 0}, {1, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 2}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.support << "/" << r.status);
        RemoteDeviceCapabilitys caps{};
        caps.imageCtlSupport = r.support;
        caps.imageCtlStatus = r.status;
        Capabilities(caps);
        EXPECT_EQ(window->stackedWidget_2->currentIndex(), r.page);
        EXPECT_EQ(closes.count(), r.closes);
    }
}

TEST_F(RemoteFixture, CapabilityLogAndNullRecord)
{
    CapturedLog log;
    OnSdkThread([&] { window->HandRemoteDeviceCapability(nullptr); });
    RemoteDeviceCapabilitys caps{};
    caps.camera = 1;
    caps.microphone = 2;
    caps.volume = 3;
    caps.transcode = 4;
    caps.isSupportBYOM = 5;
    caps.byomSwitchStatus = 6;
    caps.byomDriverStatus = 7;
    caps.imageCtlSupport = 8;
    caps.imageCtlStatus = 9;
    caps.maxBrightness = 10;
    caps.mirrorSupportAnnotate = 11;
    caps.isBYOMDriverError = 12;
    Capabilities(caps);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "capabilitys = nullptr"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "remote dev cap : hasCam : 1 hasMic: 2 maxVolume: 3 isSupportTranscode: 4 isSupportBYOM: 5 "
                        "BYOMSwitchStatus : 6 BYOMDriverStatus : 7 isSupportMirrorControl : 8 mirrorControlStatus : 9 "
                        "maxBrightness : 10 mirrorSupportAnnotate : 11 isBYOMDriverError : 12"),
              lines.end());
}

TEST_F(RemoteFixture, WithoutAControllerCapabilitiesShapeOnlyTheControls)
{
    window.reset();
    window = std::make_unique<TestWindow>(nullptr);
    window->stackedWidget_2->setCurrentIndex(0);
    window->widgetBYOMTips->hide();
    RemoteDeviceCapabilitys caps{};
    caps.microphone = 1;
    caps.volume = 9;
    caps.isSupportBYOM = caps.byomSwitchStatus = caps.byomDriverStatus = 1;
    caps.imageCtlSupport = 1;
    Capabilities(caps);
    EXPECT_FALSE(window->pushButtonMute->isHidden());
    EXPECT_EQ(window->Range(), 9u);
    EXPECT_TRUE(window->widgetBYOMTips->isHidden());
    EXPECT_EQ(window->stackedWidget_2->currentIndex(), 0);
    EXPECT_FALSE(config->getTempData().isSupportBYOM);
}

TEST_F(RemoteFixture, MouseCapabilitiesCountOnlyOne)
{
    QSignalSpy style(window.get(), SIGNAL(signalMouseSupportChoice(bool)));
    QSignalSpy support(window.get(), SIGNAL(signalDeviceTypeIsSupportMouse(bool)));
    OnSdkThread([&] {
        for (int v : {0, 1, 2}) {
            window->HandleMouseStyleCapability(v);
            window->HandleMouseSupportCapability(v);
        }
    });
    ASSERT_EQ(style.count(), 3);
    ASSERT_EQ(support.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(style.at(i).at(0).toBool(), i == 1);
        EXPECT_EQ(support.at(i).at(0).toBool(), i == 1);
    }
}

TEST_F(RemoteFixture, AudioNoticeReachesTheEnabledPromptAfterItsDelay)
{
    // The prompt stands alone on the screen (no parent).
    auto promptShown = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<AudioRecognitionDialog *>(w) != nullptr && w->isVisible()) {
                return true;
            }
        }
        return false;
    };
    QSignalSpy shown(window.get(), SIGNAL(signalShowInfoDialog(QString)));
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        window->AudioRecognitionChange(enabled);
        Drain();
        shown.clear();
        std::thread sdk([&] { window->HandleOnAudioDeviceStatusNotify(false, "Speakers (USB)"); });
        sdk.join();
        // The SDK's thread only hands the notice over; it reaches the prompt through the GUI
        // thread's delay.
        EXPECT_EQ(shown.count(), 0);
        ASSERT_TRUE(QtWaitFor([&] { return shown.count() == 1; }, 10000));
        EXPECT_EQ(shown.at(0).at(0).toString(), "Speakers (USB)");
        Drain();
        EXPECT_EQ(promptShown(), enabled);
        // Available again: an empty name hides it.
        OnSdkThread([&] { window->HandleOnAudioDeviceStatusNotify(true, "Speakers (USB)"); });
        ASSERT_TRUE(QtWaitFor([&] { return shown.count() == 2; }, 10000));
        Drain();
        EXPECT_FALSE(promptShown());
    }
}

} // namespace
