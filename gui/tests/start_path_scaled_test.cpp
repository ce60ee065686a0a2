// The start-path and information windows on a nested X display of START_TEST_DPI (96, 120 or
// 144: scale 1.0, 1.25, 1.5) with the program's look: the legal documents' font sizes and the
// tray menu's sizes at the screen's scale, and a photograph of each window in START_SHOTS_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>

#include <vector>

#include "AboutDialog.h"
#include "AppLook.h"
#include "CertUpdateDialog.h"
#include "ExitConffirmDialog.h"
#include "FailurePromptForm.h"
#include "HelpInterfaceDialog.h"
#include "LicenseAgreementDialog.h"
#include "PrefferSettingForMac.h"
#include "SettingMenuDialog.h"
#include "TrayIcon.h"
#include "Upgradedialog.h"
#include "privacyStatementdialog.h"
#include "gui_test_shots.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

namespace {

constexpr double kRate = START_TEST_DPI / 96.0;

#define START_CAT(a, b) a##b
#define START_SUITE(a, b) START_CAT(a, b)
#define StartScaled START_SUITE(StartScaledAt, START_TEST_DPI)

void Settle() { gui_test::Settle(); }

void Shoot(QWidget &w, const QString &name) { gui_test::Shoot(w, QString::fromUtf8(START_SHOTS_DIR), name, START_TEST_DPI); }

class StartScaled : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
    }
};

struct FontRow {
    const char *in;
    const char *at96;
    const char *at120;
    const char *at144;
};

const FontRow kFonts[] = {
    {"font-size:14.0px", "font-size: 14px;", "font-size: 17.5px;", "font-size: 21px;"},
    {"font-size:15px", "font-size: 15px;", "font-size: 18.75px;", "font-size: 22.5px;"},
    {"font-size:14px;", "font-size: 14px;;", "font-size: 17.5px;;", "font-size: 21px;;"},
    {"font-size:16.0px", "font-size: 16px;", "font-size: 20px;", "font-size: 24px;"},
    {"font-size: 9pt", "font-size: 9pt;", "font-size: 11.25pt;", "font-size: 13.5pt;"},
    {"font-size:1.5em", "font-size:1.5em", "font-size:1.5em", "font-size:1.5em"},
};

TEST_F(StartScaled, DocumentFontSizesFollowTheScreen)
{
    privacyStatementdialog viewer(nullptr);
    viewer.show();
    Settle();
    for (const FontRow &r : kFonts) {
        const char *want = START_TEST_DPI == 144 ? r.at144 : START_TEST_DPI == 120 ? r.at120 : r.at96;
        EXPECT_EQ(QString::fromLatin1(want), viewer.adaptFontSize(QString::fromLatin1(r.in))) << r.in;
    }
    viewer.hide();
}

TEST_F(StartScaled, TrayMenuSizes)
{
    QObject main;
    TrayIcon tray(QStringLiteral("t"), &main);
    QMenu *menu = tray.currentMenu();
    ASSERT_NE(nullptr, menu);
    const int n = tray.entryCount();
    // The entry count follows the zone and language the run was given, where it was given one.
    const QByteArray expected = qgetenv("START_TRAY_ENTRIES");
    if (!expected.isEmpty()) {
        EXPECT_EQ(expected.toInt(), n);
    }
    EXPECT_EQ(QStringLiteral("QMenu{ width:%1px;height:%2px; background: 0XFFFFFF;}")
                  .arg(static_cast<int>(160 * kRate))
                  .arg(static_cast<int>(n * 40 * kRate)),
              menu->styleSheet());
    if (START_TEST_DPI == 144 && n == 5) {
        EXPECT_EQ(QStringLiteral("QMenu{ width:240px;height:300px; background: 0XFFFFFF;}"), menu->styleSheet());
    }
    const QList<QPushButton *> entries = menu->findChildren<QPushButton *>();
    ASSERT_EQ(n, entries.size());
    for (QPushButton *b : entries) {
        EXPECT_EQ(QSize(qRound(160 * kRate), qRound(40 * kRate)), b->size()) << b->objectName().toStdString();
        EXPECT_EQ(QStringLiteral("qproperty-iconSize:%1px %1px;font-size: %2px;")
                      .arg(qRound(20 * kRate))
                      .arg(static_cast<int>(13 * kRate)),
                  b->styleSheet());
    }
    if (START_TEST_DPI == 144) {
        EXPECT_EQ(QSize(240, 60), entries.front()->size());
        EXPECT_EQ(QStringLiteral("qproperty-iconSize:30px 30px;font-size: 19px;"), entries.front()->styleSheet());
    }
    menu->show();
    Shoot(*menu, QStringLiteral("tray_menu_%1_entries").arg(n));
    tray.setAboutRedDot(true);
    Shoot(*menu, QStringLiteral("tray_menu_%1_entries_red_dot").arg(n));
    menu->hide();
}

// Shown for the first time through showDialog alone: the window is fitted after its layout ran, so
// the whole content shows (measured before, it was a strip of the default child height).
TEST_F(StartScaled, AboutShownFirstThroughShowDialogShowsWhole)
{
    AboutDialog about(nullptr);
    about.resizeWindow();
    about.initVersionInfo(true);
    about.showDialog();
    for (QWidget *w : {static_cast<QWidget *>(about.pushButtonOK), static_cast<QWidget *>(about.labelCopyright),
                       static_cast<QWidget *>(about.labelUpdat)}) {
        const QRect inWindow(w->mapTo(&about, QPoint(0, 0)), w->size());
        EXPECT_TRUE(about.rect().contains(inWindow)) << w->objectName().toStdString() << " " << about.height();
    }
    EXPECT_GE(about.height(), static_cast<int>(300 * kRate));
    about.hide();
}

// The legal-text viewer lays its document out for one scale and loads it again when the scale
// changes, and only then. A viewer not rescaled yet has no scale, so its first rescale is such a
// change: the document shown before it comes back at the screen's scale, as a viewer that was
// rescaled before loading shows it.
TEST_F(StartScaled, ViewerReloadsItsDocumentOnAScaleChange)
{
    privacyStatementdialog reference(nullptr);
    reference.resizeWindow();
    reference.showUserAgreement();
    const QString atScale = reference.EnglishVersionWin->toHtml();
    ASSERT_TRUE(atScale.contains(QStringLiteral("User Agreement"), Qt::CaseInsensitive));

    privacyStatementdialog viewer(nullptr);
    viewer.showUserAgreement();
    viewer.EnglishVersionWin->setPlainText(QStringLiteral("stale"));
    viewer.resizeWindow();
    EXPECT_EQ(2, viewer.showType());
    EXPECT_EQ(atScale, viewer.EnglishVersionWin->toHtml()) << "reloaded at the new scale";

    viewer.EnglishVersionWin->setPlainText(QStringLiteral("stale"));
    viewer.resizeWindow();
    EXPECT_EQ(QStringLiteral("stale"), viewer.EnglishVersionWin->toPlainText()) << "the same scale reloads nothing";

    // The open-source text, in its own view, the same way.
    privacyStatementdialog notice(nullptr);
    notice.showOpenSourceLicense();
    notice.plainTextEdit->setPlainText(QStringLiteral("stale"));
    notice.resizeWindow();
    EXPECT_EQ(3, notice.showType());
    EXPECT_NE(QStringLiteral("stale"), notice.plainTextEdit->toPlainText());
    EXPECT_FALSE(notice.plainTextEdit->toPlainText().trimmed().isEmpty());
}

// Every push button of these windows follows the window's scale: the style sheet's pixel
// minimum must not hold it at its 1.0 height while its text grows.
TEST_F(StartScaled, ButtonsGrowWithTheScale)
{
    LicenseAgreementDialog consent(nullptr);
    AboutDialog about(nullptr);
    about.initVersionInfo(false);
    ExitConffirmDialog exit(nullptr);
    FailurePromptForm failure(nullptr);
    failure.showRetryOrOK(false, true);
    CertUpdateDialog cert(nullptr);
    device::vyra::CertInfo info;
    info.reason = device::vyra::CertReason::Untrusted;
    cert.GetisOverdue(&info);
    const struct {
        QVDialog *window;
        std::vector<const char *> buttons;
    } windows[] = {
        {&consent, {"pushButtonReOK", "pushButtonReCancel"}},
        {&about, {"pushButtonOK"}},
        {&exit, {"pushButtonOK", "pushButtonCancel"}},
        {&failure, {"pushButtonOK"}},
        {&cert, {"pushButtonTrust", "pushButtonOK", "pushButtonCancel"}},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.window->objectName().toStdString());
        w.window->resizeWindow();
        w.window->show();
        Settle();
        for (const char *name : w.buttons) {
            auto *b = w.window->findChild<QPushButton *>(QLatin1String(name));
            ASSERT_NE(nullptr, b) << name;
            ASSERT_TRUE(b->isVisible()) << name;
            // 30 px at 1.0 (the sheet's minimum with its padding and border), scaled.
            EXPECT_GE(b->height(), static_cast<int>(30 * kRate)) << name;
            EXPECT_GE(b->height(), b->fontMetrics().height() + 4) << name;
        }
        w.window->hide();
    }
}

// A window's title is what the task bar and the window manager show a person: never the form's
// internal name or the designer's "Form", and in Chinese when the program runs in Chinese.
TEST_F(StartScaled, EveryWindowHasAUserTitle)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    for (int language : {2, 1}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(vyra::client::InstallAppLook(*app, language));
        const bool zh = language == 1;
        LicenseAgreementDialog consent(nullptr);
        privacyStatementdialog viewer(nullptr);
        AboutDialog about(nullptr);
        ExitConffirmDialog exit(nullptr);
        FailurePromptForm failure(nullptr);
        CertUpdateDialog cert(nullptr);
        Upgradedialog prompt(nullptr);
        SettingMenuDialog menu(nullptr);
        HelpInterfaceDialog help(nullptr);
        const struct {
            QWidget *window;
            const char *title;
            const char *zhTitle;
        } windows[] = {
            {&consent, "License Agreement", "许可协议"}, {&about, "About Corvalink", "关于 Corvalink"},
            {&exit, "Quit Corvalink", "退出 Corvalink"},  {&failure, "Connection Failed", "连接失败"},
            {&cert, "Certificate", "证书"},               {&prompt, "Update Available", "有可用更新"},
            {&menu, "Menu", "菜单"},                      {&help, "Help", "帮助"},
        };
        for (const auto &w : windows) {
            SCOPED_TRACE(w.window->metaObject()->className());
            EXPECT_EQ(QString::fromUtf8(zh ? w.zhTitle : w.title), w.window->windowTitle());
            EXPECT_NE(QLatin1String(w.window->metaObject()->className()), w.window->windowTitle());
        }
        // The viewer's title names the document it shows.
        EXPECT_NE(QStringLiteral("privacyStatementdialog"), viewer.windowTitle());
        EXPECT_FALSE(viewer.windowTitle().trimmed().isEmpty());
    }
    vyra::client::InstallAppLook(*app, 2);
}

// The certificate prompt's warning sign stands on the window's own white, not on the program's
// blue icon square.
TEST_F(StartScaled, CertificateSignOnItsOwnBackground)
{
    CertUpdateDialog cert(nullptr);
    device::vyra::CertInfo info;
    info.reason = device::vyra::CertReason::Untrusted;
    cert.GetisOverdue(&info);
    cert.resizeWindow();
    cert.show();
    Settle();
    auto *logo = cert.findChild<QLabel *>(QStringLiteral("labelCertLogo"));
    ASSERT_NE(nullptr, logo);
    const QImage shot = logo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int blue = 0;
    int orange = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            blue += (c.blue() > 0xC0 && c.red() < 0x60) ? 1 : 0;
            orange += (c.red() > 0xE0 && c.green() > 0x90 && c.green() < 0xC0 && c.blue() < 0x60) ? 1 : 0;
        }
    }
    EXPECT_EQ(0, blue);
    EXPECT_GT(orange, shot.width() * shot.height() / 8);
    cert.hide();
}

// The consent window, as the main window shows it, has no empty band: the product icon stands
// above the notice, and without a compositor the window ends under its button row.
TEST_F(StartScaled, ConsentWindowHasNoEmptyBand)
{
    LicenseAgreementDialog consent(nullptr);
    consent.resizeWindow();
    consent.show();
    consent.showDialog();
    Settle();
    const QImage icon = consent.labelCorvalinkIcon->grab().toImage();
    int blue = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            blue += (c.blue() > 0xC0 && c.red() < 0x60) ? 1 : 0;
        }
    }
    EXPECT_GT(blue, icon.width() * icon.height() / 4) << "the icon band shows the product icon";
    const QRect buttons(consent.widgetChooseWin->mapTo(&consent, QPoint(0, 0)), consent.widgetChooseWin->size());
    const QMargins m = consent.gridLayoutMain->contentsMargins();
    EXPECT_EQ(consent.height() - m.bottom(), buttons.bottom() + 1) << "nothing under the button row";
}

TEST_F(StartScaled, Photographs)
{
    {
        LicenseAgreementDialog consent(nullptr);
        consent.resizeWindow();
        consent.showDialog();
        Shoot(consent, QStringLiteral("consent"));
        consent.openPrivacyStatement(QStringLiteral("License Agreement"));
        ASSERT_NE(nullptr, consent.privacyStatement());
        Shoot(*consent.privacyStatement(), QStringLiteral("viewer_user_agreement"));
        consent.on_pushButtonReOK_clicked();
    }
    {
        privacyStatementdialog viewer(nullptr);
        viewer.resizeWindow();
        viewer.show();
        const struct {
            int type;
            const char *name;
        } docs[] = {{0, "viewer_data_list"}, {1, "viewer_privacy_statement"}, {3, "viewer_open_source"}};
        for (const auto &d : docs) {
            viewer.showDocument(d.type);
            Shoot(viewer, QLatin1String(d.name));
        }
        viewer.showPrivacyStatement();
        viewer.setChooseVisible(true);
        Shoot(viewer, QStringLiteral("viewer_privacy_statement_consent"));
    }
    {
        AboutDialog about(nullptr);
        about.resizeWindow();
        about.initVersionInfo(false);
        about.showDialog();
        Shoot(about, QStringLiteral("about"));
        about.initVersionInfo(true);
        Shoot(about, QStringLiteral("about_new_version"));
    }
    {
        Upgradedialog prompt(nullptr);
        prompt.resizeWindow();
        prompt.show();
        Shoot(prompt, QStringLiteral("new_version_prompt"));
    }
    {
        PrefferSettingForMac *guide = PrefferSettingForMac::getInstance();
        ASSERT_NE(nullptr, guide);
        guide->show();
        Shoot(*guide, QStringLiteral("mac_permission_guide"));
        guide->hide();
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    }
}

} // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1280, 1024}}, START_TEST_DPI})
