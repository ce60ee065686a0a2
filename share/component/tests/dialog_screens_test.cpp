// Dialogs on a real X display with two monitors side by side at 144 DPI (scale factor 1.5) and
// no compositing manager: first-show rescale, tip placement per monitor, the screen frame's
// pixels.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ExitConffirmDialog.h"
#include "MatrixDialog.h"
#include "QHelpDialog.h"
#include "dialog_test_util.h"
#include "qvdialog_internal.h"
#include "vyra_test_qt.h"

namespace {

using vyra::test::QtWaitFor;

// These two rectangles repeat the layout passed to the main macro at the end of the file, and both
// must change together. QRect edges are inclusive: kLeft ends at x 1919 and kRight starts at 1920,
// so they touch without overlapping.
const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1280, 1024);

TEST(TwoMonitors, DisplayIsLaidOutAsAsked)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // A fatal check, because the lines below index the list.
    ASSERT_EQ(2, screens.size());
    EXPECT_EQ(kLeft, screens[0]->geometry());
    EXPECT_EQ(kRight, screens[1]->geometry());
    EXPECT_EQ(screens[0], QGuiApplication::primaryScreen());
    EXPECT_DOUBLE_EQ(144.0, screens[1]->logicalDotsPerInch());
    // No compositing manager runs here.
    EXPECT_FALSE(vyra::component::TranslucentWindowsSupported());
}

TEST(TwoMonitors, FirstShowScalesTheFormAndOpaqueFrameStandsInForTranslucency)
{
    ExitConffirmDialog dialog(nullptr);
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(QStringLiteral("QWidget{border-radius: 0px;}"), dialog.styleSheet());
    dialog.move(300, 200);
    dialog.show();
    // Visibility alone is not enough to wait for, since the rescale belongs to the first show.
    // Divided by the factor 1.5, the expected size is 420x242.
    ASSERT_TRUE(QtWaitFor([&] { return dialog.isVisible() && dialog.size() == QSize(630, 363); }))
        << dialog.width() << "x" << dialog.height();
    EXPECT_EQ(QSize(30, 30), dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExit"))->size());
    EXPECT_EQ(108, dialog.findChild<QWidget *>(QStringLiteral("widgetYesOrNo"))->height());
    // Margins 1 of the opaque frame stay 1 (trunc 1.5); the logo row's 173 become 259.
    EXPECT_EQ(QMargins(1, 1, 1, 1), dialog.findChild<QGridLayout *>(QStringLiteral("gridLayoutMain"))->contentsMargins());
    EXPECT_EQ(259, dialog.findChild<QGridLayout *>(QStringLiteral("gridLayoutLogo"))->contentsMargins().left());
    // Only sizes are scaled. A position multiplied as well would end up at 450,300.
    EXPECT_EQ(QPoint(300, 200), dialog.pos());
}

TEST(TwoMonitors, TipStandsOnTheParentsMonitorAtTheScreensScale)
{
    struct Case {
        QRect parent;
        QRect screen;
    };
    // Each parent lies wholly on one monitor: the first covers x 100 to 499, the second x 2000 to
    // 2399, past the border at 1920. No case depends on how a window straddling both would be
    // assigned.
    for (const Case &c : {Case{QRect(100, 100, 400, 300), kLeft}, Case{QRect(2000, 100, 400, 300), kRight}}) {
        QWidget parent;
        parent.setGeometry(c.parent);
        parent.show();
        ASSERT_TRUE(QtWaitFor([&] { return parent.isVisible(); }));
        QHelpDialog tip(&parent);
        tip.SetTipsID(HELP_TIP_TOUCH_ENABLED);
        ASSERT_TRUE(QtWaitFor([&] { return tip.isVisible(); }));
        // Height, font and radius all carry the factor 1.5: 120 is 80 scaled, 24px is 16px and
        // 30px is 20px.
        EXPECT_EQ(120, tip.height());
        EXPECT_TRUE(tip.findChild<QLabel *>(QStringLiteral("labelDockCode"))->styleSheet().contains(
            QStringLiteral("font-size:24px; ")));
        EXPECT_EQ(QStringLiteral("border-radius: 30px;background-color: #DC4D4D4D;"),
                  tip.findChild<QWidget *>(QStringLiteral("widgetWindowDock"))->styleSheet());
        // For the right monitor the centre is (1920 + 3199) / 2, rounded down to 2559. A tip 300
        // wide would therefore start at 2559 - 149 = 2410.
        EXPECT_EQ(c.screen.center().x() - (tip.width() - 1) / 2, tip.x());
        // bottom() is the last row inside the screen, so one is added to get the edge. The tip
        // must end 210 pixels (140 scaled) above it: at 870 on the left monitor and at 814 on the
        // lower right one.
        EXPECT_EQ(c.screen.bottom() + 1 - 210, tip.y() + tip.height());
    }
}

// A tip without a parent stands on the primary screen at that screen's scale.
TEST(TwoMonitors, TipWithoutParentTakesThePrimaryScreensScale)
{
    // With no parent there is no geometry to derive a monitor from, yet the same scaled sizes are
    // expected as with a parent.
    QHelpDialog tip(nullptr);
    tip.SetTipsID(HELP_TIP_OPEN_IN_BROWSER);
    ASSERT_TRUE(QtWaitFor([&] { return tip.isVisible(); }));
    EXPECT_EQ(120, tip.height());
    EXPECT_TRUE(tip.findChild<QLabel *>(QStringLiteral("labelDockCode"))->styleSheet().contains(
        QStringLiteral("font-size:24px; ")));
    EXPECT_EQ(QStringLiteral("border-radius: 30px;background-color: #DC4D4D4D;"),
              tip.findChild<QWidget *>(QStringLiteral("widgetWindowDock"))->styleSheet());
    EXPECT_EQ(kLeft.bottom() + 1 - 210, tip.y() + tip.height());
}

TEST(TwoMonitors, FrameCoversItsScreenWithGreenEdgesAndClearInside)
{
    MatrixDialog frame(nullptr);
    frame.setDisplayScreen(QGuiApplication::screens()[0]);
    frame.show();
    ASSERT_TRUE(QtWaitFor([&] { return frame.isVisible() && frame.geometry() == kLeft; }));
    // Without a compositor the window is shaped to the frame's strips.
    EXPECT_FALSE(frame.mask().isEmpty());
    // This check means something only after the one before it: an unshaped window has an empty
    // mask, which contains no point either.
    EXPECT_FALSE(frame.mask().contains(QPoint(960, 540)));
    // A fixed format with an alpha channel lets the loops below tell a clear pixel from a black
    // one.
    const QImage img = frame.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(QSize(1920, 1080), img.size());
    // qRgb sets the alpha to 255, so comparing with it demands an opaque pixel as well as the
    // right colour.
    const QRgb green = qRgb(0, 0xFF, 0);
    // Corners and edge middles are both sampled, so a missing strip or a gap where two strips meet
    // would show.
    for (QPoint p : {QPoint(4, 2), QPoint(1917, 1073), QPoint(4, 600), QPoint(960, 2), QPoint(1917, 2),
                     QPoint(960, 1073)}) {
        EXPECT_EQ(green, img.pixel(p)) << p.x() << "," << p.y();
    }
    // Besides the centre, two points about 20 pixels in from opposite corners must be clear, which
    // keeps the strips thinner than that.
    for (QPoint p : {QPoint(960, 540), QPoint(20, 20), QPoint(1900, 1060)}) {
        EXPECT_EQ(0, qAlpha(img.pixel(p))) << p.x() << "," << p.y();
    }
    // The frame is already visible here and gets no second show(). It has to take the new origin
    // and also shrink from 1920x1080 to 1280x1024.
    frame.setDisplayScreen(QGuiApplication::screens()[1]);
    ASSERT_TRUE(QtWaitFor([&] { return frame.geometry() == kRight; }));
}

}  // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}, {1280, 1024}}, 144})
