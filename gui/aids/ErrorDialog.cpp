/*
 * Looks up a message for an error code, shows it without taking focus and hides it when a
 * single-shot timer runs out. Both setErrorCode variants search their own map and pass a hit to
 * showError, which starts the timer, sets the text and has the window sized and shown. hideError
 * ends the display, whether the timer or a caller invokes it, and emits signalClearCode.
 */
#include "ErrorDialog.h"

#include "PopupWindow.h"

#include <QDebug>
#include <QPalette>
#include <QSpacerItem>
#include <QTimer>

#include <cmath>

#include "Config.h"
#include "ContentFit.h"

using namespace device::vyra;

namespace {

constexpr int kHideMs = 3000;

// Sets the colour in all three palette groups, so the background stays white when the window is
// inactive or disabled.
void WhiteWindow(QWidget *w)
{
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, Qt::white);
    }
    w->setPalette(p);
}

}  // namespace

ErrorDialog::ErrorDialog(QWidget *parent) : QVDialog(parent), m_hideTimer(new QTimer(this))
{
    setupUi(this);
    // Tests shorten the interval through the timer found by this name.
    m_hideTimer->setObjectName(QStringLiteral("hideTimer"));
    m_hideTimer->setInterval(kHideMs);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &ErrorDialog::hideError);
    initErrorMap();
    initWindows(widgetWindowForMac, gridLayoutMain);
    // A notification on X11: it never takes the keyboard from the window the user types in.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   PopupWindowFlags(PopupKind::Notice));
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (TranslucentWindows()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // The spacer has to leave the layout before it is deleted, or the layout would keep a
        // pointer to freed memory.
        gridLayoutMain->removeItem(verticalSpacer);
        delete verticalSpacer;
        verticalSpacer = nullptr;
    }
    setStyleSheet(QStringLiteral("background-color: #FFFFFF;margin:0px;padding:0px;border:0px;"));
    WhiteWindow(this);
    WhiteWindow(widgetWindowForMac);
    saveChildrenInfo();
}

ErrorDialog::~ErrorDialog() = default;

void ErrorDialog::showEvent(QShowEvent *e)
{
    MarkPopupWindow(this, PopupKind::Notice);
    QVDialog::showEvent(e);
}

// Texts are translated as they are inserted, so the maps hold the language that was active when
// the constructor ran.
void ErrorDialog::initErrorMap()
{
    m_errorMap.insert(19, tr("The number of connections has reached the maximum"));
    m_errorMap.insert(4, tr("Sharing could not be stopped. Try again."));
    m_errorMap.insert(5, tr("Remote control is not available: the endpoint did not give its status."));
    m_customMap.insert(CUSTOMERROR_SERVER_DISCONNECT, tr("The connection is terminated by the endpoint"));
    m_customMap.insert(CUSTOMERROR_NETWORK_DISCONNECT,
                       tr("Corvalink is disconnected. Check your network connection."));
    m_customMap.insert(CUSTOMERROR_SHARE_NOT_STARTED,
                       tr("Sharing did not start: the endpoint did not answer. Try again."));
    m_customMap.insert(CUSTOMERROR_REMOTE_NO_ANSWER,
                       tr("Remote control is not available: the endpoint did not answer."));
}

// A code that is not in the map leaves a toast already on screen, and its running timer,
// untouched.
bool ErrorDialog::setErrorCode(ShareAppErr errCode)
{
    qInfo() << "setErrorCode " << static_cast<int>(errCode);
    const auto it = m_errorMap.constFind(static_cast<int>(errCode));
    if (it == m_errorMap.constEnd()) {
        return false;
    }
    showError(it.value());
    return true;
}

bool ErrorDialog::setErrorCodeCustom(CUSTOMERROR code)
{
    qInfo() << "setErrorCodeCustom " << static_cast<int>(code);
    const auto it = m_customMap.constFind(code);
    if (it == m_customMap.constEnd()) {
        return false;
    }
    showError(it.value());
    return true;
}

void ErrorDialog::showError(const QString &text)
{
    show();
    // Starting a running timer restarts it, so a message that arrives 2 seconds into an earlier
    // one still gets the full interval.
    m_hideTimer->start();
    labelResultInfo->setText(text);
    resizeWindow();
    showDialog();
    qInfo() << (autoFillBackground() ? "true" : "false") << styleSheet();
}

void ErrorDialog::showDialog()
{
    if (!TranslucentWindows()) {
        // The content's own height for the message, not the height the layout stretched it to.
        FixHeightToContent(*this, *m_contentWidget, *gridLayoutMain);
    }
    show();
    adjustSize();
}

// Works from the inside out: the label adapts to its text, then the content to the label, then the
// window to the content.
void ErrorDialog::resizeWindow()
{
    QVDialog::resizeWindow();
    labelResultInfo->adjustSize();
    m_contentWidget->adjustSize();
    adjustSize();
    repaint();
}

// Needs a parent whose geometry is in screen coordinates, as a top-level window's is. With the
// parent's centre at (500, 400), a window centre of (150, 30), content 60 high and a rate of 1.25,
// the offset d is 13 and the toast moves to (350, 387).
void ErrorDialog::moveToParent(QWidget *parent, double rate)
{
    if (parent == nullptr) {
        qWarning() << "moveToParent without a parent";
        return;
    }
    // Sizes have to be current before the centre and the content height are read below.
    resizeWindow();
    const QPoint p = parent->geometry().center();
    const QPoint c = getWindowCenter();
    const int h = m_contentWidget->height();
    const int d = static_cast<int>(std::floor(rate * 10 + 0.5));
    move(p.x() - c.x(), p.y() + h / 2 - c.y() - d);
}

void ErrorDialog::hideError()
{
    emit signalClearCode();
    // When a caller hides the toast early, this cancels the pending timeout, which would otherwise
    // emit signalClearCode a second time.
    m_hideTimer->stop();
    hide();
}

// The empty override keeps the base class's mouse move handling from running for the toast.
void ErrorDialog::mouseMoveEvent(QMouseEvent *) {}
