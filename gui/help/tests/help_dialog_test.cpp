// The help window as the main window builds it (offscreen): its slot table, the state after
// construction, the texts it sets in its own and the generic context, the pictures by language,
// the FAQ entry heights, the list marking, the links, drag to scroll and the titles cut from their
// full texts.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "HelpInterfaceDialog.h"
#include "aids_test_util.h"
#include "help_test_util.h"
#include "vyra_test_qt.h"

namespace {

using aids_test::MethodRow;
using help_test::SendMouse;

// The condition never holds, so the wait ends only by its limit of 50. It gives the event loop
// time to deliver pending layout and show events before sizes are read.
void Settle() { vyra::test::QtWaitFor([] { return false; }, 50); }

// Checks the meta-object against a fixed list, in declaration order. Qt numbers the methods in
// that order, and connections by name look slots up by these strings, so renaming or moving a slot
// in the header needs the same change here.
TEST(HelpDialog, SlotTableInOrderAndNoSignals)
{
    std::vector<MethodRow> rows;
    const char *names[] = {
        "resizeWindow()", "on_pushButtonExit_clicked()", "on_pushButtonFAQSMAC_clicked()",
        "on_pushButtonHowToProMAC_clicked()", "on_pushButtonNewMAC_clicked()", "on_pushButtonFAQSList_clicked()",
        "on_pushButtonHowToPro_clicked()", "on_pushButtonNew_clicked()", "on_pushButtonQS1_clicked()",
        "on_pushButtonQS2_clicked()", "on_pushButtonQS3_clicked()", "on_pushButtonQS4_clicked()",
        "on_pushButtonQS5_clicked()", "on_pushButtonQS6_clicked()", "on_pushButtonQS7_clicked()",
        "on_pushButtonQS8_clicked()", "on_pushButtonQS9_clicked()", "on_pushButtonQSA_clicked()",
        "on_pushButtonQSB_clicked()", "on_pushButtonQSBSelectScrean_clicked()", "on_pushButtonAdd1_clicked()",
        "on_pushButtonAdd2_clicked()", "on_pushButtonAdd3_clicked()", "on_pushButtonUltrasonic1_clicked()",
        "on_pushButtonHelpUltrasound_clicked()", "on_pushButtonHelpMirrorMulticast_clicked()",
        "on_pushButtonQSBYOMError_clicked()", "on_pushButtonSharePlayNotSounds_clicked()",
        "on_pushButtonBackQS1_clicked()", "on_pushButtonBackQS2_clicked()", "on_pushButtonBackQS3_clicked()",
        "on_pushButtonBackQS4_clicked()", "on_pushButtonBackQS5_clicked()", "on_pushButtonBackQS6_clicked()",
        "on_pushButtonBackQS7_clicked()", "on_pushButtonBackQS8_clicked()", "on_pushButtonBackQS9_clicked()",
        "on_pushButtonBackQSA_clicked()", "on_pushButtonBackQSBSelectScreen_clicked()",
        "on_pushButtonBackQSB_clicked()", "on_pushButtonBackFunc1_clicked()", "on_pushButtonBackFunc2_clicked()",
        "on_pushButtonBackFunc3_clicked()", "on_pushButtonBackHelpUltrasound4_clicked()",
        "on_pushButtonBackNewUltrasound4_clicked()", "on_pushButtonBackQSBYOMError_clicked()",
        "on_pushButtonBackMirrorMulticast_clicked()", "on_pushButtonBackSharePlayNotSounds_clicked()",
        "on_pushButtonBYOM_clicked()"};
    for (const char *s : names) {
        rows.push_back({s, QMetaMethod::Slot});
    }
    // Guards the list itself: a row lost or doubled while editing stops the test here with a plain
    // count, before the comparison with the meta-object.
    ASSERT_EQ(49u, rows.size());
    aids_test::ExpectMethods(&HelpInterfaceDialog::staticMetaObject, rows);

    HelpInterfaceDialog d(nullptr);
    // The addresses are compared as void pointers. The dialog has two bases, and the form base
    // lies at another address than the dialog itself, so each pointer is first cast to its base
    // and only then to void.
    EXPECT_EQ(static_cast<void *>(&d), d.qt_metacast("HelpInterfaceDialog"));
    EXPECT_EQ(static_cast<void *>(static_cast<Ui::HelpInterfaceDialogClass *>(&d)),
              d.qt_metacast("Ui::HelpInterfaceDialogClass"));
    EXPECT_EQ(static_cast<void *>(static_cast<QVDialog *>(&d)), d.qt_metacast("QVDialog"));
}

TEST(HelpDialog, StateAfterConstruction)
{
    HelpInterfaceDialog d(nullptr);
    EXPECT_FALSE(d.isVisible());
    // The comparison is exact: an extra window flag fails it just as a missing one does.
    EXPECT_EQ(Qt::WindowFlags(0x803), d.windowFlags());
    EXPECT_EQ(QStringLiteral("Help"), d.windowTitle());
    EXPECT_EQ(0, d.stackedWidgetList->currentIndex());
    EXPECT_EQ(0, d.stackedWidgetBody->currentIndex());
    // The first page and its chosen entry are set up without a navigation step, so there is
    // nothing to go back to yet.
    EXPECT_TRUE(d.history().isEmpty());
    EXPECT_EQ(d.pushButtonHowToPro, d.chosenListEntry());
    EXPECT_EQ(nullptr, d.chosenMacQuestion());
    EXPECT_FALSE(d.isDragScrolling());
    // Asks isHidden and not isVisible. The dialog has not been shown, so isVisible would be false
    // for all its children; isHidden tells those hidden explicitly from those merely waiting for
    // their window. The casts give the braced list one element type.
    for (QWidget *w : {static_cast<QWidget *>(d.widget_98), static_cast<QWidget *>(d.labelQS5Text6),
                       static_cast<QWidget *>(d.pushButtonQSBSelectScrean), d.widget_SelectScreen}) {
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
    for (QWidget *w : {d.widgetHelpUltrasound, d.widgetMirrorMulticast, d.widgetSharePlayNotSounds,
                       static_cast<QWidget *>(d.pushButtonSharePlayNotSounds), d.widgetHead}) {
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    }
    // Offscreen windows are composed by the platform itself: translucent, with the soft shadow.
    EXPECT_TRUE(d.testAttribute(Qt::WA_TranslucentBackground));
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(d.widgetWindow->graphicsEffect());
    // Must stop the test when the effect is missing or of another kind, because the lines below
    // read through the pointer.
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ(10.0, shadow->blurRadius());
    EXPECT_EQ(QColor(Qt::gray), shadow->color());
    EXPECT_EQ(QPointF(0, 0), shadow->offset());
}

// Ties the height of an FAQ button to its text: with a line break it is fixed at 64, without one
// at 50. Minimum and maximum are both checked, since only the two together keep the layout from
// stretching or squeezing the button.
TEST(HelpDialog, FaqEntryHeightsFollowTheirLineBreaks)
{
    HelpInterfaceDialog d(nullptr);
    int tall = 0;
    for (QPushButton *b : d.widgetFAQSList->findChildren<QPushButton *>()) {
        // This button's text has a line break too, so the rule below would ask 64 of it; it is
        // checked by itself after the loop.
        if (b == d.pushButtonSharePlayNotSounds) {
            continue;
        }
        const int want = b->text().contains(QLatin1Char('\n')) ? 64 : 50;
        // The comparison adds 1 for a two-line entry and 0 otherwise. The total checked after the
        // loop shows that both heights really occurred; an empty child list would otherwise pass
        // unnoticed.
        tall += want == 64;
        EXPECT_EQ(want, b->minimumHeight()) << b->objectName().toStdString();
        EXPECT_EQ(want, b->maximumHeight()) << b->objectName().toStdString();
    }
    EXPECT_EQ(8, tall);
    // Its two-line text comes after the height pass: it keeps the one-line height.
    EXPECT_EQ(QStringLiteral("Why Is There No Sound During Projection \non a Windows Computer?"),
              d.pushButtonSharePlayNotSounds->text());
    EXPECT_EQ(50, d.pushButtonSharePlayNotSounds->minimumHeight());
    EXPECT_EQ(50, d.pushButtonSharePlayNotSounds->maximumHeight());
}

// Qt finds a translation by context as well as by source text, so a string moved to another
// context loses its translation while the English looks the same. The marking translator makes the
// context visible as a prefix in brackets.
TEST(HelpDialog, OwnTextsInTheirContexts)
{
    aids_test::ContextTranslator marker;
    // Installed around the constructor only, because the checked texts are set there. It is a
    // local object and is taken out again so that later tests do not see its marks.
    QCoreApplication::installTranslator(&marker);
    HelpInterfaceDialog d(nullptr);
    QCoreApplication::removeTranslator(&marker);
    EXPECT_EQ(QStringLiteral("[HelpInterfaceDialog]Help"), d.windowTitle());
    EXPECT_TRUE(d.pushButtonSharePlayNotSounds->text().startsWith(QLatin1String("[HelpInterfaceDialog]Why Is There")));
    QLabel *applicable[] = {d.labelQS1Text5, d.labelQS1Text8, d.labelQSAText1, d.labelQSBText1,
                            d.labelQS5Text2, d.labelQS6Text1, d.labelHelpUltrasound0, d.labelNewUltrasound0};
    for (QLabel *l : applicable) {
        EXPECT_TRUE(l->text().startsWith(QLatin1String("[QObject](Applicable to"))) << l->objectName().toStdString();
        EXPECT_TRUE(l->text().endsWith(QLatin1Char(')'))) << l->objectName().toStdString();
    }
    // Three texts: the first four labels share one, the next two another, the last two the third.
    EXPECT_EQ(d.labelQS1Text5->text(), d.labelQSBText1->text());
    EXPECT_EQ(d.labelQS5Text2->text(), d.labelQS6Text1->text());
    EXPECT_EQ(d.labelHelpUltrasound0->text(), d.labelNewUltrasound0->text());
    EXPECT_NE(d.labelQS1Text5->text(), d.labelQS5Text2->text());
    EXPECT_NE(d.labelQS5Text2->text(), d.labelHelpUltrasound0->text());
}

// One language and the two spellings its picture names use. The third how-to picture has its own
// suffix and the other six share a word: for English, helpImg3En.png but Question_img1_1k_en.png.
struct LanguageRow {
    CORVALINK_LANGUAGE language;
    const char *img3;
    const char *word;
};

TEST(HelpDialog, PicturesByConfiguredLanguage)
{
    // An unknown language gets the same pictures as English.
    const LanguageRow rows[] = {{CORVALINK_LANGUAGE_CHINESE, "", "ch"},
                                {CORVALINK_LANGUAGE_UNKNOWN, "En", "en"},
                                {CORVALINK_LANGUAGE_ENGLISH, "En", "en"}};
    for (const LanguageRow &r : rows) {
        // Has to come before the dialog: the style sheets are read straight after construction, so
        // the language must already be in force when the constructor picks the pictures.
        help_test::LanguageGuard language(r.language);
        HelpInterfaceDialog d(nullptr);
        const QString w = QLatin1String(r.word);
        EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/helpImg3%1.png);").arg(QLatin1String(r.img3)),
                  d.labelHowToProImg3->styleSheet());
        EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/Question_img4_1k_%1.png);").arg(w), d.labelQSBImg->styleSheet());
        EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/Question_img1_1k_%1.png);").arg(w), d.labelQS2Img->styleSheet());
        EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/Question_img3_1k_%1.png);").arg(w), d.labelQSAImg->styleSheet());
        EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/selectscreen1_%1.png);").arg(w),
                  d.labelQSBImgSelectScreen1->styleSheet());
        EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/selectscreen2_%1.png);").arg(w),
                  d.labelQSBImgSelectScreen2->styleSheet());
        EXPECT_EQ(QStringLiteral("border-image:url(:/image/images/selectscreen3_%1.png);").arg(w),
                  d.labelQSBImgSelectScreen3->styleSheet());
        // The other pictures stay with the application sheet.
        EXPECT_TRUE(d.labelHowToProImg1->styleSheet().isEmpty());
        // Every picture named exists among the compiled-in resources.
        for (QLabel *l : {d.labelHowToProImg3, d.labelQSBImg, d.labelQS2Img, d.labelQSAImg, d.labelQSBImgSelectScreen1,
                          d.labelQSBImgSelectScreen2, d.labelQSBImgSelectScreen3}) {
            // Takes the resource path out of the sheet, from the first ":/" up to the closing
            // bracket. For selectscreen1_en.png the path starts at index 17 and the bracket is at
            // 52, so 35 characters are taken. Loading the file matters because a sheet naming a
            // missing picture simply shows nothing.
            const QString sheet = l->styleSheet();
            const QString file = sheet.mid(sheet.indexOf(QLatin1String(":/")),
                                           sheet.indexOf(QLatin1Char(')')) - sheet.indexOf(QLatin1String(":/")));
            EXPECT_FALSE(QPixmap(file).isNull()) << file.toStdString();
        }
    }
}

TEST(HelpDialog, ListMarkingAtTheScreensScale)
{
    HelpInterfaceDialog d(nullptr);
    const QString common = QStringLiteral(
        "color:#333333;font-family:Microsoft YaHei UI;font-size:14px;text-align:left;padding-right:20px;padding-left:20px;"
        "qproperty-icon:url(:/image/images/From.png);qproperty-iconSize:24px 24px;border-radius:8px;");
    // Construction left pushButtonHowToPro chosen, so this call has to take the old mark back as
    // well as set the new one. The sheets are compared as whole strings, so even the order of the
    // properties counts.
    d.btnChooseGrey(d.pushButtonFAQSList);
    EXPECT_EQ(d.pushButtonFAQSList, d.chosenListEntry());
    // Qt reads eight digits as alpha, red, green, blue: the chosen entry gets black at alpha 15 of
    // 255, a faint grey, and the others opaque white. Only the background differs between them.
    EXPECT_EQ(common + QStringLiteral("background-color: #0F000000;"), d.pushButtonFAQSList->styleSheet());
    for (QPushButton *b : {d.pushButtonHowToPro, d.pushButtonBYOM, d.pushButtonNew}) {
        EXPECT_EQ(common + QStringLiteral("background-color: #FFFFFFFF;"), b->styleSheet()) << b->objectName().toStdString();
    }
}

// A link label, looked up by object name, and the index in stackedWidgetBody that activating it
// must show.
struct LinkRow {
    const char *label;
    int page;
};

TEST(HelpDialog, EachLinkOpensThePageOfItsLabelWhateverItsTarget)
{
    const LinkRow rows[] = {{"labelHowLink1", 4}, {"labelQS1TextA", 4},  {"labelQS1Text9", 5},   {"labelQS1Text2", 6},
                            {"labelQS1Text6", 12}, {"labelQS1Text7", 13}, {"labelQS6Text2", 4},   {"labelQS6Text6", 9},
                            {"labelFunc1Text2", 11}, {"labelP2P9", 0}};
    for (const LinkRow &r : rows) {
        // The same label is tried with different targets: the page must follow from which label
        // sent the signal, not from the href it carries.
        for (const char *href : {"1", "any", ""}) {
            HelpInterfaceDialog d(nullptr);
            // Leaves the start page first. A new dialog already shows page 0, so the labelP2P9
            // row, which expects 0, would otherwise pass even if its link did nothing.
            d.on_pushButtonNew_clicked();
            auto *l = d.findChild<QLabel *>(QLatin1String(r.label));
            ASSERT_NE(nullptr, l);
            // Emitting the signal directly runs the connected slot without needing a shown window
            // or the position of the link within the text.
            emit l->linkActivated(QLatin1String(href));
            EXPECT_EQ(r.page, d.stackedWidgetBody->currentIndex()) << r.label << " " << href;
        }
    }
}

TEST(HelpDialog, ExitHidesAndTheNextShowingKeepsThePage)
{
    HelpInterfaceDialog d(nullptr);
    d.showDialog();
    ASSERT_TRUE(d.isVisible());
    d.on_pushButtonFAQSList_clicked();
    d.on_pushButtonQS3_clicked();
    // Clicks the button instead of calling the slot, so the connection between the two is covered
    // as well.
    d.pushButtonExit->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(QDialog::Rejected, d.result());
    d.showDialog();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(5, d.stackedWidgetBody->currentIndex());
    // Opening the topic recorded page 2, the FAQ list it was reached from. Choosing the list entry
    // before that left no step, so the start page 0 is not in the history.
    EXPECT_EQ(QVector<int>{2}, d.history());
}

TEST(HelpDialog, ScrollAreasAreMarkedAndFoundFromInside)
{
    HelpInterfaceDialog d(nullptr);
    const QList<QScrollArea *> areas = d.findChildren<QScrollArea *>();
    // The exact count keeps the loop below from passing on an empty or partial list. Adding or
    // removing a page with a scroll area means changing it.
    ASSERT_EQ(25, areas.size());
    for (QScrollArea *a : areas) {
        EXPECT_TRUE(a->property("SCROLLAREA").toBool()) << a->objectName().toStdString();
    }
    // Three starting points lead to the same area: a label deep inside, the viewport, which
    // receives the mouse over blank parts of the page, and the area itself, since the search
    // includes its own starting object.
    EXPECT_EQ(d.scrollAreaQS4, HelpInterfaceDialog::findScrollArea(d.labelQS4Text9));
    EXPECT_EQ(d.scrollAreaQS4, HelpInterfaceDialog::findScrollArea(d.scrollAreaQS4->viewport()));
    EXPECT_EQ(d.scrollAreaQS4, HelpInterfaceDialog::findScrollArea(d.scrollAreaQS4));
    EXPECT_EQ(nullptr, HelpInterfaceDialog::findScrollArea(d.widgetHead));
    EXPECT_EQ(nullptr, HelpInterfaceDialog::findScrollArea(nullptr));
}

// Opens the long QS4 page in a shown window with its bar at 10, the value that the figures in the
// tests below start from.
class DragScroll : public ::testing::Test {
protected:
    void SetUp() override
    {
        d_ = std::make_unique<HelpInterfaceDialog>(nullptr);
        d_->move(200, 100);
        d_->showDialog();
        d_->on_pushButtonFAQSList_clicked();
        d_->on_pushButtonQS4_clicked();
        // The range of the bar is known only once the page has been laid out, so the events must
        // run before the maximum is read.
        Settle();
        bar_ = d_->scrollAreaQS4->verticalScrollBar();
        // The drags need room: with a shorter range the bar would clamp and the expected values
        // would not come out. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_GT(bar_->maximum(), 200) << "the long page scrolls";
        bar_->setValue(10);
        viewport_ = d_->scrollAreaQS4->viewport();
    }
    std::unique_ptr<HelpInterfaceDialog> d_;
    // Both raw pointers belong to the dialog's widget tree and are valid only as long as d_ holds
    // it.
    QScrollBar *bar_ = nullptr;
    QWidget *viewport_ = nullptr;
};

// The press point stays fixed during a drag, and each move adds its distance from there to the
// bar's current value. The result therefore depends on the number of moves: a single move from 300
// to 330 would give 10 + 30 = 40, not 70. Moving down raises the value.
TEST_F(DragScroll, EachMoveAddsItsWholeDistanceFromThePress)
{
    SendMouse(viewport_, QEvent::MouseButtonPress, 300);
    EXPECT_TRUE(d_->isDragScrolling());
    SendMouse(viewport_, QEvent::MouseMove, 310);
    EXPECT_EQ(20, bar_->value());
    SendMouse(viewport_, QEvent::MouseMove, 320);
    EXPECT_EQ(40, bar_->value());
    SendMouse(viewport_, QEvent::MouseMove, 330);
    EXPECT_EQ(70, bar_->value()) << "10 + 20 + 30 = 60 above the start";
    SendMouse(viewport_, QEvent::MouseButtonRelease, 330);
    EXPECT_FALSE(d_->isDragScrolling());
    // Were the drag still on, this move would add 100 to the 70.
    SendMouse(viewport_, QEvent::MouseMove, 400);
    EXPECT_EQ(70, bar_->value()) << "no scrolling after the release";
}

TEST_F(DragScroll, HalfPixelsRoundUpAndTheBarClamps)
{
    // The press at 299.5 rounds to 300 and the move to 300.4 also rounds to 300, so the distance
    // is 0 and the bar stays at 10. Cutting off the fractions would give 299 and 300, and the bar
    // would go to 11.
    SendMouse(d_->labelQS4Text9, QEvent::MouseButtonPress, 299.5, Qt::RightButton);
    EXPECT_TRUE(d_->isDragScrolling()) << "any button starts, from any widget inside the area";
    SendMouse(viewport_, QEvent::MouseMove, 300.4);
    EXPECT_EQ(10, bar_->value());
    SendMouse(viewport_, QEvent::MouseMove, 100000);
    EXPECT_EQ(bar_->maximum(), bar_->value());
    SendMouse(viewport_, QEvent::MouseMove, -100000);
    EXPECT_EQ(0, bar_->value());
    SendMouse(viewport_, QEvent::MouseButtonRelease, 0, Qt::RightButton);
}

TEST_F(DragScroll, APressOutsideEveryAreaScrollsNothing)
{
    SendMouse(d_->widgetHead, QEvent::MouseButtonPress, 300);
    EXPECT_FALSE(d_->isDragScrolling());
    // The move goes to a viewport that could scroll, yet without a press inside an area there is
    // no start point; a drag from 300 would have added 50.
    SendMouse(viewport_, QEvent::MouseMove, 350);
    EXPECT_EQ(10, bar_->value());
    SendMouse(d_->widgetHead, QEvent::MouseButtonRelease, 350);
}

TEST_F(DragScroll, TheWindowStaysWhileDraggingAndMovesAfterwards)
{
    const QPoint start = d_->pos();
    SendMouse(viewport_, QEvent::MouseButtonPress, 300);
    // The press is not taken inside the page, so it reaches the window too; its moves must not
    // drag the window.
    SendMouse(d_.get(), QEvent::MouseButtonPress, 300);
    SendMouse(d_.get(), QEvent::MouseMove, 340);
    EXPECT_EQ(start, d_->pos());
    // Ends the page drag first, then the window's own press, so the second half starts with
    // neither pending.
    SendMouse(viewport_, QEvent::MouseButtonRelease, 340);
    SendMouse(d_.get(), QEvent::MouseButtonRelease, 340);

    // The same movement as before, now without a press in the page: the window follows by the full
    // 340 - 300 = 40.
    SendMouse(d_.get(), QEvent::MouseButtonPress, 300);
    SendMouse(d_.get(), QEvent::MouseMove, 340);
    EXPECT_EQ(start + QPoint(0, 40), d_->pos());
    SendMouse(d_.get(), QEvent::MouseButtonRelease, 340);
}

// After a rescale every page's vertical bar runs the whole height of its area, whatever sizes
// were still pending when it began: the window is rescaled straight after the page change, before
// the event loop has run (as it is on a busy machine, where the loop runs late).
TEST(HelpDialog, RescaleStretchesEveryVerticalBarToItsArea)
{
    HelpInterfaceDialog d(nullptr);
    d.showDialog();
    d.on_pushButtonFAQSList_clicked();
    d.on_pushButtonQS4_clicked();
    d.resizeWindow();
    // The search is recursive, so it also takes in the areas on pages that are not on display, not
    // just the QS4 page opened above.
    for (QScrollArea *a : d.findChildren<QScrollArea *>()) {
        EXPECT_EQ(a->height(), a->verticalScrollBar()->height()) << a->objectName().toStdString();
    }
}

TEST(HelpDialog, TitlesAreCutFromTheirFullTextsAtEveryScale)
{
    HelpInterfaceDialog d(nullptr);
    QLabel *titles[] = {d.labelQS1, d.labelQS2, d.labelQS3, d.labelQS4, d.labelQS5, d.labelQS6,
                        d.labelQS7, d.labelQS8, d.labelQS9, d.labelQSA, d.labelQSB, d.labelQSBSelectScreen,
                        d.labelHelpUltrasoundTitle, d.labelQSBYOMError2, d.labelHelpMirrorMulticast1Title,
                        d.labelHelpSharePlayNotSounds1Title};
    // Read before elideTitles is called here, because afterwards a label may hold only its cut
    // text.
    QStringList full;
    for (QLabel *l : titles) {
        full << l->text();
    }
    int cutThenWhole = 0;
    // The limits are 400, 600, 400 and 500 px. A title 550 px wide is cut, whole, cut and cut
    // again. Going up after a cut is what shows that the full text is used and not what the label
    // holds at the time.
    for (double rate : {1.0, 1.5, 1.0, 1.25}) {
        d.elideTitles(rate);
        for (int i = 0; i < 16; ++i) {
            QLabel *l = titles[i];
            const QFontMetrics fm(l->font());
            const int limit = static_cast<int>(400 * rate);
            if (fm.horizontalAdvance(full[i]) <= limit) {
                EXPECT_EQ(full[i], l->text()) << l->objectName().toStdString() << " at " << rate;
            } else {
                // The mark is the single ellipsis character, not three dots; that is why chopping
                // one character below leaves a plain beginning of the full title.
                EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->objectName().toStdString() << " at " << rate;
                EXPECT_LE(fm.horizontalAdvance(l->text()), limit);
                EXPECT_TRUE(full[i].startsWith(l->text().chopped(1))) << l->objectName().toStdString();
                // In this branch the title is wider than 400 at rate 1.0, so this counts those
                // that fit into 400 * 1.5 = 600. The rate 1.0 comes twice and such a title counts
                // twice; only a total above zero matters.
                cutThenWhole += rate == 1.0 && fm.horizontalAdvance(full[i]) <= 600;
            }
        }
    }
    // Without such a title the loop could pass and never have seen a cut title become whole again.
    EXPECT_GT(cutThenWhole, 0) << "some title is cut at 1.0 and whole at 1.5";
}

}  // namespace
