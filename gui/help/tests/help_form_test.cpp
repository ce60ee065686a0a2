// The help form built alone on a plain dialog (offscreen), with the program's look: the two
// stacks and the pages each shows first, the objects by class with unique names, the labels that
// do not wrap, the fixed size, the texts by context (a translator that marks each text with its
// context, so a text in the wrong context or a text that should be empty shows), the link labels
// and the look of the scroll bars and pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextDocument>

#include <map>
#include <memory>

#include "AppLook.h"
#include "aids_test_util.h"
#include "help_test_util.h"
#include "HelpInterfaceDialog.h" // the form class comes with the window
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

// The condition is never true, so only the limit of 50 ends the wait. The WithLook tests use it as
// a pause after showing the dialog, changing the page or setting a sheet, before they measure or
// grab.
void Settle() { vyra::test::QtWaitFor([] { return false; }, 50); }

// The program's sheet on the whole application, as the program has it; removed after the suite.
class WithLook : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The dereference needs a QApplication: the cast gives null when the running application
        // object is only a QCoreApplication. This runs once, ahead of the first WithLook test, not
        // before each one.
        ASSERT_TRUE(vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2));
    }
    // The sheet sits on the application object, which outlives this suite. Left there, it would
    // also style the forms of the HelpForm tests if those ran later, and their results would
    // depend on the order of the suites.
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
};

// The form on a plain dialog of the form's own name.
struct Form {
    // Both members exist before this body runs. The widgets made here become children of the
    // dialog and are destroyed with it, so the pointers in ui stay good only while the Form lives.
    Form()
    {
        HelpInterfaceDialog::setUpForm(ui, &dialog);
    }
    QDialog dialog;
    Ui::HelpInterfaceDialogClass ui;
};

// Objects the form made itself (the scroll areas' own viewports and bar holders are Qt's).
template <typename T>
QList<T *> Own(QObject &root, const char *exactClass)
{
    QList<T *> out;
    for (T *o : root.findChildren<T *>()) {
        // findChildren also returns objects of derived classes: asked for QWidget, it hands out
        // labels, buttons and scroll areas too. Comparing the class name keeps only the exact
        // class. The viewports of the scroll areas are plain QWidgets as well, so they have to be
        // left out by their "qt_" names or they would swell that count.
        if (QByteArray(o->metaObject()->className()) == exactClass && !o->objectName().startsWith(QLatin1String("qt_"))) {
            out << o;
        }
    }
    return out;
}

// A spacer is a layout item and no QObject, so findChildren cannot reach it and the layout has to
// be walked by index. Nested layouts are not entered; the caller passes each grid layout of the
// dialog in turn, so a nested one is counted on its own visit.
int Spacers(QLayout *layout)
{
    int n = 0;
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i)->spacerItem() != nullptr) {
            ++n;
        }
    }
    return n;
}

// Compared as a whole with the labels found, so a label that starts or stops wrapping fails the
// test until it is added or removed here. There are 45 names, which leaves 195 - 45 = 150 wrapping
// labels.
const QStringList kNoWrap = {
    "labelADDList", "labelBYOM", "labelBYOMImg1", "labelBYOMImg2", "labelBYOMImg3", "labelFAQSList", "labelFunc1",
    "labelFunc1Img1", "labelFunc2", "labelFunc3", "labelFuncNewUltrasound3", "labelHelpMirrorMulticast1Title",
    "labelHelpSharePlayNotSounds1Title", "labelHelpTitle", "labelHelpUltrasoundTitle", "labelHowLink1", "labelHowPro",
    "labelHowTitle1", "labelHowTitle2", "labelHowTitle3", "labelHowToProImg1", "labelHowToProImg2",
    "labelHowToProImg3", "labelMACQS9", "labelQS1", "labelQS2", "labelQS2Img", "labelQS3", "labelQS4", "labelQS5",
    "labelQS5Text6", "labelQS6", "labelQS7", "labelQS8", "labelQS9", "labelQS9Img", "labelQSA", "labelQSAImg",
    "labelQSB", "labelQSBImg", "labelQSBImgSelectScreen1", "labelQSBImgSelectScreen2", "labelQSBImgSelectScreen3",
    "labelQSBSelectScreen", "labelQSBYOMError2"};

// The close and back buttons, the pictures, the other platform's FAQ entry and its ninth
// question, the last FAQ entry and the labels the window fills with its "applicable to" texts.
const QStringList kEmpty = {
    "pushButtonExit", "pushButtonFAQSMAC", "pushButtonSharePlayNotSounds", "labelMACQS9",
    "pushButtonBackQS1", "pushButtonBackQS2", "pushButtonBackQS3", "pushButtonBackQS4", "pushButtonBackQS5",
    "pushButtonBackQS6", "pushButtonBackQS7", "pushButtonBackQS8", "pushButtonBackQS9", "pushButtonBackQSA",
    "pushButtonBackQSB", "pushButtonBackQSBYOMError", "pushButtonBackQSBSelectScreen",
    "pushButtonBackHelpUltrasound4", "pushButtonBackMirrorMulticast", "pushButtonBackSharePlayNotSounds",
    "pushButtonBackFunc1", "pushButtonBackFunc2", "pushButtonBackFunc3", "pushButtonBackNewUltrasound4",
    "labelHowToProImg1", "labelHowToProImg2", "labelHowToProImg3", "labelBYOMImg1", "labelBYOMImg2", "labelBYOMImg3",
    "labelQS2Img", "labelQS9Img", "labelQSAImg", "labelQSBImg", "labelQSBImgSelectScreen1",
    "labelQSBImgSelectScreen2", "labelQSBImgSelectScreen3", "labelFunc1Img1",
    "labelQS1Text5", "labelQS1Text8", "labelQSAText1", "labelQSBText1", "labelQS5Text2", "labelQS6Text1",
    "labelHelpUltrasound0", "labelNewUltrasound0"};

// Used in both directions: these ten labels must hold a link, and the other labels must not. A new
// link in the form therefore needs its label's name here.
const QStringList kLinkLabels = {"labelHowLink1", "labelQS1TextA", "labelQS1Text9", "labelQS1Text2", "labelQS1Text6",
                                 "labelQS1Text7", "labelQS6Text2", "labelQS6Text6", "labelFunc1Text2", "labelP2P9"};

// QLabel and QAbstractButton have no common base with a text() method, hence the two casts. The
// object must be one or the other, so a new row in kTexts may only name a label or a button.
QString TextOf(QObject *o)
{
    if (auto *l = qobject_cast<QLabel *>(o)) {
        return l->text();
    }
    return qobject_cast<QAbstractButton *>(o)->text();
}

TEST(HelpForm, StacksHoldTheirPagesInOrderAndShowTheFirstChosenOnes)
{
    Form f;
    EXPECT_EQ(QStringLiteral("HelpInterfaceDialogClass"), f.dialog.objectName());
    // Stops the test on a wrong count, because widget() returns null for an index that does not
    // exist and the next lines use its result directly.
    ASSERT_EQ(2, f.ui.stackedWidgetList->count());
    EXPECT_EQ(QStringLiteral("pageWin"), f.ui.stackedWidgetList->widget(0)->objectName());
    EXPECT_EQ(QStringLiteral("pageMac"), f.ui.stackedWidgetList->widget(1)->objectName());
    EXPECT_EQ(0, f.ui.stackedWidgetList->currentIndex());
    ASSERT_EQ(24, f.ui.stackedWidgetBody->count());
    for (int i = 0; i < 24; ++i) {
        // The position matters as much as the name: the window's tests address pages by index, for
        // example 4 for pushButtonQS2 and 13 for pushButtonQSB. A page inserted in the middle
        // would shift all those behind it.
        EXPECT_EQ(help_test::BodyPages().at(i), f.ui.stackedWidgetBody->widget(i)->objectName()) << i;
    }
    // This is the state of the form alone. In the navigation tests the whole window stands on page
    // 0 after its first showDialog, so the two numbers do not contradict each other.
    EXPECT_EQ(13, f.ui.stackedWidgetBody->currentIndex());
    EXPECT_EQ(QStringLiteral("pageQSB"), f.ui.stackedWidgetBody->currentWidget()->objectName());
}

TEST(HelpForm, ADialogWithANameKeepsIt)
{
    QDialog dialog;
    // The name must be set before setUpForm runs, since that call gives its own name to a dialog
    // that has none, as the test above shows with an unnamed dialog.
    dialog.setObjectName(QStringLiteral("OtherName"));
    Ui::HelpInterfaceDialogClass ui;
    HelpInterfaceDialog::setUpForm(ui, &dialog);
    EXPECT_EQ(QStringLiteral("OtherName"), dialog.objectName());
}

TEST(HelpForm, ObjectsByClassWithUniqueNames)
{
    Form f;
    // The keys are compared as pointers, not as text, so the order of the rows is arbitrary and a
    // lookup with an equal string could miss. The map is only walked through, where neither
    // matters.
    const std::map<const char *, int> counts = {
        {"QWidget", 271}, {"QLabel", 195}, {"QPushButton", 48}, {"QScrollArea", 25}, {"QStackedWidget", 2}};
    for (const auto &c : counts) {
        EXPECT_EQ(c.second, Own<QWidget>(f.dialog, c.first).size()) << c.first;
    }
    const QList<QGridLayout *> layouts = f.dialog.findChildren<QGridLayout *>();
    EXPECT_EQ(272, layouts.size());
    int spacers = 0;
    for (QGridLayout *l : layouts) {
        spacers += Spacers(l);
    }
    EXPECT_EQ(27, spacers);

    QSet<QString> names;
    int named = 0;
    for (QObject *o : f.dialog.findChildren<QObject *>()) {
        // Skips the parts Qt makes for itself, which either carry a "qt_" name or none. They
        // repeat in each scroll area and would break the check for unique names.
        if (o->objectName().startsWith(QLatin1String("qt_")) || o->objectName().isEmpty()) {
            continue;
        }
        ++named;
        names.insert(o->objectName());
    }
    // The set swallows repeats: with two objects of the same name it would hold 812 entries
    // against 813 counted. Uniqueness matters because findChild, which these tests use to get
    // objects by name, returns a single match.
    EXPECT_EQ(named, names.size()) << "object names are unique";
    // The widgets counted above are 271 + 195 + 48 + 25 + 2 = 541, and with the 272 layouts that
    // makes 813. The same number is 840 less the 27 spacers, which have no object name. An extra
    // object of some other class, or one left unnamed, shows up here.
    EXPECT_EQ(840 - 27, named);
}

TEST(HelpForm, OnlyTheNamedLabelsKeepToOneLine)
{
    Form f;
    QStringList noWrap;
    int wrapping = 0;
    for (QLabel *l : Own<QLabel>(f.dialog, "QLabel")) {
        if (l->wordWrap()) {
            ++wrapping;
        } else {
            noWrap << l->objectName();
        }
    }
    // The labels come in the order of the object tree and the expected list in the order it was
    // typed, so both are sorted before they are compared.
    noWrap.sort();
    QStringList want = kNoWrap;
    want.sort();
    EXPECT_EQ(want, noWrap);
    EXPECT_EQ(195 - kNoWrap.size(), wrapping);
}

TEST(HelpForm, FixedSizeAndTheBodyAndListBoxes)
{
    Form f;
    EXPECT_EQ(QSize(780, 590), f.dialog.size());
    // resize() keeps within the minimum and maximum size. The larger request proves the maximum
    // and the smaller one the minimum; a single request would leave one of the two limits
    // untested.
    f.dialog.resize(900, 700);
    EXPECT_EQ(QSize(780, 590), f.dialog.size());
    f.dialog.resize(300, 200);
    EXPECT_EQ(QSize(780, 590), f.dialog.size());
    EXPECT_EQ(QSize(506, 506), f.ui.widgetBody->minimumSize());
    EXPECT_EQ(QSize(506, 506), f.ui.widgetBody->maximumSize());
    // The widths belong together: 506 for the body, 252 for the list and the two side margins of
    // 11 checked below add up to the dialog's 780. Changing one of them means looking at the
    // others.
    EXPECT_EQ(QSize(252, 506), f.ui.widgetLeftList->maximumSize());
    auto *main = qobject_cast<QGridLayout *>(f.dialog.layout());
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(QStringLiteral("gridLayoutMain"), main->objectName());
    EXPECT_EQ(QMargins(11, 11, 11, 11), main->contentsMargins());
    EXPECT_EQ(6, main->spacing());
    EXPECT_EQ(f.ui.widgetWindow, main->itemAtPosition(0, 0)->widget());
    // itemAtPosition gives an item for a widget as well as for a spacer, and spacerItem() is null
    // for the former. The check makes sure the second row is a spacer before its size is read.
    ASSERT_NE(nullptr, main->itemAtPosition(1, 0)->spacerItem());
    EXPECT_EQ(QSize(20, 40), main->itemAtPosition(1, 0)->spacerItem()->sizeHint());
}

// The page of 14 carries its back head inside the scrolled content; the others above it.
TEST(HelpForm, BackHeadScrollsOnlyOnTheDriverPage)
{
    Form f;
    EXPECT_TRUE(f.ui.scrollAreaWidgetContentsQSBYOMError->isAncestorOf(f.ui.pushButtonBackQSBYOMError));
    EXPECT_FALSE(f.ui.scrollAreaQS1->isAncestorOf(f.ui.pushButtonBackQS1));
    // Backs up the line before: that one would also pass if the button were on another page
    // altogether. Together they say that it is on the page but outside the scrolled part.
    EXPECT_TRUE(f.ui.pageQS1->isAncestorOf(f.ui.pushButtonBackQS1));
}

// One expected text for the object of that name. The text is decoded as UTF-8 and compared as
// stored, so a button's "&&" is written doubled here although the screen shows one.
struct TextRow {
    const char *object;
    const char *text;
};

// Entries, titles and the texts quoted as they stand, in the form's own language.
const TextRow kTexts[] = {
    {"labelHelpTitle", "Help"},
    {"pushButtonHowToPro", "How to project"},
    {"pushButtonBYOM", "BYOM"},
    {"pushButtonFAQSList", "FAQs"},
    {"pushButtonNew", "New Functions"},
    {"pushButtonHowToProMAC", "How to project"},
    {"pushButtonNewMAC", "New Functions"},
    {"labelHowPro", "How to project"},
    {"labelBYOM", "BYOM"},
    {"labelFAQSList", "FAQS"},
    {"labelADDList", "New Functions"},
    {"labelHowTitle1", "1. Connect the computer and endpoint to the same network"},
    {"labelHowTitle2", "2. Enter the projection code"},
    {"labelHowTitle3", "3. Click Share"},
    {"labelBYOMProcedure", "Procedure:"},
    {"labelQS1", "What should I do if the \"Connection failed\" message is displayed?"},
    {"labelQS2", "How do I view the projection information on the endpoint?"},
    {"labelQS3", "How do I configure my computer network when the endpoint is connected to a wired network?"},
    {"labelQS4", "How do I project content using the endpoint's Wi-Fi hotspot?"},
    {"labelQS5", "Does the Corvalink support projection across network segments?"},
    {"labelQS6", "What should I do if message \"Connection failed or the endpoint rejected the connection request\" is displayed?"},
    {"labelQS7", "When will a pop-up window appear on the endpoint after the projection code is entered?"},
    {"labelQS8", "Why can't projection code suggestions be displayed?"},
    {"labelQS9", "How Does Third-Party Meeting Software Use BYOM?"},
    {"labelQSA", "How do I change the projection type?"},
    {"labelQSB", "How do I change the projection code to a string of letters?"},
    {"labelQSBSelectScreen", "How Do I Choose Either of the Two Screens for Projection?"},
    {"labelHelpUltrasoundTitle", "Why cannot nearby endpoints be detected through the ultrasonic wave?"},
    {"labelQSBYOMError2", "How to handle BYOM driver exception?"},
    {"labelHelpMirrorMulticast1Title", "Why is the multicast function of mirror & control malfunctioning or lagging?"},
    {"labelHelpSharePlayNotSounds1Title", "Why Is There No Sound During Projection on a Windows Computer?"},
    {"labelFunc1", "BYOM"},
    {"labelFunc2", "Wi-Fi P2P"},
    {"labelFunc3", "Mirror & Control"},
    {"labelFuncNewUltrasound3", "Ultrasonic Discovery"},
    {"pushButtonAdd2", "Wi-Fi P2P"},
    {"pushButtonAdd1", "BYOM"},
    {"pushButtonAdd3", "Mirror && Control"},
    {"pushButtonUltrasonic1", "Ultrasonic Discovery"},
    {"labelQS5Text5", "2. System requirements: Windows 10.0.10240.0 or later"},
    {"labelQS9Text7", "Required OS: 64-bit Windows 10 and Windows 11."},
    {"labelQS9Text5", "Procedure:"},
    {"labelP2P2", "Required OS: Computer: Windows 10.0.10240.0 or later"},
    {"labelP2P3", "Procedure:"},
    {"labelMirror2", "Required OS: 32-bit and 64-bit versions of Windows 10 and 11, macOS 10.15 or later"},
    {"labelMirror6", "Procedure:"},
    {"labelNewUltrasound6", "Procedure:"},
};

TEST(HelpForm, TextsAsTheyStand)
{
    Form f;
    EXPECT_EQ(QStringLiteral("Help"), f.dialog.windowTitle());
    for (const TextRow &r : kTexts) {
        QObject *o = f.dialog.findChild<QObject *>(QLatin1String(r.object));
        // Ends the test at a name that is not in the form, because TextOf cannot work on null.
        ASSERT_NE(nullptr, o) << r.object;
        EXPECT_EQ(QString::fromUtf8(r.text), TextOf(o)) << r.object;
    }
    // A doubled ampersand is the button's way of showing one: no mnemonic, one "&" on screen.
    EXPECT_EQ(QKeySequence(), f.ui.pushButtonAdd3->shortcut());
    // text() returns a copy, so the replacement leaves the button's own text as it was.
    EXPECT_EQ(QStringLiteral("Mirror & Control"), f.ui.pushButtonAdd3->text().replace(QLatin1String("&&"), QLatin1String("&")));
}

TEST(HelpForm, FaqEntriesInRowOrderWithTheirLineBreaks)
{
    Form f;
    auto *grid = qobject_cast<QGridLayout *>(f.ui.widgetFAQSList->layout());
    ASSERT_NE(nullptr, grid);
    struct Row {
        int row;
        const char *button;
        bool twoLines;
    };
    // Entries sit on even rows, from 0 to 16 and again from 24 to 36. The rows are fixed positions
    // in the grid, so moving an entry means changing its number here even if the visible order
    // stays the same.
    const Row rows[] = {{0, "pushButtonQS1", true},       {2, "pushButtonQS2", false},
                        {4, "pushButtonQS3", true},       {6, "pushButtonQS4", true},
                        {8, "pushButtonQS5", true},       {10, "pushButtonQS6", true},
                        {12, "pushButtonQS7", true},      {14, "pushButtonQS8", false},
                        {16, "pushButtonQS9", false},     {24, "pushButtonQSA", false},
                        {26, "pushButtonQSB", false},     {28, "pushButtonQSBSelectScrean", false},
                        {30, "pushButtonHelpUltrasound", true}, {32, "pushButtonQSBYOMError", false},
                        {34, "pushButtonHelpMirrorMulticast", true}, {36, "pushButtonSharePlayNotSounds", false}};
    for (const Row &r : rows) {
        QLayoutItem *item = grid->itemAtPosition(r.row, 0);
        ASSERT_NE(nullptr, item) << r.row;
        // A cell may hold a spacer or a layout, whose widget() is null, so a found item is not yet
        // a found button.
        ASSERT_NE(nullptr, item->widget()) << r.row;
        EXPECT_EQ(QLatin1String(r.button), item->widget()->objectName()) << r.row;
        // Only a hard line break in the text counts, not wrapping on screen. For
        // pushButtonSharePlayNotSounds the answer is false because that button has no text at all
        // in the form.
        EXPECT_EQ(r.twoLines, qobject_cast<QPushButton *>(item->widget())->text().contains(QLatin1Char('\n'))) << r.button;
    }
    // The gap between pushButtonQS9 in row 16 and pushButtonQSA in row 24 must stay free, odd rows
    // included. itemAtPosition returns null for a cell that nothing covers.
    for (int row = 18; row <= 23; ++row) {
        EXPECT_EQ(nullptr, grid->itemAtPosition(row, 0)) << row;
    }
}

// Every text looked up in the form's context; the ones that must be empty stay empty.
TEST(HelpForm, EveryTextIsLookedUpInTheFormsContextAndTheEmptyOnesStayEmpty)
{
    aids_test::ContextTranslator marker;
    // Has to be installed before the form is built, since the texts are looked up while setUpForm
    // runs.
    QCoreApplication::installTranslator(&marker);
    Form f;
    // The texts already set keep their marks: the labels, buttons and plain dialog do not look
    // them up again. Taking the translator out at once keeps it from reaching the tests that
    // follow.
    QCoreApplication::removeTranslator(&marker);
    int empty = 0;
    int marked = 0;
    QList<QWidget *> all;
    for (QLabel *l : Own<QLabel>(f.dialog, "QLabel")) {
        all << l;
    }
    for (QPushButton *b : Own<QPushButton>(f.dialog, "QPushButton")) {
        all << b;
    }
    // 195 labels and 48 buttons. The two counters at the end must split this same number, 46 + 197
    // = 243.
    ASSERT_EQ(243, all.size());
    for (QWidget *w : all) {
        const QString text = TextOf(w);
        if (kEmpty.contains(w->objectName())) {
            EXPECT_TRUE(text.isEmpty()) << w->objectName().toStdString();
            // Counting catches a stale name in kEmpty: a name that no object bears would simply
            // never match, and the total would stay below 46.
            ++empty;
        } else {
            EXPECT_TRUE(text.startsWith(QLatin1String("[HelpInterfaceDialogClass]"))) << w->objectName().toStdString();
            ++marked;
        }
    }
    EXPECT_EQ(46, empty);
    EXPECT_EQ(197, marked);
    EXPECT_EQ(QStringLiteral("[HelpInterfaceDialogClass]Help"), f.dialog.windowTitle());
}

TEST(HelpForm, LinkLabelsReportTheirLinksAndOneLabelShowsPlainText)
{
    Form f;
    for (const QString &name : kLinkLabels) {
        auto *l = f.dialog.findChild<QLabel *>(name);
        ASSERT_NE(nullptr, l) << name.toStdString();
        // With this property on, QLabel opens the link itself and does not emit linkActivated, the
        // signal through which the window's tests follow links from page to page.
        EXPECT_FALSE(l->openExternalLinks()) << name.toStdString();
        EXPECT_EQ(Qt::AutoText, l->textFormat()) << name.toStdString();
        QTextDocument doc;
        // The document drops the markup, so the check on its plain text is about the words a user
        // sees. A link without words would pass the search for "<a href=" and still be impossible
        // to click.
        doc.setHtml(l->text());
        EXPECT_TRUE(l->text().contains(QLatin1String("<a href="))) << name.toStdString();
        EXPECT_FALSE(doc.toPlainText().trimmed().isEmpty()) << name.toStdString();
    }
    // No other label carries a link.
    for (QLabel *l : Own<QLabel>(f.dialog, "QLabel")) {
        // The shorter search "<a " is wider than the one above and also finds an anchor whose
        // first attribute is not href.
        if (!kLinkLabels.contains(l->objectName())) {
            EXPECT_FALSE(l->text().contains(QLatin1String("<a "))) << l->objectName().toStdString();
        }
    }
    // A plain text label shows angle brackets as characters and never turns them into markup.
    EXPECT_EQ(Qt::PlainText, f.ui.labelQS9Text7->textFormat());
    EXPECT_TRUE(f.ui.labelQS9Text7->hasScaledContents());
    EXPECT_EQ(Qt::AlignLeft | Qt::AlignVCenter, f.ui.labelHowLink1->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask));
}

TEST(HelpForm, ScrollAreasOfBothKinds)
{
    Form f;
    // Six of the 25 areas; the other 19 go through the else branch. A name misspelled here would
    // send its area there, where the policy check fails.
    const QStringList kindB = {"scrollAreaHelpUltrasound1", "scrollAreaHelpMulticast1Title1",
                               "scrollAreaHelpSharePlayNotSounds1Title1", "scrollAreaNewFuc2", "scrollAreaNewFuc3",
                               "scrollAreaNewUltrasound4"};
    const QList<QScrollArea *> areas = Own<QScrollArea>(f.dialog, "QScrollArea");
    ASSERT_EQ(25, areas.size());
    for (QScrollArea *a : areas) {
        // Lets the area fit the content to its own width. Without it the content would keep its
        // own size, and wrapping labels would not follow the width of the page.
        EXPECT_TRUE(a->widgetResizable()) << a->objectName().toStdString();
        if (kindB.contains(a->objectName())) {
            // These areas are allowed a horizontal bar, so only the width of their content keeps
            // it away. They are the ones for which NoPageShowsAHorizontalScrollBar matters most,
            // as the others switch the bar off by policy.
            EXPECT_EQ(Qt::ScrollBarAsNeeded, a->horizontalScrollBarPolicy()) << a->objectName().toStdString();
            EXPECT_EQ(QSizePolicy::Expanding, a->sizePolicy().horizontalPolicy());
        } else {
            EXPECT_EQ(Qt::ScrollBarAlwaysOff, a->horizontalScrollBarPolicy()) << a->objectName().toStdString();
            EXPECT_EQ(QAbstractScrollArea::AdjustToContents, a->sizeAdjustPolicy()) << a->objectName().toStdString();
        }
    }
}

TEST_F(WithLook, NoPageShowsAHorizontalScrollBar)
{
    Form f;
    // Without this the test would prove nothing: inside a window that is not shown, isVisible() is
    // false for each bar, whatever the width of the content.
    f.dialog.show();
    for (int i = 0; i < f.ui.stackedWidgetBody->count(); ++i) {
        // Only the current page of a stack is visible, so each page has to be brought up and given
        // time for its layout before its bars are judged.
        f.ui.stackedWidgetBody->setCurrentIndex(i);
        Settle();
        for (QScrollArea *a : f.ui.stackedWidgetBody->currentWidget()->findChildren<QScrollArea *>()) {
            QScrollBar *bar = a->horizontalScrollBar();
            // A bar that counts as visible but has no height draws nothing, so it passes as well.
            EXPECT_TRUE(!bar->isVisible() || bar->height() == 0) << a->objectName().toStdString();
        }
    }
}

// The application sheet gives each picture label its English picture until the window puts the
// language's own in place: the label draws exactly what that picture as its border image draws.
TEST_F(WithLook, PicturesComeFromTheSheetInEnglish)
{
    Form f;
    // The page that holds labelQS2Img. It must be current when the dialog is shown, or the label
    // is neither laid out nor visible.
    f.ui.stackedWidgetBody->setCurrentIndex(4);
    f.dialog.show();
    Settle();
    QLabel *pic = f.ui.labelQS2Img;
    ASSERT_GT(pic->width(), 0);
    // Taken before the label gets a sheet of its own, so this is what the application's sheet
    // alone draws.
    const QImage bySheet = pic->grab().toImage();
    pic->setStyleSheet(QStringLiteral("border-image:url(:/image/images/Question_img1_1k_en.png);"));
    Settle();
    EXPECT_EQ(pic->grab().toImage(), bySheet);
    // The counter-check. If neither picture could be loaded, both grabs would be equally blank and
    // the comparison above would pass; a different picture giving different pixels shows that
    // pictures are really drawn.
    pic->setStyleSheet(QStringLiteral("border-image:url(:/image/images/Question_img1_1k_ch.png);"));
    Settle();
    EXPECT_NE(pic->grab().toImage(), bySheet);
}

}  // namespace
