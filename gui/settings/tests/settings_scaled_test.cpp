// The settings window and the main menu on a nested X display of SETTINGS_TEST_DPI (96 or 144:
// scale 1.0 or 1.5) with the program's look: the screen buttons' icon size and border at that
// scale, and a photograph of each named state in SETTINGS_SHOTS_DIR for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPolygon>
#include <QRegion>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "AppLook.h"
#include "SettingMenuDialog.h"
#include "TipDialogs.h"
#include "gui_test_shots.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

namespace {

using namespace settings_test;

constexpr double kRate = SETTINGS_TEST_DPI / 96.0;

#define SETTINGS_CAT(a, b) a##b
#define SETTINGS_SUITE(a, b) SETTINGS_CAT(a, b)
#define Scaled SETTINGS_SUITE(SettingsScaledAt, SETTINGS_TEST_DPI)

void Shoot(QWidget &w, const QString &name)
{
    gui_test::Shoot(w, QString::fromUtf8(SETTINGS_SHOTS_DIR), name, SETTINGS_TEST_DPI);
}

class Scaled : public SettingsFixture {
protected:
    static void SetUpTestSuite()
    {
        SettingsFixture::SetUpTestSuite();
        vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
    }
    void Start(const ShareValues &values = ShareValues())
    {
        main.move(100, 100);
        main.show();
        SettingsFixture::Start(values);
    }
    // Opens the window as the main window does.
    void Open()
    {
        dialog->screenShot();
        dialog->initParas();
        dialog->initUltrasoundSwitch();
        dialog->initP2PCardSwitch();
        dialog->move(120, 40);
        dialog->resizeWindow();
        dialog->show();
        dialog->hide();
        dialog->showDialog();
        dialog->resizeWindow();
    }
};

TEST_F(Scaled, ScreenButtonsFollowTheScale)
{
    Start();
    ctrl.screens = {Screen(1, 0, 2), Screen(1, 1, 2, 1920), Screen(1, 2, 1, 3840)};
    config->setChooseScreen(2);
    Open();
    ASSERT_DOUBLE_EQ(kRate, dialog->getCurrentRate(dialog.get()));
    for (QPushButton *b : {dialog->pushButtonLeftScreen, dialog->pushButtonRightScreen, dialog->pushButtonExtendScreen}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(SettingDialog::screenIconSize(kRate), b->iconSize());
        EXPECT_EQ(QVariant(QSize(96, 54)), b->property("ICONSIZE"));
        EXPECT_EQ(SettingDialog::screenButtonStyle(kRate, b == dialog->pushButtonExtendScreen), b->styleSheet());
    }
}

// Save and Cancel grow with the window's scale, past the style sheet's pixel minimum.
TEST_F(Scaled, SaveAndCancelFollowTheScale)
{
    Start();
    ctrl.screens = {Screen(1, 0, 1)};
    Open();
    gui_test::Settle();
    for (QPushButton *b : {dialog->pushButtonOK, dialog->pushButtonCancel}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->height(), static_cast<int>(30 * kRate));
        EXPECT_GE(b->height(), b->fontMetrics().height() + 4);
    }
}

struct ShotCase {
    const char *name;
    std::vector<ShareAppScreenInfo> screens;
    bool optionalRows;
};

// The Language box's arrow is the sheet's grey chevron, whole inside the rounded frame: no dark
// edge of a platform drop-down button half hidden under the border.
TEST_F(Scaled, LanguageArrowDrawnWhole)
{
    Start();
    Open();
    QWidget *box = dialog->findChild<QWidget *>(QStringLiteral("comboBoxLanguage"));
    ASSERT_NE(nullptr, box);
    const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int arrow = static_cast<int>(24 * kRate);
    int chevron = 0;
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = shot.width() - arrow; x < shot.width(); ++x) {
            const int g = qGray(shot.pixel(x, y));
            chevron += (g > 0x80 && g < 0xB0) ? 1 : 0;
            dark += g < 0x70 ? 1 : 0;
        }
    }
    EXPECT_GT(chevron, static_cast<int>(6 * kRate));
    EXPECT_EQ(0, dark);
    Shoot(*box, QStringLiteral("settings_language_box"));
}

// The Auto-hide tick is the sheet's picture, drawn whole into its box at every scale: a blue box
// with its white tick, nothing of it on the widget's top or bottom row (the platform's tick grew
// out of its box at 1.5).
TEST_F(Scaled, AutoHideTickInsideItsBox)
{
    Start();
    Open();
    auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxAutoHide"));
    ASSERT_NE(nullptr, box);
    box->setChecked(true);
    QStyleOptionButton opt;
    opt.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    ASSERT_FALSE(indicator.isEmpty());
    const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int blue = 0;
    int edgeMarks = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = std::max(0, indicator.left()); x <= std::min(shot.width() - 1, indicator.right()); ++x) {
            const QRgb px = shot.pixel(x, y);
            blue += (qBlue(px) > 0xE0 && qRed(px) < 0x40) ? 1 : 0;
            if ((y == 0 || y == shot.height() - 1) && qGray(px) < 0xA0) {
                ++edgeMarks;
            }
        }
    }
    EXPECT_GT(blue, indicator.width() * indicator.height() / 3) << "the box is not the sheet's picture";
    EXPECT_EQ(0, edgeMarks) << "the tick grows out of its box";
    Shoot(*box, QStringLiteral("settings_autohide_tick"));
}

TEST_F(Scaled, SettingsWindowPhotographs)
{
    const ShotCase cases[] = {
        {"settings_one_screen", {Screen(1, 0, 2)}, true},
        {"settings_two_screens", {Screen(1, 0, 2), Screen(1, 1, 2, 1920)}, true},
        {"settings_three_screens", {Screen(1, 0, 2), Screen(1, 1, 2, 1920), Screen(1, 2, 1, 3840)}, true},
        {"settings_optional_rows_hidden", {Screen(1, 0, 2), Screen(1, 1, 2, 1920)}, false},
    };
    for (const ShotCase &c : cases) {
        SCOPED_TRACE(c.name);
        ctrl.ultrasound = c.optionalRows;
        ctrl.hardEncoder = c.optionalRows;
        ctrl.mouseShape = c.optionalRows;
        ShareValues v;
        v.v[SHARE_CONFIG_SHOW_P2P_ENABLE] = c.optionalRows ? "1" : "0";
        Start(v);
        ctrl.screens = c.screens;
        Open();
        EXPECT_EQ(c.optionalRows, dialog->widgetHWA->isVisible());
        EXPECT_EQ(c.optionalRows, dialog->ultrasonicWaveShare->isVisible());
        Shoot(*dialog, QLatin1String(c.name));
        dialog.reset();
        StopConfig();
    }
}

TEST_F(Scaled, DriverTipAndHelpBubblePhotographs)
{
    Start();
    ctrl.screens = {Screen(1, 0, 2), Screen(1, 2, 1, 1920, 1920, false)};
    Open();
    dialog->slotPushButtonExtendScreenPressed();
    auto *tip = dialog->findChild<FailureExtendTipDialog *>();
    ASSERT_NE(nullptr, tip);
    ASSERT_TRUE(tip->isVisible());
    Shoot(*tip, QStringLiteral("settings_extend_driver_tip"));
    tip->hide();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(dialog->labelHWAhelp, &enter);
    auto *bubble = dialog->findChild<BubbleDialog *>();
    ASSERT_NE(nullptr, bubble);
    ASSERT_TRUE(bubble->isVisible());
    // Without a compositor the bubble is cut to its body and a pointer whose tip is at the "?".
    ASSERT_FALSE(bubble->testAttribute(Qt::WA_TranslucentBackground));
    const QPolygon outline = bubble->opaqueOutline();
    ASSERT_EQ(7, outline.size());
    const QPoint apex = outline.point(2);
    const QRegion mask = bubble->mask();
    const int top = outline.point(0).y();
    EXPECT_GT(top, 0);
    EXPECT_TRUE(mask.contains(apex));
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_FALSE(mask.contains(QPoint(bubble->width() - 2, 1)));
    EXPECT_TRUE(mask.contains(QPoint(bubble->width() / 2, bubble->height() / 2)));
    const QLabel *help = dialog->labelHWAhelp;
    EXPECT_EQ(help->mapToGlobal(QPoint(0, 0)).x() + static_cast<int>(std::lround((help->width() - 1) / 2.0)),
              bubble->mapToGlobal(apex).x());
    // The pointer is drawn: the thin edge runs along its side, white inside it.
    const QImage shot = bubble->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(qRgb(0xD9, 0xD9, 0xD9), shot.pixel(apex.x() - top / 2, top / 2));
    EXPECT_EQ(qRgb(0xFF, 0xFF, 0xFF), shot.pixel(apex.x(), top - 1));
    Shoot(*bubble, QStringLiteral("settings_help_bubble"));
}

// ---------------------------------------------------------------- the menu

const char kChildEnv[] = "CORVALINK_MENU_SHOT";

// Runs in a child process whose zone and language decide the log-upload answer.
TEST(SETTINGS_SUITE(MenuScaledAt, SETTINGS_TEST_DPI), Photographs)
{
    const char *which = std::getenv(kChildEnv);
    if (which == nullptr) {
        GTEST_SKIP() << "runs as the child of MenuShots";
    }
    vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
    QWidget main;
    main.resize(400, 600);
    main.show();
    SettingMenuDialog menu(&main);
    menu.setUpdateRedDot(false);
    menu.resizeWindow();
    menu.showDialog();
    Shoot(menu, QStringLiteral("menu_%1").arg(QLatin1String(which)));
    menu.setUpdateRedDot(true);
    Shoot(menu, QStringLiteral("menu_%1_red_dot").arg(QLatin1String(which)));
    Config::deleteSelf();
}

TEST(SETTINGS_SUITE(MenuShotsAt, SETTINGS_TEST_DPI), WithAndWithoutLogUpload)
{
    const struct {
        const char *name;
        const char *tz;
        const char *language;
    } sets[] = {{"log_upload", "Asia/Shanghai", "zh_CN"}, {"no_log_upload", "Europe/Berlin", "en_US"}};
    for (const auto &s : sets) {
        EXPECT_TRUE(gui_test::RunInZone(kChildEnv, s.name, s.tz, s.language, QStringLiteral("*MenuScaledAt*.Photographs")))
            << s.name;
    }
}

}  // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}}, SETTINGS_TEST_DPI})
