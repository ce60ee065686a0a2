// The mirror window offscreen with a recording controller: the aspect pass, showing mirroring,
// which tool window shows when, the inactivity timer, the exit and leave confirmations, moves by
// the window system and by code, Escape, and what it forwards to its companions.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include "MirrorCastDialog.h"
#include "MirrorShowDialog.h"
#include "MirrorToolDialog.h"
#include "MirrorToolHome.h"
#include "QHelpDialog.h"
#include "dialog_test_util.h"
#include "mirror_test_util.h"
#include "mirror_window_probe.h"
#include "recording_controller.h"
#include "vyra_test_qt.h"

using device::vyra::RemoteServiceStatus;
using device::vyra::ShareAppCastAuthInfo;
using vyra::test::Child;
using vyra::test::ModalAnswer;
using vyra::test::QtLogCatcher;
using vyra::test::QtWaitFor;
using vyra::test::RecordingController;


namespace {

using Probe = MirrorShowDialogProbe;

void Settle() { QtWaitFor([] { return false; }, 50); }

// Which companion windows show: "bar", "side", "panel".
QStringList Shown(MirrorShowDialog &w)
{
    QStringList out;
    if (Probe::Bar(w) != nullptr && Probe::Bar(w)->isVisible()) {
        out << QStringLiteral("bar");
    }
    if (Probe::Side(w) != nullptr && Probe::Side(w)->isVisible()) {
        out << QStringLiteral("side");
    }
    if (Probe::Panel(w) != nullptr && Probe::Panel(w)->isVisible()) {
        out << QStringLiteral("panel");
    }
    return out;
}

ShareAppCastAuthInfo Auth(int type, int value)
{
    ShareAppCastAuthInfo a{};
    a.mirrorControlType = type;
    a.mirrorAuthValue = value;
    return a;
}

void LeftPress(QWidget &w)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(300, 300), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &release);
}

// The last touch switch the controller was given among its recorded calls ("" when none).
QString LastTouchSwitch(const QStringList &calls)
{
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->startsWith(QStringLiteral("CorvalinkMirrorTouchSwitch "))) {
            return *it;
        }
    }
    return QString();
}

void Key(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

class MirrorWindow : public ::testing::Test {
protected:
    // Shows mirroring; what the showing told the controller is kept apart (the touch switch).
    void Show()
    {
        window.mirrorDialogShow();
        Settle();
        shownTouch = LastTouchSwitch(controller.Take());
    }
    RecordingController controller;
    QString shownTouch;
    MirrorShowDialog window{&controller, nullptr};
};

TEST_F(MirrorWindow, AspectPassCentresTheVideo)
{
    struct Case {
        QSize size;
        QMargins margins;
    };
    window.setIsMirror(true);
    for (const Case &c : {Case{{1280, 800}, {0, 40, 0, 40}}, Case{{1280, 720}, {0, 0, 0, 0}},
                          Case{{1280, 600}, {106, 0, 106, 0}}, Case{{800, 600}, {0, 75, 0, 75}}}) {
        window.resize(c.size);
        QResizeEvent e(c.size, QSize());
        QCoreApplication::sendEvent(&window, &e);
        EXPECT_EQ(c.margins, window.findChild<QGridLayout *>(QStringLiteral("gridLayoutViewMain"))->contentsMargins())
            << c.size.width() << "x" << c.size.height();
    }
}

TEST_F(MirrorWindow, FormFlagsAndRenderHandle)
{
    EXPECT_EQ(QStringLiteral("Mirroring Control"), window.windowTitle());
    EXPECT_EQ(QSize(780, 560), window.minimumSize());
    EXPECT_EQ(QMargins(0, 40, 0, 40), window.findChild<QGridLayout *>(QStringLiteral("gridLayoutViewMain"))->contentsMargins());
    const Qt::WindowFlags f = window.windowFlags();
    EXPECT_EQ(Qt::Window, f & Qt::WindowType_Mask);
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    QWidget *view = Child<QWidget>(window, "widgetMirrorView");
    EXPECT_TRUE(view->hasMouseTracking());
    const device::vyra::HWND handle = window.getRenderHandle();
    ASSERT_NE(nullptr, handle);
    EXPECT_TRUE(view->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(static_cast<quintptr>(view->winId()), reinterpret_cast<quintptr>(handle));
    EXPECT_EQ(handle, window.getRenderHandle()); // the same window every time
}

TEST_F(MirrorWindow, ShowingMirroringPlacesEveryToolButShowsNone)
{
    Show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(502, window.errorCode);
    EXPECT_TRUE(Shown(window).isEmpty());
    ASSERT_NE(nullptr, Probe::Panel(window));
    ASSERT_NE(nullptr, Probe::Bar(window));
    ASSERT_NE(nullptr, Probe::Side(window));
    QWidget *view = Child<QWidget>(window, "widgetMirrorView");
    EXPECT_TRUE(view->testAttribute(Qt::WA_StaticContents));
    EXPECT_FALSE(view->updatesEnabled());
    ASSERT_NE(nullptr, Probe::Timer(window));
    EXPECT_TRUE(Probe::Timer(window)->isActive());
    EXPECT_EQ(5000, Probe::Timer(window)->interval());
    // The tools stand 100 pixels in from the right edge, halfway down, inside the window.
    const QRect g = window.geometry();
    EXPECT_EQ(QPoint(g.right() - 100, (g.top() + g.bottom()) / 2), Probe::ToolPos(window));
    EXPECT_TRUE(g.contains(Probe::Bar(window)->geometry()));
    // With nothing known of the device's screens, touch control shows forced off.
    EXPECT_TRUE(Child<QPushButton>(*Probe::Bar(window), "pushButtonReverseControl")->styleSheet().contains(
        QStringLiteral("143_3_4x.png")));
    // and a click in the picture sends nothing, as the button shows.
    EXPECT_EQ(QStringLiteral("CorvalinkMirrorTouchSwitch 0"), shownTouch);

    // A status with the primary screen mirrored shows touch control on at the next show.
    RemoteServiceStatus s{};
    s.screenNum = 2;
    s.mirrorProjectScreen = 7;
    s.screenProperty[0] = {7, 0};
    s.screenProperty[1] = {8, 1};
    window.slotSetRemoteSericeStatusResultMirror(s);
    window.mirrorDialogShow();
    EXPECT_TRUE(Child<QPushButton>(*Probe::Bar(window), "pushButtonReverseControl")->styleSheet().startsWith(
        QStringLiteral("QPushButton{border-image:url(:/image/images/143_3x.png)")));
    EXPECT_EQ(QStringLiteral("CorvalinkMirrorTouchSwitch 1"), LastTouchSwitch(controller.Take()));
}

TEST_F(MirrorWindow, AuthInfoChoosesTheToolWindow)
{
    ShareAppCastAuthInfo hidden = Auth(2, 0);
    window.setAuthInfo(hidden); // not shown yet: nothing but the record
    EXPECT_TRUE(Shown(window).isEmpty());
    Show();

    ShareAppCastAuthInfo mirrorOnly = Auth(2, 0);
    window.setAuthInfo(mirrorOnly);
    EXPECT_EQ(QStringList{QStringLiteral("side")}, Shown(window));
    QPushButton *sideButton = Probe::Side(window)->findChild<QPushButton *>();
    ASSERT_NE(nullptr, sideButton);
    EXPECT_EQ(QStringLiteral("pushButtonMirrorExit"), sideButton->objectName());
    // Its button now leaves mirroring: the exit question comes.
    ModalAnswer answer("pushButtonCancel");
    sideButton->click();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(QStringLiteral("ExitConffirmDialog"), answer.Seen());

    ShareAppCastAuthInfo control = Auth(2, 1);
    window.setAuthInfo(control);
    EXPECT_EQ(QStringList{QStringLiteral("bar")}, Shown(window));

    // The moderator on the permission list keeps the panel where it is.
    Probe::Bar(window)->findChild<QPushButton *>(QStringLiteral("pushButtonMirrorMore"))->click();
    EXPECT_EQ(QStringList{QStringLiteral("panel")}, Shown(window));
    Probe::Panel(window)->showPageIndex(1);
    QtLogCatcher log;
    ShareAppCastAuthInfo host = Auth(1, 5);
    window.setAuthInfo(host);
    EXPECT_TRUE(log.Contains(QStringLiteral("setAuthInfo is PERSSION_SINGLE_HOST")));
    EXPECT_EQ(QStringList{QStringLiteral("panel")}, Shown(window));
    EXPECT_EQ(1, Probe::Panel(window)->getCurrentIndex());
    ShareAppCastAuthInfo plain = Auth(1, 1);
    window.setAuthInfo(plain);
    EXPECT_EQ(QStringList{QStringLiteral("bar")}, Shown(window));
    EXPECT_EQ(0, Probe::Panel(window)->getCurrentIndex()); // a hidden panel is back on its first page
}

TEST_F(MirrorWindow, OneToolWindowAtATime)
{
    Show();
    ShareAppCastAuthInfo control = Auth(1, 1);
    window.setAuthInfo(control);
    MirrorToolDialog *bar = Probe::Bar(window);
    Child<QPushButton>(*bar, "pushButtonMirrorShrinking")->click();
    EXPECT_EQ(QStringList{QStringLiteral("side")}, Shown(window));
    Child<QPushButton>(*Probe::Side(window), "pushButtonMirrorSide")->click(); // home mode
    EXPECT_EQ(QStringList{QStringLiteral("bar")}, Shown(window));
    Child<QPushButton>(*bar, "pushButtonMirrorMore")->click();
    EXPECT_EQ(QStringList{QStringLiteral("panel")}, Shown(window));
    // The panel docks against the window's right edge at the window's height.
    MirrorCastDialog *panel = Probe::Panel(window);
    const QRect g = window.geometry();
    EXPECT_EQ(g.height(), panel->height());
    EXPECT_EQ(QPoint(g.right() - panel->width(), g.bottom() - g.height()), panel->pos());
    LeftPress(window); // a click in the video leaves the panel for the tool bar
    EXPECT_EQ(QStringList{QStringLiteral("bar")}, Shown(window));
    window.hide();
    EXPECT_TRUE(Shown(window).isEmpty());
}

TEST_F(MirrorWindow, FiveSecondsWithoutActivityHideTheToolsAndAClickBringsThemBack)
{
    Show();
    ShareAppCastAuthInfo control = Auth(1, 1);
    window.setAuthInfo(control);
    ASSERT_EQ(QStringList{QStringLiteral("bar")}, Shown(window));
    // The window's own timer runs for five seconds; its expiry is delivered rather than waited for.
    QTimer *timer = Probe::Timer(window);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(5000, timer->interval());
    QTimerEvent expiry(timer->timerId());
    QCoreApplication::sendEvent(timer, &expiry);
    EXPECT_TRUE(Shown(window).isEmpty());
    EXPECT_EQ(2, Probe::HideTool(window));
    LeftPress(window);
    EXPECT_EQ(QStringList{QStringLiteral("bar")}, Shown(window));

    Child<QPushButton>(*Probe::Bar(window), "pushButtonMirrorShrinking")->click();
    ASSERT_EQ(QStringList{QStringLiteral("side")}, Shown(window));
    expiry = QTimerEvent(timer->timerId());
    QCoreApplication::sendEvent(timer, &expiry);
    EXPECT_TRUE(Shown(window).isEmpty());
    EXPECT_EQ(1, Probe::HideTool(window));
    LeftPress(window);
    EXPECT_EQ(QStringList{QStringLiteral("side")}, Shown(window));
    // The panel stays when the time runs out.
    Probe::Panel(window)->show();
    QCoreApplication::sendEvent(timer, &expiry);
    EXPECT_TRUE(Probe::Panel(window)->isVisible());
}

TEST_F(MirrorWindow, ActivityOnAToolRestartsTheTimer)
{
    Show();
    QTimer *timer = Probe::Timer(window);
    timer->stop();
    emit Probe::Bar(window)->signalStartMirrorTime();
    EXPECT_TRUE(timer->isActive());
    timer->stop();
    Probe::Side(window)->show();
    Settle();
    timer->stop();
    Child<QPushButton>(*Probe::Side(window), "pushButtonMirrorSide")->repaint();
    EXPECT_TRUE(timer->isActive());
}

TEST_F(MirrorWindow, CloseWithError432StopsWithoutAsking)
{
    Show();
    window.errorCode = 432;
    QtLogCatcher log;
    ASSERT_TRUE(window.windowHandle()->close()); // the title bar's close button
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QStringList{QStringLiteral("StopReverseShareing")}, controller.Take());
    EXPECT_TRUE(log.Contains(QStringLiteral("errorCode :=")));
    EXPECT_FALSE(Probe::IsMirror(window));
}

TEST_F(MirrorWindow, ClosingAsksAndCancelKeepsMirroring)
{
    Show();
    ModalAnswer cancel("pushButtonCancel");
    window.windowHandle()->close();
    EXPECT_TRUE(cancel.Answered());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(Probe::IsMirror(window));
    EXPECT_TRUE(controller.Take().isEmpty());

    ModalAnswer ok("pushButtonOK");
    window.windowHandle()->close();
    EXPECT_TRUE(ok.Answered());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QStringList{QStringLiteral("StopReverseShareing")}, controller.Take());
    QWidget *view = Child<QWidget>(window, "widgetMirrorView");
    EXPECT_FALSE(view->testAttribute(Qt::WA_StaticContents));
    EXPECT_TRUE(view->updatesEnabled());

    // A close by code (the owner's) does not ask and, mirroring over, stops nothing.
    Show();
    controller.Take();
    window.setIsMirror(false);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(controller.Take().isEmpty());
}

TEST_F(MirrorWindow, ExitQuestionNamesTheHostRoleOnlyForTheHost)
{
    Show();
    struct Case {
        int value;
        const char *text;
    };
    for (const Case &c :
         {Case{5, "Disabling Mirror & Control will automatically release the host role. Continue?"},
          Case{7, "Disabling Mirror & Control will automatically release the host role. Continue?"},
          Case{1, "Are you sure you want to exit the mirror & control function?"},
          Case{4, "Are you sure you want to exit the mirror & control function?"}}) {
        ShareAppCastAuthInfo info = Auth(1, c.value);
        window.setAuthInfo(info);
        QString text;
        ModalAnswer answer("pushButtonCancel", [&](QWidget *m) { text = Child<QLabel>(*m, "labelExitinfo")->text(); });
        window.slotExitMirror();
        EXPECT_EQ(QString::fromUtf8(c.text), text) << c.value;
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(controller.Take().isEmpty());
}

TEST_F(MirrorWindow, ASecondExitRequestWhileAskingIsAnsweredStay)
{
    Show();
    bool second = false;
    QtLogCatcher log;
    ModalAnswer answer("pushButtonOK", [&](QWidget *) { second = window.ExitMirrorWindow(); });
    window.slotExitMirror();
    EXPECT_TRUE(second);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QStringList{QStringLiteral("StopReverseShareing")}, controller.Take());
}

struct LeaveCase {
    int status;
    bool tick;
    const char *button;
    bool checkBoxShown;
    QStringList sent;
};

TEST_F(MirrorWindow, LeavingTheMeeting)
{
    Show();
    const LeaveCase cases[] = {
        {0, false, "pushButtonReOK", false, {QStringLiteral("LeaveConference")}},
        {1, true, "pushButtonReOK", true, {QStringLiteral("EndConference")}},
        {1, false, "pushButtonReOK", true, {QStringLiteral("LeaveConference")}},
        {0, true, "pushButtonReOK", false, {QStringLiteral("LeaveConference")}},
        {1, true, "pushButtonReCancel", true, {}},
    };
    for (const LeaveCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << c.tick << c.button);
        bool boxShown = false;
        ModalAnswer answer(c.button, [&](QWidget *m) {
            auto *box = Child<QCheckBox>(*m, "leavecheckBox");
            boxShown = Child<QWidget>(*m, "widgetIsChair")->isVisible();
            box->setChecked(c.tick);
        });
        window.slotLeaveMeeting(c.status);
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(c.checkBoxShown, boxShown);
        EXPECT_EQ(c.sent, controller.Take());
    }
    // The owner may close an open leave question.
    QTimer::singleShot(50, &window, [this] { emit window.signalCloseWndows(); });
    window.slotLeaveMeeting(1);
    EXPECT_TRUE(controller.Take().isEmpty());

    MirrorShowDialog alone(nullptr, nullptr);
    alone.slotLeaveMeeting(1); // without a controller nothing is asked
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(MirrorWindow, WindowSystemMovesCarryTheToolsCodeMovesDoNot)
{
    Show();
    ShareAppCastAuthInfo control = Auth(1, 1);
    window.setAuthInfo(control);
    MirrorToolDialog *bar = Probe::Bar(window);
    const QPoint barBefore = bar->pos();
    const QPoint offset = bar->pos() - window.pos();
    QtLogCatcher log;
    window.move(window.pos() + QPoint(40, 30)); // by code
    Settle();
    EXPECT_EQ(barBefore, bar->pos());
    EXPECT_TRUE(log.Contains(QStringLiteral("moveEvent: is not mousePressEvent")));

    // A drag of the title bar reaches the window only as the window system's move: the tool bar
    // comes back to its place on the window.
    const QRect before = window.geometry();
    QWindow *handle = window.windowHandle();
    handle->setPosition(handle->position() + QPoint(-60, 20));
    EXPECT_TRUE(QtWaitFor([&] { return window.geometry() != before; }));
    Settle();
    EXPECT_EQ(offset, bar->pos() - window.pos());
    EXPECT_EQ(window.geometry().topLeft(), Probe::RectNormal(window).topLeft());
    EXPECT_EQ(before.size(), Probe::RectNormal(window).size());
}

TEST_F(MirrorWindow, EscapeFromPanelToolOrWindowReturnsToNormalSize)
{
    Show();
    ShareAppCastAuthInfo control = Auth(1, 1);
    window.setAuthInfo(control);
    Probe::Side(window)->show();
    Probe::Panel(window)->show();
    for (QWidget *target : {static_cast<QWidget *>(&window), static_cast<QWidget *>(Probe::Panel(window)),
                            static_cast<QWidget *>(Probe::Bar(window)), static_cast<QWidget *>(Probe::Side(window))}) {
        window.showMaximized();
        ASSERT_TRUE(window.windowState() & Qt::WindowMaximized);
        Key(target, Qt::Key_Escape);
        EXPECT_FALSE(window.windowState() & Qt::WindowMaximized) << target->metaObject()->className();
        EXPECT_TRUE(window.isVisible());
    }
    window.showMaximized();
    Key(&window, Qt::Key_F1); // other keys change nothing
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(MirrorWindow, StateAndGeometryOutliveTheMirroring)
{
    Show();
    window.showMaximized();
    Settle();
    ModalAnswer ok("pushButtonOK");
    window.slotExitMirror();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(Probe::States(window) & Qt::WindowMaximized);
    EXPECT_FALSE(Probe::States(window) & Qt::WindowMinimized);
    Show();
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(MirrorWindow, ScaleChangesOfMoreThanAThousandthAreNoted)
{
    vyra::test::RateSeam rate(1.0005);
    window.resizeWindow();
    EXPECT_FALSE(Probe::ScreenChanged(window));
    rate.Set(1.0015);
    window.resizeWindow();
    EXPECT_TRUE(Probe::ScreenChanged(window));
    // The next show takes the note: a window kept maximized is maximized again.
    Show();
    EXPECT_FALSE(Probe::ScreenChanged(window));
    window.showMaximized();
    ModalAnswer ok("pushButtonOK");
    window.slotExitMirror();
    rate.Set(1.5);
    window.resizeWindow();
    EXPECT_TRUE(Probe::ScreenChanged(window));
    Show();
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(Probe::ScreenChanged(window));
}

TEST_F(MirrorWindow, ForwardsTheDevicesNotifications)
{
    // Before mirroring shows nothing exists to forward to.
    window.slotRemoteHomeStatusNotify(0);
    window.HandleUpdateMicMuteNotify(true);
    window.slotShowHelpDialog(4); // help only while mirroring
    EXPECT_EQ(nullptr, Probe::Help(window));

    Show();
    MirrorToolDialog *bar = Probe::Bar(window);
    MirrorCastDialog *panel = Probe::Panel(window);
    window.slotRemoteHomeStatusNotify(0);
    window.slotRemoteBackStatusNotify(3);
    window.slotRemoteAnnotationStatusNotify(0);
    EXPECT_EQ(0, bar->m_homeState);
    EXPECT_EQ(3, bar->m_backState);
    EXPECT_EQ(0, bar->m_annotationState);
    EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/139_Click.png);border-radius:30px;"),
              Child<QPushButton>(*bar, "pushButtonMirrorHome")->styleSheet());
    EXPECT_EQ(0, panel->m_remoteServiceStatus.homePageState);

    window.HandleUpdateSpeakerVolumeNotify(12);
    window.slotRemoteBrightnessStatusNotify(33);
    window.slotDevConfStatusNotify(1);
    EXPECT_EQ(12, panel->m_remoteServiceStatus.volume);
    EXPECT_EQ(33, panel->m_remoteServiceStatus.brightness);
    EXPECT_FALSE(Child<QWidget>(*panel, "pushButtonLeaveMeeting")->isHidden());

    // The tool bar's touch button goes through the panel, which answers the tool bar.
    controller.Take();
    Child<QPushButton>(*bar, "pushButtonReverseControl")->click();
    EXPECT_EQ(QStringList{QStringLiteral("CorvalinkMirrorTouchSwitch 0")}, controller.Take());
    EXPECT_TRUE(Child<QPushButton>(*bar, "pushButtonReverseControl")->styleSheet().contains(QStringLiteral("143_2_3x")));
    ASSERT_NE(nullptr, Probe::Help(window)); // the tip "Touch Control Disabled"
}

TEST(MirrorWindowLife, CompanionsGoWithTheWindow)
{
    RecordingController controller;
    QPointer<MirrorCastDialog> panel;
    QPointer<MirrorToolDialog> bar;
    QPointer<MirrorToolHome> side;
    {
        MirrorShowDialog window(&controller, nullptr);
        window.initAllDialog();
        panel = Probe::Panel(window);
        bar = Probe::Bar(window);
        side = Probe::Side(window);
        ASSERT_TRUE(panel && bar && side);
        EXPECT_EQ(&window, panel->parentWidget());
    }
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(bar.isNull());
    EXPECT_TRUE(side.isNull());
}

TEST(MirrorWindowMetaObject, InDeclaredOrder)
{
    QStringList seen;
    const QMetaObject &mo = MirrorShowDialog::staticMetaObject;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        seen << QString::fromLatin1(mo.method(i).methodSignature());
    }
    EXPECT_EQ((QStringList{"signalShowHelpDialog(int)", "signalCloseWndows()", "slotExitMirror()",
                           "slotRemoteBrightnessStatusNotify(int)", "slotDevConfStatusNotify(int)",
                           "slotUpdateChairManNotify(int)", "slotRemoteAnnotationStatusNotify(int)",
                           "slotRemoteHomeStatusNotify(int)", "slotRemoteBackStatusNotify(int)",
                           "slotRemoteScreenSwitchStatusNotify(int)", "slotShowHelpDialog(int)",
                           "slotShowNormalDialog(QKeyEvent*)", "slotLeaveMeeting(int)",
                           "slotSetRemoteSericeStatusResultMirror(device::vyra::RemoteServiceStatus)", "resizeWindow()",
                           "slotShowHomeToolDialog()", "slotShowMoreToolDialog()", "slotShowRemoteDialog()",
                           "slotReverseControlButton()", "slotReverseControlButtonStatus(bool)", "slotMark(bool)",
                           "slotHome(bool)", "slotBack(bool)", "slotReverseControlEnabled(bool)",
                           "slotChangeToolHomePos(QPoint,bool)", "slotSetReverseControlStyleSheet()",
                           "slotTimerMirrorUpdate()", "slotStartMirrorTimer()"}),
              seen);
}

}  // namespace
