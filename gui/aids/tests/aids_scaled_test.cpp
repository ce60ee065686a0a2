// The connection aids on a nested X display of AIDS_TEST_DPI (96, 120 or 144: scale 1.0, 1.25,
// 1.5) with the program's look: sizes that follow the screen's scale, and a photograph of each
// named state in AIDS_SHOTS_DIR for review.
#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <functional>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "AppLook.h"
#include "AssociationDropDownMenu.h"
#include "AudioRecognitionDialog.h"
#include "Config.h"
#include "ErrorDialog.h"
#include "OpenWifiDialog.h"
#include "TipDialogs.h"
#include "FailurePromptForm.h"
#include "InputAssociationDialog.h"
#include "UltrasoundCodeDialog.h"
#include "aids_test_util.h"
#include "gui_test_shots.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

using aids_test::RecordingMainWindow;

namespace {

constexpr double kRate = AIDS_TEST_DPI / 96.0;

// One suite name per density (ScaledAt96, ScaledAt120, ScaledAt144), so CTest tells them apart.
#define AIDS_CAT(a, b) a##b
#define AIDS_SUITE(a, b) AIDS_CAT(a, b)
#define Scaled AIDS_SUITE(ScaledAt, AIDS_TEST_DPI)

int Trunc(double v) { return static_cast<int>(v); }

void Settle() { gui_test::Settle(); }

void Shoot(QWidget &w, const QString &name) { gui_test::Shoot(w, QString::fromUtf8(AIDS_SHOTS_DIR), name, AIDS_TEST_DPI); }

class Scaled : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
    }
};

TEST_F(Scaled, PopupListFollowsTheScreenScale)
{
    RecordingMainWindow main;
    auto *popup = new InputAssociationDialog(&main);
    popup->setHooks(main.Hooks());
    for (int n : {1, 3, 5}) {
        QStringList codes;
        for (int i = 0; i < n; ++i) {
            codes << QStringLiteral("AB12CD%1").arg(30 + i);
        }
        popup->setAssociationList(codes);
        popup->setInputText(QStringLiteral("AB12"));
        ASSERT_TRUE(popup->isVisible());
        QListWidget *list = popup->listWidgetInputAssociation;
        const int visible = Trunc(std::min(n, 3) * 38 * kRate);
        EXPECT_EQ(Trunc(8 * kRate + visible), list->maximumHeight()) << n;
        const int handle = n >= 4 ? visible * 3 / n : 0;
        EXPECT_TRUE(list->verticalScrollBar()->styleSheet().contains(QStringLiteral("min-height:%1px;").arg(handle)));
        EXPECT_TRUE(list->verticalScrollBar()->styleSheet().startsWith(
            QStringLiteral("QScrollBar:vertical{width:%1px;").arg(Trunc(4 * kRate))));
        EXPECT_EQ(Trunc(38 * kRate), list->item(0)->sizeHint().height());
        auto *row = qobject_cast<AssociationDropDownMenu *>(list->itemWidget(list->item(0)));
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(Trunc(38 * kRate), row->maximumHeight());
        EXPECT_TRUE(row->labelAssociationListNum0->styleSheet().endsWith(
            QStringLiteral("font-size:%1px;").arg(Trunc(20 * kRate))));
        if (n == 1 || n == 3) {
            Shoot(*popup, QStringLiteral("popup_%1_rows").arg(n));
        }
    }
    popup->hide();
}

struct PanelShot {
    const char *name;
    const char *heard;
    QStringList nearby;
};

TEST_F(Scaled, PanelPhotographs)
{
    const PanelShot shots[] = {
        {"panel_one_code", "", {"AB12CD34"}},
        {"panel_three_codes_heard", "AB12CD34", {"AB12CD34", "EF56GH78", "JK90LM12"}},
        {"panel_seven_codes", "", {"A1B2C3D4", "E5F6G7H8", "J9K1L2M3", "N4P5Q6R7", "S8T9U1V2", "W3X4Y5Z6", "Q1W2E3R"}},
        {"panel_no_device", "", {}},
    };
    for (const PanelShot &s : shots) {
        QWidget host;
        host.resize(Trunc(400 * kRate), Trunc(600 * kRate));
        QPushButton reference;
        reference.resize(Trunc(110 * kRate), Trunc(58 * kRate));
        QFont f = reference.font();
        f.setPixelSize(Trunc(14 * kRate));
        reference.setFont(f);
        auto *panel = new UltrasoundCodeDialog(&host);
        panel->setProjectCodeSize(&reference);
        panel->setFontPixelSize(Trunc(12 * kRate));
        panel->setRate(kRate);
        panel->setUltrasoundCode(QLatin1String(s.heard));
        panel->setProjectCodes(s.nearby);
        panel->setGeometry(0, 0, Trunc(270 * kRate), 58);
        panel->on_pushButtonRefresh_clicked();
        host.show();
        panel->show();
        Settle(); // a density change of the screen on the way must not collapse the panel
        EXPECT_EQ(QSize(Trunc(270 * kRate), Trunc((s.nearby.size() <= 2 ? 117 : s.nearby.size() <= 4 ? 186 : 335) * kRate)),
                  panel->size()) << s.name;
        Shoot(*panel, QLatin1String(s.name));
    }
}

TEST_F(Scaled, FailureFormWithoutCompositorFitsItsContent)
{
    // No compositing manager on this display: the opaque branch.
    ASSERT_FALSE(Config::getInstance()->isSupportTranslucent());
    FailurePromptForm form(nullptr);
    EXPECT_EQ(1, form.gridLayoutMain->count()) << "the spacer under the content is gone";
    EXPECT_FALSE(form.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(QMargins(1, 1, 1, 1), form.gridLayoutMain->contentsMargins());
    // The last 0 follows a 30 that made the form taller: back to the design height.
    const std::pair<int, const char *> shows[] = {
        {0, "failure_code_0"}, {1, "failure_code_1"}, {30, "failure_code_30"}, {0, "failure_code_0_again"}};
    for (const auto &[code, shot] : shows) {
        ASSERT_TRUE(form.setErrorCode(static_cast<device::vyra::ShareAppErr>(code)));
        // As the main window shows it.
        form.resizeWindow();
        form.show();
        form.showDialog();
        Settle();
        const QMargins m = form.gridLayoutMain->contentsMargins();
        EXPECT_EQ(form.widgetWindow->height() + m.top() + m.bottom(), form.height()) << code;
        const QRect buttons(form.widgetYesOrNo->mapTo(&form, QPoint(0, 0)), form.widgetYesOrNo->size());
        EXPECT_LE(buttons.bottom(), form.height()) << "the button row stands inside the form: " << code;
        EXPECT_GE(form.height(), Trunc(200 * kRate)) << code;
        EXPECT_EQ(Trunc(420 * kRate), form.width()) << code;
        // The whole message, with the help link where it has one, shows above the buttons.
        QLabel *text = form.errorText;
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "no line cut off: " << code;
        const QRect box(text->mapTo(&form, QPoint(0, 0)), text->size());
        EXPECT_LE(box.bottom(), buttons.top()) << code;
        // The form keeps its design height unless the message needs more.
        const int needed = form.widgetWindow->heightForWidth(form.widgetWindow->width()) + m.top() + m.bottom();
        EXPECT_EQ(std::max(Trunc(260 * kRate), needed), form.height()) << code;
        Shoot(form, QLatin1String(shot));
        form.hide();
    }
}

// Without a compositor the toast is as tall as its message, never the form's 100 px (Qt adjusts
// a window whose layout can grow vertically to at least 100 px, and the layout stretched the
// content to that).
TEST_F(Scaled, ToastFitsItsMessage)
{
    QWidget parent;
    parent.setGeometry(0, 0, Trunc(400 * kRate), Trunc(600 * kRate));
    parent.show();
    ErrorDialog toast(&parent);
    // Both notices and the error, and a shorter message after a longer one.
    const std::function<bool()> shows[] = {
        [&] { return toast.setErrorCodeCustom(CUSTOMERROR_SERVER_DISCONNECT); },
        [&] { return toast.setErrorCodeCustom(CUSTOMERROR_NETWORK_DISCONNECT); },
        [&] { return toast.setErrorCode(static_cast<device::vyra::ShareAppErr>(19)); },
        [&] { return toast.setErrorCodeCustom(CUSTOMERROR_SERVER_DISCONNECT); },
    };
    for (const auto &show : shows) {
        ASSERT_TRUE(show());
        toast.moveToParent(&parent, kRate);
        Settle();
        QLabel *label = toast.labelResultInfo;
        const std::string text = label->text().toStdString();
        const QMargins outer = toast.gridLayoutMain->contentsMargins();
        EXPECT_EQ(toast.widgetWindowForMac->height() + outer.top() + outer.bottom(), toast.height()) << text;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line shows: " << text;
        const int labelBottom = label->mapTo(toast.widgetWindowForMac, QPoint(0, label->height())).y();
        EXPECT_LE(toast.widgetWindowForMac->height() - labelBottom,
                  toast.gridLayout->contentsMargins().bottom() + toast.gridLayout->verticalSpacing())
            << "no empty band under the message: " << text;
        EXPECT_LT(toast.height(), Trunc(100 * kRate)) << text;
        EXPECT_EQ(toast.minimumHeight(), toast.height()) << text;
        EXPECT_EQ(Trunc(300 * kRate), toast.width());
    }
    toast.hide();
}

// Shown for the first time through showDialog alone, before anything laid the window out: every
// part lies inside the window (measured before its layout ran, a window became a strip of the
// default child height).
TEST_F(Scaled, TipsShownFirstThroughShowDialogShowWhole)
{
    ASSERT_FALSE(Config::getInstance()->isSupportTranslucent()) << "no compositing manager on the nested display";
    FailureExtendTipDialog tip(nullptr);
    tip.resizeWindow();
    tip.showDialog();
    BubbleDialog bubble(nullptr);
    bubble.setText(QStringLiteral("When enabled, nearby endpoints that support ultrasonic wave can be detected."));
    bubble.resizeWindow();
    bubble.showDialog();
    // The bubble is as tall as its text (two lines here), the tip keeps its form's height: both
    // well above a strip of the default child height.
    struct Shown {
        QWidget *window;
        QWidget *last;
        int atLeast;
    };
    for (const Shown &w : {Shown{&tip, tip.pushButtonOK, 100}, Shown{&bubble, bubble.labelBubble, 60}}) {
        const QRect inWindow(w.last->mapTo(w.window, QPoint(0, 0)), w.last->size());
        EXPECT_TRUE(w.window->rect().contains(inWindow))
            << w.window->metaObject()->className() << " height " << w.window->height();
        EXPECT_GT(w.window->height(), Trunc(w.atLeast * kRate)) << w.window->metaObject()->className();
    }
    tip.hide();
    bubble.hide();
}

TEST_F(Scaled, ToastAndTipPhotographs)
{
    QWidget parent;
    parent.setGeometry(0, 0, Trunc(400 * kRate), Trunc(600 * kRate));
    parent.show();
    ErrorDialog toast(&parent);
    ASSERT_TRUE(toast.setErrorCodeCustom(CUSTOMERROR_NETWORK_DISCONNECT));
    toast.moveToParent(&parent, kRate);
    Settle();
    EXPECT_EQ(1, toast.gridLayoutMain->count()) << "no spacer without a compositor";
    const QRect label(toast.labelResultInfo->mapTo(&toast, QPoint(0, 0)), toast.labelResultInfo->size());
    EXPECT_LE(label.bottom(), toast.height()) << "the whole message stands inside the toast";
    EXPECT_GT(toast.labelResultInfo->height(), toast.labelResultInfo->fontMetrics().height()) << "the text wraps";
    Shoot(toast, QStringLiteral("toast"));
    toast.hide();

    FailureExtendTipDialog tip(nullptr);
    tip.setErrorCode(QStringLiteral("It is detected that the extended screen driver is not installed. Please use an "
                                    "administrator account to reinstall the application."));
    tip.resizeWindow();
    tip.show();
    tip.showDialog();
    Shoot(tip, QStringLiteral("extend_tip"));
    tip.hide();

    BubbleDialog bubble(nullptr);
    bubble.setText(QStringLiteral("When enabled, nearby endpoints that support ultrasonic wave can be detected."));
    bubble.resizeWindow();
    bubble.show();
    bubble.showDialog();
    EXPECT_EQ(QPoint(qRound(70 * kRate + 0.0001), static_cast<int>(std::floor(-kRate + 0.5))), bubble.tipOffset());
    Shoot(bubble, QStringLiteral("bubble"));
    bubble.hide();

    OpenWifiDialog wifi(nullptr);
    wifi.resizeWindow();
    wifi.show();
    EXPECT_EQ(QSize(Trunc(420 * kRate), Trunc(242 * kRate)), wifi.size());
    Shoot(wifi, QStringLiteral("wlan_prompt"));
    wifi.hide();

    AudioRecognitionDialog audio(nullptr);
    audio.slotSetAudioRecognitionThreadStates(true);
    audio.slotShowInfo(QStringLiteral("CorvalinkVAudio"));
    Settle();
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry().bottomRight(), audio.geometry().bottomRight());
    Shoot(audio, QStringLiteral("audio_notice"));
    audio.hide();

    MultipleUserProtectionTipsDialog notice(nullptr);
    notice.resizeWindow();
    notice.show();
    Shoot(notice, QStringLiteral("multiple_user"));
    notice.hide();
}

}  // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1280, 1024}}, AIDS_TEST_DPI})
