// The legal windows on the offscreen platform: the rich-text label's settings and link clicks,
// the legal-text viewer (documents by language, font scaling at factor 1, loading failures,
// consent mode and the keys the user agreement writes) and the first-start consent window
// driven through its own event loop.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <string>

#include "ClientPaths.h"
#include "Config.h"
#include "LicenseAgreementDialog.h"
#include "QHelpDialog.h"
#include "RichLabel.h"
#include "aids_test_util.h"
#include "captured_log.h"
#include "gui_test_files.h"
#include "privacyStatementdialog.h"
#include "vyra_test_qt.h"
#include "vyra_test_temp_dir.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

// Looks for text as a part of any captured line, so a message is found whatever is logged around
// it. Tests that expect the same message twice clear the log in between.
bool Logged(CapturedLog &log, const std::string &text)
{
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// Records the web addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name passed to setUrlHandler, so it has to remain a slot
    // called open that takes a QUrl. Because the class has Q_OBJECT inside a .cpp, the moc include
    // at the end of the file is needed too.
    void open(const QUrl &url) { urls << url; }
};

// The centre of the first occurrence of text in a rich-text view, in viewport coordinates.
QPoint WordCentre(QTextEdit &view, const QString &text)
{
    // The search starts at the top of the document and ignores case, so the text passed has to be
    // unique enough for its first occurrence to be the one wanted.
    QTextCursor c = view.document()->find(text);
    EXPECT_FALSE(c.isNull()) << text.toStdString();
    QTextCursor mid(view.document());
    // Aims at the middle of the word, so that a small layout difference cannot put the click on a
    // neighbour. LinkWords starts at position 21 in the fixture's text and has 9 characters, so
    // the cursor goes to 21 + 4 = 25.
    mid.setPosition(c.selectionStart() + text.size() / 2);
    return view.cursorRect(mid).center();
}

// Shows w and lets its layouts settle, so that clicks land on the laid-out buttons.
void ShowSettled(QWidget &w)
{
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

// ---- rich-text label ------------------------------------------------------------------------

TEST(RichLabel, LooksLikeALabel)
{
    RichLabel label(nullptr);
    EXPECT_EQ(QFrame::NoFrame, label.frameShape());
    EXPECT_TRUE(label.isReadOnly());
    // These two are on while text interaction is off. The click tests below rely on the pairing:
    // enabling link interaction alone is enough to make links open.
    EXPECT_TRUE(label.openLinks());
    EXPECT_TRUE(label.openExternalLinks());
    EXPECT_EQ(360, label.minimumWidth());
    EXPECT_EQ(QSizePolicy::Expanding, label.sizePolicy().horizontalPolicy());
    EXPECT_EQ(QSizePolicy::Preferred, label.sizePolicy().verticalPolicy());
    EXPECT_EQ(Qt::ArrowCursor, label.viewport()->cursor().shape());
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, label.horizontalScrollBarPolicy());
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, label.verticalScrollBarPolicy());
    EXPECT_EQ(QStringLiteral("background:transparent"), label.styleSheet());
    EXPECT_EQ(Qt::NoTextInteraction, label.textInteractionFlags());
    EXPECT_TRUE(label.hasMouseTracking());
    EXPECT_EQ(QStringLiteral("MyRichLabel"), label.objectName());
    aids_test::ExpectMethods(&RichLabel::staticMetaObject, {{"signalRichTextClicked()", QMetaMethod::Signal}});
}

class RichLabelClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sends https addresses to the recorder, so that a click in a test never starts a real
        // browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder_, "open");
        label_.resize(420, 200);
        label_.setHtml(QStringLiteral("<p>Plain words here and <a href=\"https://www.example.com/doc\">LinkWords</a>"
                                      " more plain.</p>"));
        label_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label_));
    }
    // The handler refers to recorder_, so it is removed before the fixture's members are
    // destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // The text view gets its mouse events through the viewport, whose coordinates WordCentre also
    // returns.
    void Click(const QPoint &p) { QTest::mouseClick(label_.viewport(), Qt::LeftButton, Qt::NoModifier, p); }

    UrlRecorder recorder_;
    RichLabel label_{nullptr};
};

TEST_F(RichLabelClicks, LinkTextSignalsButOpensNothingWithoutLinkInteraction)
{
    QSignalSpy spy(&label_, &RichLabel::signalRichTextClicked);
    // The signal comes from the label's own look at the text under the pointer, so it is emitted
    // even though the base class ignores the link.
    Click(WordCentre(label_, QStringLiteral("LinkWords")));
    EXPECT_EQ(1, spy.count());
    EXPECT_TRUE(recorder_.urls.isEmpty());
    Click(WordCentre(label_, QStringLiteral("Plain")));
    // A point in empty space is mapped to the nearest text position. Here that is the end of the
    // paragraph, which is plain text, so the count stays at 1.
    Click(QPoint(label_.viewport()->width() - 5, label_.viewport()->height() - 5));
    EXPECT_EQ(1, spy.count()) << "ordinary text and empty space emit nothing";
}

TEST_F(RichLabelClicks, WebLinkOpensInTheDesktopWhenLinksAreUsable)
{
    // Replaces the constructor's no-interaction setting, after which the base class follows the
    // link itself and the recorder sees the address.
    label_.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    QSignalSpy spy(&label_, &RichLabel::signalRichTextClicked);
    Click(WordCentre(label_, QStringLiteral("LinkWords")));
    ASSERT_EQ(1, recorder_.urls.size());
    EXPECT_EQ(QUrl(QStringLiteral("https://www.example.com/doc")), recorder_.urls.front());
    EXPECT_EQ(1, spy.count());
    // Moving over plain text leaves the arrow.
    QTest::mouseMove(label_.viewport(), WordCentre(label_, QStringLiteral("Plain")));
    EXPECT_EQ(Qt::ArrowCursor, label_.viewport()->cursor().shape());
}

// ---- legal-text viewer: documents -------------------------------------------------------------

// Restores the interface language after a test changed it.
class LanguageGuard {
public:
    // Only remembers the language; the test sets its own afterwards. The destructor restores it
    // also when a failed ASSERT leaves the test early.
    LanguageGuard() : old_(Config::getInstance()->getConfigData().language) {}
    ~LanguageGuard() { Config::getInstance()->setLanguage(old_); }

private:
    CORVALINK_LANGUAGE old_;
};

struct DocCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    CORVALINK_LANGUAGE language;
    // The number passed to showDocument.
    int type;
    const char *heading; // the document's own heading
    const char *checkBox; // nullptr: left as it was
};

// Both the form's own text and the one set for the privacy statement. That is why the document
// test first puts a different word in the box: otherwise an untouched box could not be told from
// one that was set.
const char kInitialBox[] = "I have read and agree to the Statement About Corvalink and Privacy.";
const char kAgreementBox[] = "I have read and agree to the Tarvek Corvalink User Agreement.";

// Types 0 to 2 have a file for each language, and the unknown language must give the English one.
// Type 3 expects the same heading in both languages because it has a single file.
const DocCase kDocs[] = {
    {"list_cn", CORVALINK_LANGUAGE_CHINESE, 0, "个人数据收集清单", nullptr},
    {"list_en", CORVALINK_LANGUAGE_ENGLISH, 0, "Personal Data Collection List", nullptr},
    {"list_unknown", CORVALINK_LANGUAGE_UNKNOWN, 0, "Personal Data Collection List", nullptr},
    {"privacy_cn", CORVALINK_LANGUAGE_CHINESE, 1, "关于 Corvalink 与隐私的声明", kInitialBox},
    {"privacy_en", CORVALINK_LANGUAGE_ENGLISH, 1, "Statement About Corvalink and Privacy", kInitialBox},
    {"agreement_cn", CORVALINK_LANGUAGE_CHINESE, 2, "Tarvek Corvalink 用户协议", kAgreementBox},
    {"agreement_en", CORVALINK_LANGUAGE_ENGLISH, 2, "Tarvek Corvalink User Agreement", kAgreementBox},
    {"open_source_cn", CORVALINK_LANGUAGE_CHINESE, 3, "Open Source Software Notice", nullptr},
    {"open_source_en", CORVALINK_LANGUAGE_ENGLISH, 3, "Open Source Software Notice", nullptr},
};

class ViewerDocuments : public ::testing::TestWithParam<DocCase> {};

TEST_P(ViewerDocuments, LanguageChoosesTheFile)
{
    const DocCase &c = GetParam();
    LanguageGuard guard;
    Config::getInstance()->setLanguage(c.language);
    privacyStatementdialog viewer(nullptr);
    // A marker that types 0 and 3 must leave in place and types 1 and 2 must replace.
    viewer.checkBoxPrivacy->setText(QStringLiteral("before"));
    viewer.showDocument(c.type);
    EXPECT_EQ(c.type, viewer.showType());
    const QString marker = QString::fromUtf8(c.heading);
    if (c.type == 3) {
        EXPECT_EQ(viewer.pageWinOpenSource, viewer.stackedWidget->currentWidget());
        EXPECT_TRUE(viewer.plainTextEdit->toPlainText().contains(marker));
        EXPECT_TRUE(viewer.plainTextEdit->toPlainText().contains(QStringLiteral("OpenSSL")));
        // Appending text can leave the editor scrolled down with its cursor at the end, so both
        // are checked to be back at the start.
        EXPECT_EQ(0, viewer.plainTextEdit->verticalScrollBar()->value());
        EXPECT_EQ(0, viewer.plainTextEdit->textCursor().position());
        EXPECT_EQ(Qt::TextSelectableByMouse, viewer.plainTextEdit->textInteractionFlags());
    } else {
        EXPECT_EQ(viewer.pageWin, viewer.stackedWidget->currentWidget());
        EXPECT_TRUE(viewer.EnglishVersionWin->toPlainText().contains(marker)) << marker.toStdString();
        // Read after loading, since setting the HTML resets the root frame; margins applied too
        // early would show up here.
        const QTextFrameFormat f = viewer.EnglishVersionWin->document()->rootFrame()->frameFormat();
        EXPECT_EQ(0, f.leftMargin());
        EXPECT_EQ(14, f.rightMargin());
        EXPECT_EQ(0, f.topMargin());
        EXPECT_EQ(-1, f.bottomMargin());
    }
    EXPECT_EQ(c.checkBox != nullptr ? QString::fromLatin1(c.checkBox) : QStringLiteral("before"),
              viewer.checkBoxPrivacy->text());
    // What ships reads as a finished document: no draft notice.
    const QString shown = c.type == 3 ? viewer.plainTextEdit->toPlainText() : viewer.EnglishVersionWin->toPlainText();
    EXPECT_FALSE(shown.contains(QStringLiteral("PLACEHOLDER"), Qt::CaseInsensitive));
    EXPECT_FALSE(shown.contains(QStringLiteral("占位")));
}

// The owner's document installed beside the program's defaults is shown instead of the program's
// own, file by file; removing it brings the program's own back.
TEST(Viewer, InstalledOwnerDocumentTakesThePlace)
{
    LanguageGuard guard;
    Config::getInstance()->setLanguage(CORVALINK_LANGUAGE_ENGLISH);
    // Has to be the folder that DocumentPath searches, and the file name below has to be the one
    // showDocument builds for the English agreement.
    const QString folder = vyra::client::ClientPathsGet().configDir + QStringLiteral("legal/");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile owner(folder + QStringLiteral("user_agreement_en.html"));
    ASSERT_TRUE(owner.open(QIODevice::WriteOnly | QIODevice::Truncate));
    owner.write("<html><body><h1>Owner Agreement 2027</h1><p>Terms of the owner.</p></body></html>");
    // Closing writes the buffered text to disk before the viewer reads it.
    owner.close();
    {
        privacyStatementdialog viewer(nullptr);
        viewer.showDocument(2);
        EXPECT_TRUE(viewer.EnglishVersionWin->toPlainText().contains(QStringLiteral("Owner Agreement 2027")));
        // The other documents are still the program's own.
        viewer.showDocument(1);
        EXPECT_TRUE(viewer.EnglishVersionWin->toPlainText().contains(QStringLiteral("Statement About Corvalink")));
    }
    // Removed before the second viewer loads, which then has to fall back to the built-in
    // document.
    ASSERT_TRUE(owner.remove());
    // rmdir removes only an empty folder, so other documents kept there would stay.
    QDir().rmdir(folder);
    privacyStatementdialog viewer(nullptr);
    viewer.showDocument(2);
    EXPECT_TRUE(viewer.EnglishVersionWin->toPlainText().contains(QStringLiteral("Tarvek Corvalink User Agreement")));
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerDocuments, ::testing::ValuesIn(kDocs),
                         [](const auto &info) { return std::string(info.param.name); });

// A viewer whose last applied scale can be set, as if it had been rescaled on another screen.
class ScaledViewer : public privacyStatementdialog {
public:
    using privacyStatementdialog::privacyStatementdialog;
    // The scale is a protected member of the base dialog, so a subclass is needed to fake an
    // earlier value.
    void SetAppliedRate(double r) { m_appliedRate = r; }
    double AppliedRate() const { return m_appliedRate; }
};

// The document's font sizes are fixed when it is loaded, so a scale change loads it again; a
// rescale to the same scale (or one within a thousandth) leaves the loaded text alone.
TEST(Viewer, RescaleReloadsTheDocumentOnlyWhenTheScaleChanged)
{
    LanguageGuard guard;
    Config::getInstance()->setLanguage(CORVALINK_LANGUAGE_ENGLISH);
    ScaledViewer viewer(nullptr);
    viewer.showDocument(1);
    // The first call records the real scale of the test screen, from which the steps below are
    // offset.
    viewer.resizeWindow();
    const double screenRate = viewer.AppliedRate();
    ASSERT_GT(screenRate, 0.0);
    const QString marker = QStringLiteral("Statement About Corvalink and Privacy");
    struct Step {
        double appliedBefore;
        bool reloads;
    };
    // With a screen scale of 1, the steps pretend the last scale was 1.5, 1, 1.0005 and 0.75. The
    // differences are 0.5, 0, 0.0005 and 0.25, and only the first and the last exceed the limit of
    // 0.001.
    for (const Step &s : {Step{screenRate + 0.5, true}, Step{screenRate, false}, Step{screenRate + 0.0005, false},
                          Step{screenRate - 0.25, true}}) {
        viewer.SetAppliedRate(s.appliedBefore);
        // Overwrites the document, so that its heading can be present afterwards only if
        // resizeWindow loaded it again.
        viewer.EnglishVersionWin->setPlainText(QStringLiteral("stale"));
        viewer.resizeWindow();
        EXPECT_EQ(s.reloads, viewer.EnglishVersionWin->toPlainText().contains(marker)) << s.appliedBefore;
        // A reload keeps the chosen document, whether or not one took place.
        EXPECT_EQ(1, viewer.showType());
    }
}

// Each document is titled for itself, not all of them "Privacy Statement".
TEST(Viewer, TitledForTheDocumentItShows)
{
    // One viewer goes through the four documents in turn, so a title left over from the one before
    // would fail the next row.
    privacyStatementdialog viewer(nullptr);
    const struct {
        void (privacyStatementdialog::*show)();
        const char *title;
    } rows[] = {{&privacyStatementdialog::showDataProcessingInformation, "Personal Data Collection List"},
                {&privacyStatementdialog::showPrivacyStatement, "Privacy Statement"},
                {&privacyStatementdialog::showUserAgreement, "Tarvek Corvalink User Agreement"},
                {&privacyStatementdialog::showOpenSourceLicense, "Open Source License"}};
    for (const auto &r : rows) {
        (viewer.*r.show)();
        EXPECT_EQ(QString::fromLatin1(r.title), viewer.windowTitle());
    }
}

TEST(Viewer, BuiltHiddenInReadingLayout)
{
    privacyStatementdialog viewer(nullptr);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(QSize(620, 660), viewer.minimumSize());
    EXPECT_EQ(QSize(620, 660), viewer.maximumSize());
    EXPECT_EQ(4, viewer.showType());
    EXPECT_FALSE(viewer.isAgreed());
    EXPECT_EQ(0, viewer.stackedWidget->currentIndex());
    // The viewer is never shown in this test, so isVisible would be false for each child. isHidden
    // tells whether the child itself was hidden.
    EXPECT_TRUE(viewer.labelTitle->isHidden());
    EXPECT_TRUE(viewer.widgetChoose->isHidden());
    EXPECT_EQ(QString::fromLatin1(kInitialBox), viewer.checkBoxPrivacy->text());
    EXPECT_EQ(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse, viewer.EnglishVersionWin->textInteractionFlags());
    EXPECT_EQ(Qt::ScrollBarAlwaysOn, viewer.EnglishVersionWin->verticalScrollBarPolicy());
    EXPECT_EQ(QStringLiteral("QScrollBar::vertical{width: 8px}"), viewer.EnglishVersionWin->verticalScrollBar()->styleSheet());
    EXPECT_EQ(QStringLiteral("QScrollBar::vertical{width: 8px}"), viewer.plainTextEdit->verticalScrollBar()->styleSheet());
    // The constructor sets none of these four editor properties, so this guards the values that
    // come with the form.
    EXPECT_EQ(Qt::NoContextMenu, viewer.plainTextEdit->contextMenuPolicy());
    EXPECT_EQ(Qt::ScrollBarAlwaysOn, viewer.plainTextEdit->horizontalScrollBarPolicy());
    EXPECT_TRUE(viewer.plainTextEdit->isReadOnly());
    EXPECT_EQ(80.0, viewer.plainTextEdit->tabStopDistance());
    EXPECT_EQ(QStringLiteral("EnglishVersionWin"), viewer.EnglishVersionWin->objectName());
    EXPECT_EQ(QMargins(170, 8, 170, 20), viewer.widgetChooseWin->layout()->contentsMargins());

    viewer.setChooseVisible(true);
    // The outer row appears together with the inner row it needs, and the other inner row stays
    // hidden. Switching back needs the outer row alone.
    EXPECT_FALSE(viewer.widgetChoose->isHidden());
    EXPECT_FALSE(viewer.widgetChooseWin->isHidden());
    EXPECT_TRUE(viewer.widgetChooseMac->isHidden());
    viewer.setChooseVisible(false);
    EXPECT_TRUE(viewer.widgetChoose->isHidden());
}

// A CSS fragment and the exact text expected from adaptFontSize, blanks and added semicolons
// included.
struct FontCase {
    const char *in;
    const char *out;
};

// At factor 1 (the offscreen screen); the other factors are checked on scaled displays.
const FontCase kFontsAt1[] = {
    {"p{font-size:16.0px}", "p{font-size: 16px;}"},
    {"font-size:14px;", "font-size: 14px;;"},
    {"font-size :14px", "font-size :14px"},           // a blank before the colon is no match
    {"font-size:  10.5 pt;x", "font-size: 10.5pt;;x"},  // blanks around the number go
    {"font-size:1.2em; font-size:120%", "font-size:1.2em; font-size:120%"},
    {"a{font-size:12px}b{font-size:9pt}", "a{font-size: 12px;}b{font-size: 9pt;}"},
    {"no sizes at all", "no sizes at all"},
};

TEST(Viewer, FontSizesAtFactorOne)
{
    // At this factor the numbers keep their value, so what the rows show is the rewriting itself:
    // 16.0 is printed as 16, a blank follows the colon and a semicolon is added. In the second row
    // the original semicolon follows the added one.
    privacyStatementdialog viewer(nullptr);
    for (const FontCase &c : kFontsAt1) {
        EXPECT_EQ(QString::fromLatin1(c.out), viewer.adaptFontSize(QString::fromLatin1(c.in))) << c.in;
    }
}

TEST(Viewer, MissingAndEmptyFilesKeepTheView)
{
    vyra::test::TempDir tmp;
    const QString empty = QString::fromStdString(tmp / "empty.html");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves it with a length of 0.
    QFile(empty).open(QIODevice::WriteOnly);
    privacyStatementdialog viewer(nullptr);
    // Text that must survive each failed load below, since the views may be cleared only after a
    // file has passed its checks.
    viewer.EnglishVersionWin->setPlainText(QStringLiteral("kept"));
    viewer.plainTextEdit->setPlainText(QStringLiteral("kept too"));
    CapturedLog log;
    viewer.setLabelTextFromFile(QString::fromStdString(tmp / "absent.html"), viewer.EnglishVersionWin);
    EXPECT_TRUE(Logged(log, "File Doesn't exist"));
    log.clear();
    // The empty file exists and opens, but nothing of it can be mapped, so it fails later than the
    // absent one and with a different message.
    viewer.setLabelTextFromFile(empty, viewer.EnglishVersionWin);
    EXPECT_TRUE(Logged(log, "File reading error"));
    // Without this the next check would find the message of the load before it.
    log.clear();
    viewer.setPlainTextEditFromFile(empty, viewer.plainTextEdit);
    EXPECT_TRUE(Logged(log, "File reading error"));
    EXPECT_EQ(QStringLiteral("kept"), viewer.EnglishVersionWin->toPlainText());
    EXPECT_EQ(QStringLiteral("kept too"), viewer.plainTextEdit->toPlainText());
}

TEST(Viewer, DataListSlotFollowsOnlyItsAddress)
{
    privacyStatementdialog viewer(nullptr);
    viewer.slotShowDataProcessingInformation(QUrl(QStringLiteral("https://www.example.com/privacy.html")));
    // Still the value from the constructor, so the unrelated address chose no document.
    EXPECT_EQ(4, viewer.showType());
    // The host plays no part: the slot looks only for the document's name in the address.
    viewer.slotShowDataProcessingInformation(QUrl(QStringLiteral("https://www.example.com/data_processing_information.html")));
    EXPECT_EQ(0, viewer.showType());
}

// ---- legal-text viewer: consent mode ----------------------------------------------------------

// Keeps the user configuration file as it was before the test.
class IniGuard : public gui_test::FileGuard {
public:
    // Points the guard at the user's configuration file. Tests compare the content before and now
    // to show that nothing was written, or open the path to read the stored keys.
    IniGuard() : FileGuard(vyra::client::ClientPathsGet().userDir + QStringLiteral("APConfig.ini")) {}
};

TEST(ViewerConsent, UntickedOkShowsOneTipAndStays)
{
    IniGuard ini;
    privacyStatementdialog viewer(nullptr);
    viewer.showPrivacyStatement();
    viewer.setChooseVisible(true);
    // The buttons must be laid out before they are clicked, and the checks on isVisible below mean
    // something only for a window that was shown.
    ShowSettled(viewer);
    QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
    QHelpDialog *tip = viewer.helpDialog();
    // The tip window is created on the first unticked press, so a null here means that the press
    // did not reach the OK handler.
    ASSERT_NE(nullptr, tip);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_FALSE(viewer.isAgreed());
    const QList<QLabel *> labels = tip->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->text() == QStringLiteral("Logs can be uploaded only after approval is selected.");
    }));
    // Further presses have to reuse the first tip window: the pointer stays the same and the
    // viewer keeps a single child of that type.
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
    }
    EXPECT_EQ(tip, viewer.helpDialog());
    EXPECT_EQ(1, viewer.findChildren<QHelpDialog *>().size()) << "one tip window for every press";
    EXPECT_EQ(ini.Before(), ini.Now());

    // The same viewer now goes through the accepting branch, which shows that earlier unticked
    // presses do not block it.
    viewer.checkBoxPrivacy->setChecked(true);
    QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, viewer.result());
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_TRUE(viewer.isAgreed());
    EXPECT_EQ(ini.Before(), ini.Now()) << "the privacy statement stores nothing";
}

TEST(ViewerConsent, UserAgreementWritesItsThreeKeys)
{
    IniGuard ini;
    privacyStatementdialog viewer(nullptr);
    viewer.showUserAgreement();
    viewer.setChooseVisible(true);
    ShowSettled(viewer);
    viewer.checkBoxPrivacy->setChecked(true);
    QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, viewer.result());
    EXPECT_FALSE(viewer.isAgreed()) << "only the privacy statement sets the agreement";
    // Reads the file directly instead of asking Config, so the test shows that the values reached
    // the disk, in the SYSTEM group.
    QSettings s(ini.Path(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("SYSTEM"));
    // Must equal the version constant in the viewer's source; the two are changed together.
    EXPECT_EQ(QStringLiteral("V7.06.1.83"), s.value(QStringLiteral("user-agreed-version")).toString());
    EXPECT_TRUE(s.value(QStringLiteral("agree-privacy")).toBool());
    EXPECT_EQ(1, s.value(QStringLiteral("agreed-version")).toInt());
}

TEST(ViewerConsent, UntickedOkOnOtherDocumentsShowsNothing)
{
    privacyStatementdialog viewer(nullptr);
    // Document type 0 takes the other tip number in the OK handler. The tip window is still
    // created, so the pointer is set, but it stays hidden.
    viewer.showDataProcessingInformation();
    viewer.setChooseVisible(true);
    ShowSettled(viewer);
    QTest::mouseClick(viewer.pushButtonReOK, Qt::LeftButton);
    ASSERT_NE(nullptr, viewer.helpDialog());
    EXPECT_FALSE(viewer.helpDialog()->isVisible()) << "tip 18 has no text";
    EXPECT_TRUE(viewer.isVisible());
}

TEST(ViewerConsent, CancelCloseAndEscapeReject)
{
    // Three ways out that must end alike: the Cancel button, the close button and the Escape key.
    const std::function<void(privacyStatementdialog &)> ways[] = {
        [](privacyStatementdialog &v) { QTest::mouseClick(v.pushButtonReCancel, Qt::LeftButton); },
        [](privacyStatementdialog &v) { QTest::mouseClick(v.pushButtonExit, Qt::LeftButton); },
        [](privacyStatementdialog &v) { QTest::keyClick(&v, Qt::Key_Escape); },
    };
    for (const auto &way : ways) {
        privacyStatementdialog viewer(nullptr);
        viewer.showPrivacyStatement();
        viewer.setChooseVisible(true);
        // Ticked on purpose: the tick counts only when OK reads it, so leaving any other way must
        // not record an agreement.
        viewer.checkBoxPrivacy->setChecked(true);
        ShowSettled(viewer);
        // A new dialog's result already equals Rejected, which is 0. Starting from -1 makes the
        // check below prove that the dialog was really rejected.
        viewer.setResult(-1);
        way(viewer);
        EXPECT_EQ(QDialog::Rejected, viewer.result());
        EXPECT_FALSE(viewer.isVisible());
        EXPECT_FALSE(viewer.isAgreed());
    }
}

TEST(Viewer, MetaObjectOrder)
{
    // Pins the names and signatures of the slots. The button slots are connected by name, so a
    // renamed one would still compile but no longer be called.
    aids_test::ExpectMethods(&privacyStatementdialog::staticMetaObject,
                             {{"resizeWindow()", QMetaMethod::Slot},
                              {"slotShowDataProcessingInformation(QUrl)", QMetaMethod::Slot},
                              {"on_pushButtonReOK_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonReCancel_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonCancel_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot}});
}

// ---- first-start consent ----------------------------------------------------------------------

QStringList Hrefs(const QString &html)
{
    // Parses the HTML as a document instead of searching the string, so the result shows what a
    // click would deliver, with entities already decoded.
    QTextDocument doc;
    doc.setHtml(html);
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A fragment is a run of text in one format, so a link in a single style gives one entry,
        // in the form target=visible words.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor()) {
                out << f.anchorHref() + QLatin1Char('=') + it.fragment().text();
            }
        }
    }
    return out;
}

TEST(Consent, FormAndTexts)
{
    LicenseAgreementDialog dialog(nullptr);
    // Equal minimum and maximum widths fix the width, while the height may follow the text up to
    // 500.
    EXPECT_EQ(435, dialog.minimumWidth());
    EXPECT_EQ(435, dialog.maximumWidth());
    EXPECT_EQ(500, dialog.maximumHeight());
    EXPECT_EQ(QStringLiteral("About License Agreement"), dialog.labelTitle->text());
    EXPECT_EQ(QStringLiteral("Agree"), dialog.pushButtonReOK->text());
    EXPECT_EQ(QStringLiteral("Cancel"), dialog.pushButtonReCancel->text());
    EXPECT_TRUE(dialog.widgetChooseMac->isHidden());
    EXPECT_FALSE(dialog.widgetChooseWin->isHidden());
    EXPECT_TRUE(dialog.pushButtonReOK->autoDefault());
    // The sides come from the constructor; the top of 0 and the bottom of 10 are what the first
    // layout had before, applied to both.
    EXPECT_EQ(QMargins(10, 0, 10, 10), dialog.gridLayout_15->contentsMargins());
    EXPECT_EQ(QMargins(10, 0, 10, 10), dialog.gridLayout_16->contentsMargins());
    EXPECT_TRUE(dialog.labelAgreementText1->text().contains(QStringLiteral("<b>Internet connection</b>")));
    EXPECT_EQ((QStringList{QStringLiteral("License Agreement=License Agreement"),
                           QStringLiteral("Privacy Statement=Privacy Statement")}),
              Hrefs(dialog.labelAgreementText2->text()));
    // The sentence is put together from five translated pieces, so comparing the plain text
    // catches a missing blank or full stop where they join.
    const QString plain = QTextDocumentFragment::fromHtml(dialog.labelAgreementText2->text()).toPlainText();
    EXPECT_EQ(QStringLiteral("By clicking Agree, you agree to the License Agreement. For details about personal "
                             "information processing, please view the Privacy Statement. Clicking Cancel will "
                             "close the app."),
              plain);
    EXPECT_TRUE(dialog.labelAgreementText2->text().contains(QStringLiteral("#0d94ff")));
    aids_test::ExpectMethods(&LicenseAgreementDialog::staticMetaObject,
                             {{"openPrivacyStatement(QString)", QMetaMethod::Slot},
                              {"on_pushButtonReOK_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonReCancel_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonCancel_clicked()", QMetaMethod::Slot}});
}

TEST(Consent, TranslationChangesOnlyTheVisibleWords)
{
    // Puts the context in brackets before each source text, which makes translated words easy to
    // tell from fixed ones.
    aids_test::ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    LicenseAgreementDialog dialog(nullptr);
    // The constructor has already set the texts, so the translator can go before the checks
    // without changing them.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ((QStringList{QStringLiteral("License Agreement=[LicenseAgreementDialog]License Agreement"),
                           QStringLiteral("Privacy Statement=[LicenseAgreementDialog]Privacy Statement")}),
              Hrefs(dialog.labelAgreementText2->text()));
    EXPECT_EQ(QStringLiteral("[LicenseAgreementDialog]About License Agreement"), dialog.labelTitle->text());
}

struct ExitCase {
    const char *name;
    // Runs inside the dialog's event loop, with the viewer already open, and has to bring the
    // dialog to an end.
    std::function<void(LicenseAgreementDialog &)> act;
    int result;
};

// The parameter is an index into kExits, so the range given at the instantiation has to match the
// number of rows, at present 4.
class ConsentExits : public ::testing::TestWithParam<int> {};

const ExitCase kExits[] = {
    {"agree", [](LicenseAgreementDialog &d) { QTest::mouseClick(d.pushButtonReOK, Qt::LeftButton); }, QDialog::Accepted},
    {"cancel", [](LicenseAgreementDialog &d) { QTest::mouseClick(d.pushButtonReCancel, Qt::LeftButton); },
     QDialog::Rejected},
    {"close", [](LicenseAgreementDialog &d) { QTest::mouseClick(d.pushButtonExit, Qt::LeftButton); },
     QDialog::Rejected},
    // Escape declines nothing on the consent (declining ends the program); Return agrees.
    {"escape_then_return",
     [](LicenseAgreementDialog &d) {
         // Escape is sent first and must leave the window open; Return then ends the loop, so this
         // row also finishes with Accepted.
         QTest::keyClick(&d, Qt::Key_Escape);
         EXPECT_TRUE(d.isVisible()) << "Escape closed the consent";
         QTest::keyClick(&d, Qt::Key_Return);
     },
     QDialog::Accepted},
};

TEST_P(ConsentExits, RunThroughItsEventLoopWithTheViewerOpen)
{
    const ExitCase &c = kExits[GetParam()];
    IniGuard ini;
    LicenseAgreementDialog dialog(nullptr);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Turns null by itself when the viewer is destroyed, which a plain pointer could not show.
    QPointer<privacyStatementdialog> viewer;
    bool acted = false;
    // The timer fires once exec() has started its loop, so the window is shown and the link
    // followed from inside it, as in real use. The second timer lets that work finish before the
    // way out is tried.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.showDialog();
        emit dialog.labelAgreementText2->linkActivated(QStringLiteral("License Agreement"));
        viewer = dialog.privacyStatement();
        QTimer::singleShot(0, &dialog, [&] {
            acted = true;
            c.act(dialog);
        });
    });
    // A bound on the loop: a test that goes wrong ends it rather than hanging.
    QTimer::singleShot(20000, &dialog, [&] { dialog.done(-7); });
    // The time limit ends the dialog with -7, which is neither Accepted nor Rejected, so a run
    // that had to be stopped fails the comparison below. The lambdas hold references to locals,
    // which stay alive because exec() returns only after the dialog has ended.
    const int result = dialog.exec();
    EXPECT_TRUE(acted);
    EXPECT_EQ(c.result, result);
    // Every button destroys the viewer, also when a key clicks it.
    EXPECT_TRUE(viewer.isNull());
    EXPECT_EQ(ini.Before(), ini.Now()) << "the window itself stores nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, ConsentExits, ::testing::Range(0, 4),
                         [](const auto &info) { return std::string(kExits[info.param].name); });

TEST(Consent, LinksOpenAndReuseOneViewer)
{
    LicenseAgreementDialog dialog(nullptr);
    dialog.showDialog();
    // The viewer is created by the first link, not together with the window.
    EXPECT_EQ(nullptr, dialog.privacyStatement());
    // Emitting the label's signal stands in for a click and carries the same text that the link
    // holds as its target.
    emit dialog.labelAgreementText2->linkActivated(QStringLiteral("License Agreement"));
    QPointer<privacyStatementdialog> viewer = dialog.privacyStatement();
    ASSERT_FALSE(viewer.isNull());
    EXPECT_EQ(&dialog, viewer->parentWidget());
    EXPECT_EQ(2, viewer->showType());
    EXPECT_TRUE(viewer->isVisible());
    // Not modal, so the consent window's own buttons can be used while the text is open.
    EXPECT_FALSE(viewer->isModal());
    EXPECT_TRUE(viewer->widgetChoose->isHidden()) << "reading mode";
    // The same sum that openPrivacyStatement uses: the two centres have to coincide after the
    // viewer has been resized.
    EXPECT_EQ(dialog.pos() + dialog.getWindowCenter() - viewer->getWindowCenter(), viewer->pos());

    emit dialog.labelAgreementText2->linkActivated(QStringLiteral("Privacy Statement"));
    // The second link changes the document in the existing viewer instead of building another.
    EXPECT_EQ(viewer.data(), dialog.privacyStatement());
    EXPECT_EQ(1, viewer->showType());

    CapturedLog log;
    // Differs from the real target only in case. The comparison is exact, so it is logged as
    // unknown and the viewer keeps the privacy statement.
    emit dialog.labelAgreementText2->linkActivated(QStringLiteral("privacy statement"));
    EXPECT_TRUE(Logged(log, "Unknown link index:"));
    EXPECT_EQ(1, viewer->showType());

    // The viewer's own close button only hides it.
    QTest::mouseClick(viewer->pushButtonExit, Qt::LeftButton);
    // Rejecting hides the dialog without deleting it, so the consent window's pointer remains
    // valid and the next link can show the same viewer again.
    EXPECT_FALSE(viewer.isNull());
    EXPECT_FALSE(viewer->isVisible());
}

} // namespace

#include "legal_test.moc"
