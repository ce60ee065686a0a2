// The confirmation windows (kinds, answers, forms, translations) and the help tip (texts,
// placement, the disappearing timer) on the offscreen platform.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QTranslator>

#include "ExitConffirmDialog.h"
#include "MatrixDialog.h"
#include "QHelpDialog.h"
#include "ReConfirmation.h"
#include "dialog_test_util.h"
#include "vyra_test_qt.h"
#include "vyra_user32.h"

using namespace device::vyra;

namespace {

using vyra::test::QtLogCatcher;
using vyra::test::RateSeam;

// findChild needs both the type and the object name to match. A miss is recorded as a failure but
// does not stop the test, and callers use the returned pointer at once, so a widget renamed in a
// form must be renamed here as well.
template <class W>
W *Child(QWidget &dialog, const char *name)
{
    W *w = dialog.findChild<W *>(QLatin1String(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
}

QImage Picture(const char *name) { return QImage(QStringLiteral(":/image/images/") + QLatin1String(name)); }

// ---- ReConfirmation kinds ----

enum Logo { kNoLogo, kLogo124, kLogo96 };

// The expected look of one kind. The texts are the untranslated source strings, so these rows hold
// only while no translator is installed.
struct KindCase {
    int kind;
    const char *text;
    Logo logo;
    const char *cancel; // nullptr: hidden
    const char *ok;
    bool checkBox;
};

// Kinds 1 and 2 differ only in the check box. Kinds 0, 23 and 57 carry no text and fall back to
// plain Cancel and OK buttons. Where Cancel is hidden the remaining button reads " OK " with a
// space on both sides, and since the comparison is exact those spaces count.
const KindCase kKinds[] = {
    {0, "", kNoLogo, "Cancel", "OK", false},
    {1, "Are you sure you want to leave the meeting? ", kLogo124, "Cancel", "OK", true},
    {2, "Are you sure you want to leave the meeting? ", kLogo124, "Cancel", "OK", false},
    {3, "Corvalink must restart to switch the language. Restart it now?", kNoLogo,
     "Restart later", "Restart now", false},
    {4, "The smart projector will take effect when it is inserted into the computer next time.", kNoLogo, "Cancel",
     "OK", false},
    {5, "Disconnect?", kLogo96, "Cancel", "OK", false},
    {6, "Failed to download the security certificate. The computer is on a different network from the endpoint.",
     kNoLogo, "Cancel", "OK", false},
    {7, "Authorization canceled", kLogo96, nullptr, " OK ", false},
    {8, "Multi-device collaboration is not enabled on the endpoint. Screen mirroring has stopped.", kLogo96, nullptr,
     " OK ", false},
    {9, "The endpoint is in sleep mode and screen mirroring has stopped.", kLogo96, nullptr, " OK ", false},
    {10, "Screen mirroring disconnected", kLogo96, "Cancel", "OK", false},
    {11, "Mirroring control has been canceled.", kLogo96, nullptr, " OK ", false},
    {12, "Failed to check the certificate.", kNoLogo, "Cancel", "OK", false},
    {13, "Certificate update failed.", kLogo96, nullptr, " OK ", false},
    {14, "Failed to update the certificate. Switch to the LAN and try again.", kLogo96, nullptr, " OK ", false},
    {15, "BYOM is in use. Switch to the mirror & control function?", kLogo96, "Cancel", "OK", false},
    {16, "The mirror & control service is disconnected due to a network exception.", kLogo96, nullptr, " OK ", false},
    {17, "The Mirror & Control permission has been canceled.", kLogo96, nullptr, " OK ", false},
    {18, "The permission to share the screen has been canceled.", kLogo96, nullptr, " OK ", false},
    {19, "After the host role is released, you will automatically exit Permissions. Continue?", kLogo96, "Cancel", "OK",
     false},
    {20, "Disabling Mirror & Control will automatically release the host role. Continue?", kLogo96, "Cancel", "OK",
     false},
    {21, "The mirror & control service is abnormal. You are advised to diagnose the multicast environment.", kNoLogo,
     "Cancel", "Go", false},
    {22,
     "The driver drive letter does not exist.Check the security software restriction policy and USB policy of the "
     "computer. For details, see the Corvalink Key user guide.",
     kNoLogo, "Cancel", "OK", false},
    {23, "", kNoLogo, "Cancel", "OK", false},
    {57, "", kNoLogo, "Cancel", "OK", false},
};

// The dialogs are built but not shown, so isVisible would be false for every child. isVisibleTo
// asks instead whether the child would appear once its dialog does, which is what tells a hidden
// row from a shown one.
TEST(ReConfirmationKinds, EveryKindShowsItsTextLogoButtonsAndCheckBox)
{
    for (const KindCase &c : kKinds) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        ReConfirmation dialog(nullptr, TIPSTYPE(c.kind));
        EXPECT_EQ(QString::fromUtf8(c.text), Child<QLabel>(dialog, "labelTitle")->text());
        QWidget *logoRow = Child<QWidget>(dialog, "widgetLogo");
        EXPECT_EQ(c.logo != kNoLogo, logoRow->isVisibleTo(&dialog));
        if (c.logo != kNoLogo) {
            const QPixmap pm = Child<QLabel>(dialog, "labelConLoge")->pixmap(Qt::ReturnByValue);
            ASSERT_FALSE(pm.isNull());
            // QImage equality also depends on the pixel format, and a pixmap may hold its picture
            // in another format than the file gave. Converting both sides leaves only the pixels
            // to compare.
            EXPECT_EQ(Picture(c.logo == kLogo124 ? "124.png" : "96.png").convertToFormat(QImage::Format_ARGB32),
                      pm.toImage().convertToFormat(QImage::Format_ARGB32));
        }
        QPushButton *cancel = Child<QPushButton>(dialog, "pushButtonReCancel");
        EXPECT_EQ(c.cancel != nullptr, cancel->isVisibleTo(&dialog));
        if (c.cancel != nullptr) {
            EXPECT_EQ(QString::fromUtf8(c.cancel), cancel->text());
        }
        EXPECT_EQ(QString::fromUtf8(c.ok), Child<QPushButton>(dialog, "pushButtonReOK")->text());
        EXPECT_EQ(c.checkBox, Child<QWidget>(dialog, "widgetIsChair")->isVisibleTo(&dialog));
    }
}

TEST(ReConfirmationKinds, KeyDriveKindTakesItsOwnTitleStyleAndLogLine)
{
    // The line is logged while the dialog is being constructed, so the catcher has to exist before
    // it.
    QtLogCatcher log;
    ReConfirmation dialog(nullptr, TIPS_KEY_DRIVE_MISSING);
    EXPECT_EQ(QStringLiteral("font-size:14px;font-family:Microsoft YaHei UI;color:#333333;text-align:left;"),
              Child<QLabel>(dialog, "labelTitle")->styleSheet());
    EXPECT_TRUE(log.Contains(QStringLiteral(" CORVALINK_CHECK_KEY_EXIST ")));
    // A second kind shows that the style is set for the key drive kind alone and does not come
    // from the form, where it would reach every kind.
    ReConfirmation other(nullptr, TIPS_DISCONNECT);
    EXPECT_TRUE(Child<QLabel>(other, "labelTitle")->styleSheet().isEmpty());
}

TEST(ReConfirmationKinds, ListsOfLogoAndSingleButtonKinds)
{
    ReConfirmation dialog(nullptr, TIPS_NONE);
    // QList equality includes the order, so moving an entry fails here even if the same kinds
    // remain. These are the kinds marked kLogo96 in kKinds; kinds 1 and 2 show the other picture
    // and are not in the list. A kind added to one place has to be added to the other.
    EXPECT_EQ((QList<TIPSTYPE>{TIPSTYPE(5), TIPSTYPE(13), TIPSTYPE(14), TIPSTYPE(7), TIPSTYPE(8), TIPSTYPE(9),
                               TIPSTYPE(10), TIPSTYPE(11), TIPSTYPE(15), TIPSTYPE(16), TIPSTYPE(17), TIPSTYPE(18),
                               TIPSTYPE(19), TIPSTYPE(20)}),
              dialog.InitYellowlist());
    // These are the kinds whose cancel entry in kKinds is nullptr, again in a fixed order that
    // does not follow the numbers: 16 comes last.
    EXPECT_EQ((QList<TIPSTYPE>{TIPSTYPE(7), TIPSTYPE(8), TIPSTYPE(9), TIPSTYPE(11), TIPSTYPE(13), TIPSTYPE(14),
                               TIPSTYPE(17), TIPSTYPE(18), TIPSTYPE(16)}),
              dialog.InitMirrorlist());
}

TEST(ReConfirmationKinds, CheckBoxReportsItsTickNotItsVisibility)
{
    // Kind 1 shows the box and kind 2 hides it, yet both return the tick. A caller that wants to
    // know whether the box is on screen cannot learn it from this getter.
    for (int kind : {1, 2}) {
        ReConfirmation dialog(nullptr, TIPSTYPE(kind));
        EXPECT_FALSE(dialog.GetCheckboxVisibleStatus());
        Child<QCheckBox>(dialog, "leavecheckBox")->setChecked(true);
        EXPECT_TRUE(dialog.GetCheckboxVisibleStatus()) << kind;
    }
}

// ---- Forms ----

TEST(ConfirmationForms, FixedSizesAndRows)
{
    ExitConffirmDialog exitDialog(nullptr);
    EXPECT_EQ(QStringLiteral("Quit Corvalink"), exitDialog.windowTitle());
    EXPECT_EQ(QStringLiteral("Are you sure you want to quit?"), Child<QLabel>(exitDialog, "labelExitinfo")->text());
    EXPECT_EQ(QSize(20, 20), Child<QPushButton>(exitDialog, "pushButtonExit")->maximumSize());
    EXPECT_EQ(72, Child<QWidget>(exitDialog, "widgetYesOrNo")->maximumHeight());
    EXPECT_EQ(QStringLiteral("Cancel"), Child<QPushButton>(exitDialog, "pushButtonCancel")->text());
    EXPECT_EQ(QStringLiteral("OK"), Child<QPushButton>(exitDialog, "pushButtonOK")->text());
    EXPECT_TRUE(exitDialog.property("RootDialog").toBool());

    ReConfirmation confirm(nullptr, TIPS_DISCONNECT);
    EXPECT_EQ(QStringLiteral("Confirm"), confirm.windowTitle());
    EXPECT_EQ(QSize(44, 44), Child<QLabel>(confirm, "labelConLoge")->maximumSize());
    EXPECT_EQ(30, Child<QPushButton>(confirm, "pushButtonReOK")->maximumHeight());
    EXPECT_EQ(QStringLiteral("Leave and end the meeting"), Child<QCheckBox>(confirm, "leavecheckBox")->text());

    // Groups a dialog with its expected size so that both forms go through the same checks below.
    struct Form {
        QVDialog *dialog;
        QSize size;
    };
    for (const Form &f : {Form{&exitDialog, QSize(420, 242)}, Form{&confirm, QSize(420, 288)}}) {
        // Minimum and maximum are the same size, which is what keeps the window from being
        // resized.
        EXPECT_EQ(f.size, f.dialog->minimumSize());
        EXPECT_EQ(f.size, f.dialog->maximumSize());
        EXPECT_TRUE(f.dialog->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(Child<QWidget>(*f.dialog, "widgetHead")->isVisibleTo(f.dialog));
        EXPECT_FALSE(Child<QWidget>(*f.dialog, "widgetMacHead")->isVisibleTo(f.dialog));
        const auto *main = f.dialog->findChild<QGridLayout *>(QStringLiteral("gridLayoutMain"));
        // A fatal check, because the next line reads through the pointer.
        ASSERT_NE(nullptr, main);
        // The margin of 10 on each side is as wide as the blur radius of 10 checked below, so the
        // shadow has room inside the window. Changing one means looking at the other.
        EXPECT_EQ(QMargins(10, 10, 10, 10), main->contentsMargins());
    }
    EXPECT_EQ(260, Child<QWidget>(confirm, "widgetWindow")->maximumHeight());

    // This platform composes translucent windows itself: translucent with a grey drop shadow.
    for (QVDialog *d : {static_cast<QVDialog *>(&exitDialog), static_cast<QVDialog *>(&confirm)}) {
        EXPECT_TRUE(d->testAttribute(Qt::WA_TranslucentBackground));
        // qobject_cast gives null both when the card has no effect and when it has one of another
        // class, so the check after it covers either case.
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(Child<QWidget>(*d, "widgetWindow")->graphicsEffect());
        ASSERT_NE(nullptr, shadow);
        EXPECT_EQ(QPointF(0, 0), shadow->offset());
        EXPECT_EQ(QColor(Qt::gray), shadow->color());
        EXPECT_DOUBLE_EQ(10.0, shadow->blurRadius());
        EXPECT_TRUE(d->styleSheet().isEmpty());
    }
}

TEST(ConfirmationForms, ExitTextsForMirroring)
{
    ExitConffirmDialog dialog(nullptr);
    // Both calls act on the same dialog, so the second also proves that the text can be switched
    // back after the first and is not fixed by the first choice.
    dialog.setMirrorExitlabelText(true);
    EXPECT_EQ(QStringLiteral("Disabling Mirror & Control will automatically release the host role. Continue?"),
              Child<QLabel>(dialog, "labelExitinfo")->text());
    dialog.setMirrorExitlabelText(false);
    EXPECT_EQ(QStringLiteral("Are you sure you want to exit the mirror & control function?"),
              Child<QLabel>(dialog, "labelExitinfo")->text());
}

// ---- Answers ----

TEST(ConfirmationAnswers, ExecReturnsWhatTheClickedButtonMeans)
{
    // The results are those of QDialog: 1 is Accepted and 0 is Rejected.
    struct Case {
        const char *button;
        int result;
        const char *logLine;
    };
    // Closing with pushButtonExit means the same to the caller as Cancel; only the log line tells
    // the two apart.
    const Case exitCases[] = {{"pushButtonOK", 1, "on_pushButtonOK_clicked accept"},
                              {"pushButtonCancel", 0, "on_pushButtonCancel_clicked reject"},
                              {"pushButtonExit", 0, "on_pushButtonExit_clicked reject"}};
    // The log lines are matched character for character, so a change to the wording in the dialog
    // has to be repeated here.
    const Case confirmCases[] = {{"pushButtonReOK", 1, "on_pushButtonOK_clicked : accept ReConfirmation"},
                                 {"pushButtonReCancel", 0, "on_pushButtonReCancel_clicked : retject ReConfirmation"},
                                 {"pushButtonExit", 0, "on_pushButtonExit_clicked : hide ReConfirmation"}};
    const auto run = [](QDialog &dialog, const Case &c) {
        // A catcher for each run, made before the click, so that a line logged by an earlier
        // dialog cannot satisfy this one.
        QtLogCatcher log;
        QPushButton *button = dialog.findChild<QPushButton *>(QLatin1String(c.button));
        ASSERT_NE(nullptr, button);
        // exec blocks in its own event loop, so the click has to be queued before it starts. A
        // zero timer fires once that loop runs. The button is the timer's context object, so the
        // click is dropped if the button is gone.
        QTimer::singleShot(0, button, [button] { button->click(); });
        EXPECT_EQ(c.result, dialog.exec()) << c.button;
        EXPECT_TRUE(log.Contains(QLatin1String(c.logLine))) << c.logLine;
    };
    for (const Case &c : exitCases) {
        ExitConffirmDialog dialog(nullptr);
        run(dialog, c);
    }
    // A new dialog for every button, so that no result or hidden state carries over from the
    // previous answer.
    for (const Case &c : confirmCases) {
        ReConfirmation dialog(nullptr, TIPS_MIRROR_DISCONNECTED);
        run(dialog, c);
    }
    // A single-button kind still answers 1 for its OK.
    ReConfirmation single(nullptr, TIPS_AUTHORIZATION_CANCELED);
    run(single, confirmCases[0]);
}

// ---- Translations ----

TEST(ConfirmationTranslations, ChineseCatalogueTranslatesForms)
{
    QTranslator component;
    ASSERT_TRUE(component.load(QStringLiteral(":/qm/CorvalinkComponent_zh_CN.qm")));
    // Loaded only to prove that this catalogue is present and readable; it is not installed, so
    // the translated texts below come from the component catalogue alone.
    QTranslator program;
    ASSERT_TRUE(program.load(QStringLiteral(":/qm/Corvalink_zh_CN.qm")));
    // Installed before the dialogs are built, so that texts set in their constructors are already
    // looked up in Chinese.
    QCoreApplication::installTranslator(&component);
    {
        // The inner scope destroys these dialogs before the translator is removed. Removing one
        // sends a language change to the windows that still exist.
        ReConfirmation disconnect(nullptr, TIPS_DISCONNECT);
        EXPECT_EQ(QStringLiteral("断开连接？"), Child<QLabel>(disconnect, "labelTitle")->text());
        EXPECT_EQ(QStringLiteral("确定"), Child<QPushButton>(disconnect, "pushButtonReOK")->text());
        ReConfirmation restart(nullptr, TIPS_RESTART_FOR_LANGUAGE);
        EXPECT_EQ(QStringLiteral("稍后重启"), Child<QPushButton>(restart, "pushButtonReCancel")->text());
        EXPECT_EQ(QStringLiteral("立即重启"), Child<QPushButton>(restart, "pushButtonReOK")->text());
        ExitConffirmDialog exitDialog(nullptr);
        EXPECT_EQ(QStringLiteral("确定要退出吗？"), Child<QLabel>(exitDialog, "labelExitinfo")->text());
        QHelpDialog tip(nullptr);
        ASSERT_TRUE(tip.SetTipsErrorCode(ShareAppErr(31)));
        EXPECT_EQ(QStringLiteral("当前网络较差，请稍后重试。"), Child<QLabel>(tip, "labelDockCode")->text());
    }
    QCoreApplication::removeTranslator(&component);
    // Built after the removal, this dialog has no catalogue to look in and shows the source text
    // again.
    ReConfirmation english(nullptr, TIPS_DISCONNECT);
    EXPECT_EQ(QStringLiteral("Disconnect?"), Child<QLabel>(english, "labelTitle")->text());
}

// ---- Help tip ----

struct ErrorTip {
    int code;
    const char *text;
};

// The codes have gaps, so the table pairs each code with its text instead of using the position.
// Codes 31 and 440 share one text on purpose of the table: each must be found under its own code.
const ErrorTip kErrorTips[] = {
    {3, "Projection failed, reconnecting to the network, please try again later."},
    {31, "The current network is poor. Please try again later."},
    {33, "The screen is mirroring & control. The shared function is not currently supported."},
    {34, "Failed to use BYOM. The mirroring is being processed. Disable the mirroring and try again."},
    {35, "The BYOM speaker fails to play the sound.Disable the mirroring or switch to another speaker."},
    {41, "Applying for terminal authorization..."},
    {200, "The endpoint's devices are in use. Release them and try again."},
    {201, "BYOM cannot be invoked during a conference. Please try again after the conference ends."},
    {202, "You have not obtained authorization from the endpoint. Connect and try again."},
    {203, "The multi-device collaboration function is not enabled on the terminal. Enable it."},
    {418, "Reconnecting for screen mirroring..."},
    {419, "Network is reconnecting for screen mirroring."},
    {425, "Mirror & control failed. Reconnecting... Please try again later."},
    {426, "Image & control is unavailable because BYOM has not been authorized."},
    {427, "BYOM is unavailable because image & control has not been authorized."},
    {433, "The Mirror & Control permission has been canceled."},
    {440, "The current network is poor. Please try again later."},
    {500, "In unicast mode, mirror & control and group broadcast cannot be performed at the same time. Stop group "
          "broadcast and try again."},
    {501, "Projection is not allowed when a group screen is being broadcast. Stop broadcasting and try again."},
};

// The position in the array is the tip id, starting at 0. A text inserted in the middle would
// shift every later id, and the loop bound of 18 in the test has to grow with the array.
const char *const kTipIds[] = {
    "The page will be displayed in the browser",
    "Logs can be uploaded only after approval is selected.",
    "An authorization request has been sent to your endpoint. Go to your endpoint and authorize the request.",
    "Too many attempts. Try again later.",
    "The primary screen is now being displayed, and touch control is enabled",
    "The secondary screen is now being displayed, and touch control is disabled",
    "Touch Control Enabled",
    "Touch Control Disabled",
    "The secondary screen is now being displayed",
    "The primary screen is now being displayed",
    "The screen is being shared.",
    "Currently disconnected, Re-insert the Corvalink Key to reconnect.",
    "The screen is being shared. The mirroring & control function is not currently supported.",
    "Resolution less the supported 800 * 600 resolution for mirror",
    "The screen is mirroring & control. The shared function is not currently supported.",
    "Opened the app only after approval is selected.",
    "Enable Ultrasonic Discovery first",
    "Screen change detected. Please restart Corvalink to maintain normal reverse control.",
};

QString TipText(QHelpDialog &tip) { return Child<QLabel>(tip, "labelDockCode")->text(); }

// Fires the tip's disappearing timer now, as its expiry would.
void ExpireTimer(QTimer *timer)
{
    // The event carries the timer's own id because QTimer ignores a timer event with any other.
    // sendEvent delivers it before returning, so the test does not wait for the real interval.
    QTimerEvent expiry(timer->timerId());
    QCoreApplication::sendEvent(timer, &expiry);
}

TEST(HelpTip, ErrorCodesShowTheirTextsAndOthersNothing)
{
    for (const ErrorTip &c : kErrorTips) {
        // Each code gets a new tip, which starts hidden; a shared one would still be visible from
        // the code before it.
        QHelpDialog tip(nullptr);
        EXPECT_TRUE(tip.SetTipsErrorCode(ShareAppErr(c.code))) << c.code;
        EXPECT_EQ(QString::fromUtf8(c.text), TipText(tip)) << c.code;
        EXPECT_TRUE(tip.isVisible());
    }
    // Several of these lie right beside a known code, such as 32 between 31 and 33, 441 after 440
    // and 502 after 501, so a range check in place of an exact lookup would fail here.
    for (int code : {0, 17, 32, 404, 441, 502}) {
        QtLogCatcher log;
        QHelpDialog tip(nullptr);
        // Taken before the call, because a refused code must leave the label exactly as the form
        // set it.
        const QString before = TipText(tip);
        EXPECT_FALSE(tip.SetTipsErrorCode(ShareAppErr(code))) << code;
        EXPECT_FALSE(tip.isVisible());
        EXPECT_EQ(before, TipText(tip));
        EXPECT_TRUE(log.Contains(QStringLiteral("!m_mapErrorTips.contains(err)")));
    }
}

TEST(HelpTip, TipIdsShowTheirTextsAndUnknownIdsNothing)
{
    for (int id = 0; id < 18; ++id) {
        QHelpDialog tip(nullptr);
        tip.SetTipsID(HELPDIALOGBYOMTIPS(id));
        EXPECT_EQ(QString::fromUtf8(kTipIds[id]), TipText(tip)) << id;
        EXPECT_TRUE(tip.isVisible());
    }
    // The edges of the valid range 0 to 17: -1 lies just below it and 18 just above. SetTipsID
    // returns nothing that is checked here, so visibility is the evidence.
    for (int id : {-1, 18, 100}) {
        QHelpDialog tip(nullptr);
        tip.SetTipsID(HELPDIALOGBYOMTIPS(id));
        EXPECT_FALSE(tip.isVisible()) << id;
    }
    QtLogCatcher log;
    QHelpDialog tip(nullptr);
    // An empty text is refused and logged, and the tip stays hidden. The same tip then accepts a
    // real text, so the refusal leaves nothing behind that blocks later ones.
    tip.setCustomText(QString());
    EXPECT_FALSE(tip.isVisible());
    EXPECT_TRUE(log.Contains(QStringLiteral("QHelpDialog::setCustomText called with empty string \u2013 ignored")));
    tip.setCustomText(QStringLiteral("any text"));
    EXPECT_EQ(QStringLiteral("any text"), TipText(tip));
}

TEST(HelpTip, PlacedAtTheBottomCentreWithScaledLook)
{
    // The height, font, radius and lift are all scaled by the rate: at 1.25 a height of 80 becomes
    // 100, a font of 16 becomes 20, a radius of 20 becomes 25 and a lift of 140 becomes 175. The
    // lift is the distance from the tip's lower edge to the bottom of the screen.
    struct Case {
        double rate;
        int height;
        const char *font;
        int radius;
        int lift;
    };
    // Below 1.0 counts as 1.0.
    for (const Case &c : {Case{1.0, 80, "16", 20, 140}, Case{1.5, 120, "24", 30, 210}, Case{0.8, 80, "16", 20, 140},
                          Case{1.25, 100, "20", 25, 175}}) {
        SCOPED_TRACE(c.rate);
        // Set before the tip is built, so that whatever it scales during construction already uses
        // this rate.
        RateSeam seam(c.rate);
        QHelpDialog tip(nullptr);
        tip.SetTipsID(HELP_TIP_TOUCH_ENABLED);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(c.height, tip.height());
        EXPECT_EQ(QString("background-color:transparent;border-radius: 0px;font-size:%1px; "
                          "font-family:Microsoft YaHei UI;color:#FFFFFF;")
                      .arg(QLatin1String(c.font)),
                  Child<QLabel>(tip, "labelDockCode")->styleSheet());
        EXPECT_EQ(QString("border-radius: %1px;background-color: #DC4D4D4D;").arg(c.radius),
                  Child<QWidget>(tip, "widgetWindowDock")->styleSheet());
        // QRect::center works on inclusive edges, which is why the width is reduced by one. On a
        // screen from 0 to 799 the centre is 399, and a tip 300 wide starts at 399 - 149 = 250,
        // leaving 250 on either side.
        EXPECT_EQ(screen.center().x() - (tip.width() - 1) / 2, tip.x());
        // QRect::bottom is the last row inside the screen, so one is added to reach the edge
        // itself.
        EXPECT_EQ(screen.bottom() + 1 - c.lift, tip.y() + tip.height());
        const QGridLayout *dock = tip.findChild<QGridLayout *>(QStringLiteral("gridLayoutDock"));
        ASSERT_NE(nullptr, dock);
        // The same lower limit as for the other sizes: 0.8 gives a margin of 20, while 1.25 gives
        // 25.
        const int m = int(20 * std::max(1.0, c.rate));
        EXPECT_EQ(QMargins(m, m, m, m), dock->contentsMargins());
    }
}

// A text wider than the screen in one line wraps inside the screen instead of running past its
// edges (the strip grows to hold the lines); the next short text is one line again.
TEST(HelpTip, ATextWiderThanTheScreenWrapsWithinIt)
{
    for (const double rate : {1.0, 1.5}) {
        SCOPED_TRACE(rate);
        RateSeam seam(rate);
        QHelpDialog tip(nullptr);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QString text;
        // The text grows until it is three screens wide in the label's own font, so it needs
        // several lines whatever the size of the screen or the font.
        while (QFontMetrics(Child<QLabel>(tip, "labelDockCode")->font()).horizontalAdvance(text) < 3 * screen.width()) {
            text += QStringLiteral("Sharing sends the picture only ");
        }
        tip.setCustomText(text);
        EXPECT_GE(tip.x(), screen.left()) << "the tip starts left of the screen";
        EXPECT_LE(tip.x() + tip.width(), screen.right() + 1) << "the tip ends right of the screen";
        const QLabel *label = Child<QLabel>(tip, "labelDockCode");
        EXPECT_TRUE(label->wordWrap());
        // One line takes a strip of 80 times the rate, which is 80 or 120 here; anything higher
        // means the strip has grown for the wrapped lines.
        EXPECT_GT(tip.height(), int(80 * rate)) << "the strip holds more than one line";
        // heightForWidth is the height the wrapped text needs at the label's present width. If it
        // exceeded the tip, the last lines would be cut off.
        EXPECT_LE(label->heightForWidth(label->width()), tip.height());
        // A tip that is still shown keeps its place when it gets a new text, so it is hidden first
        // to have the short one laid out and placed anew.
        tip.hide();
        tip.SetTipsID(HELP_TIP_TOUCH_ENABLED);
        // Wrapping and the extra height must both be undone, or one long text would change the
        // look of every tip after it.
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(int(80 * rate), tip.height());
        EXPECT_EQ(screen.center().x() - (tip.width() - 1) / 2, tip.x());
    }
}

TEST(HelpTip, TranslucentStripWithAFaintShadowThatCannotBeDragged)
{
    QHelpDialog tip(nullptr);
    EXPECT_TRUE(tip.testAttribute(Qt::WA_TranslucentBackground));
    const Qt::WindowFlags flags = tip.windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(Child<QWidget>(tip, "widgetWindowDock")->graphicsEffect());
    ASSERT_NE(nullptr, shadow);
    // The shadow is black with an alpha of 20 out of 255, so it is barely visible.
    EXPECT_EQ(QColor(0, 0, 0, 20), shadow->color());
    EXPECT_DOUBLE_EQ(5.0, shadow->blurRadius());
    EXPECT_EQ(QPointF(0, 0), shadow->offset());

    tip.SetTipsID(HELP_TIP_TOUCH_ENABLED);
    const QPoint placed = tip.pos();
    // A press followed by a move 70 pixels to the right with the left button held is what would
    // drag a frameless window that handles its own moving. The tip must stay where it was placed.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseMove}) {
        const QPoint global = placed + QPoint(type == QEvent::MouseMove ? 80 : 10, 10);
        // The local position is worked out from the saved place and the global one is passed
        // unchanged, as a real pointer would report them.
        QMouseEvent e(type, QPointF(global - placed), QPointF(global), QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tip, &e);
    }
    EXPECT_EQ(placed, tip.pos());
}

TEST(HelpTip, NewTextWhileShownStaysInPlaceAndRestartsTheTimer)
{
    QHelpDialog tip(nullptr);
    // Found by type alone, so a second QTimer added as a child of the tip could be picked up here
    // instead of the one that hides it.
    auto *timer = tip.findChild<QTimer *>();
    ASSERT_NE(nullptr, timer);
    tip.SetTipsID(HELP_TIP_AUTHORIZATION_REQUESTED);
    ASSERT_TRUE(tip.isVisible());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(5000, timer->interval());
    const QPoint placed = tip.pos();
    // Saved before the tip is moved by hand, because the last check compares against the line the
    // tip chose for itself.
    const int placedBottom = tip.y() + tip.height();
    tip.move(placed + QPoint(7, -9)); // a re-placement would undo this
    timer->stop();                    // stands for a timer that has run part of its time
    tip.SetTipsID(HELP_TIP_TOO_MANY_ATTEMPTS);
    EXPECT_EQ(QStringLiteral("Too many attempts. Try again later."), TipText(tip));
    // The tip stays where it was moved to, so a new text on a visible tip changes the words and
    // restarts the countdown without placing it again.
    EXPECT_EQ(placed + QPoint(7, -9), tip.pos());
    EXPECT_TRUE(timer->isActive());

    ExpireTimer(timer);
    // Expiry both hides the tip and stops the timer, which would otherwise keep firing for a
    // hidden window.
    EXPECT_FALSE(tip.isVisible());
    EXPECT_FALSE(timer->isActive());

    // Hidden again: the next text is placed anew (on the same bottom line: the first text, wider
    // than this screen, took two lines).
    tip.SetTipsID(HELP_TIP_TOUCH_DISABLED);
    EXPECT_TRUE(tip.isVisible());
    // Only the lower edge is compared: the two texts differ in width and number of lines, so the
    // left and upper edges differ as well.
    EXPECT_EQ(placedBottom, tip.y() + tip.height());
}

// The screen frame is left out of capture while it lives, and its entry leaves with it.
TEST(ScreenFrame, CaptureExclusionLastsAsLongAsTheFrame)
{
    // Kept outside the inner scope because the id is still needed after the frame has been
    // destroyed.
    uint64_t window = 0;
    {
        MatrixDialog frame(nullptr);
        // winId creates the native window if there is none yet, so the frame has an id without
        // being shown.
        window = static_cast<uint64_t>(frame.winId());
        // Starts as the opposite of the expected value, so a call that reports success without
        // writing a result cannot pass. The second query below does the same the other way round.
        uint32_t affinity = WDA_NONE;
        ASSERT_EQ(1, GetWindowDisplayAffinity(window, &affinity));
        EXPECT_EQ(WDA_EXCLUDEFROMCAPTURE, affinity);
    }
    uint32_t affinity = WDA_EXCLUDEFROMCAPTURE;
    // The query still succeeds for the id of the destroyed window and reports WDA_NONE, so a later
    // window that is given the same id does not inherit the exclusion.
    ASSERT_EQ(1, GetWindowDisplayAffinity(window, &affinity));
    EXPECT_EQ(WDA_NONE, affinity);
}

}  // namespace

VYRA_QT_TEST_MAIN_OFFSCREEN()
