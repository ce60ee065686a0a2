// The mirror tool windows: placement inside the mirror window, dragging that swallows the
// click ending it, the buttons' actions and looks, the side tool's two modes and the keys.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include "MirrorToolDialog.h"
#include "MirrorToolHome.h"
#include "dialog_test_util.h"
#include "mirror_test_util.h"
#include "recording_controller.h"

using vyra::test::Child;
using vyra::test::QtLogCatcher;
using vyra::test::RecordingController;

class MirrorToolProbe {
public:
    static bool ClickEnabled(MirrorToolDialog &t) { return t.m_clickEnabled; }
    static bool ClickEnabled(MirrorToolHome &t) { return t.m_clickEnabled; }
    static QRect ActiveRect(MirrorToolDialog &t) { return t.m_activeRect; }
    static int Threshold(MirrorToolDialog &t) { return t.m_dragThreshold; }
};

namespace {

const QRect kMirror(100, 100, 800, 600); // right 899, bottom 699

struct ClampCase {
    const char *name;
    QRect rect;
    QPoint centre;
    QPoint topLeft;
    QPoint reported;
};

// The tool bar is 92 x 520.
const ClampCase kBarClamp[] = {
    {"inside", kMirror, {500, 400}, {454, 140}, {500, 400}},
    {"right", kMirror, {880, 400}, {807, 140}, {853, 400}},
    {"bottom", kMirror, {500, 650}, {454, 179}, {500, 439}},
    {"left", kMirror, {90, 400}, {100, 140}, {118, 400}},
    {"top", kMirror, {500, 120}, {454, 100}, {500, 240}},
    {"smaller than the bar", QRect(100, 100, 50, 50), {125, 125}, {100, 100}, {125, 125}},
};

TEST(MirrorToolPlacement, ToolBarStaysInsideTheMirrorWindow)
{
    for (const ClampCase &c : kBarClamp) {
        SCOPED_TRACE(c.name);
        MirrorToolDialog bar(nullptr, nullptr);
        ASSERT_EQ(QSize(92, 520), bar.size());
        bar.move(0, 0);
        QSignalSpy pos(&bar, &MirrorToolDialog::signalPos);
        bar.setActiveRectAndMove(c.rect, c.centre, true);
        EXPECT_EQ(c.topLeft, bar.pos());
        ASSERT_EQ(1, pos.count());
        EXPECT_EQ(c.reported, pos.at(0).at(0).toPoint());
        EXPECT_TRUE(pos.at(0).at(1).toBool());
        EXPECT_EQ(c.rect, MirrorToolProbe::ActiveRect(bar));
    }
}

TEST(MirrorToolPlacement, SideToolStaysInsideTheMirrorWindow)
{
    // The side tool is 84 x 64.
    const ClampCase cases[] = {
        {"inside", kMirror, {500, 400}, {458, 368}, {500, 400}},
        {"right and bottom", kMirror, {895, 695}, {815, 635}, {857, 667}},
        {"left and top", kMirror, {101, 101}, {100, 100}, {122, 117}},
        {"smaller than the tool", QRect(100, 100, 20, 20), {110, 110}, {100, 100}, {110, 110}},
    };
    for (const ClampCase &c : cases) {
        SCOPED_TRACE(c.name);
        MirrorToolHome side(nullptr);
        ASSERT_EQ(QSize(84, 64), side.size());
        QSignalSpy pos(&side, &MirrorToolHome::signalPos);
        side.setActiveRectAndMove(c.rect, c.centre, false);
        EXPECT_EQ(c.topLeft, side.pos());
        ASSERT_EQ(1, pos.count());
        EXPECT_EQ(c.reported, pos.at(0).at(0).toPoint());
        EXPECT_FALSE(pos.at(0).at(1).toBool());
    }
}

TEST(MirrorToolPlacement, OnlyTheToolBarIgnoresMovesOfTwoPixelsOrLess)
{
    MirrorToolDialog bar(nullptr, nullptr);
    bar.setActiveRectAndMove(kMirror, {500, 400}, true);
    ASSERT_EQ(QPoint(454, 140), bar.pos());
    QSignalSpy pos(&bar, &MirrorToolDialog::signalPos);
    QtLogCatcher log;
    for (QPoint centre : {QPoint(502, 402), QPoint(498, 400), QPoint(500, 398)}) {
        bar.setActiveRectAndMove(kMirror, centre, true);
    }
    EXPECT_EQ(QPoint(454, 140), bar.pos());
    EXPECT_EQ(0, pos.count());
    EXPECT_TRUE(log.Contains(QStringLiteral("setActiveRectAndMove return: ptLeftTop=")));
    bar.setActiveRectAndMove(kMirror, {503, 400}, false); // three pixels in one direction
    EXPECT_EQ(QPoint(457, 140), bar.pos());
    EXPECT_EQ(1, pos.count());

    MirrorToolHome side(nullptr);
    side.setActiveRectAndMove(kMirror, {500, 400}, true);
    QSignalSpy sidePos(&side, &MirrorToolHome::signalPos);
    side.setActiveRectAndMove(kMirror, {500, 400}, true);
    side.setActiveRectAndMove(kMirror, {501, 401}, true);
    EXPECT_EQ(2, sidePos.count());
}

// Sends a mouse event to a child the way the window system would, with a screen position.
void Mouse(QWidget *child, QEvent::Type type, QPoint local, QPoint screen, Qt::MouseButtons held)
{
    QMouseEvent e(type, local, local, screen, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(child, &e);
}

// Press on button, move the pointer by (dx, dy), release there: a click, possibly a drag.
void DragClick(QWidget &tool, QPushButton *button, int dx, int dy)
{
    const QPoint local(20, 20);
    const QPoint start = tool.pos() + button->mapTo(&tool, local);
    Mouse(button, QEvent::MouseButtonPress, local, start, Qt::LeftButton);
    if (dx != 0 || dy != 0) {
        Mouse(button, QEvent::MouseMove, local, start + QPoint(dx, dy), Qt::LeftButton);
    }
    Mouse(button, QEvent::MouseButtonRelease, local, start + QPoint(dx, dy), Qt::NoButton);
}

class ToolBarDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.setActiveRectAndMove(kMirror, {500, 400}, true);
        bar.m_lastPoint = bar.pos(); // as the mirror window records it after a placement
    }
    QPushButton *Button(const char *name) { return Child<QPushButton>(bar, name); }

    RecordingController controller;
    MirrorToolDialog bar{&controller, nullptr};
};

TEST_F(ToolBarDrag, ShortDragStillClicksLongerDragIsSwallowedOnce)
{
    EXPECT_EQ(20, MirrorToolProbe::Threshold(bar));
    QSignalSpy more(&bar, &MirrorToolDialog::signalMoreButton);
    struct Step {
        int dx;
        int dy;
        int travel; // how far the bar moved
        int clicks; // signal count after the step
    };
    // The bar lands one pixel up and left of where the pointer took it (its centre is taken from
    // the pointer less the press offset plus half the bar, truncated).
    const Step steps[] = {
        {20, 0, 19, 1},  // 19 pixels: still a click
        {0, 21, 20, 1},  // 20 pixels: the release ends a drag, no click
        {0, 0, 0, 2},    // the next plain click acts
        {-19, 0, 20, 2}, // either direction counts
        {0, 0, 0, 3},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.dx << "," << s.dy);
        const QPoint before = bar.pos();
        DragClick(bar, Button("pushButtonMirrorMore"), s.dx, s.dy);
        const QPoint moved = bar.pos() - before;
        EXPECT_EQ(s.travel, std::max(std::abs(moved.x()), std::abs(moved.y())));
        EXPECT_EQ(s.clicks, more.count());
        EXPECT_EQ(bar.pos(), bar.m_lastPoint);
    }
}

TEST_F(ToolBarDrag, DraggingReportsTheNewCentreAndKeepsInsideTheMirrorWindow)
{
    QSignalSpy pos(&bar, &MirrorToolDialog::signalPos);
    DragClick(bar, Button("pushButtonMirrorExit"), 2000, 0);
    EXPECT_EQ(899 - 92, bar.pos().x()); // stopped at the right edge
    ASSERT_GE(pos.count(), 1);
    EXPECT_TRUE(pos.last().at(1).toBool()); // a user drag saves its offset
    DragClick(bar, Button("pushButtonMirrorExit"), -4000, -4000);
    EXPECT_EQ(QPoint(100, 100), bar.pos());
}

TEST_F(ToolBarDrag, InertButtonLeavesTheSwallowPending)
{
    bar.m_homeState = 0;
    QSignalSpy more(&bar, &MirrorToolDialog::signalMoreButton);
    DragClick(bar, Button("pushButtonMirrorHome"), 30, 0); // a drag ending on an inert Home
    EXPECT_FALSE(MirrorToolProbe::ClickEnabled(bar));
    DragClick(bar, Button("pushButtonMirrorHome"), 0, 0); // inert: the swallow is still pending
    EXPECT_FALSE(MirrorToolProbe::ClickEnabled(bar));
    DragClick(bar, Button("pushButtonMirrorMore"), 0, 0); // swallowed here
    EXPECT_EQ(0, more.count());
    DragClick(bar, Button("pushButtonMirrorMore"), 0, 0);
    EXPECT_EQ(1, more.count());
    EXPECT_TRUE(controller.Take().isEmpty());
}

TEST(MirrorToolButtons, EachButtonsAction)
{
    struct Case {
        const char *button;
        const char *signal; // a signal of the bar, or null
        const char *call;   // a controller call, or null
        const char *log;
    };
    const Case cases[] = {
        {"pushButtonMirrorShrinking", SIGNAL(signalShrinkButton()), nullptr, nullptr},
        {"pushButtonMirrorMore", SIGNAL(signalMoreButton()), nullptr, nullptr},
        {"pushButtonReverseControl", SIGNAL(signalReverseControlButton()), nullptr, nullptr},
        {"pushButtonMirrorExit", SIGNAL(signalExitMirror()), nullptr, " on_pushButtonMirrorExit_clicked "},
        {"pushButtonMirrorMark", nullptr, "OpenCorvalinkMirrorAnnotation", " on_pushButtonMirrorMark_clicked "},
        {"pushButtonMirrorBack", nullptr, "MirrorRollback", " on_pushButtonMirrorBack_clicked "},
        {"pushButtonMirrorHome", nullptr, "MirrorBackHomePage", " on_pushButtonMirrorHome_clicked "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        RecordingController controller;
        MirrorToolDialog bar(&controller, nullptr);
        int fired = 0;
        if (c.signal != nullptr) {
            QObject::connect(&bar, c.signal, &bar, SLOT(slotTotoWindows()));
        }
        QtLogCatcher log;
        Child<QPushButton>(bar, c.button)->click();
        fired = log.Lines().count(QStringLiteral("slotTotoWindows  --->"));
        EXPECT_EQ(c.signal != nullptr ? 1 : 0, fired);
        EXPECT_EQ(c.call != nullptr ? QStringList{QString::fromLatin1(c.call)} : QStringList{}, controller.Take());
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Lines().contains(QString::fromLatin1(c.log)));
        }
    }
}

TEST(MirrorToolButtons, DeviceKeysFollowTheirStatesAndNeedAController)
{
    RecordingController controller;
    MirrorToolDialog bar(&controller, nullptr);
    EXPECT_EQ(1, bar.m_annotationState);
    EXPECT_EQ(1, bar.m_homeState);
    EXPECT_EQ(1, bar.m_backState);
    bar.m_annotationState = 0;
    bar.m_homeState = 0;
    bar.m_backState = 0;
    for (const char *b : {"pushButtonMirrorMark", "pushButtonMirrorBack", "pushButtonMirrorHome"}) {
        Child<QPushButton>(bar, b)->click();
    }
    EXPECT_TRUE(controller.Take().isEmpty());

    MirrorToolDialog alone(nullptr, nullptr);
    QtLogCatcher log;
    Child<QPushButton>(alone, "pushButtonMirrorMark")->click(); // logs, calls nothing
    EXPECT_TRUE(log.Lines().contains(QStringLiteral(" on_pushButtonMirrorMark_clicked ")));
}

TEST(MirrorToolLooks, StyleSheetPerState)
{
    auto three = [](const char *n, const char *p, const char *extra) {
        return QStringLiteral("QPushButton{border-image:url(:/image/images/%1);%3}QPushButton:hover{border-image:url("
                              ":/image/images/%1);%3}QPushButton:pressed{border-image:url(:/image/images/%2);%3}")
            .arg(QLatin1String(n), QLatin1String(p), QLatin1String(extra));
    };
    const char *t = "background-color:transparent;";
    const char *r = "border-radius:30px;";
    MirrorToolDialog bar(nullptr, nullptr);
    struct Case {
        std::function<void()> apply;
        const char *button;
        QString sheet;
        const char *log;
    };
    const Case cases[] = {
        {[&] { bar.SetReverseControlStatus(true); }, "pushButtonReverseControl", three("143_3x.png", "143_Click.png", t),
         " MirrorToolDialog::SetReverseControlStatus = true"},
        {[&] { bar.SetReverseControlStatus(false); }, "pushButtonReverseControl",
         three("143_2_3x.png", "143_2_Click.png", t), " MirrorToolDialog::SetReverseControlStatus = false"},
        {[&] { bar.SetReverseControlStySheet(); }, "pushButtonReverseControl",
         three("143_3_4x.png", "143_Click.png", t), nullptr},
        {[&] { bar.SetMarkStatus(true); }, "pushButtonMirrorMark", three("141_3x.png", "141_2_4x.png", r),
         " SetMarkStatus Status = true"},
        {[&] { bar.SetMarkStatus(false); }, "pushButtonMirrorMark",
         QStringLiteral("border-image:url(:/image/images/141_2_4x.png);border-radius:30px;"),
         " SetMarkStatus Status = false"},
        {[&] { bar.SetHomeStatus(true); }, "pushButtonMirrorHome", three("139_3x.png", "139_Click.png", r),
         " SetHomeStatus Status = true"},
        {[&] { bar.SetHomeStatus(false); }, "pushButtonMirrorHome",
         QStringLiteral("border-image:url(:/image/images/139_Click.png);border-radius:30px;"),
         " SetHomeStatus Status = false"},
        {[&] { bar.SetBackStatus(true); }, "pushButtonMirrorBack", three("140_3x.png", "140_Click.png", r),
         " SetBackStatus Status = true"},
        {[&] { bar.SetBackStatus(false); }, "pushButtonMirrorBack",
         QStringLiteral("border-image:url(:/image/images/140_Click.png);border-radius:30px;"),
         " SetBackStatus Status = false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheet.toStdString());
        QtLogCatcher log;
        c.apply();
        EXPECT_EQ(c.sheet, Child<QPushButton>(bar, c.button)->styleSheet());
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains(QString::fromLatin1(c.log)));
        }
    }
    bar.SetReverseControlEnabled(false);
    EXPECT_FALSE(Child<QPushButton>(bar, "pushButtonReverseControl")->isEnabled());
    bar.SetReverseControlEnabled(true);
    EXPECT_TRUE(Child<QPushButton>(bar, "pushButtonReverseControl")->isEnabled());
}

TEST(MirrorToolForms, SizesFlagsAndBackgrounds)
{
    MirrorToolDialog bar(nullptr, nullptr);
    EXPECT_EQ(QStringLiteral("Mirroring Tools"), bar.windowTitle());
    EXPECT_EQ(QSize(92, 0), bar.minimumSize());
    EXPECT_EQ(QSize(100, 520), bar.maximumSize());
    EXPECT_EQ(QSize(92, 520), Child<QWidget>(bar, "widgetMirrorToolChoose")->maximumSize());
    EXPECT_EQ(QStringLiteral("QWidget { background-color:#E54D4D4D;border-radius:46px;}"),
              Child<QWidget>(bar, "widgetMirrorToolChoose")->styleSheet());
    EXPECT_EQ(QStringLiteral("QWidget { background-color:rgba(255,255,255,0);border-radius:0px;}"),
              Child<QWidget>(bar, "widgetMirrorShrinking")->styleSheet());
    EXPECT_EQ(QSize(40, 40), Child<QPushButton>(bar, "pushButtonMirrorShrinking")->maximumSize());
    for (const char *b : {"pushButtonMirrorHome", "pushButtonMirrorBack", "pushButtonMirrorMark", "pushButtonMirrorMore",
                          "pushButtonReverseControl", "pushButtonMirrorExit"}) {
        QPushButton *button = Child<QPushButton>(bar, b);
        EXPECT_EQ(QSize(60, 60), button->maximumSize()) << b;
        EXPECT_TRUE(button->text().isEmpty()) << b;
        EXPECT_EQ(QStringLiteral("background-color: rgba(255, 255, 255, 0);"), button->styleSheet()) << b;
    }
    EXPECT_EQ(QStringLiteral("background-color: rgba(255, 255, 255, 0.2);"),
              Child<QPushButton>(bar, "pushButtonMirrorline")->styleSheet());

    MirrorToolHome side(nullptr);
    EXPECT_EQ(QStringLiteral("Mirroring"), side.windowTitle());
    EXPECT_EQ(QSize(64, 64), side.minimumSize());
    EXPECT_EQ(QSize(84, 64), side.maximumSize());
    EXPECT_EQ(QStringLiteral("QWidget { background-color:#E54D4D4D;border-radius:32px;}"),
              Child<QWidget>(side, "widgetMirrorToolHome")->styleSheet());
    EXPECT_EQ(QSize(40, 40), Child<QPushButton>(side, "pushButtonMirrorSide")->maximumSize());

    for (QVDialog *tool : {static_cast<QVDialog *>(&bar), static_cast<QVDialog *>(&side)}) {
        const Qt::WindowFlags f = tool->windowFlags();
        EXPECT_TRUE(f & Qt::FramelessWindowHint);
        EXPECT_TRUE(f & Qt::MSWindowsFixedSizeDialogHint);
        EXPECT_EQ(Qt::Dialog, f & Qt::WindowType_Mask);
        for (QWidget *w : tool->findChildren<QWidget *>()) {
            EXPECT_EQ(Qt::NoFocus, w->focusPolicy()) << w->objectName().toStdString();
        }
        // The designed pixel sizes stay whatever the scale factor.
        vyra::test::RateSeam rate(1.5);
        const QSize before = tool->size();
        tool->resizeWindow();
        EXPECT_EQ(before, tool->size());
    }
}

TEST(MirrorSideTool, ModesRenameTheButtonAndRouteItsClick)
{
    MirrorToolHome side(nullptr);
    QPushButton *button = Child<QPushButton>(side, "pushButtonMirrorSide");
    QSignalSpy exit(&side, &MirrorToolHome::signalExitMirror);
    QSignalSpy home(&side, &MirrorToolHome::signalHomeButton);
    struct Step {
        bool exitMode;
        const char *name;
        int exits;
        int homes;
    };
    for (const Step &s : {Step{true, "pushButtonMirrorExit", 1, 0}, Step{false, "pushButtonMirrorSide", 1, 1},
                          Step{true, "pushButtonMirrorExit", 2, 1}}) {
        side.SetMirrorType(s.exitMode);
        side.FreshForMirrorType();
        EXPECT_EQ(QString::fromLatin1(s.name), button->objectName());
        button->click(); // connected by its first name, whatever it is called now
        EXPECT_EQ(s.exits, exit.count()) << s.name;
        EXPECT_EQ(s.homes, home.count()) << s.name;
    }
}

TEST(MirrorSideTool, DragSwallowsTheClick)
{
    MirrorToolHome side(nullptr);
    side.setActiveRectAndMove(kMirror, {500, 400}, true);
    side.m_lastPoint = side.pos();
    QSignalSpy home(&side, &MirrorToolHome::signalHomeButton);
    QPushButton *button = Child<QPushButton>(side, "pushButtonMirrorSide");
    DragClick(side, button, 0, 40);
    EXPECT_EQ(0, home.count());
    EXPECT_EQ(side.pos(), side.m_lastPoint);
    DragClick(side, button, 0, 0);
    EXPECT_EQ(1, home.count());
}

TEST(MirrorToolKeys, EscapeAsksForNormalSizeAndEveryKeyStaysHere)
{
    MirrorToolDialog bar(nullptr, nullptr);
    MirrorToolHome side(nullptr);
    bar.show();
    side.show();
    QSignalSpy barNormal(&bar, &MirrorToolDialog::signalShowNormal);
    QSignalSpy sideNormal(&side, &MirrorToolHome::signalShowNormal);
    for (QWidget *tool : {static_cast<QWidget *>(&bar), static_cast<QWidget *>(&side)}) {
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_A), int(Qt::Key_Return)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            press.ignore();
            QCoreApplication::sendEvent(tool, &press);
            EXPECT_TRUE(press.isAccepted()) << key;
        }
        EXPECT_TRUE(tool->isVisible()); // Escape does not close a tool window
    }
    EXPECT_EQ(1, barNormal.count());
    EXPECT_EQ(1, sideNormal.count());
}

TEST(MirrorToolActivity, EveryEventOnAButtonRestartsTheInactivityTimer)
{
    MirrorToolDialog bar(nullptr, nullptr);
    MirrorToolHome side(nullptr);
    bar.show();
    side.show();
    QSignalSpy barActive(&bar, &MirrorToolDialog::signalStartMirrorTime);
    QSignalSpy sideActive(&side, &MirrorToolHome::signalStartMirrorTime);
    Child<QPushButton>(bar, "pushButtonMirrorBack")->repaint();
    Child<QPushButton>(side, "pushButtonMirrorSide")->repaint();
    EXPECT_GE(barActive.count(), 1);
    EXPECT_GE(sideActive.count(), 1);
}

QStringList Methods(const QMetaObject &mo)
{
    QStringList out;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        out << QString::fromLatin1(m.methodType() == QMetaMethod::Signal ? "signal " : "slot ") +
                   QString::fromLatin1(m.methodSignature());
    }
    return out;
}

TEST(MirrorToolMetaObjects, InDeclaredOrder)
{
    EXPECT_EQ((QStringList{"signal signalShrinkButton()", "signal signalMoreButton()",
                           "signal signalReverseControlButton()", "signal signalExitMirror()",
                           "signal signalPos(QPoint,bool)", "signal signalShowNormal(QKeyEvent*)",
                           "signal signalStartMirrorTime()", "signal signalGetAnnotationState()",
                           "slot resizeWindow()", "slot slotTotoWindows()",
                           "slot on_pushButtonMirrorShrinking_clicked()", "slot on_pushButtonMirrorMore_clicked()",
                           "slot on_pushButtonMirrorMark_clicked()", "slot on_pushButtonMirrorBack_clicked()",
                           "slot on_pushButtonMirrorHome_clicked()", "slot on_pushButtonReverseControl_clicked()",
                           "slot on_pushButtonMirrorExit_clicked()"}),
              Methods(MirrorToolDialog::staticMetaObject));
    EXPECT_EQ((QStringList{"signal signalExitMirror()", "signal signalHomeButton()", "signal signalPos(QPoint,bool)",
                           "signal signalShowNormal(QKeyEvent*)", "signal signalStartMirrorTime()",
                           "slot resizeWindow()", "slot on_pushButtonMirrorSide_clicked()"}),
              Methods(MirrorToolHome::staticMetaObject));
}

}  // namespace
