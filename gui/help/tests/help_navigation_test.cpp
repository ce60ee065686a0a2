// Moving through the help pages (offscreen): each button reaches exactly its own slot, the page
// every entry and topic opens, back steps along the history, the scripts of the main window and
// the links, the log line of every step, and the other platform's list with its marking sheets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <string>
#include <vector>

#include "HelpInterfaceDialog.h"
#include "captured_log.h"
#include "help_test_util.h"
#include "vyra_test_qt.h"

namespace {

using help_test::SendMouse;

struct StepRow {
    const char *button;
    int page;
    bool entry; // entries empty the history and mark themselves; topics push the page they left
};

// The 24 rows reach the 24 pages once each. With the 20 buttons of kBacks, the exit button and the
// three of the other platform's list they make up the form's 48 buttons, so a new button belongs
// in one of these groups.
const StepRow kSteps[] = {
    {"pushButtonHowToPro", 0, true},
    {"pushButtonBYOM", 1, true},
    {"pushButtonFAQSList", 2, true},
    {"pushButtonNew", 19, true},
    {"pushButtonQS1", 3, false},
    {"pushButtonQS2", 4, false},
    {"pushButtonQS3", 5, false},
    {"pushButtonQS4", 6, false},
    {"pushButtonQS5", 7, false},
    {"pushButtonQS6", 8, false},
    {"pushButtonQS7", 9, false},
    {"pushButtonQS8", 10, false},
    {"pushButtonQS9", 11, false},
    {"pushButtonQSA", 12, false},
    {"pushButtonQSB", 13, false},
    {"pushButtonQSBYOMError", 14, false},
    {"pushButtonQSBSelectScrean", 15, false},
    {"pushButtonHelpUltrasound", 16, false},
    {"pushButtonHelpMirrorMulticast", 17, false},
    {"pushButtonSharePlayNotSounds", 18, false},
    {"pushButtonAdd1", 20, false},
    {"pushButtonAdd2", 21, false},
    {"pushButtonAdd3", 22, false},
    {"pushButtonUltrasonic1", 23, false},
};

// These all work on the one shared history, not on the page they sit on, which is why a single
// loop can try them all from the same starting point.
const char *const kBacks[] = {
    "pushButtonBackQS1",  "pushButtonBackQS2",  "pushButtonBackQS3",           "pushButtonBackQS4",
    "pushButtonBackQS5",  "pushButtonBackQS6",  "pushButtonBackQS7",           "pushButtonBackQS8",
    "pushButtonBackQS9",  "pushButtonBackQSA",  "pushButtonBackQSBSelectScreen", "pushButtonBackQSB",
    "pushButtonBackFunc1", "pushButtonBackFunc2", "pushButtonBackFunc3",       "pushButtonBackHelpUltrasound4",
    "pushButtonBackNewUltrasound4", "pushButtonBackQSBYOMError", "pushButtonBackMirrorMulticast",
    "pushButtonBackSharePlayNotSounds"};

// Picks out the lines slots write, with the bare name or with a class in front of it ("::on_"),
// and keeps their order. Other log lines are dropped, so a caller that cares about them has to
// read log.lines() itself.
std::vector<std::string> SlotLines(CapturedLog &log)
{
    std::vector<std::string> out;
    for (const std::string &l : log.lines()) {
        // rfind with position 0 can match only at the very start, which makes it a test for a
        // prefix.
        if (l.rfind("on_", 0) == 0 || l.find("::on_") != std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

class Navigation : public ::testing::Test {
protected:
    // Runs before each test, so the tests do not share page, history or marks. Tests that loop
    // over a table stay in one window and have to bring it back to a known state themselves.
    void SetUp() override { d_ = std::make_unique<HelpInterfaceDialog>(nullptr); }
    QPushButton *Button(const char *name) { return d_->findChild<QPushButton *>(QLatin1String(name)); }
    int Page() const { return d_->stackedWidgetBody->currentIndex(); }
    std::unique_ptr<HelpInterfaceDialog> d_;
};

// The form binds each of the 48 buttons to the slot of its name and to nothing else: a click
// writes exactly that slot's log line first.
TEST(HelpConnections, EachButtonReachesExactlyItsOwnSlot)
{
    // Must exist before the window is built: Qt's connectSlotsByName writes its warning about a
    // slot without a matching object during construction.
    CapturedLog build;
    HelpInterfaceDialog d(nullptr);
    for (const std::string &l : build.lines()) {
        EXPECT_EQ(std::string::npos, l.find("connectSlotsByName")) << l;
    }
    const QList<QPushButton *> buttons = d.findChildren<QPushButton *>();
    ASSERT_EQ(48, buttons.size());
    for (QPushButton *b : buttons) {
        // A new log for each button, so that the count below covers this click alone. click() runs
        // the connected slot before it returns, and no waiting is needed.
        CapturedLog log;
        b->click();
        std::vector<std::string> lines = SlotLines(log);
        if (b == d.pushButtonFAQSMAC) {
            // Unfolding the other platform's list opens its first question through that entry.
            ASSERT_EQ(2u, lines.size());
            EXPECT_EQ("on_pushButtonQS1_clicked", lines[1]);
            // The line of the first question has been checked and is taken off, so that the checks
            // shared by all buttons again find one line, the button's own.
            lines.pop_back();
        }
        ASSERT_EQ(1u, lines.size()) << b->objectName().toStdString();
        const std::string want = "on_" + b->objectName().toStdString() + "_clicked";
        EXPECT_NE(std::string::npos, lines[0].find(want)) << lines[0];
        ASSERT_FALSE(log.lines().empty());
        // Looks at the unfiltered log: the slot's line must come ahead of any other line the click
        // causes, not just ahead of other slots.
        EXPECT_NE(std::string::npos, log.lines().front().find(want)) << "the slot's name comes first";
        if (b == d.pushButtonExit) {
            // Brings the window back after the exit button, so that the buttons still to come meet
            // an open window.
            d.showDialog();
        }
    }
}

TEST_F(Navigation, EveryEntryAndTopicLandsOnItsPage)
{
    for (const StepRow &r : kSteps) {
        // Puts the window into the same state for each row: the entry empties the history and
        // shows page 2, and the topic then pushes 2 and shows page 7.
        d_->on_pushButtonFAQSList_clicked();
        d_->on_pushButtonQS5_clicked(); // a topic page with a history of one
        ASSERT_EQ(7, Page());
        QPushButton *b = Button(r.button);
        ASSERT_NE(nullptr, b) << r.button;
        b->click();
        EXPECT_EQ(r.page, Page()) << r.button;
        if (r.entry) {
            EXPECT_TRUE(d_->history().isEmpty()) << r.button;
            EXPECT_EQ(b, d_->chosenListEntry()) << r.button;
        } else {
            // The page that was left, 7, goes on top of the 2 already there. The row for
            // pushButtonQS5 expects the same, so a topic opened while it is already showing is
            // pushed again.
            EXPECT_EQ((QVector<int>{2, 7}), d_->history()) << r.button;
            EXPECT_EQ(d_->pushButtonFAQSList, d_->chosenListEntry()) << r.button << " keeps the entry marked";
        }
    }
}

TEST_F(Navigation, EveryBackButtonPopsExactlyOnePage)
{
    for (const char *back : kBacks) {
        // Starts each round afresh: the entry shows 19 with an empty history, pushButtonAdd1
        // pushes 19 and shows 20, pushButtonQS9 pushes 20 and shows 11. The two clicks that follow
        // must then give 20 and 19.
        d_->on_pushButtonNew_clicked();
        d_->on_pushButtonAdd1_clicked();
        d_->on_pushButtonQS9_clicked();
        ASSERT_EQ((QVector<int>{19, 20}), d_->history());
        // click() also works on a button whose page is not the current one, so a back button can
        // be tried from a page that it does not belong to.
        Button(back)->click();
        EXPECT_EQ(20, Page()) << back;
        EXPECT_EQ(QVector<int>{19}, d_->history()) << back;
        Button(back)->click();
        EXPECT_EQ(19, Page()) << back;
        EXPECT_TRUE(d_->history().isEmpty()) << back;
    }
}

TEST_F(Navigation, BackOnAnEmptyHistoryOnlyLogs)
{
    d_->on_pushButtonBYOM_clicked();
    // Created after the entry was opened, so that entry's own line is not counted.
    CapturedLog log;
    d_->pushButtonBackQS7->click();
    EXPECT_EQ(1, Page());
    EXPECT_TRUE(d_->history().isEmpty());
    // Counts all lines, not only those of slots: with nothing to go back to, the click may log its
    // name and nothing more.
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ("on_pushButtonBackQS7_clicked", log.lines()[0]);
}

// One path through a window of its own. actions[i] is checked against pages[i], so both lists need
// the same length; the history and the marked entry are compared once, after the last action.
struct ScriptRow {
    const char *name;
    std::vector<std::function<void(HelpInterfaceDialog &)>> actions;
    std::vector<int> pages; // after each action
    QVector<int> historyAfter;
    const char *marked;
};

TEST_F(Navigation, Scripts)
{
    using D = HelpInterfaceDialog;
    // Links are followed by emitting the label's signal, so no text has to be drawn or hit. What a
    // link does depends on its label: "3" from labelQS1TextA opens page 4 as a topic, while "9"
    // from labelP2P9 acts like an entry, showing page 0 and emptying the history. If it did not,
    // 19 and 21 would still be there at the end of that script.
    const ScriptRow rows[] = {
        {"faq_question_link_back_back",
         {[](D &d) { d.pushButtonFAQSList->click(); }, [](D &d) { d.pushButtonQS1->click(); },
          [](D &d) { emit d.labelQS1TextA->linkActivated(QStringLiteral("3")); },
          [](D &d) { d.pushButtonBackQS2->click(); }, [](D &d) { d.pushButtonBackQS1->click(); }},
         {2, 3, 4, 3, 2},
         {},
         "pushButtonFAQSList"},
        {"main_window_driver_hint",
         {[](D &d) { d.on_pushButtonFAQSList_clicked(); }, [](D &d) { d.on_pushButtonQSBYOMError_clicked(); },
          [](D &d) { d.pushButtonBackQSBYOMError->click(); }},
         {2, 14, 2},
         {},
         "pushButtonFAQSList"},
        {"p2p_link_resets_history_then_how_link_and_back",
         {[](D &d) { d.pushButtonNew->click(); }, [](D &d) { d.pushButtonAdd2->click(); },
          [](D &d) { emit d.labelP2P9->linkActivated(QStringLiteral("9")); },
          [](D &d) { emit d.labelHowLink1->linkActivated(QString()); }, [](D &d) { d.pushButtonBackQS2->click(); }},
         {19, 21, 0, 4, 0},
         {},
         "pushButtonHowToPro"},
        {"entry_on_a_topic_empties_history",
         {[](D &d) { d.pushButtonFAQSList->click(); }, [](D &d) { d.pushButtonQS6->click(); },
          [](D &d) { emit d.labelQS6Text6->linkActivated(QStringLiteral("1")); }, [](D &d) { d.pushButtonBYOM->click(); }},
         {2, 8, 9, 1},
         {},
         "pushButtonBYOM"},
        {"new_function_topic_and_back",
         {[](D &d) { d.on_pushButtonNew_clicked(); }, [](D &d) { d.pushButtonUltrasonic1->click(); },
          [](D &d) { d.pushButtonBackNewUltrasound4->click(); }},
         {19, 23, 19},
         {},
         "pushButtonNew"},
        {"hide_and_show_keep_page_and_history",
         {[](D &d) { d.showDialog(); }, [](D &d) { d.pushButtonFAQSList->click(); },
          [](D &d) { d.pushButtonQSA->click(); }, [](D &d) { d.pushButtonExit->click(); }, [](D &d) { d.showDialog(); }},
         {0, 2, 12, 12, 12},
         {2},
         "pushButtonFAQSList"},
    };
    for (const ScriptRow &r : rows) {
        // A new window for each script, so that neither history nor marks carry over from the row
        // before.
        HelpInterfaceDialog d(nullptr);
        // Guards pages[i] in the loop below.
        ASSERT_EQ(r.actions.size(), r.pages.size()) << r.name;
        for (size_t i = 0; i < r.actions.size(); ++i) {
            r.actions[i](d);
            EXPECT_EQ(r.pages[i], d.stackedWidgetBody->currentIndex()) << r.name << " step " << i;
        }
        EXPECT_EQ(r.historyAfter, d.history()) << r.name;
        EXPECT_EQ(QLatin1String(r.marked), d.chosenListEntry()->objectName()) << r.name;
    }
}

// A fresh window has not been rescaled yet: the factor is 0, so no font size and zero sizes.
TEST_F(Navigation, MacMarkingSheetsBeforeTheFirstRescale)
{
    d_->btnChooseGreyMAC(d_->pushButtonHowToProMAC);
    const QString base = QStringLiteral(
        "border-radius:0px;font-family:PingFangSC-Regular;text-align:left;qproperty-iconSize:0px 0px;");
    // Qt reads eight digits as alpha, red, green, blue: the chosen entry gets white text on half
    // transparent black, the others dark text on opaque white. The whole string is compared, so
    // the order of the declarations counts too.
    EXPECT_EQ(base + "background-color: #80000000;color:#FFFFFFFF;padding-left:0px;", d_->pushButtonHowToProMAC->styleSheet());
    EXPECT_EQ(base + "background-color: #FFFFFFFF;color:#FF333333;qproperty-icon:url(:/image/images/macnormal.png);",
              d_->pushButtonFAQSMAC->styleSheet());
    EXPECT_EQ(base + "background-color: #FFFFFFFF;color:#FF333333;padding-left:0px;", d_->pushButtonNewMAC->styleSheet());
    d_->btnChooseGreyMAC(d_->pushButtonFAQSMAC);
    // The header of the questions shows its state by its picture as well: macdowm.png while
    // marked, macnormal.png otherwise.
    EXPECT_TRUE(d_->pushButtonFAQSMAC->styleSheet().endsWith(QLatin1String("macdowm.png);")));

    d_->widChooseGreyMAC(d_->labelMACQS2);
    const QString label = QStringLiteral(
        "font-family:Microsoft YaHei UI;padding-top:0px;padding-bottom:0px;padding-right:0px;padding-left:0px;");
    EXPECT_EQ(label + "background-color: #80000000;color:#FFFFFFFF;", d_->labelMACQS2->styleSheet());
    // With labelMACQS2 these are the eight question labels that get restyled. Marking one must
    // write the plain sheet to the other seven.
    for (QLabel *l : {d_->labelMACQS1, d_->labelMACQS3, d_->labelMACQS4, d_->labelMACQSA, d_->labelMACQSB,
                      d_->labelMACQSUltrasound, d_->labelMACQSMirrorMulticast}) {
        EXPECT_EQ(label + "background-color: #FFFFFFFF;color:#FF333333;", l->styleSheet()) << l->objectName().toStdString();
    }
    // An unmapped question is remembered but never restyled; with it all eight are unmarked.
    d_->widChooseGreyMAC(d_->labelMACQS7);
    EXPECT_EQ(d_->labelMACQS7, d_->chosenMacQuestion());
    EXPECT_TRUE(d_->labelMACQS7->styleSheet().isEmpty());
    EXPECT_EQ(label + "background-color: #FFFFFFFF;color:#FF333333;", d_->labelMACQS2->styleSheet());
    // The list's restyle re-marks the remembered question.
    d_->widChooseGreyMAC(d_->labelMACQSA);
    // Null marks no entry; the call only runs the restyle, which must not lose the question chosen
    // before.
    d_->btnChooseGreyMAC(nullptr);
    EXPECT_EQ(d_->labelMACQSA, d_->chosenMacQuestion());
    EXPECT_EQ(label + "background-color: #80000000;color:#FFFFFFFF;", d_->labelMACQSA->styleSheet());
}

TEST_F(Navigation, TopicsMarkTheirQuestionInTheMacList)
{
    d_->on_pushButtonFAQSList_clicked();
    d_->pushButtonHelpUltrasound->click();
    EXPECT_EQ(d_->labelMACQSUltrasound, d_->chosenMacQuestion());
    d_->pushButtonQSBYOMError->click();
    EXPECT_EQ(d_->labelMACQSUltrasound, d_->chosenMacQuestion()) << "a topic without a question label leaves it";
    d_->pushButtonQS8->click();
    // labelMACQS8 is not among the eight labels that get restyled, yet it is remembered like them.
    EXPECT_EQ(d_->labelMACQS8, d_->chosenMacQuestion());
}

TEST_F(Navigation, MacNewFunctionsHideTwoEntriesForGood)
{
    d_->on_pushButtonFAQSList_clicked();
    d_->on_pushButtonQS2_clicked();
    d_->pushButtonNewMAC->click();
    EXPECT_EQ(19, Page());
    // Before the click the window was on page 4 with 2 in the history. Page 4 is not pushed and 2
    // is not dropped, so this button behaves neither like a topic nor like the entries of the
    // other list.
    EXPECT_EQ(QVector<int>{2}, d_->history()) << "this entry keeps the history";
    // The casts give the list a single element type, which the loop needs: the first two are
    // buttons, the last two plain widgets.
    for (QWidget *w : {static_cast<QWidget *>(d_->pushButtonAdd1), static_cast<QWidget *>(d_->pushButtonAdd2),
                       d_->widget_108, d_->widget_86}) {
        // The window is not shown in this test, so isVisible() would be false for all widgets.
        // isHidden() tells apart those that were hidden on purpose.
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
    EXPECT_FALSE(d_->pushButtonAdd3->isHidden());
    EXPECT_FALSE(d_->pushButtonUltrasonic1->isHidden());
    EXPECT_TRUE(d_->scrollAreaMAC->isHidden());
    EXPECT_EQ(nullptr, d_->chosenMacQuestion());
    // The list is shared: the Windows entry shows it without them too.
    d_->pushButtonNew->click();
    EXPECT_TRUE(d_->pushButtonAdd1->isHidden());
    EXPECT_TRUE(d_->pushButtonAdd2->isHidden());
}

TEST_F(Navigation, MacHowToRewritesTheUltrasonicNoteAndEmptiesTheHistory)
{
    d_->on_pushButtonFAQSList_clicked();
    d_->on_pushButtonQS1_clicked();
    // By now the history holds 2 and 3 and page 13 is open, so the empty history below is really
    // the work of the next click. The sibling pushButtonNewMAC leaves the history alone.
    d_->on_pushButtonQSB_clicked();
    d_->pushButtonHowToProMAC->click();
    EXPECT_EQ(0, Page());
    EXPECT_TRUE(d_->history().isEmpty());
    EXPECT_EQ(nullptr, d_->chosenMacQuestion());
    EXPECT_EQ(d_->pushButtonFAQSList, d_->chosenListEntry()) << "the Windows list is unchanged";
    EXPECT_EQ(QStringLiteral("Note:\n1. Ultrasonic Discovery is used only to search for nearby endpoints. Configure the "
                             "projection network based on the projection mode.\n2. This function is available only when "
                             "the computer microphone is set to Standard."),
              d_->labelNewUltrasound2->text());
}

TEST_F(Navigation, MacFaqHeaderFoldsTheQuestionList)
{
    d_->showDialog();
    // The question list sits on the second page of this stack. That page must be current and the
    // window open, because the header decides by the list's visibility whether a click folds or
    // unfolds it.
    d_->stackedWidgetList->setCurrentIndex(1);
    vyra::test::QtWaitFor([] { return false; }, 50);
    // If the list were not visible here, the first click would unfold it and open question one,
    // and the checks below would test the wrong half.
    ASSERT_TRUE(d_->scrollAreaMAC->isVisible());
    // Visible: the first click folds it in and clears both markings.
    d_->pushButtonFAQSMAC->click();
    EXPECT_FALSE(d_->scrollAreaMAC->isVisible());
    EXPECT_EQ(nullptr, d_->chosenMacQuestion());
    EXPECT_TRUE(d_->pushButtonFAQSMAC->styleSheet().endsWith(QLatin1String("macnormal.png);")));
    // Folded: the next click shows it with the first question open.
    d_->pushButtonFAQSMAC->click();
    EXPECT_TRUE(d_->scrollAreaMAC->isVisible());
    EXPECT_EQ(3, Page());
    EXPECT_EQ(d_->labelMACQS1, d_->chosenMacQuestion());
    EXPECT_TRUE(d_->pushButtonFAQSMAC->styleSheet().endsWith(QLatin1String("macdowm.png);")));
}

TEST_F(Navigation, MacQuestionLabelsOpenTheirQuestionOnRelease)
{
    d_->on_pushButtonFAQSList_clicked();
    // Press and release are sent apart to show which of them opens the page; after the press, page
    // 2 from the entry must still be there.
    SendMouse(d_->labelMACQSB, QEvent::MouseButtonPress, 10);
    EXPECT_EQ(2, Page()) << "the press alone opens nothing";
    SendMouse(d_->labelMACQSB, QEvent::MouseButtonRelease, 10);
    EXPECT_EQ(13, Page());
    EXPECT_EQ(QVector<int>{2}, d_->history());
    EXPECT_EQ(d_->labelMACQSB, d_->chosenMacQuestion());
    // Questions 5 to 9 have no entry to stand for.
    SendMouse(d_->labelMACQS5, QEvent::MouseButtonPress, 10);
    SendMouse(d_->labelMACQS5, QEvent::MouseButtonRelease, 10);
    EXPECT_EQ(13, Page());
    // The direct calls skip the mouse events. A label without an entry and a null label must both
    // change nothing: the page stays at 13, and the history keeps its single 2, so not even the
    // current page is pushed.
    d_->clickMacQuestion(d_->labelMACQS9);
    d_->clickMacQuestion(nullptr);
    EXPECT_EQ(13, Page());
    EXPECT_EQ(QVector<int>{2}, d_->history());
}

}  // namespace
