/*
 * Builds the consent window and turns its buttons into a dialog result: Agree and OK accept,
 * Cancel and the close button reject. Each of those handlers first destroys the legal-text viewer,
 * which openPrivacyStatement creates on the first link click and reuses for later ones. The viewer
 * pointer is the state they share, and null means that no viewer exists. Nothing is saved here, so
 * the caller has to act on the result.
 */
#include "LicenseAgreementDialog.h"

#include <QDebug>

#include <new>

#include "ContentFit.h"
#include "privacyStatementdialog.h"

namespace {

// The link targets the window compares; they never pass through the catalogue.
const char kAgreementLink[] = "License Agreement";
const char kPrivacyLink[] = "Privacy Statement";

// The target goes into the href unescaped, so it must stay free of quotes and markup; the visible
// text is escaped. Both values go through one arg call, so a percent sign followed by a digit in a
// translation is not taken for a placeholder.
QString Link(const char *target, const QString &text)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:#0d94ff; text-decoration:underline;\">%2</a>")
        .arg(QString::fromLatin1(target), text.toHtmlEscaped());
}

} // namespace

LicenseAgreementDialog::LicenseAgreementDialog(QWidget *parent) : QVDialog(parent), m_privacyStatement(nullptr)
{
    // setupUi also connects the on_..._clicked slots to the buttons by object name, so renaming a
    // button in the form or a slot here silently cuts the link between them.
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    labelTitle->setText(tr("About License Agreement"));
    labelAgreementText1->setText(
        tr("This app requires an <b>Internet connection</b>. Enabling projection-related services will enable "
           "local <b>voice</b> and <b>screen recording</b>, as well as reading and transferring <b>screen "
           "images</b> and <b>audio data</b> to the endpoint."));
    // Only the visible words are translated: the link targets stay fixed, so a translation cannot
    // change what a click opens.
    labelAgreementText2->setText(tr("By clicking Agree, you agree to the ").toHtmlEscaped() +
                                 Link(kAgreementLink, tr("License Agreement")) +
                                 tr(". For details about personal information processing, please view the ")
                                     .toHtmlEscaped() +
                                 Link(kPrivacyLink, tr("Privacy Statement")) +
                                 tr(". Clicking Cancel will close the app.").toHtmlEscaped());
    pushButtonReCancel->setText(tr("Cancel"));
    pushButtonReOK->setText(tr("Agree"));
    pushButtonCancel->setText(tr("Cancel"));
    pushButtonOK->setText(tr("OK"));
    widgetChooseWin->show();
    widgetChooseMac->hide();
    // Copied before the first change, because the top and bottom of gridLayout_15 serve both
    // button rows. With 0 and 10 there, both rows end at 10, 0, 10, 10.
    const QMargins kept = gridLayout_15->contentsMargins();
    gridLayout_15->setContentsMargins(10, kept.top(), 10, kept.bottom());
    gridLayout_16->setContentsMargins(10, kept.top(), 10, kept.bottom());
    saveChildrenInfo();
    // Return agrees; Escape declines nothing here, as declining ends the program.
    setProperty("returnButton", QStringLiteral("pushButtonReOK"));
    setProperty("escapeButton", QString());
    connect(labelAgreementText2, &QLabel::linkActivated, this, &LicenseAgreementDialog::openPrivacyStatement);
}

LicenseAgreementDialog::~LicenseAgreementDialog() { closePrivacyStatement(); }

// Shows the window without starting an event loop; a caller that needs the answer runs exec() as
// well.
void LicenseAgreementDialog::showDialog()
{
    // Without translucency the window is as tall as its content: no empty band under the buttons.
    if (!TranslucentWindows()) {
        FixHeightToContent(*this, *widgetWindow, *gridLayoutMain);
    }
    show();
    adjustSize();
}

void LicenseAgreementDialog::openPrivacyStatement(QString link)
{
    if (m_privacyStatement == nullptr) {
        m_privacyStatement = new (std::nothrow) privacyStatementdialog(this);
        if (m_privacyStatement == nullptr) {
            qInfo() << "m_privacyStatement create failed";
            return;
        }
    }
    // The match is exact and case-sensitive against the fixed targets. Any other link leaves the
    // viewer's document and visibility as they were.
    if (link == QLatin1String(kAgreementLink)) {
        m_privacyStatement->showUserAgreement();
    } else if (link == QLatin1String(kPrivacyLink)) {
        m_privacyStatement->showPrivacyStatement();
    } else {
        qInfo() << "Unknown link index:" << link;
        return;
    }
    m_privacyStatement->setChooseVisible(false);
    m_privacyStatement->hide();
    // Centres the viewer on this window. With this window at x 300, its centre at 200 and the
    // viewer's centre at 310, the viewer goes to 300 + 200 - 310 = 190. It is repeated after
    // resizeWindow, which may change the viewer's size and so its centre.
    m_privacyStatement->move(pos() + getWindowCenter() - m_privacyStatement->getWindowCenter());
    m_privacyStatement->resizeWindow();
    m_privacyStatement->show();
    m_privacyStatement->move(pos() + getWindowCenter() - m_privacyStatement->getWindowCenter());
    m_privacyStatement->show();
    m_privacyStatement->activateWindow();
}

void LicenseAgreementDialog::on_pushButtonReOK_clicked()
{
    qInfo() << "on_pushButtonReOK_clicked";
    closePrivacyStatement();
    accept();
}

void LicenseAgreementDialog::on_pushButtonReCancel_clicked()
{
    qInfo() << "on_pushButtonReCancel_clicked";
    closePrivacyStatement();
    reject();
}

void LicenseAgreementDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    closePrivacyStatement();
    reject();
}

void LicenseAgreementDialog::on_pushButtonOK_clicked()
{
    closePrivacyStatement();
    accept();
}

void LicenseAgreementDialog::on_pushButtonCancel_clicked()
{
    closePrivacyStatement();
    reject();
}

// May be called repeatedly: the button handlers call it and the destructor calls it again, finding
// null. Deleting the viewer also takes it off this window's child list, so Qt does not delete it a
// second time.
void LicenseAgreementDialog::closePrivacyStatement()
{
    if (m_privacyStatement != nullptr) {
        m_privacyStatement->hide();
        delete m_privacyStatement;
        m_privacyStatement = nullptr;
    }
}
