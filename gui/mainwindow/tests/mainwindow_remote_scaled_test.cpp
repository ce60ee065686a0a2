// The main window's remote controller on a nested X display of MAINWINDOW_TEST_DPI (96 or 144:
// scale 1.0 or 1.5) with the program's look: the round buttons' circle and the slider's held and
// normal looks at that scale, and photographs in MAINWINDOW_SHOTS_DIR of the remote page in its
// button states and of the share page's BYOM hint variants, in English and Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "AppLook.h"
#include "MainWindow.h"
#include "gui_test_shots.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"
#include "vyra_test_paths.h"

namespace {

using namespace settings_test;
using namespace device::vyra;

constexpr double kRate = MAINWINDOW_TEST_DPI / 96.0;

// Records the microphone requests besides what the settings' controller records.
class Controller : public RecordingController {
public:
    using RecordingController::RecordingController;
    int SetRemoteMicMute(bool m) override
    {
        mic << m;
        return 0;
    }
    QList<bool> mic;
};

void Shoot(QWidget &w, const QString &name)
{
    gui_test::Shoot(w, QString::fromUtf8(MAINWINDOW_SHOTS_DIR), name, MAINWINDOW_TEST_DPI);
}

void OnSdkThread(const std::function<void()> &f)
{
    vyra::test::OnSdkThread(f);
    vyra::test::Drain();
}

void Status(MainWindow &w, int mute, int camMute, int volume, int speakerMute)
{
    RemoteServiceStatus s{};
    s.isMute = mute;
    s.isCameraMute = camMute;
    s.volume = volume;
    s.isSpeakerMute = speakerMute;
    OnSdkThread([&] { w.HandleGetRemoteSericeStatusResult(&s); });
}

void Capabilities(MainWindow &w, RemoteDeviceCapabilitys caps)
{
    OnSdkThread([&] { w.HandRemoteDeviceCapability(&caps); });
}

#define MW_CAT(a, b) a##b
#define MW_SUITE(a, b) MW_CAT(a, b)

class MW_SUITE(RemoteScaledAt, MAINWINDOW_TEST_DPI) : public ::testing::Test {
protected:
    void SetUp() override
    {
        qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
        config->setAgreePrivacy(true);
    }
    void TearDown() override
    {
        Close();
        StopConfig();
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        vyra::client::InstallAppLook(*app, 2);
    }
    // The device answers the window's disconnect at once, as a room device does: a window that
    // ends while connected then does not wait out its bound for a device that never does.
    void Close()
    {
        ctrl.onDisconnect = [w = window.get()] { w->HandleDisConnectResult(); };
        window.reset();
    }
    void Open(int language)
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        ASSERT_TRUE(vyra::client::InstallAppLook(*app, language));
        window = std::make_unique<MainWindow>(&ctrl, nullptr);
        ASSERT_LT(std::fabs(window->getCurrentRate(window.get()) - kRate), 0.01);
        ASSERT_TRUE(window->checkPrivacyAndInit());
        window->move(100, 40);
        RemoteDeviceCapabilitys caps{};
        caps.camera = 1;
        caps.microphone = 1;
        caps.volume = 21;
        Capabilities(*window, caps);
    }

    wlan_test::SysTree sys; // no WLAN: no prompt over the photographs
    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MW_SUITE(RemoteScaledAt, MAINWINDOW_TEST_DPI), RoundButtonCircleGrowsWithTheScale)
{
    Open(2);
    window->stackedWidget->setCurrentIndex(2);
    gui_test::Settle();
    QPushButton *mic = window->pushButtonMute;
    const QPoint centre = mic->mapToGlobal(mic->rect().center());
    const int radius = static_cast<int>(36 * kRate);
    for (const auto &p : {std::make_pair(radius - 1, true), std::make_pair(radius, false)}) {
        SCOPED_TRACE(p.first);
        ctrl.mic.clear();
        QCursor::setPos(centre + QPoint(p.first, 0));
        ASSERT_TRUE(vyra::test::QtWaitFor([&] { return QCursor::pos() == centre + QPoint(p.first, 0); }));
        window->on_pushButtonMute_clicked();
        EXPECT_EQ(ctrl.mic.size(), p.second ? 1 : 0);
    }
}

TEST_F(MW_SUITE(RemoteScaledAt, MAINWINDOW_TEST_DPI), SliderLooksFollowTheScale)
{
    Open(2);
    QSlider *s = window->horizontalSliderVolume;
    const QRect r = s->property("ALLRECTWIN").toRect();
    ASSERT_EQ(r, QRect(12, 15, 210, 28));
    // Held, then normal: the handle grows by a tenth and the groove's insets with it.
    struct Look {
        QRect geometry;
        int inset;
    };
    const Look looks96[] = {{QRect(-2, 15, 238, 28), 14}, {QRect(-1, 15, 236, 28), 13}};
    const Look looks144[] = {{QRect(-3, 22, 357, 42), 21}, {QRect(-1, 22, 353, 42), 19}};
    const Look *looks = MAINWINDOW_TEST_DPI == 144 ? looks144 : looks96;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "held" : "normal");
        i == 0 ? window->on_horizontalSliderVolume_sliderPressed() : window->on_horizontalSliderVolume_sliderReleased();
        EXPECT_EQ(s->geometry(), looks[i].geometry);
        EXPECT_EQ(s->maximum(), s->width());
        EXPECT_TRUE(s->styleSheet().contains(QStringLiteral("left: %1px; right: %1px;").arg(looks[i].inset)))
            << s->styleSheet().toStdString();
    }
}

TEST_F(MW_SUITE(RemoteScaledAt, MAINWINDOW_TEST_DPI), RemotePageAndBYOMHintPhotographs)
{
    for (int language : {2, 1}) {
        const QString tag = language == 1 ? QStringLiteral("zh") : QStringLiteral("en");
        SCOPED_TRACE(tag.toStdString());
        Open(language);
        window->on_pushButtonOpenRemoteControl_clicked();
        OnSdkThread([&] { window->HandleDevConfStatusNotify(static_cast<ConfSate>(1), AuxState{}); });
        Status(*window, 0, 0, 12, 0);
        ASSERT_EQ(window->stackedWidget->currentIndex(), 2);
        Shoot(*window, QStringLiteral("remote_all_on_") + tag);
        Status(*window, 1, 1, 12, 1);
        EXPECT_EQ(window->horizontalSliderVolume->value(), 0);
        Shoot(*window, QStringLiteral("remote_all_muted_") + tag);
        Status(*window, 0, 1, 21, 0);
        window->on_horizontalSliderVolume_sliderPressed();
        Shoot(*window, QStringLiteral("remote_slider_held_") + tag);
        window->on_horizontalSliderVolume_sliderReleased();

        window->stackedWidget->setCurrentIndex(1);
        RemoteDeviceCapabilitys caps{};
        caps.camera = caps.microphone = 1;
        caps.isSupportBYOM = caps.byomSwitchStatus = caps.byomDriverStatus = 1;
        Capabilities(*window, caps);
        ASSERT_FALSE(window->widgetBYOMTips->isHidden());
        Shoot(*window, QStringLiteral("share_byom_supported_") + tag);
        caps.isBYOMDriverError = 1;
        Capabilities(*window, caps);
        ASSERT_FALSE(window->widgetBYOMTips->isHidden());
        Shoot(*window, QStringLiteral("share_byom_driver_error_") + tag);
        caps.imageCtlSupport = 1;
        caps.isBYOMDriverError = 0;
        Capabilities(*window, caps);
        Shoot(*window, QStringLiteral("share_byom_tiles_") + tag);
        Close();
    }
}

} // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}}, MAINWINDOW_TEST_DPI})
