/*
 * Loads a legal document by its type number into one of two pages: an HTML view for types 0 to 2
 * and a plain-text editor for type 3. The text comes from the installed folder if a file of that
 * name is there, otherwise from the built-in resources, and its font sizes are scaled before it is
 * set. The current type is shared state: resizeWindow uses it to reload after a scale change, and
 * the OK handler uses it to choose what a tick stores and which tip an unticked press brings. A
 * document should therefore be chosen before the consent row is used.
 */
#include "privacyStatementdialog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextFrame>
#include <QUrl>

#include <cmath>

#include "ClientPaths.h"
#include "Config.h"
#include "QHelpDialog.h"

namespace {

const char kHtmlFolder[] = ":/htmls/htmls";
// Stored as the agreed version when the user agreement is accepted. The tests compare the same
// text, so the two change together.
const char kClientVersion[] = "V7.06.1.83";
const char kScrollBarStyle[] = "QScrollBar::vertical{width: 8px}";

const char *BoolText(bool b) { return b ? "true" : "false"; }

// Opens path for reading and checks that its whole content can be mapped (an empty file cannot);
// logs and answers false otherwise.
bool OpenReadable(QFile &file)
{
    if (!file.exists()) {
        qInfo() << "File Doesn't exist" << file.fileName();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo() << "File reading error" << file.fileName();
        return false;
    }
    // The mapping serves as a check and is released at once. On success the file stays open at its
    // start, and the caller reads and closes it.
    uchar *mapped = file.map(0, file.size());
    if (mapped == nullptr) {
        qInfo() << "File reading error" << file.fileName();
        file.close();
        return false;
    }
    file.unmap(mapped);
    return true;
}

// The program ships its own plainly worded documents; the owner's documents, installed under
// "legal/" in the installed defaults folder, take their place file by file.
QString DocumentPath(const QString &name)
{
    // The folder is joined without a separator, so configDir has to end in one. The disk is
    // checked at each call, so a document added or removed while the program runs counts from the
    // next load.
    const QString installed = vyra::client::ClientPathsGet().configDir + QStringLiteral("legal/") + name;
    if (QFileInfo(installed).isFile()) {
        return installed;
    }
    return QString::fromLatin1(kHtmlFolder) + QLatin1Char('/') + name;
}

} // namespace

// Type 4 lies outside the four documents, so a resizeWindow before the first choice can reach
// showDocument without loading a file or changing the title.
privacyStatementdialog::privacyStatementdialog(QWidget *parent)
    : QVDialog(parent), m_helpDialog(nullptr), m_isAgreed(false), m_showType(4)
{
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    stackedWidget->setCurrentIndex(0);
    EnglishVersionWin->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    EnglishVersionWin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EnglishVersionWin->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    saveChildrenInfo();
    plainTextEdit->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    labelTitle->hide();
    widgetChoose->hide();
}

// The tip window is a child of this dialog, so Qt deletes it and nothing is left to free here.
privacyStatementdialog::~privacyStatementdialog() = default;

void privacyStatementdialog::showDataProcessingInformation()
{
    qInfo() << " showDataProcessingInformation ";
    showDocument(0);
}

void privacyStatementdialog::showPrivacyStatement() { showDocument(1); }

void privacyStatementdialog::showUserAgreement() { showDocument(2); }

void privacyStatementdialog::showOpenSourceLicense() { showDocument(3); }

void privacyStatementdialog::showDocument(int type)
{
    // Recorded before loading, so the type changes even when the file cannot be read and the old
    // text stays in view.
    m_showType = type;
    // The viewer is titled for the document it shows.
    const QString titles[] = {tr("Personal Data Collection List"), tr("Privacy Statement"),
                              tr("Tarvek Corvalink User Agreement"), tr("Open Source License")};
    // The bounds check guards the array: type 4 keeps the title it finds.
    if (type >= 0 && type < 4) {
        setWindowTitle(titles[type]);
        labelTitle->setText(titles[type]);
    }
    // The open-source notice is one file for both languages, so this branch returns before the
    // language is looked at.
    if (type == 3) {
        stackedWidget->setCurrentWidget(pageWinOpenSource);
        setPlainTextEditFromFile(DocumentPath(QStringLiteral("OpenSourceLicense.txt")), plainTextEdit);
        plainTextEdit->verticalScrollBar()->setValue(0);
        return;
    }
    // Any language but Chinese, the unknown one included, reads the English file: type 0 then
    // loads data_processing_information_en.html.
    const bool chinese = Config::getInstance()->getConfigData().language == CORVALINK_LANGUAGE_CHINESE;
    const QString lang = chinese ? QStringLiteral("cn") : QStringLiteral("en");
    stackedWidget->setCurrentWidget(pageWin);
    switch (type) {
    case 0:
        setLabelTextFromFile(DocumentPath(QStringLiteral("data_processing_information_%1.html").arg(lang)),
                             EnglishVersionWin);
        break;
    case 1:
        checkBoxPrivacy->setText(tr("I have read and agree to the Statement About Corvalink and Privacy."));
        setLabelTextFromFile(DocumentPath(QStringLiteral("privacy_statement_tarvek_device_%1.html").arg(lang)),
                             EnglishVersionWin);
        break;
    case 2:
        checkBoxPrivacy->setText(tr("I have read and agree to the Tarvek Corvalink User Agreement."));
        setLabelTextFromFile(DocumentPath(QStringLiteral("user_agreement_%1.html").arg(lang)), EnglishVersionWin);
        break;
    default:
        break;
    }
}

void privacyStatementdialog::setChooseVisible(bool visible)
{
    // Hiding the outer row is enough for reading mode; the inner rows are set only when it is
    // shown.
    widgetChoose->setVisible(visible);
    if (visible) {
        widgetChooseWin->show();
        widgetChooseMac->hide();
    }
}

bool privacyStatementdialog::isAgreed() { return m_isAgreed; }

// A file that cannot be read leaves the view's present text alone, because the view is cleared
// only after the check and the read.
void privacyStatementdialog::setLabelTextFromFile(const QString &path, QTextBrowser *view)
{
    QFile file(path);
    if (!OpenReadable(file)) {
        return;
    }
    const QString html = adaptFontSize(QString::fromUtf8(file.readAll()));
    view->clear();
    view->setHtml(html);
    // setHtml rebuilds the document and resets its root frame, so the margins have to be applied
    // after it on each load.
    QTextFrameFormat format = view->document()->rootFrame()->frameFormat();
    format.setLeftMargin(0);
    format.setRightMargin(14);
    format.setTopMargin(0);
    format.setBottomMargin(-1);
    view->document()->rootFrame()->setFrameFormat(format);
    file.close();
}

void privacyStatementdialog::setPlainTextEditFromFile(const QString &path, QPlainTextEdit *edit)
{
    QFile file(path);
    if (!OpenReadable(file)) {
        return;
    }
    const QString html = adaptFontSize(QString::fromUtf8(file.readAll()));
    edit->clear();
    // QPlainTextEdit has no setHtml, so the old text is cleared and the new text appended. The
    // cursor is then moved back to the start, so that the notice opens at its top.
    edit->appendHtml(html);
    file.close();
    edit->moveCursor(QTextCursor::Start);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Rewrites sizes such as font-size:12px, which at a rate of 1.5 becomes font-size: 18px with a
// semicolon added. A semicolon already in the text stays, and CSS accepts the empty declaration
// between the two. Sizes in em or percent do not match and pass through unchanged.
QString privacyStatementdialog::adaptFontSize(const QString &html)
{
    double rate = getCurrentRate(this);
    // A rate of zero would shrink each size to 0, so the parent's rate is tried instead.
    if (rate == 0.0) {
        rate = getCurrentRate(parentWidget());
    }
    qInfo() << "adaptFontSize rate =" << rate;
    static const QRegularExpression kFontSize(QStringLiteral("font-size:\\s*(\\d+(?:\\.\\d+)?)\\s*(px|pt)"));
    QString out = html;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch m = kFontSize.match(out, from);
        if (!m.hasMatch()) {
            break;
        }
        const QString size = QString::number(m.captured(1).toDouble() * rate);
        const QString replacement = QStringLiteral("font-size: %1%2;").arg(size, m.captured(2));
        // The next search starts where this match ended in the text before the replacement.
        from = m.capturedEnd(0);
        out.replace(m.capturedStart(0), m.capturedLength(0), replacement);
    }
    return out;
}

void privacyStatementdialog::resizeWindow()
{
    // Read before the base call, which may update it. A change from 1.25 to 1.2505 is within the
    // tolerance and keeps the loaded text; a change to 1.5 loads the document again.
    const double before = m_appliedRate;
    QVDialog::resizeWindow();
    if (std::fabs(m_appliedRate - before) > 0.001) {
        showDocument(m_showType);
    }
}

void privacyStatementdialog::slotShowDataProcessingInformation(const QUrl &url)
{
    qInfo() << " slotShowDataProcessingInformation ";
    const QString text = url.toString();
    // The name may stand anywhere in the address, but its case has to match.
    if (text.contains(QStringLiteral("data_processing_information"), Qt::CaseSensitive)) {
        qInfo() << " url " << text;
        showDataProcessingInformation();
    }
}

void privacyStatementdialog::on_pushButtonReOK_clicked()
{
    qInfo() << "on_pushButtonReOK_clicked" << BoolText(m_isAgreed);
    on_pushButtonOK_clicked();
}

void privacyStatementdialog::on_pushButtonOK_clicked()
{
    const HELPDIALOGBYOMTIPS tip = (m_showType == 1 || m_showType == 2)
                                       ? HELP_TIP_UPLOAD_NEEDS_APPROVAL
                                       : static_cast<HELPDIALOGBYOMTIPS>(18);
    const bool ticked = checkBoxPrivacy->isChecked();
    // Only an accepted user agreement writes to the configuration. The keys are saved before
    // accept() ends the dialog, so they are in place when the caller sees the result.
    if (m_showType == 2 && ticked) {
        Config *config = Config::getInstance();
        config->saveSingleConfigData(QStringLiteral("user-agreed-version"), QString::fromLatin1(kClientVersion));
        config->saveSingleConfigData(QStringLiteral("agree-privacy"), true);
        config->saveSingleConfigData(QStringLiteral("agreed-version"), 1);
    }
    // Also runs on an unticked press, which sets the flag back to false. Other document types
    // never touch it.
    if (m_showType == 1) {
        m_isAgreed = ticked;
    }
    if (ticked) {
        qInfo() << "on_pushButtonOK_clicked" << BoolText(ticked);
        accept();
        return;
    }
    // One tip window serves every unticked press: a new one per press would pile up children
    // until the viewer goes.
    if (m_helpDialog == nullptr) {
        m_helpDialog = new (std::nothrow) QHelpDialog(this);
        if (m_helpDialog == nullptr) {
            return;
        }
    }
    // Set again on each unticked press, because the reused tip window may last have served another
    // document.
    m_helpDialog->SetTipsID(tip);
}

void privacyStatementdialog::on_pushButtonReCancel_clicked()
{
    qInfo() << "on_pushButtonReCancel_clicked" << BoolText(m_isAgreed);
    on_pushButtonCancel_clicked();
}

void privacyStatementdialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked" << BoolText(m_isAgreed);
    reject();
}

void privacyStatementdialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    reject();
}

void privacyStatementdialog::mousePressEvent(QMouseEvent *e)
{
    // Moves like the base dialog, but neither activates the window nor logs.
    if (e->button() == Qt::LeftButton) {
        m_dragging = true;
        // Keeps the press point relative to the window's corner: a press at screen 500, 300 with
        // the window at 400, 250 stores 100, 50.
        m_dragOffset = e->screenPos().toPoint() - pos();
    }
}
