// The main window's form as tables: every grid layout with its owner, spacings and margins; the
// widgets with their classes, cells and size bounds; the texts in English and Chinese. Read by the
// test of the bare form and by the test of the constructed window, which must keep them.
#ifndef CORVALINK_MAINWINDOW_FORM_TABLES_H
#define CORVALINK_MAINWINDOW_FORM_TABLES_H

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

namespace form_tables {

// The program's Chinese catalogue, installed while an object of it lives when asked for.
class ChineseCatalogue {
public:
    // With install false the object installs nothing, so one line of test code can serve both
    // languages and compare installed() with what it asked for.
    explicit ChineseCatalogue(bool install)
    {
        // The && chain stops at the first step that fails: without the request nothing is loaded,
        // and a catalogue that failed to load is not handed to the application. installed_ is true
        // only when the request, the load and the installation all succeeded.
        installed_ = install && translator_.load(QStringLiteral(":/qm/Corvalink_zh_CN.qm")) &&
                     QCoreApplication::installTranslator(&translator_);
    }
    // Runs before translator_ is destroyed, so the application does not keep a pointer to a dead
    // translator. For a translator that was not installed the call has no effect. Texts already
    // set on widgets are plain strings and stay as they are.
    ~ChineseCatalogue() { QCoreApplication::removeTranslator(&translator_); }
    // The application holds the address of translator_. A copy would have a translator of its own
    // at another address, so copying is ruled out, and with it moving.
    ChineseCatalogue(const ChineseCatalogue &) = delete;
    ChineseCatalogue &operator=(const ChineseCatalogue &) = delete;
    // False both when no installation was asked for and when loading failed. A caller tells the
    // two apart by comparing it with the flag it passed to the constructor.
    bool installed() const { return installed_; }

private:
    // Must stay at this address while installed, because Qt keeps the pointer and does not take
    // ownership.
    QTranslator translator_;
    bool installed_ = false;
};

// The maximum Qt gives a widget that has none set. In a max column it therefore means that the
// form leaves that direction unbounded, and the check fails if the form sets a smaller limit.
inline constexpr int kFree = QWIDGETSIZE_MAX;

// One expected grid. The grid is looked up by name below the root, so the name must be unique in
// the form: findChild returns a single match and would not report a second one.
struct LayoutRow {
    const char *name;
    const char *owner; // the widget the layout manages; null: nested in another layout
    // Pixels between columns (hSpacing) and between rows (vSpacing). gridLayout_14 with 38, 0
    // keeps its two 100 wide buttons 38 apart and puts their labels directly below them.
    int hSpacing, vSpacing;
    // In QMargins order: left, top, right, bottom. gridLayout_23 has {24, 0, 0, 1} and
    // gridLayout_24 {0, 0, 24, 1}, so the two digit groups mirror each other with 24 on their
    // outer sides.
    QMargins margins;
};

// The order of rows does not matter, and the loops take their length from the array, so a new row
// is checked as soon as it is added. The numbers hang together: the form is 360 wide,
// gridLayoutMain takes 10 on both sides and leaves 340, and the 122 on both sides in gridLayout_6
// leave 96, which is also the fixed height of its owner, widget.
inline const LayoutRow kLayouts[] = {
    {"gridLayoutMain", "MainWindow", 0, 0, {10, 10, 10, 10}},
    {"gridLayout_2", "widgetWindow", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_10", "pageIdentify", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_6", "widget", 0, 0, {122, 0, 122, 0}},
    {"gridLayout_8", "widget_3", 0, 0, {10, 10, 10, 10}},
    {"gridLayout_5", "widgetPasswordShow", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_23", "widget_10", 6, 0, {24, 0, 0, 1}},
    {"gridLayout_24", "widget_12", 6, 0, {0, 0, 24, 1}},
    {"gridLayout_22", "widget_14", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_26", "widget_18", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_25", "widget_15", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_27", "widget_11", 0, 0, {6, 0, 6, 18}},
    {"gridLayout_28", "widget_9", 0, 0, {0, 0, 0, 10}},
    {"gridLayout_9", "widget_4", 0, 0, {48, 4, 48, 3}},
    {"gridLayout_ultrasonicWave", "ultrasonicWave", 0, 0, {34, 0, 34, 0}},
    {"gridLayout", "ultrasoundCodeWidget", 6, 3, {10, 8, 10, 10}},
    {"gridLayout_21", "ultrasoundCodeWidgets", 6, 6, {0, 0, 0, 0}},
    {"gridLayout_3", "frameKeys", 3, 3, {50, 18, 50, 0}},
    {"gridLayout_7", "widget_2", 6, 6, {30, 10, 30, 0}},
    {"gridLayout_12", "pageShare", 0, 10, {20, 10, 20, 0}},
    {"gridLayout_35", "widgetShareBody", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_33", "widget_20", 0, 0, {20, 0, 20, 20}},
    {"gridLayout_34", "widget_19", 0, 0, {20, 0, 20, 0}},
    {"gridLayout_211", "widget_5", 0, 0, {110, 12, 0, 5}},
    {"gridLayout_20", "widget_21", 0, 0, {0, 20, 0, 0}},
    {"gridLayout1", "widgetBYOMTips_2", 0, 0, {3, 0, 3, 3}},
    {"gridLayout_32", "widgetBYOMTips", 0, 0, {15, 0, 0, 0}},
    {"gridLayout_18", "widgetConnectInfo", 10, 0, {10, 0, 10, 0}},
    {"gridLayout_39", "widgetDisconnect", 0, 0, {0, 12, 0, 12}},
    {"gridLayout_19", "widgetOpenRemotoControl", 0, 0, {0, 0, 0, 25}},
    {"gridLayout_29", "mirrorControlPage", 0, 0, {2, 2, 2, 10}},
    {"gridLayout_31", "mirrorControlBody", 10, 10, {10, 10, 10, 10}},
    {"gridLayout_30", "remotoControlBody", 10, 10, {10, 10, 10, 10}},
    {"gridLayout_15", "pageRemote", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_16", "widgetCloseRemoteControl", 6, 0, {20, 9, 20, 9}},
    {"gridLayout_14", "widget_7", 38, 0, {0, 26, 0, 30}},
    {"gridLayout_17", "widget_6", 0, 0, {0, 0, 0, 50}},
    {"gridLayout_37", "widget_22", 0, 0, {50, 10, 0, 10}},
    {"gridLayout_13", "widgetTail", 0, 0, {0, 10, 0, 0}},
    {"gridLayout_4", "widgetHead", 10, 0, {20, 10, 20, 10}},
    {"gridLayout_40", "widgetMacHead", 0, 0, {0, 0, 0, 0}},
    {"gridLayout_11", "widgetLastLogo", 0, 0, {20, 0, 20, 0}},
    {"gridLayout_36", "widget_23", 0, 0, {120, 6, 100, 16}},
    {"gridLayout_38", "widget_24", 0, 0, {0, 0, 0, 12}},
};

// One expected widget. Position and size bounds are checked together, since moving a widget to
// another grid changes what its cell numbers mean.
struct WidgetRow {
    const char *name;
    // Compared with the exact class name from the meta object, so a subclass put in place of the
    // plain Qt class fails even though it would behave as one.
    const char *cls;
    // This is the grid the widget sits in, not the grid the widget itself owns. widget_23 sits in
    // gridLayout_11, while its own grid is gridLayout_36 in kLayouts.
    const char *layout; // the grid that holds it
    // Cells count from 0 and a span of 1 means a single cell. widget_15 at 0, 1 with spans 2, 1
    // fills both rows of column 1, between the digit groups in columns 0 and 2.
    // ultrasoundCodeWidgets at 1, 0 with spans 1, 3 runs below the label and the expand button.
    int row, col, rowSpan, colSpan;
    // Width comes before height, and both minimums before the maximums. A minimum of 0 means none
    // is set; equal minimum and maximum fix that direction, as with widget_14, which is 10 high
    // whatever its width.
    int minW, minH, maxW, maxH;
};

// Heights here add up across rows, so change them together. The rows of gridLayout_10 are 96 + 88
// + 50 + 30 + 113 + 186 + 48 = 611, the maximum of stackedWidget; without the 113 of
// ultrasonicWave they are 498, its minimum. With one 40 high head row, 498, the 32 of
// widgetLastLogo and the outer margins of 20, the form comes to its minimum height of 590.
inline const WidgetRow kWidgets[] = {
    {"widgetWindow", "QWidget", "gridLayoutMain", 0, 1, 1, 1, 0, 0, kFree, kFree},
    {"widgetMacHead", "QWidget", "gridLayout_2", 0, 0, 1, 1, 0, 40, kFree, 40},
    {"widgetHead", "QWidget", "gridLayout_2", 1, 0, 1, 1, 0, 40, kFree, 40},
    {"stackedWidget", "QStackedWidget", "gridLayout_2", 2, 0, 1, 1, 0, 498, kFree, 611},
    {"widgetLastLogo", "QWidget", "gridLayout_2", 3, 0, 1, 1, 0, 32, kFree, 32},
    {"pushButtonMore", "QPushButton", "gridLayout_4", 0, 0, 1, 1, 20, 0, 20, kFree},
    {"pushButtonTest", "QPushButton", "gridLayout_4", 0, 2, 1, 1, 20, 0, 20, kFree},
    {"pushButtonHelp", "QPushButton", "gridLayout_4", 0, 3, 1, 1, 20, 0, 20, kFree},
    {"pushButtonMin", "QPushButton", "gridLayout_4", 0, 4, 1, 1, 20, 0, 20, kFree},
    {"pushButtonExit", "QPushButton", "gridLayout_4", 0, 5, 1, 1, 20, 0, 20, kFree},
    {"widget_23", "QWidget", "gridLayout_11", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"labelID", "QLabel", "gridLayout_36", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"widget_24", "QWidget", "gridLayout_11", 0, 1, 1, 1, 20, 0, 20, kFree},
    {"pushButtonHelpMac", "QPushButton", "gridLayout_38", 0, 0, 1, 1, 20, 20, 20, 20},
    {"widget", "QWidget", "gridLayout_10", 0, 0, 1, 1, 0, 96, kFree, 96},
    {"labelLogo", "QLabel", "gridLayout_6", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"widget_3", "QWidget", "gridLayout_10", 1, 0, 1, 1, 0, 88, kFree, 88},
    {"labelTipEnterCode", "QLabel", "gridLayout_8", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"labelTipGainCode", "QLabel", "gridLayout_8", 1, 0, 1, 1, 0, 0, kFree, kFree},
    {"widgetPasswordShow", "QWidget", "gridLayout_10", 2, 0, 1, 1, 0, 50, kFree, 50},
    {"widget_10", "QWidget", "gridLayout_5", 1, 0, 1, 1, 0, 0, kFree, kFree},
    {"labelNumShow1", "QLabel", "gridLayout_23", 0, 1, 1, 1, 32, 0, 32, kFree},
    {"labelNumShow4", "QLabel", "gridLayout_23", 0, 4, 1, 1, 32, 0, 32, kFree},
    {"lineNumShow1", "QFrame", "gridLayout_23", 1, 1, 1, 1, 0, 1, kFree, 1},
    {"lineNumShow4", "QFrame", "gridLayout_23", 1, 4, 1, 1, 0, 1, kFree, 1},
    {"widget_12", "QWidget", "gridLayout_5", 1, 2, 1, 1, 0, 0, kFree, kFree},
    {"labelNumShow5", "QLabel", "gridLayout_24", 0, 0, 1, 1, 32, 0, 32, kFree},
    {"labelNumShow8", "QLabel", "gridLayout_24", 0, 3, 1, 1, 32, 0, 32, kFree},
    {"lineNumShow6", "QFrame", "gridLayout_24", 1, 0, 1, 1, 0, 1, kFree, 1},
    {"lineNumShow9", "QFrame", "gridLayout_24", 1, 3, 1, 1, 0, 1, kFree, 1},
    {"widget_14", "QWidget", "gridLayout_5", 0, 0, 1, 1, 0, 10, kFree, 10},
    {"widget_18", "QWidget", "gridLayout_5", 0, 2, 1, 1, 0, 10, kFree, 10},
    {"widget_15", "QWidget", "gridLayout_5", 0, 1, 2, 1, 20, 0, 20, kFree},
    {"widget_11", "QWidget", "gridLayout_25", 1, 0, 1, 1, 0, 0, kFree, kFree},
    {"lineNumShow5", "QFrame", "gridLayout_27", 0, 0, 1, 1, 0, 2, kFree, 2},
    {"widget_9", "QWidget", "gridLayout_25", 0, 0, 1, 1, 0, 30, kFree, 30},
    {"labelWaitSign", "QLabel", "gridLayout_28", 0, 0, 1, 1, 20, 20, 20, 20},
    {"widget_4", "QWidget", "gridLayout_10", 3, 0, 1, 1, 0, 30, kFree, 30},
    {"pushButtonChooseKeyNum", "QPushButton", "gridLayout_9", 0, 1, 1, 1, 0, 0, kFree, kFree},
    {"ultrasonicWave", "QWidget", "gridLayout_10", 4, 0, 1, 1, 0, 113, kFree, 113},
    {"lblFind", "QLabel", "gridLayout", 0, 0, 1, 1, 0, 22, 888, 22},
    {"pushButtonExpand", "QPushButton", "gridLayout", 0, 2, 1, 1, 0, 0, 13, 13},
    {"ultrasoundCodeWidgets", "QWidget", "gridLayout", 1, 0, 1, 3, 0, 0, kFree, kFree},
    {"projectionCode", "QPushButton", "gridLayout_21", 0, 0, 1, 1, 110, 63, 110, 63},
    {"projectionCode02", "QPushButton", "gridLayout_21", 0, 1, 1, 1, 110, 63, 110, 63},
    {"frameKeys", "QFrame", "gridLayout_10", 5, 0, 1, 1, 0, 186, kFree, 186},
    {"pushButtonNum1", "QPushButton", "gridLayout_3", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonNum6", "QPushButton", "gridLayout_3", 1, 2, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonNum8", "QPushButton", "gridLayout_3", 2, 1, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonClear", "QPushButton", "gridLayout_3", 3, 0, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonNum0", "QPushButton", "gridLayout_3", 3, 1, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonDelete", "QPushButton", "gridLayout_3", 3, 2, 1, 1, 0, 0, kFree, kFree},
    {"widget_2", "QWidget", "gridLayout_10", 6, 0, 1, 1, 0, 48, kFree, kFree},
    {"labelTipEnterEnglish", "QLabel", "gridLayout_7", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"widgetConnectInfo", "QWidget", "gridLayout_12", 0, 1, 1, 1, 0, 48, kFree, 48},
    {"widgetShareBody", "QWidget", "gridLayout_12", 1, 1, 1, 1, 0, 320, kFree, kFree},
    {"stackedWidget_2", "QStackedWidget", "gridLayout_12", 3, 0, 2, 2, 0, 0, kFree, kFree},
    {"widget_21", "QWidget", "gridLayout_35", 0, 0, 1, 1, 0, 156, kFree, 156},
    {"labelStop", "QLabel", "gridLayout_20", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"widget_20", "QWidget", "gridLayout_35", 1, 0, 1, 1, 0, 64, kFree, 64},
    {"labelShowResultStop", "QLabel", "gridLayout_33", 0, 0, 1, 1, 0, 34, kFree, kFree},
    {"widget_19", "QWidget", "gridLayout_35", 2, 0, 1, 1, 0, 40, kFree, 40},
    {"pushButtonStop", "QPushButton", "gridLayout_34", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"widget_5", "QWidget", "gridLayout_35", 3, 0, 1, 1, 0, 0, kFree, kFree},
    {"checkBoxMusic", "QCheckBox", "gridLayout_211", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"widgetBYOMTips_2", "QWidget", "gridLayout_35", 4, 0, 1, 1, 0, 32, kFree, 32},
    {"widgetBYOMTips", "QWidget", "gridLayout1", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"labelBYOMTips", "QLabel", "gridLayout_32", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"labelConnectID", "QLabel", "gridLayout_18", 0, 0, 1, 1, 200, 0, kFree, 200},
    {"widgetDisconnect", "QWidget", "gridLayout_18", 0, 2, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonDisConnect", "QPushButton", "gridLayout_39", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonOpenRemoteControl", "QPushButton", "gridLayout_19", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonRemote", "QPushButton", "gridLayout_19", 0, 2, 1, 1, 30, 30, 30, kFree},
    {"mirrorControlBody", "QWidget", "gridLayout_29", 0, 0, 1, 1, 144, 0, 144, kFree},
    {"pushButtonmirrorControl", "QPushButton", "gridLayout_31", 1, 1, 1, 1, 40, 40, 40, 40},
    {"pushButtonmirrorControlLabel", "QPushButton", "gridLayout_31", 2, 0, 1, 3, 0, 0, kFree, kFree},
    {"remotoControlBody", "QWidget", "gridLayout_29", 0, 2, 1, 1, 144, 0, 144, kFree},
    {"pushButtonremotoControl", "QPushButton", "gridLayout_30", 0, 1, 1, 1, 40, 40, 40, 40},
    {"pushButtonremotoControlLabel", "QPushButton", "gridLayout_30", 1, 0, 1, 3, 0, 0, kFree, kFree},
    {"widgetCloseRemoteControl", "QWidget", "gridLayout_15", 0, 0, 1, 1, 0, 40, kFree, 40},
    {"pushButtonCloseRemote", "QPushButton", "gridLayout_16", 0, 0, 1, 1, 22, 0, 22, kFree},
    {"pushButtonCloseRemoteControl", "QPushButton", "gridLayout_16", 0, 1, 1, 1, 0, 0, kFree, kFree},
    {"widget_7", "QWidget", "gridLayout_15", 1, 0, 1, 1, 0, 180, kFree, 180},
    {"pushButtonMute", "QPushButton", "gridLayout_14", 0, 1, 1, 1, 100, 100, 100, 100},
    {"pushButtonOpenVideo", "QPushButton", "gridLayout_14", 0, 2, 1, 1, 100, 100, 100, 100},
    {"labelMicrophone", "QLabel", "gridLayout_14", 1, 1, 1, 1, 0, 0, kFree, kFree},
    {"labelCamera", "QLabel", "gridLayout_14", 1, 2, 1, 1, 0, 0, kFree, kFree},
    {"widget_6", "QWidget", "gridLayout_15", 2, 0, 1, 1, 0, 94, kFree, 94},
    {"widget_22", "QWidget", "gridLayout_17", 0, 0, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonMuter", "QPushButton", "gridLayout_37", 0, 0, 1, 1, 24, 0, 24, kFree},
    {"widget_8", "QWidget", "gridLayout_17", 0, 1, 1, 1, 0, 0, kFree, kFree},
    {"widgetTail", "QWidget", "gridLayout_15", 3, 0, 1, 1, 0, 0, kFree, kFree},
    {"pushButtonLeaveTheMeeting", "QPushButton", "gridLayout_13", 0, 0, 1, 1, 0, 40, kFree, 40},
};

// One expected text, compared character for character with what the widget holds. Blanks around a
// caption count, as in the Disconnect button, and so does a doubled ampersand, which is stored
// doubled and shown as one.
struct TextRow {
    const char *name;
    const char *english;
    const char *chinese; // null: stays as in English
};

// The Chinese strings are read as UTF-8, so the source has to be saved and compiled that way. A
// null in the last column suits captions such as digits, which must come out the same with the
// catalogue installed.
inline const TextRow kTexts[] = {
    {"labelTipEnterCode", "Enter a projection code", "请输入投屏码"},
    {"labelTipGainCode", "Connect the computer and endpoint to the same network", "将电脑与终端连接至同一网络"},
    {"lblFind", "Nearby endpoints found", "发现附近终端"},
    {"pushButtonNum1", "1", nullptr},
    {"pushButtonNum5", "5", nullptr},
    {"pushButtonNum0", "0", nullptr},
    {"pushButtonClear", "Clear", "清除"},
    {"pushButtonDelete", "<", nullptr},
    {"labelTipEnterEnglish", "Enter from the computer keyboard if the projection code contains letters.",
     "显示字母投屏码时，请使用电脑键盘输入。"},
    {"labelShowResultStop", "Sharing", "屏幕共享中"},
    {"pushButtonStop", "Stop Share", "停止共享"},
    {"checkBoxMusic", "Cast audio", "投放音频"},
    {"labelBYOMTips", "Support BYOM function", "支持分布式会议功能"},
    {"pushButtonDisConnect", "  Disconnect  ", "  断开连接  "},
    {"pushButtonOpenRemoteControl", "Remote control", "遥控器"},
    {"pushButtonmirrorControlLabel", "Mirror && Control", "镜像控制"},
    {"pushButtonremotoControlLabel", "Controller", "遥控器"},
    {"pushButtonCloseRemoteControl", "Remote control", "遥控器"},
    {"labelMicrophone", "Microphone", "麦克风"},
    {"labelCamera", "Camera", "摄像机"},
    {"pushButtonLeaveTheMeeting", "Leave meeting", "离开会议"},
    {"labelLogo", "", nullptr},
    {"labelNumShow3", "", nullptr},
    {"labelWaitSign", "", nullptr},
    {"pushButtonChooseKeyNum", "", nullptr},
    {"projectionCode", "", nullptr},
    {"labelConnectID", "", nullptr},
    {"pushButtonMute", "", nullptr},
    {"pushButtonExit", "", nullptr},
    {"labelID", "", nullptr},
    {"pushButtonHelpMac", "", nullptr},
};

// Reads a caption without knowing the widget's exact class, so that one table can mix push
// buttons, check boxes and labels.
inline QString TextOf(QWidget *w)
{
    // QPushButton and QCheckBox both derive from QAbstractButton, so this branch serves both.
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        return b->text();
    }
    // Labels are read through their Qt property, which needs no QLabel type here. A widget without
    // a text property yields an invalid QVariant and so an empty string, not an error.
    return w->property("text").toString();
}

// Each tabled layout is owned by its widget and has its spacings and margins.
inline void ExpectLayoutsAsTabled(const QWidget &root)
{
    // The ASSERT macros below return from this function, not from the test that called it. After a
    // missing layout the remaining rows go unchecked, while the caller runs on with its next
    // statement; a failed EXPECT lets the loop continue.
    for (const LayoutRow &r : kLayouts) {
        // Adds the row's name to each failure message of this pass; without it a failure would
        // show two numbers and not say which layout they belong to.
        SCOPED_TRACE(r.name);
        // Searches the whole tree below root. The result is null when the name is missing and also
        // when it belongs to a layout that is not a grid.
        auto *l = root.findChild<QGridLayout *>(QString::fromLatin1(r.name));
        ASSERT_NE(l, nullptr);
        ASSERT_NE(l->parentWidget(), nullptr);
        // For a nested layout parentWidget() also answers with the widget around it, so this check
        // alone does not prove ownership; the next one adds that the grid is the widget's own top
        // layout.
        EXPECT_EQ(l->parentWidget()->objectName(), QLatin1String(r.owner));
        EXPECT_EQ(l->parentWidget()->layout(), l);
        // A grid without a spacing of its own answers with a value from the style or its parent
        // layout. A tabled number is therefore independent of the style only where the form sets
        // it, and the same goes for the margins.
        EXPECT_EQ(l->horizontalSpacing(), r.hSpacing);
        EXPECT_EQ(l->verticalSpacing(), r.vSpacing);
        EXPECT_EQ(l->contentsMargins(), r.margins);
    }
}

// Each tabled widget has its class, its size bounds and its cell in its grid.
inline void ExpectWidgetsAsTabled(const QWidget &root)
{
    // As with the layouts, a missing widget or grid ends the function at that row, and later rows
    // are not reached.
    for (const WidgetRow &r : kWidgets) {
        SCOPED_TRACE(r.name);
        auto *w = root.findChild<QWidget *>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), r.cls);
        // These are the bounds set on the widget, not its size hint. A widget tabled with 0 can
        // still be kept larger on screen by its contents or its layout.
        EXPECT_EQ(w->minimumSize(), QSize(r.minW, r.minH));
        EXPECT_EQ(w->maximumSize(), QSize(r.maxW, r.maxH));
        // The grid is looked up from the root by its own name and not through the widget's parent,
        // so a widget that moved to another grid is found out at indexOf.
        auto *grid = root.findChild<QGridLayout *>(QString::fromLatin1(r.layout));
        ASSERT_NE(grid, nullptr);
        // indexOf looks only at the grid's direct items and gives -1 for a widget that is
        // elsewhere, also for one inside a layout nested in this grid. The assertion keeps that -1
        // from reaching getItemPosition.
        const int at = grid->indexOf(w);
        ASSERT_GE(at, 0);
        // Start values that no row of the table uses, so a position that was not filled in could
        // not pass for a match.
        int row = -1, col = -1, rs = 0, cs = 0;
        grid->getItemPosition(at, &row, &col, &rs, &cs);
        EXPECT_EQ(row, r.row);
        EXPECT_EQ(col, r.col);
        EXPECT_EQ(rs, r.rowSpan);
        EXPECT_EQ(cs, r.colSpan);
    }
}

// Each tabled text as the form set it, Chinese where the catalogue was installed; the widgets
// named in skip are filled by code of their own and left out.
inline void ExpectTextsAsTabled(const QWidget &root, bool chinese, const QStringList &skip = {})
{
    // The flag chinese has to say which catalogue was active when the form set its texts, not
    // which one is active now, because this function only reads what the widgets hold.
    for (const TextRow &r : kTexts) {
        // Comes before the lookup, so a skipped widget need not even exist under that name, for
        // instance after a state rename. A name in skip that matches no row has no effect and
        // raises no error.
        if (skip.contains(QLatin1String(r.name))) {
            continue;
        }
        SCOPED_TRACE(r.name);
        auto *w = root.findChild<QWidget *>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr);
        // The && binds tighter than the ?:, so Chinese is wanted only if it was asked for and the
        // row has it. With chinese true, pushButtonStop wants 停止共享, while pushButtonNum5 has null
        // there and still wants 5.
        const char *want = chinese && r.chinese != nullptr ? r.chinese : r.english;
        // Both sides are compared as QString, with the table's bytes decoded from UTF-8; reading
        // them as Latin-1 would break the Chinese rows.
        EXPECT_EQ(TextOf(w), QString::fromUtf8(want));
    }
}

} // namespace form_tables

#endif
