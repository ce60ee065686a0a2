/*
 * Turns error codes from two enums into a message and picks the buttons that go with it.
 * setErrorCode sets the text first and then, for share errors, calls showRetryOrOK, which may
 * append a help link to that text; showDialog measures the finished text and shows the form.
 * m_repeat carries state between calls, so a repeated failure with code 0 or 1 reads differently
 * from the first. The buttons close the form, and those for help and diagnosis then emit a signal.
 */
#include "FailurePromptForm.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMessageLogger>
#include <QSpacerItem>

#include <algorithm>

#include "Config.h"
#include "ContentFit.h"

using namespace device::vyra;

// The form's log lines name "failurepromptform" as their source file, whatever this file is called.
#define FORM_LOG QMessageLogger("failurepromptform", __LINE__, Q_FUNC_INFO).info()

namespace {

const char *BoolText(bool b) { return b ? "true" : "false"; }

}  // namespace

FailurePromptForm::FailurePromptForm(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    // Read before initWindows and any later scaling, so that showDialog can multiply the unscaled
    // height by the rate itself.
    m_designHeight = minimumHeight();
    initWindows(widgetWindow, gridLayoutMain);
    initErrorMap();
    saveChildrenInfo();
    if (!TranslucentWindows()) {
        // Taken out of the layout before deletion, so the layout is not left with a dangling
        // pointer.
        gridLayoutMain->removeItem(verticalSpacer);
        delete verticalSpacer;
        verticalSpacer = nullptr;
    }
    // The link inside the message takes the same path as the help button: close, then ask for the
    // help window.
    connect(errorText, &QLabel::linkActivated, this, [this](const QString &) { on_pushButtonViewHelp_clicked(); });
}

FailurePromptForm::~FailurePromptForm() = default;

// Fills one map per enum, so equal numbers in the two enums cannot overwrite each other. Codes
// that share a cause share one string. A code without an entry here yields an empty text, which
// both setErrorCode overloads treat as unknown.
void FailurePromptForm::initErrorMap()
{
    const QString wrongCode =
        tr("The projection code is incorrect, or the computer and endpoint are not on the same network.");
    m_errorMap.insert(0, wrongCode);
    m_errorMap.insert(1, wrongCode);
    m_errorMap.insert(2, wrongCode);
    m_errorMap.insert(3, tr("Projection failed, reconnecting to the network, please try again later."));
    m_errorMap.insert(15, tr("Incorrect projection code. Please try again."));
    m_errorMap.insert(16, tr("Connect failed. Projection code is incorrect or expired. Please check it and try again."));
    m_errorMap.insert(18, QObject::tr("Too many failed attempts to connect with an incorrect projection code. The "
                                      "client has been locked out. Try again in 5 minutes."));
    m_errorMap.insert(19, tr("The number of connections has reached the maximum"));
    m_errorMap.insert(20, tr("Projection is not supported because the endpoint is being upgraded or does not have "
                             "the presentation capability. Check the endpoint status."));
    m_errorMap.insert(22, tr("The endpoint does not support projection. Check the endpoint projection configuration."));
    m_errorMap.insert(23, tr("Projection capability disabled. Check the endpoint projection configuration."));
    m_errorMap.insert(24, tr("Poor network conditions. Try again later."));
    m_errorMap.insert(25, tr("This conference does not support presentation sharing."));
    m_errorMap.insert(26, tr("The endpoint is busy. Please try again later."));
    m_errorMap.insert(27, tr("Incorrect projection code. Please try again."));
    m_errorMap.insert(28, tr("Too many failed attempts to connect with an incorrect projection code. The client has "
                             "been locked out. Try again in 5 minutes."));
    m_errorMap.insert(30, tr("Connection failed or the endpoint rejected the connection. Connect the computer and "
                             "endpoint to the same network."));
    m_errorMap.insert(37, QObject::tr("The number of projection sources has exceeded the upper limit. Stop projection "
                                      "from some devices and try again."));
    m_errorMap.insert(38, tr("Screen sharing request rejected."));
    m_errorMap.insert(39, tr("The permission to share the screen has been canceled."));
    m_errorMap.insert(40, tr("The projection function is disabled."));
    const QString unconfirmed =
        QObject::tr("Authorization is not confirmed. Apply for a new authorization and confirm it on the endpoint.");
    m_errorMap.insert(204, unconfirmed);
    m_errorMap.insert(404, QObject::tr("The number of connected devices has exceeded the upper limit. Please "
                                       "disconnect some of them and try again."));
    m_errorMap.insert(405, QObject::tr("The screen is being shared. The mirroring & control function is not "
                                       "currently supported."));
    const QString authFailed =
        QObject::tr("Authorization failed. Disconnect from the endpoint, reconnect to it, and try again.");
    m_errorMap.insert(406, authFailed);
    m_errorMap.insert(407, QObject::tr("Client for screen mirroring does not exist"));
    m_errorMap.insert(408, QObject::tr("Endpoint is being upgraded"));
    m_errorMap.insert(409, QObject::tr("The mirroring and control function is not currently supported. To use it, go "
                                       "to Settings > Smart Functions on the large screen and enable multi-device "
                                       "collaboration."));
    m_errorMap.insert(410, QObject::tr("The mirroring and control request has been rejected."));
    m_errorMap.insert(411, unconfirmed);
    m_errorMap.insert(412, QObject::tr("The endpoint is in sleep mode and screen mirroring has stopped."));
    m_errorMap.insert(421, QObject::tr("Screen mirroring disconnected."));
    m_errorMap.insert(422, authFailed);
    m_errorMap.insert(423, QObject::tr("The device does not support mirroring in multicast mode while connected "
                                       "through a hotspot. Switch to unicast mode in the projection app on the "
                                       "endpoint."));
    m_errorMap.insert(424, QObject::tr("The device does not support mirroring in multicast mode while connected "
                                       "through Wi-Fi Direct. Switch to unicast mode in the projection app on the "
                                       "endpoint."));
    m_errorMap.insert(429, QObject::tr("The PC system does not support mirroring."));
    m_errorMap.insert(430, QObject::tr("Insufficient computer performance. Reduce the computer's screen resolution "
                                       "or close some applications."));
    m_errorMap.insert(431, QObject::tr("The Mirror & Control has been rejected."));
    m_errorMap.insert(432, QObject::tr("The Mirror & Control permission has been canceled."));
    m_errorMap.insert(434, QObject::tr("The Mirror & Control is disabled."));
    m_errorMap.insert(440, QObject::tr("The current network is poor. Please try again later."));

    m_returnMap.insert(CORVALINK_WINDOW_OFF_SCREEN,
                       QObject::tr("The display where the app is located is out of the supported range. Please "
                                   "select another one."));
}

QString FailurePromptForm::getErrStr(ShareAppErr errCode)
{
    FORM_LOG << "getErrStr errCode " << static_cast<int>(errCode);
    return m_errorMap.value(static_cast<int>(errCode));
}

// Prepares the form for a share error without showing it; the caller shows it when the result is
// true. Codes 0 and 1 depend on m_repeat. A first code 1 gives the full text, the diagnosis button
// and one button reading "Retry"; a second gives "Connection failed" with the help link and a
// button reading "Back".
bool FailurePromptForm::setErrorCode(ShareAppErr errCode)
{
    const int code = static_cast<int>(errCode);
    FORM_LOG << "setErrorCode errCode " << code;
    QString message = getErrStr(errCode);
    if (message.isEmpty()) {
        // An unknown code also closes a form still open from an earlier error, so no outdated
        // message stays up.
        close();
        return false;
    }
    // Clears what an earlier error left visible; only codes 1 and 30 show the button again below.
    pushButtonDiagnosis->hide();
    if ((code == 0 || code == 1) && m_repeat) {
        message = tr("Connection failed");
    }
    // Has to come before showRetryOrOK, which appends the help link to whatever text the label
    // holds.
    errorText->setText(message);
    labelExitLogo->setObjectName(code == 30 ? QStringLiteral("labelExitLogoP2P") : QStringLiteral("labelExitLogo"));
    // Setting the same sheet again makes Qt match its rules against the object name just changed.
    labelExitLogo->setStyleSheet(labelExitLogo->styleSheet());
    // Code 30 returns early and leaves m_repeat alone. Its visible button is pushButtonRetry,
    // labelled "OK", together with the diagnosis button and the help link.
    if (code == 30) {
        pushButtonDiagnosis->show();
        showRetryOrOK(true, false);
        pushButtonRetry->setText(tr("OK"));
        return true;
    }
    if (code == 0 || code == 1) {
        if (code == 1) {
            pushButtonDiagnosis->show();
        }
        if (m_repeat) {
            showRetryOrOK(true, true);
            pushButtonOK->setText(tr("Back"));
        } else {
            showRetryOrOK(false, true);
            pushButtonOK->setText(tr("Retry"));
        }
        // Set after the choice above, so it takes effect from the next code 0 or 1. Other codes do
        // not clear it here: the sequence 1, 16, 1 treats the last one as a repeat.
        m_repeat = true;
    } else {
        showRetryOrOK(false, false);
        pushButtonRetry->setText(tr(" OK "));
    }
    FORM_LOG << objectName() << geometry();
    return true;
}

// Looks in the return code map only. An unknown code is logged and gives an empty string, which
// setErrorCode reports as false.
QString FailurePromptForm::getErrStr(CorvalinkReturnCode retCode)
{
    const int code = static_cast<int>(retCode);
    FORM_LOG << "getErrStr retCode " << code;
    if (!m_returnMap.contains(code)) {
        FORM_LOG << QString("Unkonwn Error ID : %1.").arg(code);
        return QString();
    }
    return m_returnMap.value(code);
}

// Changes only the message. Unlike the share error overload, it neither closes the form on an
// unknown code nor touches the buttons or m_repeat, so these keep the state of the previous call.
bool FailurePromptForm::setErrorCode(CorvalinkReturnCode retCode)
{
    FORM_LOG << "setErrorCode errCode " << static_cast<int>(retCode);
    const QString text = getErrStr(retCode);
    if (text.isEmpty()) {
        return false;
    }
    FORM_LOG << "setErrorText : " << text;
    errorText->setText(text);
    return true;
}

// Shows exactly one of the two buttons: pushButtonOK when okIsFront is true, pushButtonRetry
// otherwise. With viewHelp it extends the label's current text, so each such call needs a freshly
// set message, or the help sentence would appear twice.
void FailurePromptForm::showRetryOrOK(bool viewHelp, bool okIsFront)
{
    FORM_LOG << " View help value " << BoolText(viewHelp) << " OK is Front : " << BoolText(okIsFront);
    // Hidden in both cases; the user reaches the help through the link in the text.
    pushButtonViewHelp->hide();
    if (viewHelp) {
        FORM_LOG << "errorText->text()" << errorText->text();
        errorText->setText(errorText->text().trimmed() +
                           tr("<head><style>p::selection {color: #333333;}</style></head><p style='color:#333333;'> "
                              "If you need to check, please <a href = '#'>see the help</a></p>"));
    }
    pushButtonOK->setVisible(okIsFront);
    pushButtonRetry->setVisible(!okIsFront);
}

void FailurePromptForm::showDialog()
{
    // The form keeps its design height while the message fits. A long message with the help link
    // (16 pt, word-wrapped in the fixed width) makes it taller rather than cut the link off.
    const QMargins m = gridLayoutMain->contentsMargins();
    // A rate of zero, before any scaling has been applied, counts as 1.0. With a design height of
    // 200 and a rate of 1.5 the floor is 300; content needing 290 plus margins of 10 and 10 makes
    // 310, so the form becomes 310 high.
    const int design = static_cast<int>(m_designHeight * (m_appliedRate > 0.0 ? m_appliedRate : 1.0));
    const int fitted = std::max(design, ContentHeightForWidth(*widgetWindow) + m.top() + m.bottom());
    if (!TranslucentWindows()) {
        FORM_LOG << "showDialog" << size() << widgetWindow->size();
        setFixedSize(width(), fitted);
        FORM_LOG << "setFixedSize" << size() << widgetWindow->size();
    } else {
        // Translucent windows get only their height fixed and can still change width; the other
        // branch fixes both.
        setFixedHeight(fitted);
    }
    show();
    // The height fixed above still holds here, because adjustSize cannot go beyond the minimum and
    // maximum size.
    adjustSize();
}

void FailurePromptForm::on_pushButtonExit_clicked()
{
    FORM_LOG << "on_pushButtonExit_clicked";
    close();
}

// Closing is all the form does here, whether the label reads "Retry" or "Back".
void FailurePromptForm::on_pushButtonOK_clicked()
{
    FORM_LOG << "on_pushButtonOK_clicked";
    close();
}

void FailurePromptForm::on_pushButtonRetry_clicked()
{
    FORM_LOG << "on_pushButtonRetry_clicked";
    close();
}

void FailurePromptForm::on_pushButtonViewHelp_clicked()
{
    FORM_LOG << "on_pushButtonViewHelp_clicked";
    // Closes first, so that slots connected directly to the signal run with the form already off
    // the screen. The diagnosis button keeps the same order.
    close();
    emit showHelpWin();
}

void FailurePromptForm::on_pushButtonDiagnosis_clicked()
{
    FORM_LOG << "on_pushButtonDiagnosis_clicked";
    close();
    emit signalShowNetworkDiagnosis();
}

// Return and Enter close the form without clicking a button. Other keys that arrive here are
// dropped, since the base class is not called, so Escape does not dismiss the dialog as it would
// by default.
void FailurePromptForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        close();
    }
}
