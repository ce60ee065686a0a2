// The main window on a nested X display of MAINWINDOW_TEST_DPI (96 or 144: scale 1.0 or 1.5) with
// the program's look, in English and Chinese: the scale it applies, and a photograph of the code
// page, the share page with each of its inner pages, the remote page and the consent stage in
// MAINWINDOW_SHOTS_DIR for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <memory>

#include "AppLook.h"
#include "LicenseAgreementDialog.h"
#include "MainWindow.h"
#include "gui_test_shots.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"
#include "vyra_test_paths.h"

namespace {

using namespace settings_test;

constexpr double kRate = MAINWINDOW_TEST_DPI / 96.0;

void Shoot(QWidget &w, const QString &name)
{
    gui_test::Shoot(w, QString::fromUtf8(MAINWINDOW_SHOTS_DIR), name, MAINWINDOW_TEST_DPI);
}

#define MW_CAT(a, b) a##b
#define MW_SUITE(a, b) MW_CAT(a, b)

TEST(MW_SUITE(MainWindowScaledAt, MAINWINDOW_TEST_DPI), PagesAndConsentInBothLanguages)
{
    qRegisterMetaType<device::vyra::ShareAppScreenType>("ShareAppScreenType");
    QStringList calls;
    RecordingController ctrl(&calls);
    wlan_test::SysTree sys; // no WLAN: no prompt over the photographs
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    for (int language : {2, 1}) {
        const QString tag = language == 1 ? QStringLiteral("zh") : QStringLiteral("en");
        SCOPED_TRACE(tag.toStdString());
        Config *config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(vyra::client::InstallAppLook(*app, language));
        config->setAgreePrivacy(false);
        auto window = std::make_unique<MainWindow>(&ctrl, nullptr);
        EXPECT_LT(std::fabs(window->getCurrentRate(window.get()) - kRate), 0.01);
        // No compositing manager on this display: the opaque frame, its size fixed to the content.
        EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        const QMargins frame = window->gridLayoutMain->contentsMargins();
        EXPECT_EQ(window->height(), window->widgetWindow->height() + frame.top() + frame.bottom());

        bool shot = false;
        QTimer::singleShot(0, window.get(), [&] {
            auto *consent = window->findChild<LicenseAgreementDialog *>();
            ASSERT_NE(consent, nullptr);
            Shoot(*consent, QStringLiteral("mainwindow_consent_") + tag);
            shot = true;
            consent->accept();
        });
        ASSERT_TRUE(window->checkPrivacyAndInit());
        EXPECT_TRUE(shot);
        window->move(100, 40);
        Shoot(*window, QStringLiteral("mainwindow_code_") + tag);
        window->stackedWidget->setCurrentIndex(1);
        window->stackedWidget_2->setCurrentIndex(0);
        Shoot(*window, QStringLiteral("mainwindow_share_remote_opener_") + tag);
        window->stackedWidget_2->setCurrentIndex(1);
        Shoot(*window, QStringLiteral("mainwindow_share_tiles_") + tag);
        window->stackedWidget->setCurrentIndex(2);
        window->pushButtonLeaveTheMeeting->show();
        Shoot(*window, QStringLiteral("mainwindow_remote_") + tag);
        window.reset();
        StopConfig();
    }
    vyra::client::InstallAppLook(*app, 2);
}

// Three characters typed of eight, then the window rescaled on this display: the typed boxes in
// the plain style, the others grey, every box's font the base 25 px times the scale, truncated.
TEST(MW_SUITE(MainWindowScaledAt, MAINWINDOW_TEST_DPI), RescaleSizesTheCodeBoxes)
{
    QStringList calls;
    RecordingController ctrl(&calls);
    wlan_test::SysTree sys;
    ASSERT_NE(StartConfig(ShareValues(), &ctrl), nullptr);
    auto window = std::make_unique<MainWindow>(&ctrl, nullptr);
    window->show();
    for (QPushButton *key : {window->pushButtonNum1, window->pushButtonNum2, window->pushButtonNum3}) {
        key->click();
    }
    QLabel *boxes[] = {window->labelNumShow1, window->labelNumShow2, window->labelNumShow3, window->labelNumShow4,
                       window->labelNumShow5, window->labelNumShow6, window->labelNumShow7, window->labelNumShow8};
    EXPECT_EQ(boxes[2]->text(), QStringLiteral("3"));
    for (QLabel *box : boxes) {
        box->setStyleSheet(QStringLiteral("untouched"));
    }
    window->resizeWindow();
    const QString size = QStringLiteral("font-size:%1px;").arg(static_cast<int>(25 * kRate));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QString sheet = boxes[i]->styleSheet();
        EXPECT_TRUE(sheet.contains(size)) << sheet.toStdString();
        EXPECT_EQ(sheet.contains(QStringLiteral("color:#b8bdc2;")), i >= 3);
    }
    window.reset();
    StopConfig();
}

} // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}}, MAINWINDOW_TEST_DPI})
