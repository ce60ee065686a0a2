// Recording the design values of a styled dialog and applying them at another scale factor;
// the centres, line counts, drag and the combo popup of the base dialog. The scale factor is
// injected, so every case runs on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListView>
#include <QMetaMethod>
#include <QMouseEvent>

#include <cmath>

#include "dialog_test_util.h"
#include "vyra_test_qt.h"

namespace {

using vyra::test::RateSeam;
using vyra::test::SampleDialog;

// Fixture whose dialog is recorded at factor 1.0 before each test body, so what it holds at that
// moment becomes the design values that later factors are applied to.
class RescaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seam_.Set(1.0);
        dialog_.saveChildrenInfo();
    }
    // Sets the absolute factor, not a step from the previous one: after Rescale(1.5),
    // Rescale(1.25) takes a 6 pixel grid margin to int(7.5) = 7, starting again from the recorded
    // 6.
    void Rescale(double rate)
    {
        seam_.Set(rate);
        dialog_.resizeWindow();
    }

    // Declared before the dialog, so the injected factor is in place while the dialog is
    // constructed and outlives it at teardown.
    RateSeam seam_{1.0};
    SampleDialog dialog_;
};

TEST_F(RescaleTest, RecordingMarksTheRootAndTakesChildrenOutOfTheFocusChain)
{
    EXPECT_TRUE(dialog_.property("RootDialog").toBool());
    for (QWidget *w : dialog_.findChildren<QWidget *>()) {
        EXPECT_EQ(Qt::NoFocus, w->focusPolicy()) << w->objectName().toStdString();
    }
    // Size limits as rectangle corners, geometry, pixel font (-1 for points), margins as corners.
    EXPECT_EQ(QRect(QPoint(10, 8), QPoint(16777215, 16777215)), dialog_.unbounded->property("ALLRANGEL").toRect());
    EXPECT_EQ(QRect(100, 50, 200, 20), dialog_.slider->property("ALLRECTWIN").toRect());
    EXPECT_EQ(14, dialog_.iconButton->property("ALLWINFONTH").toInt());
    EXPECT_EQ(-1, dialog_.pointLabel->property("ALLWINFONTH").toInt());
    // Left and top go in the first corner, right and bottom in the second. Here right (5) is less
    // than left (10), so the rectangle is invalid, and the rescale leaves such margins alone.
    EXPECT_EQ(QRect(QPoint(10, 0), QPoint(5, 0)), dialog_.oddLabel->property("ALLMARGINS").toRect());
    // Grid margins use the other encoding: left, top, right and bottom sit in x, y, width and
    // height. Read as corners, this rectangle would give 11 for right and bottom instead of 6.
    EXPECT_EQ(QRect(6, 6, 6, 6), dialog_.gridLayout->property("QMARGINS").toRect());
    EXPECT_EQ(QPoint(6, 6), dialog_.gridLayout->property("HVSPACING").toPoint());
    EXPECT_FALSE(dialog_.boxLayout->property("QMARGINS").isValid());
    EXPECT_EQ(QSize(16, 16), dialog_.iconButton->property("ICONSIZE").toSize());
    // With no icon the property is left unset. An unset QVariant reads as QSize(-1, -1), which is
    // where the -1px icon size in the style sheet cases comes from.
    EXPECT_FALSE(dialog_.plainButton->property("ICONSIZE").isValid());
    EXPECT_DOUBLE_EQ(0.6 * dialog_.check->contentsRect().height(), dialog_.check->property("INDICATORC").toDouble());
    EXPECT_DOUBLE_EQ(1.0, dialog_.slider->property("LASTRATE").toDouble());
    EXPECT_EQ(13, dialog_.edit->property("FONTSIZE").toInt());
}

// The worked examples of each pass, one row per widget and factor.
TEST_F(RescaleTest, StyleSheetPassesWriteTheirTemplates)
{
    // One row: the factor, the object name of the widget to look up, and the exact sheet expected.
    // Pixel sizes are truncated, so a 14 px font at 1.25 is 17.5 and is written as 17px. The
    // indicator is rounded before scaling: qRound(0.6 * 20) = 12, then 12 * 1.25 = 15.
    struct Case {
        double rate;
        const char *widget;
        QString sheet;
    };
    const Case cases[] = {
        {1.5, "iconButton", "qproperty-iconSize:24px 24px;font-size: 21px;border-radius: 6px;"},
        {1.5, "roundButton", "qproperty-iconSize:24px 24px;font-size: 21px;border-radius: 15px;"},
        // No recorded icon reads -1 x -1; no pixel font gives the short template.
        {1.5, "plainButton", "qproperty-iconSize:-1px -1px;border-radius: 6px;"},
        {1.25, "iconButton", "qproperty-iconSize:20px 20px;font-size: 17px;border-radius: 5px;"},
        {1.5, "label", "font-size: 18px;"},
        {1.5, "edit", "font-size: 19px;"},
        {1.25, "check",
         QString("QCheckBox{font-size:15px;}QCheckBox::indicator{width: %1px;height: %1px;}")
             .arg(int(qRound(0.6 * 20) * 1.25))},
        {1.5, "radio", QString("QRadioButton::indicator{width: %1px;height: %1px;}").arg(int(qRound(0.6 * 20) * 1.5))},
        {1.5, "slider",
         "QSlider::groove:horizontal{ height: 3px; left: 13px; right: 13px; }"
         "QSlider::handle:horizontal{ width: 33px; margin: -15px -15px -15px -15px; }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " at " + std::to_string(c.rate));
        // A new dialog for each row, recorded at 1.0, so no row depends on the sheet or factor
        // left by the row before it.
        SampleDialog dialog;
        RateSeam seam(1.0);
        dialog.saveChildrenInfo();
        seam.Set(c.rate);
        dialog.resizeWindow();
        QWidget *w = dialog.findChild<QWidget *>(QLatin1String(c.widget));
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.sheet, w->styleSheet());
    }
}

TEST_F(RescaleTest, ComboBoxTakesScaledRulesAndStaysNotEditable)
{
    // Read back from the recording instead of written as a number, so the expected item height
    // follows whatever was recorded for this combo box.
    const int itemHeight = dialog_.combo->property("ITEMHEIGHT").toInt();
    Rescale(1.25);
    const QString expected =
        QString("QComboBox{background-color: #FFFFFF;font-size:17px;border-radius: 5px;color: #333333;"
                "padding: 1px 3px 1px 3px;}"
                "QComboBox:disabled{background-color: #FAFAFA;font-size:17px;border-radius: 5px;"
                "color: #999999;padding: 1px 3px 1px 3px;}"
                "QAbstractItemView{font-size:17px;border-radius: 5px;}"
                "QAbstractItemView::item:selected{color: #0D94FF;background-color: #E6F7FF;}"
                "QComboBox::down-arrow{padding-right: 12px;width: 25px;height:25px;}"
                "QAbstractItemView::item{height: %1px;}")
            .arg(int(itemHeight * 1.25));
    EXPECT_EQ(expected, dialog_.combo->styleSheet());
    EXPECT_FALSE(dialog_.combo->isEditable());
}

TEST_F(RescaleTest, GeometryLayoutsAndSliderFollowTheFactor)
{
    Rescale(1.5);
    EXPECT_DOUBLE_EQ(1.5, dialog_.AppliedRate());
    // Children scale position and size; the dialog keeps its corner and scales its size.
    EXPECT_EQ(QRect(15, 225, 120, 45), dialog_.iconButton->geometry());
    EXPECT_EQ(QSize(630, 450), dialog_.size());
    // 16777215 is Qt's "no maximum" value. It has to stay as it is while the minimum scales from
    // 10 x 8 to 15 x 12.
    EXPECT_EQ(16777215, dialog_.unbounded->maximumWidth());
    EXPECT_EQ(16777215, dialog_.unbounded->maximumHeight());
    EXPECT_EQ(QSize(15, 12), dialog_.unbounded->minimumSize());
    EXPECT_EQ(21, dialog_.iconButton->font().pixelSize());
    EXPECT_EQ(QSize(24, 24), dialog_.iconButton->iconSize());
    // A font in points stays, and its label gets no font rule.
    EXPECT_EQ(11, dialog_.pointLabel->font().pointSize());
    EXPECT_TRUE(dialog_.pointLabel->styleSheet().isEmpty());
    // Slider counted in pixels over its widened groove.
    EXPECT_EQ(QRect(137, 75, 326, 30), dialog_.slider->geometry());
    EXPECT_EQ(0, dialog_.slider->minimum());
    // The range equals the slider's width. The design rectangle (100, 50, 200, 20) becomes x 150
    // and width 300, then grows by the groove's 13 px inset on both sides: 150 - 13 = 137 and 300
    // + 26 = 326.
    EXPECT_EQ(326, dialog_.slider->maximum());
    EXPECT_EQ(150, dialog_.slider->value());
    // The factor in which the current value is counted. The next rescale needs it, as the value
    // has no fixed design number to start from: 150 / 1.5 * 1.25 = 125.
    EXPECT_DOUBLE_EQ(1.5, dialog_.slider->property("LASTRATE").toDouble());
    EXPECT_TRUE(dialog_.vslider->styleSheet().isEmpty());
    // Valid label margins scale (trunc), inverted ones stay.
    EXPECT_EQ(QMargins(6, 6, 6, 6), dialog_.label->contentsMargins());
    EXPECT_EQ(QMargins(10, 0, 5, 0), dialog_.oddLabel->contentsMargins());

    Rescale(1.25);
    // Grid margins trunc(7.5), spacing round(7.5); box layouts keep theirs.
    EXPECT_EQ(QMargins(7, 7, 7, 7), dialog_.gridLayout->contentsMargins());
    // Spacing rounds where margins truncate, so the same 7.5 gives 8 here and 7 above.
    EXPECT_EQ(8, dialog_.gridLayout->horizontalSpacing());
    EXPECT_EQ(8, dialog_.gridLayout->verticalSpacing());
    EXPECT_EQ(QMargins(6, 6, 6, 6), dialog_.boxLayout->contentsMargins());
    EXPECT_EQ(6, dialog_.boxLayout->spacing());
    EXPECT_EQ(QMargins(5, 5, 5, 5), dialog_.label->contentsMargins());
    // The slider's value moves from the last factor's pixels to the new ones.
    EXPECT_EQ(125, dialog_.slider->value());
}

TEST_F(RescaleTest, FactorWithinAThousandthTouchesNothing)
{
    Rescale(1.5);
    // The marker is a style sheet comment, so it changes no look, yet a pass that writes a sheet
    // would replace it.
    for (QWidget *w : dialog_.findChildren<QWidget *>()) {
        w->setStyleSheet(QStringLiteral("/*kept*/"));
    }
    const QRect before = dialog_.iconButton->geometry();
    Rescale(1.5009);
    for (QWidget *w : dialog_.findChildren<QWidget *>()) {
        EXPECT_EQ(QStringLiteral("/*kept*/"), w->styleSheet()) << w->objectName().toStdString();
    }
    EXPECT_EQ(before, dialog_.iconButton->geometry());
    // The skipped factor must not be stored. Were it stored, a run of tiny changes could drift far
    // from the applied scale without ever causing a rescale.
    EXPECT_DOUBLE_EQ(1.5, dialog_.AppliedRate());
    Rescale(1.502);
    EXPECT_NE(QStringLiteral("/*kept*/"), dialog_.iconButton->styleSheet());
}

TEST_F(RescaleTest, NestedDialogKeepsItsOwnWidgets)
{
    SampleDialog outer;
    auto *inner = new SampleDialog(&outer);
    inner->setGeometry(20, 20, 200, 100);
    // The inner dialog records first, so it already carries its RootDialog mark when the outer one
    // records its children.
    inner->saveChildrenInfo();
    outer.saveChildrenInfo();
    seam_.Set(1.5);
    outer.resizeWindow();
    EXPECT_EQ(QSize(630, 450), outer.size());
    EXPECT_EQ(QRect(10, 150, 80, 30), inner->iconButton->geometry());
    EXPECT_TRUE(inner->iconButton->styleSheet().isEmpty());
    EXPECT_EQ(QRect(20, 20, 200, 100), inner->geometry());
    // Zero means no factor has been applied yet: the outer rescale changed neither the inner
    // dialog's own geometry nor its widgets.
    EXPECT_DOUBLE_EQ(0.0, inner->AppliedRate());
}

TEST(QVDialogMeta, SlotsInTheirOrderAndNoSignals)
{
    const QMetaObject &mo = QVDialog::staticMetaObject;
    QStringList own;
    // Starting at methodOffset() skips inherited methods. The list is compared whole and in order,
    // so adding, removing or moving a slot fails the test.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        EXPECT_NE(QMetaMethod::Signal, mo.method(i).methodType());
        own << QString::fromLatin1(mo.method(i).methodSignature());
    }
    EXPECT_EQ((QStringList{"resizeWindow()", "onLogicalDPIChanged(double)", "screenCountChange(int)",
                           "desktopResizeEvent()"}),
              own);
}

TEST(QVDialogText, LinesFollowTheLabelsFontMetrics)
{
    SampleDialog dialog;
    const QString text = QStringLiteral("The mirror & control service is abnormal.");
    const int advance = QFontMetrics(dialog.label->font()).horizontalAdvance(text);
    ASSERT_GT(advance, 12);
    // Widths around the exact fits, where an off-by-one would show. For an advance of 300, width
    // 300 gives 1 line, 299 gives 2, 150 and 151 give 2, 100 gives 3 and 600 gives 1.
    for (int width : {advance, advance - 1, advance / 2, advance / 2 + 1, advance / 3, advance * 2}) {
        dialog.label->resize(width, 20);
        const int expected = int(std::ceil(double(advance) / width));
        EXPECT_EQ(expected, dialog.getTextLinesForLabel(dialog.label, text)) << "width " << width;
    }
    // Empty text, a null label and a zero width, which would otherwise be a divisor, all count as
    // one line.
    EXPECT_EQ(1, dialog.getTextLinesForLabel(dialog.label, QString()));
    EXPECT_EQ(1, dialog.getTextLinesForLabel(nullptr, text));
    dialog.label->resize(0, 20);
    EXPECT_EQ(1, dialog.getTextLinesForLabel(dialog.label, text));
}

TEST(QVDialogCentre, DefaultSizedContentGivesTheDialogsCentre)
{
    SampleDialog dialog;
    // Odd sizes give an exact centre: pixels 0 to 300 and 0 to 200 meet at (150, 100).
    dialog.resize(301, 201);
    auto *content = new QWidget(&dialog);
    auto *outer = new QGridLayout();
    outer->setContentsMargins(10, 12, 10, 10);
    dialog.initWindows(content, outer);
    // 100 x 30 is Qt's size for a child widget that was never laid out. While the content still
    // has it, the centre is taken from the dialog; after the resize it is the left and top margins
    // plus the content's own centre, (149, 99).
    ASSERT_EQ(QSize(100, 30), content->size());
    EXPECT_EQ(QPoint(150, 100), dialog.getWindowCenter());
    content->resize(300, 200);
    EXPECT_EQ(QPoint(10 + 149, 12 + 99), dialog.getWindowCenter());
    delete outer;
}

TEST(QVDialogFonts, CjkInterfaceFamilyDrawsWithNotoSansCjk)
{
    SampleDialog dialog;
    // QFontInfo reports the family really matched, while QFont would return the requested name.
    // Comparing the prefix accepts every regional variant.
    const QFontInfo info(QFont(QStringLiteral("Microsoft YaHei UI")));
    EXPECT_TRUE(info.family().startsWith(QStringLiteral("Noto Sans CJK"))) << info.family().toStdString();
}

TEST(QVDialogDrag, LeftButtonDragsTheWindow)
{
    RateSeam seam(1.0);
    SampleDialog dialog;
    dialog.saveChildrenInfo();
    dialog.move(100, 100);
    // The local position is worked out from the dialog's position at the time of each call, so it
    // stays right after the window has moved. sendEvent delivers at once, so results can be
    // checked without running the event loop.
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(global - dialog.pos()), QPointF(global), QPointF(global), button, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(200, 130), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.Dragging());
    // The press at (200, 130) grabbed the window at (100, 100), an offset of (100, 30), so the
    // pointer at (260, 180) puts the corner at (160, 150).
    send(QEvent::MouseMove, QPoint(260, 180), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(QPoint(160, 150), dialog.pos());
    send(QEvent::MouseButtonRelease, QPoint(260, 180), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(dialog.Dragging());
    send(QEvent::MouseMove, QPoint(400, 400), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(QPoint(160, 150), dialog.pos());
    // The right button starts no drag.
    send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(dialog.Dragging());
}

TEST(QVDialogCombo, PopupOpensThirtyScaledPixelsRight)
{
    RateSeam seam(1.25);
    SampleDialog dialog;
    dialog.saveChildrenInfo();
    // Called after the recording, so the new list view has no recorded limits. An unset property
    // reads as an empty QRect, which taken as size limits would shrink the list to nothing.
    dialog.genCoustomComboxView(dialog.combo);
    ASSERT_NE(nullptr, dialog.combo->findChild<QListView *>(QStringLiteral("boxView")));
    QWidget *container = dialog.combo->view()->parentWidget();
    ASSERT_EQ(QStringLiteral("ParentBox"), container->objectName());
    dialog.move(200, 120);
    dialog.show();
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return dialog.isVisible(); }));
    dialog.combo->showPopup();
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return container->isVisible(); }));
    // The sum is truncated, not the offset alone: with the combo at global x 210, 37.5 + 210 =
    // 247.5 gives 247.
    const int expected = int(1.25 * 30 + dialog.mapToGlobal(dialog.combo->pos()).x());
    EXPECT_EQ(expected, container->x());
    // The popup's list, made after the recording, keeps a usable size through the rescale.
    EXPECT_GT(dialog.combo->view()->maximumHeight(), 0);
    EXPECT_GT(dialog.combo->view()->height(), 0);
    dialog.combo->hidePopup();
}

}  // namespace

VYRA_QT_TEST_MAIN_OFFSCREEN()
