// The error toast (texts, hide timer, placement) and the tip and notice dialogs on the offscreen
// platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "Config.h"
#include "ErrorDialog.h"
#include "TipDialogs.h"
#include "aids_test_util.h"
#include "vyra_test_qt.h"

using namespace device::vyra;
using aids_test::ContextTranslator;
using aids_test::ExpectMethods;

namespace {

// Sends the press straight to the widget and returns once it is handled, so the caller can check
// the effect on its next line. No release follows, so a handler that acts on key release is not
// exercised.
void Key(QWidget *w, int key)
{
    // The event can live on the stack because sendEvent() does not take ownership, as postEvent()
    // would.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// Plays a full left-button drag from (5, 5) inside the widget. Local and global positions shift by
// the same amount, so a drag handler sees the same distance whichever it reads: a drag by (40, 30)
// ends at local (45, 35).
void DragBy(QWidget *w, QPoint by)
{
    const QPoint from = w->mapToGlobal(QPoint(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // During a move no button changes state, so the button is NoButton and the held left button
    // appears in the buttons argument. A handler that tests buttons() for a drag needs that.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5) + by, from + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5) + by, from + by, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &move);
    QCoreApplication::sendEvent(w, &release);
}

// ---------------------------------------------------------------- toast

struct ToastCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and keep to
    // letters, digits and underscores.
    const char *name;
    // Picks the setter: true goes to setErrorCodeCustom(), false to setErrorCode(). The two number
    // ranges overlap, so a code means nothing without this flag: 4 has a text as an sdk code and
    // none as a custom one.
    bool custom;
    int code;
    const char *text; // nullptr: not the toast's
};

// The expected texts carry their translation context in brackets, so a message looked up under
// another class fails its row even when the wording is right.
const ToastCase kToast[] = {
    {"sdk_19", false, 19, "[ErrorDialog]The number of connections has reached the maximum"},
    {"sdk_4", false, 4, "[ErrorDialog]Sharing could not be stopped. Try again."},
    {"sdk_5", false, 5, "[ErrorDialog]Remote control is not available: the endpoint did not give its status."},
    {"sdk_30", false, 30, nullptr},
    {"custom_0", true, 0, "[ErrorDialog]The connection is terminated by the endpoint"},
    {"custom_1", true, 1, "[ErrorDialog]Corvalink is disconnected. Check your network connection."},
    {"custom_2", true, 2, "[ErrorDialog]Sharing did not start: the endpoint did not answer. Try again."},
    {"custom_3", true, 3, "[ErrorDialog]Remote control is not available: the endpoint did not answer."},
    {"custom_4", true, 4, nullptr},
};

class ToastTable : public ::testing::TestWithParam<ToastCase> {};

// One row covers both outcomes. A code with a text must be taken, show the toast and fill the
// label; a code without one must be refused, leave the toast hidden and the label empty.
TEST_P(ToastTable, OwnsOnlyItsCodes)
{
    const ToastCase &c = GetParam();
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ErrorDialog toast(nullptr);
    // The translator is removed before a code is set, yet the expected messages still carry the
    // bracketed context. The toast therefore has to fetch its texts while it is constructed; a
    // lookup made inside the setters would fail here.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(QStringLiteral("[ErrorDialogClass]Error"), toast.windowTitle());

    const bool taken = c.custom ? toast.setErrorCodeCustom(static_cast<CUSTOMERROR>(c.code))
                                : toast.setErrorCode(static_cast<ShareAppErr>(c.code));
    EXPECT_EQ(c.text != nullptr, taken);
    EXPECT_EQ(c.text != nullptr, toast.isVisible());
    // The null text is tested first, so a row without a message compares the label with an empty
    // string.
    EXPECT_EQ(c.text != nullptr ? QString::fromUtf8(c.text) : QString(), toast.labelResultInfo->text());
    toast.hide();
}

// The generator turns the row name into the test name, so the first row runs as
// Table/ToastTable.OwnsOnlyItsCodes/sdk_19 and can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, ToastTable, ::testing::ValuesIn(kToast),
                         [](const auto &info) { return std::string(info.param.name); });

class ToastTest : public ::testing::Test {
protected:
    // The timer is found by its object name, so renaming that object breaks the lookup at run time
    // and not at compile time. findChild() then gives null, which the timer test asserts on before
    // it uses the pointer.
    ToastTest() : timer(toast.findChild<QTimer *>(QStringLiteral("hideTimer"))) {}
    ~ToastTest() override { toast.hide(); }

    // Must stay declared before timer: members are built in declaration order, and the lookup that
    // fills timer needs a finished toast.
    ErrorDialog toast{nullptr};
    QTimer *timer;
};

TEST_F(ToastTest, HidesAfterTheLastMessageAndClearsTheCodeFirst)
{
    ASSERT_NE(nullptr, timer);
    EXPECT_EQ(3000, timer->interval());
    EXPECT_TRUE(timer->isSingleShot());

    // Holds one entry for each signal, with the toast's visibility at that moment, so a single
    // comparison at the end checks both the count and the order.
    std::vector<bool> visibleAtSignal;
    QObject::connect(&toast, &ErrorDialog::signalClearCode, [&] { visibleAtSignal.push_back(toast.isVisible()); });
    // QTimer keeps this value for a later start() without an argument. Set before the first
    // message, it cuts the run from 3000 ms to 800 ms.
    timer->setInterval(800); // the time seam
    toast.setErrorCode(static_cast<ShareAppErr>(19));
    // Waits until more than half of the 800 ms is used up. Without this a timer that was not
    // restarted would still have over 400 ms left, and the check after the second message would
    // prove nothing.
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return timer->remainingTime() < 400; }, 10000));
    // A second message restarts the whole interval.
    toast.setErrorCodeCustom(CUSTOMERROR_NETWORK_DISCONNECT);
    EXPECT_GT(timer->remainingTime(), 400);
    EXPECT_TRUE(toast.isVisible());
    // The 10000 ms is an upper limit for slow machines; the wait ends as soon as the toast hides.
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return !toast.isVisible(); }, 10000));
    EXPECT_EQ(std::vector<bool>{true}, visibleAtSignal) << "one clear, sent before the toast hides";
    EXPECT_FALSE(timer->isActive());
}

TEST_F(ToastTest, PlacedOverTheParentsCentre)
{
    QWidget parent;
    parent.setGeometry(100, 200, 400, 600);
    // QRect::center() works on the inclusive edges and rounds down: x is (100 + 499) / 2 = 299 and
    // y is (200 + 799) / 2 = 499.
    const QPoint p = parent.geometry().center();
    struct Placement {
        double rate;
        // Expected distance in pixels from the parent's centre up to the top of the toast's inner
        // widget. It is 10 times the rate, rounded, so 12.5 becomes 13.
        int d;
    };
    for (const Placement &pl : {Placement{1.0, 10}, Placement{1.25, 13}, Placement{1.5, 15}, Placement{2.0, 20}}) {
        toast.setErrorCode(static_cast<ShareAppErr>(19));
        toast.moveToParent(&parent, pl.rate);
        const QPoint c = toast.getWindowCenter();
        const int h = toast.widgetWindowForMac->height();
        EXPECT_EQ(p.x(), toast.x() + c.x()) << pl.rate;
        // Vertically the top edge is placed, not the middle. Taking half the inner height from the
        // toast's centre gives that edge, which at rate 1.25 has to be 499 - 13 = 486.
        EXPECT_EQ(p.y() - pl.d, toast.y() + c.y() - h / 2) << pl.rate;
    }
    // Dragging the toast itself does nothing.
    const QPoint before = toast.pos();
    DragBy(&toast, QPoint(40, 30));
    EXPECT_EQ(before, toast.pos());
    // The plain dialog keys stay: Escape hides it.
    Key(&toast, Qt::Key_Escape);
    EXPECT_FALSE(toast.isVisible());
}

TEST_F(ToastTest, FormAndMethods)
{
    // The mask leaves out other flags the window may carry; the test asks just for these three.
    EXPECT_EQ(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint,
              toast.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    EXPECT_EQ(300, toast.maximumWidth());
    EXPECT_EQ(260, toast.labelResultInfo->minimumWidth());
    EXPECT_EQ(260, toast.labelResultInfo->maximumWidth());
    EXPECT_TRUE(toast.labelResultInfo->wordWrap());
    // The content keeps its form sheet's tint over the white palette it is given.
    EXPECT_EQ(QColor(Qt::white), toast.palette().color(QPalette::Inactive, QPalette::Window));
    // Compared as one string, so even a change of spacing in the sheet has to be repeated here.
    EXPECT_EQ(QStringLiteral("background-color: #FFFFFF;margin:0px;padding:0px;border:0px;"), toast.styleSheet());
    EXPECT_FALSE(toast.labelPicture->isEnabled());
    ExpectMethods(&ErrorDialog::staticMetaObject, {{"signalClearCode()", QMetaMethod::Signal},
                                                  {"hideError()", QMetaMethod::Slot},
                                                  {"resizeWindow()", QMetaMethod::Slot}});
}

// ---------------------------------------------------------------- tips

class BubbleProbe : public BubbleDialog {
public:
    using BubbleDialog::BubbleDialog;
    // Sets the scale directly, so the offsets can be checked for several rates without a screen of
    // that scale.
    void SetRate(double r) { m_appliedRate = r; }
};

// Checks the bubble without painting it: the scaled offset, the window flags, the text and size
// limits, and that a drag leaves it in place.
TEST(BubbleTest, OffsetFlagsTextAndNoDrag)
{
    BubbleProbe bubble(nullptr);
    struct Offset {
        double rate;
        QPoint offset;
    };
    // x is 70 times the rate, rounded, so 87.5 gives 88. y is minus the rate, rounded, where -1.5
    // still gives -1 and 2.0 gives -2.
    for (const Offset &o : {Offset{1.0, {70, -1}}, Offset{1.25, {88, -1}}, Offset{1.5, {105, -1}},
                            Offset{2.0, {140, -2}}}) {
        bubble.SetRate(o.rate);
        EXPECT_EQ(o.offset, bubble.tipOffset()) << o.rate;
    }
    // Compared as a whole number, so an added flag fails here as well as a lost one.
    EXPECT_EQ(0x841, static_cast<int>(bubble.windowFlags()));
    bubble.setText(QStringLiteral("When enabled, nearby endpoints that support ultrasonic wave can be detected."));
    EXPECT_EQ(QStringLiteral("When enabled, nearby endpoints that support ultrasonic wave can be detected."),
              bubble.labelBubble->text());
    EXPECT_EQ(2, bubble.labelBubble->indent());
    EXPECT_FALSE(bubble.labelBubble->openExternalLinks());
    EXPECT_EQ(QSize(420, 23), bubble.widgetbottom->maximumSize());
    EXPECT_EQ(QSize(420, 200), bubble.maximumSize());
    bubble.show();
    const QPoint before = bubble.pos();
    DragBy(&bubble, QPoint(30, 30));
    EXPECT_EQ(before, bubble.pos());
    bubble.hide();
    ExpectMethods(&BubbleDialog::staticMetaObject, {});
}

// See-through (a compositor draws the desktop around it), with the program's style sheet: the
// bubble is its body and its pointer alone, drawn with their edge; the rest of its 420 x 200 is
// the desktop, so the rows beside the pointer stay in view.
TEST(BubbleTest, SeeThroughTheBubbleIsItsBodyAndPointerAlone)
{
    if (!Config::getInstance()->isSupportTranslucent()) {
        GTEST_SKIP() << "translucent windows are not shown here";
    }
    QFile sheet(QStringLiteral(":/qss/Corvalink.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    // The style sheet belongs to the whole application, so the old one is kept and put back for
    // the tests that run later in this process.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    {
        // Lives in its own block so that it is destroyed before the old style sheet returns.
        BubbleDialog bubble(nullptr);
        bubble.setText(QStringLiteral("When enabled, nearby endpoints that support ultrasonic wave can be detected."));
        bubble.show();
        ASSERT_TRUE(vyra::test::QtWaitFor([&] { return bubble.isVisible(); }));
        ASSERT_TRUE(bubble.testAttribute(Qt::WA_TranslucentBackground));
        const QPolygon outline = bubble.bubbleOutline();
        // An assertion and not an expectation, because the points read next would not exist in a
        // shorter outline.
        ASSERT_EQ(7, outline.size());
        // The height of the body's upper edge, which is also the height of the pointer, since the
        // apex lies at y 0.
        const int top = outline.point(0).y();
        const QPoint apex = outline.point(2);
        EXPECT_EQ(QPoint(70, 0), apex);
        // The conversion gives plain, not premultiplied, colour values, so a pixel can be compared
        // with qRgba() directly.
        const QImage shot = bubble.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(0, qAlpha(shot.pixel(1, 1))) << "above the body beside the pointer";
        EXPECT_EQ(0, qAlpha(shot.pixel(bubble.width() - 2, 1)));
        EXPECT_EQ(qRgba(0xFF, 0xFF, 0xFF, 0xFF), shot.pixel(apex.x(), top - 1)) << "inside the pointer";
        EXPECT_EQ(qRgba(0xFF, 0xFF, 0xFF, 0xFF), shot.pixel(bubble.width() / 2, bubble.height() / 2)) << "the body";
        // A point halfway down the pointer's left side, taking a side that runs one pixel out for
        // each pixel down. With top at 10 and the apex at (70, 0) it would be (65, 5).
        const QRgb edge = shot.pixel(apex.x() - top / 2, top / 2);
        EXPECT_GT(qAlpha(edge), 0) << "the pointer's edge";
        EXPECT_LT(qRed(edge), 0xFF) << "the pointer's edge";
        bubble.hide();
    }
    qApp->setStyleSheet(before);
}

TEST(ExtendTipTest, TextKeysAndButtons)
{
    FailureExtendTipDialog tip(nullptr);
    const QString driver = QStringLiteral("It is detected that the extended screen driver is not installed. Please use "
                                          "an administrator account to reinstall the application.");
    // Takes the message itself rather than a number and shows it unchanged.
    EXPECT_TRUE(tip.setErrorCode(driver));
    EXPECT_EQ(driver, tip.errorText->text());
    EXPECT_EQ(QStringLiteral("labelExitLogo"), tip.labelExitLogo->objectName());
    EXPECT_EQ(QStringLiteral(" OK "), tip.pushButtonOK->text());
    struct KeyCase {
        int key;
        bool closes;
    };
    // Escape would close a plain QDialog, so this row guards the dialog's own handling: Return and
    // Enter dismiss the tip, Escape and Space must not.
    for (const KeyCase &k : {KeyCase{Qt::Key_Escape, false}, KeyCase{Qt::Key_Space, false},
                             KeyCase{Qt::Key_Return, true}, KeyCase{Qt::Key_Enter, true}}) {
        // Shown again in each round, because the key before may have hidden it.
        tip.show();
        Key(&tip, k.key);
        EXPECT_EQ(!k.closes, tip.isVisible()) << k.key;
    }
    for (QPushButton *b : {tip.pushButtonExit, tip.pushButtonOK}) {
        tip.show();
        b->click();
        EXPECT_FALSE(tip.isVisible());
    }
    ExpectMethods(&FailureExtendTipDialog::staticMetaObject,
                  {{"on_pushButtonExit_clicked()", QMetaMethod::Slot}, {"on_pushButtonOK_clicked()", QMetaMethod::Slot}});
}

TEST(MultipleUserTest, OkAcceptsEscapeRejects)
{
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    MultipleUserProtectionTipsDialog notice(nullptr);
    QCoreApplication::removeTranslator(&translator);
    // The message is expected under the QObject context while the button uses the form's own, so
    // the two are translated separately.
    EXPECT_EQ(QStringLiteral("[QObject]Other user is in use"), notice.labelExitinfo->text());
    EXPECT_EQ(QStringLiteral("[MultipleUserProtectionTipsDialogClass]OK"), notice.pushButtonOK->text());
    EXPECT_EQ(QSize(422, 266), notice.maximumSize());

    // exec() blocks in its own event loop, so the click is queued beforehand and runs once that
    // loop starts. Without it the test would hang.
    QTimer::singleShot(0, &notice, [&] { notice.pushButtonOK->click(); });
    EXPECT_EQ(QDialog::Accepted, notice.exec());
    // The same dialog is run a second time, which also shows that the Accepted result does not
    // stick.
    QTimer::singleShot(0, &notice, [&] { Key(&notice, Qt::Key_Escape); });
    EXPECT_EQ(QDialog::Rejected, notice.exec());
    ExpectMethods(&MultipleUserProtectionTipsDialog::staticMetaObject, {{"on_pushButtonOK_clicked()", QMetaMethod::Slot}});
}

}  // namespace
