// The main window's code buttons, full code list, share page looks and disconnect notice on a
// nested X display of ROAD_TEST_DPI (96 or 144: scale 1.0 or 1.5) with the program's look:
// the full list's place at that scale, and photographs of each state in ROAD_SHOTS_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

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
    // The device line takes the row up to the disconnect button; a name is elided only when it
    // does not fit there, and the tool tip then breaks it where a line may break.
    struct NameRow {
        const char *name;
        bool shortName; // fits at either scale
    } names[] = {
        {"Salle 4", true},
        {"会议室 A", true},
        {"Salle de réunion du conseil d'administration – Étage 2", false},
        {"Conference Room B on the third floor of the east wing", false},
        {"东区三楼大会议室（靠近楼梯，可容纳四十人）", false},
    };
    for (const NameRow &n : names) {
        SCOPED_TRACE(n.name);
        const QString full = window->tr("Connect:") + QLatin1Char(' ') + QString::fromUtf8(n.name);
        window->applyConnectLabel(full);
        gui_test::Settle();
        QLabel *label = window->labelConnectID;
        QWidget *row = label->parentWidget();
        EXPECT_GE(label->width() + window->widgetDisconnect->width() + static_cast<int>(40 * window->Rate()),
                  row->width());
        const QFontMetrics metrics(label->font());
        if (n.shortName) {
            EXPECT_EQ(full, label->text());
            EXPECT_TRUE(label->toolTip().isEmpty());
            continue;
        }
        ASSERT_GT(metrics.horizontalAdvance(full), label->width());
        EXPECT_EQ(metrics.elidedText(full, Qt::ElideMiddle, label->width()), label->text());
        const QString tip = label->toolTip();
        for (const QString &line : tip.split(QLatin1Char('\n'))) {
            EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << line.toStdString();
        }
        // Latin names break at spaces only; CJK between characters.
        EXPECT_TRUE(QString(tip).replace(QLatin1Char('\n'), QLatin1Char(' ')) == full ||
                    QString(tip).remove(QLatin1Char('\n')) == full)
            << tip.toStdString();
        if (QString::fromUtf8(n.name).startsWith(QLatin1String("Conference"))) {
            Shoot(*window, "road_share_long_name");
        }
    }
    window->applyConnectLabel(window->tr("Connect:") + QStringLiteral(" Salle de réunion – Étage 2"));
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
