// The main window's code buttons, full code list, share page looks and disconnect notice on a
// nested X display of ROAD_TEST_DPI (96 or 144: scale 1.0 or 1.5) with the program's look:
// the full list's place at that scale, and photographs of each state in ROAD_SHOTS_DIR.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <thread>

#include "AppLook.h"
#include "ErrorDialog.h"
#include "MainWindow.h"
#include "UltrasoundCodeDialog.h"
#include "gui_test_shots.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"
#include "vyra_test_paths.h"

namespace {

using namespace settings_test;
using namespace device::vyra;

void Shoot(QWidget &w, const QString &name)
{
    gui_test::Shoot(w, QString::fromUtf8(ROAD_SHOTS_DIR), name, ROAD_TEST_DPI);
}

class ShotWindow : public MainWindow {
public:
    explicit ShotWindow(ShareServiceController *c) : MainWindow(c, nullptr) {}
    using MainWindow::applyConnectLabel;
    using MainWindow::codeListGeometry;
    using MainWindow::dealNeworkDisconnect;
    using MainWindow::dealOnSharingDisplay;
    using MainWindow::dealUpdateCodeList;
    using MainWindow::showShareWindow;
    double Rate() const { return m_appliedRate; }
};

#define ROAD_CAT(a, b) a##b
#define ROAD_SUITE(a, b) ROAD_CAT(a, b)

TEST(ROAD_SUITE(MainWindowRoadAt, ROAD_TEST_DPI), CodesShareAndNotices)
{
    qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
    QStringList calls;
    RecordingController ctrl(&calls);
    wlan_test::SysTree sys; // no WLAN: no prompt over the photographs
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    Config *config = StartConfig(ShareValues(), &ctrl);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(vyra::client::InstallAppLook(*app, 2));
    config->setAgreePrivacy(true);
    config->setOpenOfP2PCard(1);
    config->setP2PEnable(1);
    config->setOpenOfUltrasound(1);
    config->setAutohide(false);
    auto window = std::make_unique<ShotWindow>(&ctrl);
    ASSERT_TRUE(window->checkPrivacyAndInit());
    window->move(100, 40);

    window->dealUpdateCodeList({"12345678"});
    window->slotOnUltrasoundScanResult("ABCDEFGH");
    Shoot(*window, "road_code_buttons");

    window->dealUpdateCodeList({"12345678", "23456789", "345678"});
    window->on_pushButtonExpand_clicked();
    auto *panel = window->findChild<UltrasoundCodeDialog *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), ShotWindow::codeListGeometry(4, window->Rate()));
    Shoot(*window, "road_full_code_list");
    panel->on_pushButtonPackUp_clicked();

    window->showShareWindow();
    window->applyConnectLabel(window->tr("Connect:") +
                              QStringLiteral("The large meeting room on the third floor of the east wing"));
    Shoot(*window, "road_share_offered");
    window->dealOnSharingDisplay();
    Shoot(*window, "road_sharing");

    window->dealNeworkDisconnect();
    auto *toast = window->findChild<ErrorDialog *>();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    Shoot(*window, "road_network_lost");
    Shoot(*toast, "road_network_lost_toast");

    window.reset();
    StopConfig();
}

} // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}}, ROAD_TEST_DPI})
