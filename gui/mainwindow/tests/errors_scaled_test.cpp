// The main window's secondary windows on a nested X display of ERRORS_TEST_DPI (96 or 144: scale
// 1.0 or 1.5) with two monitors side by side, 1920 x 1080 and 1024 x 576: where the failure form,
// the menu and the upload window go, the mirror refused on a screen below 800 x 600, and
// photographs of the windows the main window opens in ERRORS_SHOTS_DIR for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <memory>

#include "AboutDialog.h"
#include "AppLook.h"
#include "CertUpdateDialog.h"
#include "CheckDeviceInfoDialog.h"
#include "FailurePromptForm.h"
#include "HelpInterfaceDialog.h"
#include "MirrorShowDialog.h"
#include "QHelpDialog.h"
#include "SettingMenuDialog.h"
#include "UploadingLogsDialog.h"
#include "errors_test_util.h"
#include "gui_test_shots.h"
#include "privacyStatementdialog.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"
#include "vyra_test_paths.h"

namespace {

using namespace settings_test;
using namespace errors_test;

constexpr double kRate = ERRORS_TEST_DPI / 96.0;

void Shoot(QWidget &w, const QString &name)
{
    gui_test::Shoot(w, QString::fromUtf8(ERRORS_SHOTS_DIR), name, ERRORS_TEST_DPI);
}

// The suites are named by their scale: one program holds a copy of this source per scale.
#define ERRORS_CAT(a, b) a##b
#define ERRORS_SUITE(a, b) ERRORS_CAT(a, b)
#define ERRORS_FIXTURE ERRORS_SUITE(ScaledAt, ERRORS_TEST_DPI)

class ERRORS_FIXTURE : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterScreenTypes();
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
        app = qobject_cast<QApplication *>(QCoreApplication::instance());
        ASSERT_TRUE(vyra::client::InstallAppLook(*app, 2));
        window = std::make_unique<TestWindow>(&ctrl);
        window->show();
        window->move(100, 40);
        gui_test::Settle();
        ASSERT_LT(std::fabs(window->getCurrentRate(window.get()) - kRate), 0.01);
        calls.clear();
    }
    void TearDown() override
    {
        // The device answers the window's disconnect at once, as a room device does: a window
        // that ends while connected then does not wait out its bound for a device that never does.
        ctrl.onDisconnect = [w = window.get()] { w->HandleDisConnectResult(); };
        window.reset();
        StopConfig();
    }
    static bool OnScreen(QPoint p) { return QGuiApplication::screenAt(p) != nullptr; }

    wlan_test::SysTree sys; // no WLAN: no prompt over the photographs
    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    QApplication *app = nullptr;
    std::unique_ptr<TestWindow> window;
};

TEST_F(ERRORS_FIXTURE, FailureFormOverTheWindowAndKeptOnAScreen)
{
    window->dealError(static_cast<ShareAppErr>(1));
    auto *form = window->findChild<FailurePromptForm *>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    gui_test::Settle();
    EXPECT_EQ(form->pos().x() + form->getWindowCenter().x(), window->pos().x() + window->getWindowCenter().x());
    EXPECT_EQ(form->pos().y(), window->lineNumShow1->mapToGlobal(QPoint(0, 0)).y() + 4);
    Shoot(*form, QStringLiteral("errors_failure_form"));
    Shoot(*window, QStringLiteral("errors_window_under_form"));
    form->close();
    // Low on the small right monitor the form's centre would lie below it, on no screen: it is
    // centred on the screen under the window's centre (none here: the primary one).
    window->move(1950, 380);
    gui_test::Settle();
    window->dealError(static_cast<ShareAppErr>(0));
    gui_test::Settle();
    const QPoint centre = form->pos() + form->getWindowCenter();
    EXPECT_TRUE(OnScreen(centre)) << centre.x() << "," << centre.y();
    EXPECT_EQ(centre, QGuiApplication::primaryScreen()->geometry().center());
}

TEST_F(ERRORS_FIXTURE, MenuAndUploadPlacedByTheScale)
{
    config->setUpdate(true);
    window->on_pushButtonMore_clicked();
    auto *menu = Find<SettingMenuDialog>();
    ASSERT_NE(menu, nullptr);
    gui_test::Settle();
    const QPoint menuOffset(static_cast<int>(std::lround(30 * kRate)), static_cast<int>(std::lround(40 * kRate)));
    EXPECT_EQ(menu->pos(), window->pos() + menuOffset);
    if (ERRORS_TEST_DPI == 144) {
        EXPECT_EQ(menuOffset, QPoint(45, 60));
    }
    Shoot(*menu, QStringLiteral("errors_menu_red_dot"));
    window->on_pushButtonMore_clicked();

    ModalAnswer answer;
    answer.Next<privacyStatementdialog>([](privacyStatementdialog *d) {
        d->findChild<QCheckBox *>(QStringLiteral("checkBoxPrivacy"))->setChecked(true);
        d->on_pushButtonOK_clicked();
    });
    window->slotUploadLog();
    auto *upload = window->findChild<UploadingLogsDialog *>();
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(upload->isVisible());
    gui_test::Settle();
    const int down = static_cast<int>(std::lround(50 * kRate));
    if (ERRORS_TEST_DPI == 144) {
        EXPECT_EQ(down, 75);
    }
    EXPECT_EQ(upload->pos() + upload->getWindowCenter(), window->pos() + window->getWindowCenter() + QPoint(0, down));
}

TEST_F(ERRORS_FIXTURE, MirrorRefusedOnAScreenBelow800By600)
{
    window->move(1920 + 20, 0); // the window's centre on the 1024 x 576 monitor
    gui_test::Settle();
    ASSERT_EQ(QGuiApplication::screenAt(window->pos() + window->getWindowCenter())->geometry().size(),
              QSize(1024, 576));
    window->on_pushButtonmirrorControl_clicked();
    EXPECT_FALSE(calls.contains("StartReverseShareing"));
    auto *tip = window->findChild<QHelpDialog *>();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(Texts(tip).contains("800 * 600")) << Texts(tip).toStdString();
    // On the large monitor the request goes out.
    window->move(100, 40);
    gui_test::Settle();
    window->on_pushButtonmirrorControl_clicked();
    EXPECT_TRUE(calls.contains("StartReverseShareing"));
}

TEST_F(ERRORS_FIXTURE, WindowsOpenedFromTheMainWindow)
{
    // The certificate prompt, photographed while it runs.
    CertInfo info{};
    info.subject = "CN=room.example.test";
    info.issuer = "CN=Example Test CA";
    info.startTime = {2024, 1, 1, 0, 0, 0, 1704067200};
    info.endTime = {2034, 1, 1, 0, 0, 0, 2019686400};
    ModalAnswer answer;
    answer.Next<CertUpdateDialog>([](CertUpdateDialog *d) {
        Shoot(*d, QStringLiteral("errors_cert_prompt"));
        d->reject();
    });
    window->dealVerification(&info);
    EXPECT_EQ(answer.answered, 1);

    window->dealUpGrade(QStringLiteral("V9.0.0.1"));
    auto *upgrade = window->findChild<QDialog *>(QStringLiteral("Upgradedialog"));
    ASSERT_NE(upgrade, nullptr);
    ASSERT_TRUE(upgrade->isVisible());
    // A notice beside the share page, not a modal window over it.
    EXPECT_FALSE(upgrade->isModal());
    EXPECT_TRUE(upgrade->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(upgrade->frameGeometry().intersects(window->frameGeometry()))
        << upgrade->frameGeometry().x() << "," << upgrade->frameGeometry().y() << " window "
        << window->frameGeometry().x() << "," << window->frameGeometry().width();
    ASSERT_NE(nullptr, QGuiApplication::screenAt(upgrade->frameGeometry().center()));
    EXPECT_TRUE(QGuiApplication::screenAt(upgrade->frameGeometry().center())->availableGeometry().contains(upgrade->frameGeometry()));
    Shoot(*upgrade, QStringLiteral("errors_upgrade_prompt"));
    upgrade->hide();
    Shoot(*window, QStringLiteral("errors_window_more_marked"));

    window->slotCheckDeviceInfo();
    ASSERT_NE(window->m_checkDeviceInfoDialog, nullptr);
    Shoot(*window->m_checkDeviceInfoDialog, QStringLiteral("errors_diagnosis"));
    window->m_checkDeviceInfoDialog->close();

    window->on_pushButtonHelp_clicked();
    auto *help = window->findChild<HelpInterfaceDialog *>();
    ASSERT_NE(help, nullptr);
    Shoot(*help, QStringLiteral("errors_help"));
    help->close();

    window->slotAbout();
    auto *about = window->findChild<AboutDialog *>();
    ASSERT_NE(about, nullptr);
    Shoot(*about, QStringLiteral("errors_about"));
    about->close();

    // The mirror window bound to the window after the first decoded frame.
    window->slotStartReverseShareingResult(0, ViewSize{1920, 1080});
    window->slotShowMirrorControlWindow();
    auto *mirror = Find<MirrorShowDialog>();
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(mirror->isVisible());
    EXPECT_TRUE(calls.contains("BindRender"));
    Shoot(*mirror, QStringLiteral("errors_mirror_window"));
    Shoot(*window, QStringLiteral("errors_window_mirroring"));
    window->slotStopReverseSharingResult(0);
}

} // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}, {1024, 576}}, ERRORS_TEST_DPI})
