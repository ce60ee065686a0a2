// The main window's form built on a bare widget: the layouts with their spacings and margins, the
// widgets with their classes, size bounds and cells, the stacks' pages, the texts in English and
// from the Chinese catalogue, and the slots the form binds by name (also after a widget took the
// other name of its state pair).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

#include <memory>
#include <string>
#include <vector>

#include "form_tables.h"
#include "ui_MainWindow.h"
#include "vyra_test_qt.h"

namespace {

using namespace form_tables;

// Records the slots that connect-by-name bound, declared as the main window declares them.
class RecordingWindow : public QWidget {
    Q_OBJECT
public:
    // Kept in the order the slots ran, with repeats. A slot bound twice shows as two entries and
    // an unbound one as a gap, so comparing the whole list finds both.
    std::vector<std::string> calls;
    void rec(const char *s) { calls.emplace_back(s); }

public slots:
    // Qt binds a slot named on_, object name, _ and signal name to the child of that name, so
    // these names must match the form exactly. The class has Q_OBJECT in a .cpp, which is why the
    // moc output is included at the end, after the class definition it needs.
    void on_pushButtonMore_clicked() { rec("pushButtonMore"); }
    void on_pushButtonExit_clicked() { rec("pushButtonExit"); }
    void on_pushButtonMin_clicked() { rec("pushButtonMin"); }
    void on_pushButtonHelp_clicked() { rec("pushButtonHelp"); }
    void on_pushButtonHelpMac_clicked() { rec("pushButtonHelpMac"); }
    void on_pushButtonTest_clicked() { rec("pushButtonTest"); }
    void on_pushButtonNum0_clicked() { rec("pushButtonNum0"); }
    void on_pushButtonNum1_clicked() { rec("pushButtonNum1"); }
    void on_pushButtonNum2_clicked() { rec("pushButtonNum2"); }
    void on_pushButtonNum3_clicked() { rec("pushButtonNum3"); }
    void on_pushButtonNum4_clicked() { rec("pushButtonNum4"); }
    void on_pushButtonNum5_clicked() { rec("pushButtonNum5"); }
    void on_pushButtonNum6_clicked() { rec("pushButtonNum6"); }
    void on_pushButtonNum7_clicked() { rec("pushButtonNum7"); }
    void on_pushButtonNum8_clicked() { rec("pushButtonNum8"); }
    void on_pushButtonNum9_clicked() { rec("pushButtonNum9"); }
    void on_pushButtonDelete_clicked() { rec("pushButtonDelete"); }
    void on_pushButtonClear_clicked() { rec("pushButtonClear"); }
    void on_pushButtonChooseKeyNum_clicked() { rec("pushButtonChooseKeyNum"); }
    void on_pushButtonStop_clicked() { rec("pushButtonStop"); }
    void on_pushButtonDisConnect_clicked() { rec("pushButtonDisConnect"); }
    // Takes the signal's bool and records it, so the test sees the state that was delivered as
    // well as the call.
    void on_checkBoxMusic_clicked(bool on) { rec(on ? "checkBoxMusic:1" : "checkBoxMusic:0"); }
    void on_pushButtonMute_clicked() { rec("pushButtonMute"); }
    void on_pushButtonOpenVideo_clicked() { rec("pushButtonOpenVideo"); }
    void on_pushButtonMuter_clicked() { rec("pushButtonMuter"); }
    void on_pushButtonLeaveTheMeeting_clicked() { rec("pushButtonLeaveTheMeeting"); }
    void on_pushButtonCloseRemoteControl_clicked() { rec("pushButtonCloseRemoteControl"); }
    void on_pushButtonCloseRemote_clicked() { rec("pushButtonCloseRemote"); }
    void on_pushButtonremotoControl_clicked() { rec("pushButtonremotoControl"); }
    void on_pushButtonremotoControlLabel_clicked() { rec("pushButtonremotoControlLabel"); }
    void on_pushButtonOpenRemoteControl_clicked() { rec("pushButtonOpenRemoteControl"); }
    void on_pushButtonRemote_clicked() { rec("pushButtonRemote"); }
    void on_pushButtonmirrorControl_clicked() { rec("pushButtonmirrorControl"); }
    void on_pushButtonmirrorControlLabel_clicked() { rec("pushButtonmirrorControlLabel"); }
    void on_horizontalSliderVolume_sliderPressed() { rec("sliderPressed"); }
    // sliderMoved carries an int, but a slot may take fewer arguments than its signal. The binding
    // still works and the position is dropped.
    void on_horizontalSliderVolume_sliderMoved() { rec("sliderMoved"); }
    void on_horizontalSliderVolume_sliderReleased() { rec("sliderReleased"); }
    void on_projectionCode_clicked() { rec("projectionCode"); }
    void on_projectionCode02_clicked() { rec("projectionCode02"); }
    void on_pushButtonExpand_clicked() { rec("pushButtonExpand"); }
};

// A form of its own for each test, so renames, resizes and recorded calls do not leak from one
// test to another. The widgets are children of window and die with it; ui holds plain pointers to
// them and is usable only as long as window lives.
struct Form {
    RecordingWindow window;
    Ui::MainWindow ui;
    // Creates the widgets, sets their texts from the catalogue active at this moment and binds the
    // slots by name. A catalogue must therefore be installed before a Form is built.
    Form() { ui.setupUi(&window); }
    // Gives null when no child has both this name and this type, so callers assert on the result
    // before using it.
    template <typename T = QWidget>
    T *find(const char *name) { return window.findChild<T *>(QString::fromLatin1(name)); }
};

TEST(MainWindowFormTest, LayoutsSpacingsAndMargins)
{
    // The form is not shown here: spacings, margins and stretch factors can be read without a
    // layout pass.
    Form f;
    ExpectLayoutsAsTabled(f.window);
    // The one box layout: nested in the panel's grid, left and bottom margins set, no spacing.
    auto *box = f.window.findChild<QVBoxLayout *>(QStringLiteral("ultrasonicWaveLayout"));
    ASSERT_NE(box, nullptr);
    // A nested layout is itself the item in its parent's cell, so comparing the pointers proves
    // both that it sits in cell 0, 0 and that it is this box.
    EXPECT_EQ(f.ui.gridLayout_ultrasonicWave->itemAtPosition(0, 0)->layout(), box);
    EXPECT_EQ(box->spacing(), 0);
    EXPECT_EQ(box->contentsMargins().left(), 0);
    EXPECT_EQ(box->contentsMargins().bottom(), 0);
    // The speaker row's two columns and their stretch.
    EXPECT_EQ(f.ui.gridLayout_17->columnStretch(0), 74);
    // 74 + 266 = 340, the width left in the 360 wide form after the outer margins of 10 on both
    // sides. At that width the minimum widths of the two columns use it all up, and the stretch
    // factors have nothing left to share out.
    EXPECT_EQ(f.ui.gridLayout_17->columnStretch(1), 266);
    EXPECT_EQ(f.ui.gridLayout_17->columnMinimumWidth(0), 74);
    EXPECT_EQ(f.ui.gridLayout_17->columnMinimumWidth(1), 266);
    // The slider's row has no layout: the slider keeps its place whatever the row's size.
    EXPECT_EQ(f.ui.widget_8->layout(), nullptr);
    // A resize would move the slider if a layout managed it. Its rectangle has to remain the one
    // the form set, from x 12 to 222 and so inside the 266 wide column.
    f.ui.widget_8->resize(400, 90);
    EXPECT_EQ(f.ui.horizontalSliderVolume->geometry(), QRect(12, 15, 210, 28));
}

TEST(MainWindowFormTest, WidgetsClassesCellsAndSizeBounds)
{
    Form f;
    ExpectWidgetsAsTabled(f.window);
}

TEST(MainWindowFormTest, RootPagesAndProperties)
{
    Form f;
    // The root was created without a name, so setupUi gives it one; the end of this test covers a
    // root that already has a name.
    EXPECT_EQ(f.window.objectName(), "MainWindow");
    EXPECT_EQ(f.window.windowTitle(), "Corvalink");
    EXPECT_EQ(f.window.size(), QSize(360, 590));
    EXPECT_EQ(f.window.minimumSize(), QSize(360, 590));
    // The width is fixed at 360 and only the height can grow, by 704 - 590 = 114. That leaves room
    // for the 113 by which stackedWidget may grow from 498 to 611.
    EXPECT_EQ(f.window.maximumSize(), QSize(360, 704));
    EXPECT_EQ(f.window.windowModality(), Qt::NonModal);
    EXPECT_EQ(f.window.contextMenuPolicy(), Qt::NoContextMenu);

    // Pages are selected by their position, so the order is part of the contract: index 0, checked
    // below as the current page, means pageIdentify.
    const char *pages[] = {"pageIdentify", "pageShare", "pageRemote"};
    // An assertion, because widget(i) returns null for a page that is not there and the loop
    // dereferences it.
    ASSERT_EQ(f.ui.stackedWidget->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.ui.stackedWidget->widget(i)->objectName(), QLatin1String(pages[i]));
    }
    ASSERT_EQ(f.ui.stackedWidget_2->count(), 2);
    EXPECT_EQ(f.ui.stackedWidget_2->widget(0)->objectName(), "widgetOpenRemotoControl");
    EXPECT_EQ(f.ui.stackedWidget_2->widget(1)->objectName(), "mirrorControlPage");
    EXPECT_EQ(f.ui.stackedWidget->currentIndex(), 0);
    // The second stack starts on its second page, mirrorControlPage, not on the first one.
    EXPECT_EQ(f.ui.stackedWidget_2->currentIndex(), 1);
    // pageShare is fixed at 498, the minimum height of the stack, so it does not ask for the extra
    // height that pageIdentify can use.
    EXPECT_EQ(f.ui.pageShare->minimumHeight(), 498);
    EXPECT_EQ(f.ui.pageShare->maximumHeight(), 498);
    EXPECT_EQ(f.ui.pageRemote->maximumHeight(), 498);

    EXPECT_FALSE(f.ui.widgetMacHead->isEnabled());
    EXPECT_FALSE(f.ui.labelStop->isEnabled());
    // Right to left places the button's icon on the right of its text.
    EXPECT_EQ(f.ui.pushButtonChooseKeyNum->layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(f.ui.checkBoxMusic->isTristate());
    // Without a focus policy a click or the Tab key does not move the keyboard focus to these
    // buttons.
    for (QPushButton *b : {f.ui.pushButtonMute, f.ui.pushButtonOpenVideo, f.ui.pushButtonMuter}) {
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    }
    for (int i = 1; i <= 9; ++i) {
        // The temporary byte array lives until the end of the full expression, so the pointer from
        // constData() is valid throughout the call to find.
        auto *line = f.find<QFrame>(QStringLiteral("lineNumShow%1").arg(i).toLatin1().constData());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->frameShape(), QFrame::HLine);
        EXPECT_EQ(line->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(line->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    }
    // Buttons that keep the push-button default policy against one that has it set.
    EXPECT_EQ(f.ui.projectionCode->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(f.ui.pushButtonExit->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    // family() returns the name that was requested, not the font the system chose, so this holds
    // on a machine without that font.
    EXPECT_EQ(f.ui.labelTipEnterCode->font().family(), "Microsoft YaHei UI");
    EXPECT_EQ(f.ui.labelTipEnterCode->font().pointSize(), 16);
    EXPECT_EQ(f.ui.labelTipEnterEnglish->font().family(), "Arial");
    EXPECT_EQ(f.ui.labelTipEnterEnglish->font().pointSize(), 9);
    EXPECT_TRUE(f.ui.labelTipGainCode->wordWrap());
    EXPECT_FALSE(f.ui.lblFind->wordWrap());

    QSlider *s = f.ui.horizontalSliderVolume;
    EXPECT_EQ(s->parentWidget(), f.ui.widget_8);
    EXPECT_EQ(s->orientation(), Qt::Horizontal);
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 201);
    // With both steps at 0 the arrow and page keys leave the value where it is, while dragging
    // still changes it.
    EXPECT_EQ(s->singleStep(), 0);
    EXPECT_EQ(s->pageStep(), 0);
    // With tracking on, valueChanged comes during the drag and not just on release.
    EXPECT_TRUE(s->hasTracking());
    EXPECT_EQ(s->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(s->sizePolicy().horizontalStretch(), 10);
    EXPECT_EQ(s->sizePolicy().verticalStretch(), 10);

    // A root named before setupUi must keep its name.
    RecordingWindow named;
    named.setObjectName("kept");
    Ui::MainWindow ui;
    ui.setupUi(&named);
    EXPECT_EQ(named.objectName(), "kept");
}

TEST(MainWindowFormTest, TextsInEnglishAndFromTheChineseCatalogue)
{
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "zh_CN" : "en");
        // Declared outside the inner block so that the form outlives the catalogue it was built
        // with.
        std::unique_ptr<Form> made;
        {
            ChineseCatalogue zh(chinese);
            // Checked in both passes: without a request nothing may be installed, and with one a
            // catalogue that failed to load stops the test here instead of failing on each Chinese
            // text.
            ASSERT_EQ(zh.installed(), chinese);
            made = std::make_unique<Form>();
        }
        Form &f = *made;
        EXPECT_EQ(f.window.windowTitle(), "Corvalink");
        // The catalogue is already removed at this point. The texts stay Chinese because setupUi
        // stored them as strings and RecordingWindow does not translate again on a language
        // change.
        ExpectTextsAsTabled(f.window, chinese);
        EXPECT_TRUE(f.ui.pushButtonmirrorControl->toolTip().isEmpty());
    }
    // The doubled ampersand shows one ampersand and gives the button no shortcut.
    Form f;
    // A single ampersand before a character would make it an Alt shortcut; an empty key sequence
    // shows that the text has none. This form is built after the loop, so its text is the English
    // one.
    EXPECT_TRUE(QKeySequence::mnemonic(f.ui.pushButtonmirrorControlLabel->text()).isEmpty());
}

TEST(MainWindowFormTest, SlotsBoundByNameOnceEach)
{
    Form f;
    f.window.show();
    const char *buttons[] = {"pushButtonMore", "pushButtonExit", "pushButtonMin", "pushButtonHelp",
                             "pushButtonHelpMac", "pushButtonTest", "pushButtonNum0", "pushButtonNum1",
                             "pushButtonNum2", "pushButtonNum3", "pushButtonNum4", "pushButtonNum5",
                             "pushButtonNum6", "pushButtonNum7", "pushButtonNum8", "pushButtonNum9",
                             "pushButtonDelete", "pushButtonClear", "pushButtonChooseKeyNum", "pushButtonStop",
                             "pushButtonDisConnect", "pushButtonMute", "pushButtonOpenVideo", "pushButtonMuter",
                             "pushButtonLeaveTheMeeting", "pushButtonCloseRemoteControl", "pushButtonCloseRemote",
                             "pushButtonremotoControl", "pushButtonremotoControlLabel", "pushButtonOpenRemoteControl",
                             "pushButtonRemote", "pushButtonmirrorControl", "pushButtonmirrorControlLabel",
                             "projectionCode", "projectionCode02", "pushButtonExpand"};
    std::vector<std::string> want;
    // The expected list grows in click order. click() does nothing on a disabled button, so a
    // button disabled by itself or through a parent would be missing from the recorded calls.
    for (const char *b : buttons) {
        auto *button = f.find<QPushButton>(b);
        ASSERT_NE(button, nullptr) << b;
        button->click();
        want.emplace_back(b);
    }
    // The box starts unchecked, so one click checks it and the slot receives true, recorded as
    // checkBoxMusic:1.
    f.ui.checkBoxMusic->click();
    want.emplace_back("checkBoxMusic:1");
    // Emitting the signals directly tests the bindings without mouse positions or a style; the
    // slider's value does not change.
    emit f.ui.horizontalSliderVolume->sliderPressed();
    emit f.ui.horizontalSliderVolume->sliderMoved(40);
    emit f.ui.horizontalSliderVolume->sliderReleased();
    want.insert(want.end(), {"sliderPressed", "sliderMoved", "sliderReleased"});
    EXPECT_EQ(f.window.calls, want);

    // A state rename keeps the bindings made by name.
    f.window.calls.clear();
    // Names are used only while setupUi binds; afterwards the connection belongs to the object
    // itself. Renaming before setupUi would lose the binding, and after the rename findChild no
    // longer finds the button by its old name.
    f.ui.pushButtonStop->setObjectName(QStringLiteral("pushButtonShare"));
    f.ui.pushButtonMute->setObjectName(QStringLiteral("pushButtonUnMute"));
    f.ui.pushButtonStop->click();
    f.ui.pushButtonMute->click();
    // The slots record fixed strings, so the old names are expected although the buttons are now
    // called pushButtonShare and pushButtonUnMute. Two entries also show that the rename added no
    // second binding.
    EXPECT_EQ(f.window.calls, (std::vector<std::string>{"pushButtonStop", "pushButtonMute"}));
}

} // namespace

VYRA_QT_TEST_MAIN_OFFSCREEN()

#include "form_test.moc"
