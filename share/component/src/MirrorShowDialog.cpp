/*
 * Hosts the picture of a mirrored device: the SDK renders into a native child window, and a small
 * home button, a tool bar or the side panel floats over it. Device notifications go down to the
 * panel, which caches them and answers with signals that set the tool bar's buttons. Notifications
 * are dropped while the panel does not exist, so initAllDialog() has to run before them. The tools
 * share m_toolPos, which is restored from a saved offset after a move and from saved ratios after
 * a resize.
 */
#include "MirrorShowDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <new>

#include "ExitConffirmDialog.h"
#include "MirrorCastDialog.h"
#include "MirrorToolDialog.h"
#include "MirrorToolHome.h"
#include "QHelpDialog.h"
#include "ReConfirmation.h"
#include "cast_permission.h"
#include "corvalink_projection_records.h"
#include "modal_guard.h"
#include "qvdialog_internal.h"
#include "ui_MirrorShowDialog.h"

using device::vyra::RemoteServiceStatus;
using device::vyra::ShareAppCastAuthInfo;
using device::vyra::ShareAppCastClientInfo;
using device::vyra::ShareServiceController;

namespace {

constexpr int kExitWithoutAsking = 432;
constexpr int kShowingMirror = 502;
// After this time without activity the timer hides the tool bar or the home button.
constexpr int kInactivityMs = 5000;
constexpr int kToolFromRightEdge = 100;
constexpr int kMirrorOnlyType = 2;
using vyra::component::kHostRole;
using vyra::component::kMirrorPermission;

// Remembers which tool the next click in the picture brings back: kSideToolHidden stands for the
// home button, the other two for the tool bar.
enum HideTool { kShowToolBar = 0, kSideToolHidden = 1, kToolBarHidden = 2 };

int Nearest(double v) { return static_cast<int>(std::lround(v)); }

QPoint Centre(const QRect &g) { return QPoint((g.left() + g.right()) / 2, (g.top() + g.bottom()) / 2); }

// screenAt() gives null for a point outside all screens, for example when the window's centre was
// dragged off the desktop.
QScreen *ScreenUnder(const QPoint &p)
{
    QScreen *screen = QGuiApplication::screenAt(p);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

const char *Flag(bool on) { return on ? "true" : "false"; }

}  // namespace

// m_suppressToolShow starts as true, so the tools can be created and placed early without
// appearing. mirrorDialogShow() clears it at its end.
MirrorShowDialog::MirrorShowDialog(ShareServiceController *controller, QWidget *parent)
    : QVDialog(parent),
      errorCode(0),
      ui(new Ui::MirrorShowDialogClass),
      m_isMaximized(false),
      m_helpDialog(nullptr),
      m_remoteDialog(nullptr),
      m_moreToolDialog(nullptr),
      m_homeToolDialog(nullptr),
      m_controller(nullptr),
      m_videoRatio(0.5625),
      m_screenWidthRatio(2.0 / 3.0),
      m_screenHeightRatio(20.0 / 27.0),
      m_states(),
      m_rectNormal(),
      m_toolPos(-1, -1),
      m_toolOffset(-1, -1),
      m_toolRatioX(-1.0),
      m_toolRatioY(-1.0),
      m_lastEventType(0xFFFF),
      m_showCloseDialog(false),
      m_isMirror(false),
      m_hideTool(kShowToolBar),
      m_mirrorTimer(nullptr),
      m_exitDialogShowing(false),
      m_authInfo{},
      screenChanged(false),
      isUserLeftPress(false),
      m_suppressToolShow(true),
      m_codeMovePos()
{
    ui->setupUi(this);
    m_controller = controller;
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Set before resizeWindow(), which compares against it and would otherwise take the first rate
    // for a change of screen.
    m_appliedRate = rateFor(this);
    resizeWindow();
}

MirrorShowDialog::~MirrorShowDialog()
{
    // A child deleted by hand leaves its parent's list, so Qt does not delete it twice. Each
    // pointer is cleared as well, because the event handlers test them. The timer is left to its
    // parent.
    delete m_remoteDialog;
    m_remoteDialog = nullptr;
    delete m_moreToolDialog;
    m_moreToolDialog = nullptr;
    delete m_homeToolDialog;
    m_homeToolDialog = nullptr;
    delete ui;
}

// Returns null if the id is too wide, so callers have to test the handle. Asking for winId() also
// creates the native window.
device::vyra::HWND MirrorShowDialog::getRenderHandle()
{
    // The SDK takes the native window as a 32-bit handle; an X window id always fits, anything
    // else would be cut.
    const WId id = ui->widgetMirrorView->winId();
    if (static_cast<quint64>(id) > UINT32_MAX) {
        qWarning() << "getRenderHandle: window id does not fit 32 bits" << static_cast<quint64>(id);
        return nullptr;
    }
    return reinterpret_cast<device::vyra::HWND>(static_cast<uintptr_t>(id));
}

void MirrorShowDialog::setIsMirror(bool mirror) { m_isMirror = mirror; }

// Creates just the tools that are still missing, so it can be called again, also after an
// allocation failed.
void MirrorShowDialog::initAllDialog()
{
    if (m_remoteDialog == nullptr) {
        initRemoteDialog();
    }
    if (m_homeToolDialog == nullptr) {
        initHomeToolDialog();
    }
    if (m_moreToolDialog == nullptr) {
        initMoreToolDialog();
    }
    setMainLayoutContentsMargins();
}

// Starts a mirror session. m_isMirror is set first, since the slotShow methods place nothing
// without it. m_suppressToolShow then lets them create and position the tools unseen. At the end
// both the tools and the picture are ready, and a click in the picture, for example, brings up the
// tool bar.
void MirrorShowDialog::mirrorDialogShow()
{
    m_showCloseDialog = false;
    m_isMirror = true;
    m_suppressToolShow = true;
    m_exitDialogShowing = false;
    errorCode = kShowingMirror;

    // The window has to be shown in its restored state before its geometry is used to place the
    // tools.
    initSize();
    slotShowRemoteDialog();
    slotShowHomeToolDialog();

    const QRect g = geometry();
    // A window at (320, 140) of 1280 x 800 has its right edge at 1599 and its bottom at 939, so
    // the tools go to (1499, 539). This must be settled before slotShowMoreToolDialog() places the
    // tool bar.
    m_toolPos = QPoint(g.right() - kToolFromRightEdge, (g.top() + g.bottom()) / 2);
    SaveToolOffset();
    slotShowMoreToolDialog();

    if (m_remoteDialog != nullptr) {
        // A new session starts with touch wanted, whatever the user chose in the last one.
        m_remoteDialog->isReverseControl = true;
        const RemoteServiceStatus &s = m_remoteDialog->m_remoteServiceStatus;
        // Stays false if no screen matches the mirrored index, which covers a device that lists
        // none.
        bool touch = false;
        // The panel keeps at most 32 screens; a larger count was never stored.
        const int screens = std::min(s.screenNum, vyra::component::kMaxMirrorScreens);
        for (int i = 0; i < screens; ++i) {
            if (s.screenProperty[i].index == s.mirrorProjectScreen) {
                touch = s.screenProperty[i].screenProperty == 0;
                break;
            }
        }
        qInfo() << "reverseControlButtonStatus:" << Flag(touch);
        if (m_moreToolDialog != nullptr) {
            m_moreToolDialog->SetReverseControlStatus(touch);
            if (!touch) {
                m_moreToolDialog->SetReverseControlStySheet();
            }
        }
        // A click in the picture does what the button shows: with no primary screen known to be
        // mirrored (a view-only device that lists no screens, or a secondary screen) the button
        // shows touch off, so touch input goes off with it. The device's next status report turns
        // both back on together through the panel.
        if (!touch && m_controller != nullptr) {
            m_controller->CorvalinkMirrorTouchSwitch(false);
        }
    }

    update();
    // Qt never paints over what the SDK renders.
    ui->widgetMirrorView->setAttribute(Qt::WA_StaticContents);
    ui->widgetMirrorView->setUpdatesEnabled(false);
    startMirrorContorUpdate();
    // Makes the first click in the picture open the tool bar.
    m_hideTool = kShowToolBar;
    m_suppressToolShow = false;
}

void MirrorShowDialog::hideToolWindows()
{
    if (m_remoteDialog != nullptr && m_remoteDialog->isVisible()) {
        m_remoteDialog->hide();
    }
}

void MirrorShowDialog::MirrorCastHide()
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->hide();
    }
}

void MirrorShowDialog::setAuthList(QList<ShareAppCastClientInfo> &list)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->freshListInfo(list);
    }
}

// Stores the rights, updates the panel and then picks the tool that suits them.
void MirrorShowDialog::setAuthInfo(ShareAppCastAuthInfo &info)
{
    m_authInfo = info;
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->SetAuthInfo(info);
    }
    // Both conditions are needed: a client of type 2 that holds the mirror permission still gets
    // the full tool bar.
    const bool mirrorOnly =
        info.mirrorControlType == kMirrorOnlyType && (info.mirrorAuthValue & kMirrorPermission) == 0;
    if (m_homeToolDialog != nullptr) {
        m_homeToolDialog->SetMirrorType(mirrorOnly);
    }
    // The state is stored above in either case, but a hidden or minimized window must not pop up
    // its tools.
    if (!isVisible() || isMinimized()) {
        qInfo() << "setAuthInfo MirrorShowDialog is invisible!";
        return;
    }
    if (mirrorOnly) {
        slotShowHomeToolDialog();
    } else if ((info.mirrorAuthValue & kHostRole) != 0 && m_remoteDialog != nullptr &&
               m_remoteDialog->getCurrentIndex() == 1) {
        // Nothing is shown here, because the host is looking at the client list.
        // slotShowMoreToolDialog() would hide the panel and so close the list under the user's
        // hands.
        qInfo() << "setAuthInfo is PERSSION_SINGLE_HOST";
    } else {
        slotShowMoreToolDialog();
    }
}

void MirrorShowDialog::setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys capabilitys)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->setRemoteDeviceCapabilitys(capabilitys);
    }
}

void MirrorShowDialog::HandleUpdateMicMuteNotify(bool muted)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleUpdateMicMuteNotify(muted);
    }
}

void MirrorShowDialog::HandleUpdateSpeakerMuteNotify(bool speakerOn)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleUpdateSpeakerMuteNotify(speakerOn);
    }
}

void MirrorShowDialog::HandleUpdateCameraMuteNotfiy(bool cameraOn)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleUpdateCameraMuteNotfiy(cameraOn);
    }
}

void MirrorShowDialog::HandleUpdateSpeakerVolumeNotify(int volume)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleUpdateSpeakerVolumeNotify(volume);
    }
}

bool MirrorShowDialog::isShowCloseDialog(QCloseEvent *) { return m_showCloseDialog; }

// Returns true if the window has to stay and false if it may close. A question that is already
// open, a failed allocation and a window destroyed during the question all count as staying, so
// callers stop at true and touch nothing further.
bool MirrorShowDialog::ExitMirrorWindow()
{
    // Further attempts to close while the question is open must not stack up a second one.
    if (m_exitDialogShowing) {
        return true;
    }
    if (errorCode == kExitWithoutAsking) {
        qInfo() << "errorCode := " << errorCode;
        hideToolWindows();
        close();
        m_exitDialogShowing = true;
        return false;
    }
    m_exitDialogShowing = true;
    auto *confirm = new (std::nothrow) ExitConffirmDialog(this);
    if (confirm == nullptr) {
        // Reset here too, or a later attempt to close would be taken for a question still open.
        m_exitDialogShowing = false;
        return true;
    }
    const QPoint screenCentre = ScreenUnder(Centre(geometry()))->geometry().center();
    confirm->move(screenCentre - confirm->getWindowCenter());
    confirm->resizeWindow();
    confirm->setMirrorExitlabelText(vyra::component::IsModerator(m_authInfo.mirrorAuthValue));
    confirm->show();
    // Centred a second time, because show() can settle the layout and change the size that
    // getWindowCenter() depends on. Hiding it again leaves the actual display to the modal call.
    confirm->move(screenCentre - confirm->getWindowCenter());
    confirm->hide();
    qInfo() << "exitdialog size = " << confirm->geometry();
    // Events keep running while the question is open and may destroy this window. The pointer
    // tells whether members can still be used afterwards.
    QPointer<MirrorShowDialog> alive(this);
    const bool accepted = vyra::component::AcceptedModally(confirm, this);
    if (alive.isNull()) {
        return true;
    }
    m_exitDialogShowing = false;
    if (accepted) {
        qInfo() << "exitdialog.exec";
    }
    return !accepted;
}

// The inverse of SaveToolOffset(). A ratio saved as 1179 / 1280 gives 1474 in a window 1600 wide,
// so the tools keep their relative place at any size.
QPoint MirrorShowDialog::ToolPosByRatio() const
{
    return pos() + QPoint(Nearest(width() * m_toolRatioX), Nearest(height() * m_toolRatioY));
}

// Keeps the distance for moves and the ratio for resizes. With the window at (320, 140), 1280 x
// 800, and the tools at (1499, 539), the offset is (1179, 399), and the ratios are about 0.92 and
// 0.5.
void MirrorShowDialog::SaveToolOffset()
{
    m_toolOffset = m_toolPos - pos();
    m_toolRatioX = static_cast<double>(m_toolOffset.x()) / width();
    m_toolRatioY = static_cast<double>(m_toolOffset.y()) / height();
}

// Puts the panel inside the right edge of the picture, at the window's full height.
void MirrorShowDialog::DockPanel()
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->moveToSpecified(geometry().bottomRight(), height());
    }
}

void MirrorShowDialog::HidePanel()
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->hide();
        // The next opening starts on the main page. Leaving page 1 selected would also make
        // setAuthInfo() believe that the client list is open.
        m_remoteDialog->showPageIndex(0);
    }
}

// Moves the tools and the panel to the window's current place without showing any of them.
// m_lastPoint is updated with each move, so it matches where the tool really is.
void MirrorShowDialog::refreshToolPos()
{
    if (m_isMirror) {
        if (m_homeToolDialog != nullptr) {
            m_homeToolDialog->setActiveRectAndMove(geometry(), m_toolPos, true);
            m_homeToolDialog->m_lastPoint = m_homeToolDialog->pos();
        }
        if (m_moreToolDialog != nullptr) {
            m_moreToolDialog->setActiveRectAndMove(geometry(), m_toolPos, false);
            m_moreToolDialog->m_lastPoint = m_moreToolDialog->pos();
        }
        DockPanel();
    }
    // A client of type 2 gets the home button on the next click, others the tool bar.
    m_hideTool = m_authInfo.mirrorControlType == kMirrorOnlyType ? kSideToolHidden : kShowToolBar;
}

// Starts the inactivity time afresh. The timer is created on first use and keeps repeating; a
// timeout with no tool on view changes nothing.
void MirrorShowDialog::startMirrorContorUpdate()
{
    if (m_mirrorTimer == nullptr) {
        m_mirrorTimer = new (std::nothrow) QTimer(this);
        if (m_mirrorTimer == nullptr) {
            return;
        }
        m_mirrorTimer->setInterval(kInactivityMs);
        connect(m_mirrorTimer, &QTimer::timeout, this, &MirrorShowDialog::slotTimerMirrorUpdate);
    }
    if (m_mirrorTimer->isActive()) {
        m_mirrorTimer->stop();
    }
    m_mirrorTimer->start();
}

void MirrorShowDialog::initSize()
{
    qInfo() << "initSize showNormal m_rectNormal =" << m_rectNormal << ",sizeStart =" << geometry()
            << ",m_states =" << m_states;
    // Restores the state noted when the window was last visible or closed. The minimized bit was
    // removed there, so the window does not reopen minimized.
    setWindowState(m_states);
    // After a change of rate the window is maximized anew to fit the screen. Pending events are
    // handled at once, so the size is settled before mirrorDialogShow() reads it.
    if (screenChanged && (m_states & Qt::WindowMaximized)) {
        showMaximized();
        QCoreApplication::processEvents();
    }
    show();
    screenChanged = false;
    update();
}

// Centres the picture with margins on two sides, so that the render area keeps the ratio of height
// to width in m_videoRatio.
void MirrorShowDialog::setMainLayoutContentsMargins()
{
    const double w = width();
    const double h = height();
    QMargins margins;
    // A window of 1600 x 720 is too wide: 720 / 0.5625 is 1280, which leaves 160 on each side. One
    // of 1280 x 800 is too tall: the picture takes 720, which leaves 40 above and below.
    if (m_videoRatio > h / w) {
        const int side = static_cast<int>((w - h / m_videoRatio) * 0.5);
        margins = QMargins(side, 0, side, 0);
    } else {
        const int band = static_cast<int>((h - m_videoRatio * w) * 0.5);
        margins = QMargins(0, band, 0, band);
    }
    qInfo() << "setMainLayoutContentsMargins margin= " << margins;
    ui->gridLayoutViewMain->setContentsMargins(margins);
}

void MirrorShowDialog::initRemoteDialog()
{
    m_remoteDialog = new (std::nothrow) MirrorCastDialog(m_controller, this);
    if (m_remoteDialog == nullptr) {
        return;
    }
    // The panel reaches the tool bar only through these signals. The slots behind them check that
    // the tool bar exists, so the two can be created in either order.
    MirrorCastDialog *p = m_remoteDialog;
    connect(p, &MirrorCastDialog::signalShowHelpDialog, this, &MirrorShowDialog::slotShowHelpDialog);
    connect(p, &MirrorCastDialog::signalShowNormal, this, &MirrorShowDialog::slotShowNormalDialog);
    connect(p, &MirrorCastDialog::signalLeaveMeeting, this, &MirrorShowDialog::slotLeaveMeeting);
    connect(p, &MirrorCastDialog::signalReverseControlClicked, this, &MirrorShowDialog::slotReverseControlButtonStatus);
    connect(p, &MirrorCastDialog::signalMark, this, &MirrorShowDialog::slotMark);
    connect(p, &MirrorCastDialog::signalHome, this, &MirrorShowDialog::slotHome);
    connect(p, &MirrorCastDialog::signalBack, this, &MirrorShowDialog::slotBack);
    connect(p, &MirrorCastDialog::signalReverseControlEnabled, this, &MirrorShowDialog::slotReverseControlEnabled);
    connect(p, &MirrorCastDialog::setReverseControlStyleSheet, this, &MirrorShowDialog::slotSetReverseControlStyleSheet);
}

void MirrorShowDialog::initHomeToolDialog()
{
    m_homeToolDialog = new (std::nothrow) MirrorToolHome(this);
    if (m_homeToolDialog == nullptr) {
        return;
    }
    MirrorToolHome *t = m_homeToolDialog;
    // The home button opens the tool bar, whose shrink button leads back here through
    // slotShowHomeToolDialog().
    connect(t, &MirrorToolHome::signalHomeButton, this, &MirrorShowDialog::slotShowMoreToolDialog);
    connect(t, &MirrorToolHome::signalPos, this, &MirrorShowDialog::slotChangeToolHomePos);
    connect(t, &MirrorToolHome::signalShowNormal, this, &MirrorShowDialog::slotShowNormalDialog);
    connect(t, &MirrorToolHome::signalStartMirrorTime, this, &MirrorShowDialog::slotStartMirrorTimer);
    connect(t, &MirrorToolHome::signalExitMirror, this, &MirrorShowDialog::slotExitMirror);
}

void MirrorShowDialog::initMoreToolDialog()
{
    m_moreToolDialog = new (std::nothrow) MirrorToolDialog(m_controller, this);
    if (m_moreToolDialog == nullptr) {
        return;
    }
    MirrorToolDialog *t = m_moreToolDialog;
    // Both tools report their position to the same slot, so whichever one the user moves, the
    // other appears at that place.
    connect(t, &MirrorToolDialog::signalPos, this, &MirrorShowDialog::slotChangeToolHomePos);
    connect(t, &MirrorToolDialog::signalShowNormal, this, &MirrorShowDialog::slotShowNormalDialog);
    connect(t, &MirrorToolDialog::signalStartMirrorTime, this, &MirrorShowDialog::slotStartMirrorTimer);
    connect(t, &MirrorToolDialog::signalExitMirror, this, &MirrorShowDialog::slotExitMirror);
    connect(t, &MirrorToolDialog::signalShrinkButton, this, &MirrorShowDialog::slotShowHomeToolDialog);
    // The panel replaces the tool bar. A click in the picture brings the tool bar back, see
    // mousePressEvent().
    connect(t, &MirrorToolDialog::signalMoreButton, this, &MirrorShowDialog::slotShowRemoteDialog);
    connect(t, &MirrorToolDialog::signalReverseControlButton, this, &MirrorShowDialog::slotReverseControlButton);
}

// Forces a new layout after a change of rate by passing through the normal and maximized states.
// screenChanged is not cleared here; initSize() does that.
void MirrorShowDialog::adapteScreenChanged()
{
    qInfo() << "initSize adapteScreenChanged screenChanged=" << Flag(screenChanged);
    if (!screenChanged) {
        return;
    }
    QCoreApplication::processEvents();
    showNormal();
    // The delays keep the order: maximized after 5 ms, and back to normal after 6 ms if that is
    // the state to keep. Both calls are dropped if the window is destroyed first.
    QTimer::singleShot(5, this, [this] { showMaximized(); });
    if (!(m_states & Qt::WindowMaximized)) {
        QTimer::singleShot(6, this, [this] { showNormal(); });
    }
}

// Keeps the tools above the picture after events that can bring the main window to the front;
// other events are ignored.
void MirrorShowDialog::raizeToolDialog(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::Show:
    case QEvent::MouseButtonPress:
    case QEvent::Move:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::ZOrderChange:
        break;
    default:
        return;
    }
    if (m_homeToolDialog != nullptr && m_homeToolDialog->isVisible()) {
        m_homeToolDialog->raise();
        m_homeToolDialog->update();
    }
    if (m_moreToolDialog != nullptr && m_moreToolDialog->isVisible()) {
        // Only one of the two tools may show, and the tool bar wins.
        if (m_homeToolDialog != nullptr) {
            m_homeToolDialog->hide();
        }
        m_moreToolDialog->raise();
        m_moreToolDialog->update();
    }
}

void MirrorShowDialog::slotExitMirror()
{
    if (ExitMirrorWindow()) {
        qInfo() << "Cancel Exit ";
        return;
    }
    // The user has agreed above. A close by code is not spontaneous, so closeEvent() does not
    // normally ask again.
    close();
}

void MirrorShowDialog::slotRemoteBrightnessStatusNotify(int brightness)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleRemoteBrightnessStatusNotify(brightness);
    }
}

void MirrorShowDialog::slotDevConfStatusNotify(int confState)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleDevConfStatusNotify(confState);
    }
}

// The argument is passed on as the chairman state, where anything but zero means chairman.
void MirrorShowDialog::slotUpdateChairManNotify(int confState)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleUpdateChairManNotify(confState);
    }
}

void MirrorShowDialog::slotRemoteAnnotationStatusNotify(int annotationState)
{
    qInfo() << "slotRemoteAnnotationStatusNotify annotationState =" << annotationState;
    // Both must exist, so that the panel's cache and the tool bar's copy do not drift apart. The
    // panel's signal sets the button, and the line after it hands over the raw value. Home and
    // back below follow the same rule.
    if (m_remoteDialog != nullptr && m_moreToolDialog != nullptr) {
        m_remoteDialog->HandleRemoteAnnotationStatusNotify(annotationState);
        m_moreToolDialog->m_annotationState = annotationState;
    }
}

void MirrorShowDialog::slotRemoteHomeStatusNotify(int homeState)
{
    qInfo() << "slotRemoteHomeStatusNotify homeState =" << homeState;
    if (m_remoteDialog != nullptr && m_moreToolDialog != nullptr) {
        m_remoteDialog->HandleRemoteHomeStatusNotify(homeState);
        m_moreToolDialog->m_homeState = homeState;
    }
}

void MirrorShowDialog::slotRemoteBackStatusNotify(int backState)
{
    qInfo() << "slotRemoteBackStatusNotify backState =" << backState;
    if (m_remoteDialog != nullptr && m_moreToolDialog != nullptr) {
        m_remoteDialog->HandleRemoteBackStatusNotify(backState);
        m_moreToolDialog->m_backState = backState;
    }
}

void MirrorShowDialog::slotRemoteScreenSwitchStatusNotify(int mirrorProjectScreen)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->HandleRemoteScreenSwitchStatusNotify(mirrorProjectScreen);
    }
}

// Shows a tip during a session only. The help dialog is created at the first tip and reused for
// later ones.
void MirrorShowDialog::slotShowHelpDialog(int id)
{
    if (!m_isMirror) {
        return;
    }
    qInfo() << "slotShowHelpDialog " << id;
    if (m_helpDialog == nullptr) {
        m_helpDialog = new (std::nothrow) QHelpDialog(this);
        if (m_helpDialog == nullptr) {
            return;
        }
    }
    m_helpDialog->SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(id));
}

// Escape in a tool window thus acts as it does in the main window. The event is used at once, as
// it is valid only during the sender's key handler.
void MirrorShowDialog::slotShowNormalDialog(QKeyEvent *event) { keyPressEvent(event); }

// Asks before leaving a meeting. A status of 0 gets the plain question, any other value the
// chairman's, which can also end the meeting for all.
void MirrorShowDialog::slotLeaveMeeting(int status)
{
    const TIPSTYPE kind = status == 0 ? TIPS_LEAVE_MEETING : TIPS_LEAVE_MEETING_CHAIRMAN;
    auto *confirm = new (std::nothrow) ReConfirmation(this, kind);
    if (confirm == nullptr) {
        return;
    }
    connect(this, &MirrorShowDialog::signalCloseWndows, confirm, &QWidget::close);
    const QPoint centre = geometry().center();
    confirm->move(centre - confirm->getWindowCenter());
    confirm->resizeWindow();
    confirm->show();
    // Centred again after show(), for the same reason as in ExitMirrorWindow().
    confirm->move(centre - confirm->getWindowCenter());
    confirm->hide();
    if (m_controller == nullptr) {
        // Without a controller there is nobody to tell, and the dialog never reaches
        // AcceptedModally(), so it is deleted here.
        delete confirm;
        return;
    }
    // The checkbox is read while the dialog emits accepted(), so the dialog is not touched once
    // the modal call has returned. With status 0 the result is false and the client just leaves;
    // with status 1 it depends on GetCheckboxVisibleStatus().
    bool endIt = false;
    connect(confirm, &QDialog::accepted, this,
            [&endIt, confirm, status] { endIt = status != 0 && confirm->GetCheckboxVisibleStatus(); });
    if (!vyra::component::AcceptedModally(confirm, this)) {
        return;
    }
    if (endIt) {
        m_controller->EndConference();
    } else {
        m_controller->LeaveConference();
    }
}

void MirrorShowDialog::slotSetRemoteSericeStatusResultMirror(RemoteServiceStatus remoteServiceStatus)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->SetRemoteSericeStatusResultMirror(remoteServiceStatus);
    }
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->m_annotationState = remoteServiceStatus.annotationState;
    }
}

// Computes the default size and place on the window's current screen. The result also becomes
// m_rectNormal, the geometry used when the window leaves the maximized state.
void MirrorShowDialog::resizeWindow()
{
    QScreen *screen = ScreenUnder(Centre(geometry()));
    const double rate = rateFor(this);
    // The small tolerance keeps rounding in the rate from passing for a change. The flag makes
    // initSize() and adapteScreenChanged() lay the window out again.
    if (std::fabs(rate - m_appliedRate) > 0.001) {
        m_appliedRate = rate;
        screenChanged = true;
    }
    const QRect area = screen->geometry();
    // A screen of 1920 x 1080 gives 1280 x 800, placed at (320, 140), unless the minimum size is
    // larger.
    const int w = std::max(static_cast<int>(area.width() * m_screenWidthRatio), minimumWidth());
    const int h = std::max(static_cast<int>(area.height() * m_screenHeightRatio), minimumHeight());
    const int x = static_cast<int>((area.width() - w) * 0.5);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The geometry excludes the frame, so at least the height of a title bar is left above it.
    // Otherwise the title bar could end up beyond the top of a low screen.
    const int y = std::max(static_cast<int>((area.height() - h) * 0.5), titleBar);
    // Offsets within the screen the window is on, not within the primary one.
    m_rectNormal = QRect(area.topLeft() + QPoint(x, y), QSize(w, h));
    setGeometry(m_rectNormal);
    // setGeometry() has just applied the normal size, so a maximized window has to be maximized
    // again.
    if (windowState() & Qt::WindowMaximized) {
        showMaximized();
        m_isMaximized = true;
    } else {
        m_isMaximized = false;
    }
    if (isVisible()) {
        update();
    }
}

// Switches to the home button. The other tools are hidden first, even outside a session, so that
// two are not on view at once.
void MirrorShowDialog::slotShowHomeToolDialog()
{
    HidePanel();
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->hide();
    }
    if (m_homeToolDialog == nullptr) {
        initHomeToolDialog();
        if (m_homeToolDialog == nullptr) {
            return;
        }
    }
    if (!m_isMirror) {
        return;
    }
    m_homeToolDialog->FreshForMirrorType();
    // During mirrorDialogShow() the button is only placed, not shown.
    if (!m_suppressToolShow) {
        m_homeToolDialog->show();
    }
    m_hideTool = kShowToolBar;
    m_homeToolDialog->setActiveRectAndMove(geometry(), m_toolPos, true);
    m_homeToolDialog->m_lastPoint = m_homeToolDialog->pos();
}

// Switches to the tool bar in the same way, creating it if it is still missing.
void MirrorShowDialog::slotShowMoreToolDialog()
{
    HidePanel();
    if (m_homeToolDialog != nullptr) {
        m_homeToolDialog->hide();
    }
    if (m_moreToolDialog == nullptr) {
        initMoreToolDialog();
        if (m_moreToolDialog == nullptr) {
            return;
        }
    }
    if (!m_isMirror) {
        return;
    }
    // Placed before it is shown, so it does not flash at its former position.
    m_moreToolDialog->setActiveRectAndMove(geometry(), m_toolPos, true);
    if (!m_suppressToolShow) {
        m_moreToolDialog->show();
    }
    m_moreToolDialog->m_lastPoint = m_moreToolDialog->pos();
    m_hideTool = kShowToolBar;
}

// Switches to the side panel, which hides both tools and opens on its main page.
void MirrorShowDialog::slotShowRemoteDialog()
{
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->hide();
    }
    if (m_homeToolDialog != nullptr) {
        m_homeToolDialog->hide();
    }
    if (m_remoteDialog == nullptr) {
        initRemoteDialog();
        if (m_remoteDialog == nullptr) {
            return;
        }
    }
    if (!m_isMirror) {
        return;
    }
    if (!m_suppressToolShow) {
        m_remoteDialog->show();
    }
    m_remoteDialog->showPageIndex(0);
    DockPanel();
    m_hideTool = kShowToolBar;
}

// The panel owns isReverseControl and may refuse the click on a secondary screen. The button
// therefore changes only when the panel answers through slotReverseControlButtonStatus().
void MirrorShowDialog::slotReverseControlButton()
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->ReverseControlClicked();
    }
}

void MirrorShowDialog::slotReverseControlButtonStatus(bool Status)
{
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->SetReverseControlStatus(Status);
    }
}

void MirrorShowDialog::slotMark(bool Status)
{
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->SetMarkStatus(Status);
    }
}

void MirrorShowDialog::slotHome(bool Status)
{
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->SetHomeStatus(Status);
    }
}

void MirrorShowDialog::slotBack(bool Status)
{
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->SetBackStatus(Status);
    }
}

void MirrorShowDialog::slotReverseControlEnabled(bool Status)
{
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->SetReverseControlEnabled(Status);
    }
}

// Without save the tools move but the offset and ratios keep their old values, so the next move or
// resize of the window takes the tools back to the last saved place.
void MirrorShowDialog::slotChangeToolHomePos(QPoint Pos, bool save)
{
    m_toolPos = Pos;
    if (save) {
        SaveToolOffset();
    }
}

void MirrorShowDialog::slotSetReverseControlStyleSheet()
{
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->SetReverseControlStySheet();
    }
}

void MirrorShowDialog::slotTimerMirrorUpdate()
{
    // m_hideTool notes which tool was on view, so the next click restores the same one. The side
    // panel is not touched and stays open.
    if (m_moreToolDialog != nullptr && m_moreToolDialog->isVisible()) {
        m_moreToolDialog->hide();
        m_hideTool = kToolBarHidden;
    }
    if (m_homeToolDialog != nullptr && m_homeToolDialog->isVisible()) {
        m_homeToolDialog->hide();
        m_hideTool = kSideToolHidden;
    }
}

void MirrorShowDialog::slotStartMirrorTimer() { startMirrorContorUpdate(); }

bool MirrorShowDialog::event(QEvent *e)
{
    switch (e->type()) {
    // A close that directly follows a press on the title bar comes from the user, and closeEvent()
    // then has to ask.
    case QEvent::Close:
        m_showCloseDialog = m_lastEventType == QEvent::NonClientAreaMouseButtonPress;
        break;
    case QEvent::NonClientAreaMouseButtonPress:
        isUserLeftPress = true;
        break;
    case QEvent::NonClientAreaMouseButtonRelease:
        isUserLeftPress = false;
        break;
    case QEvent::WindowStateChange:
        // A minimized window has no useful geometry, so the tools are placed only in the other
        // states.
        if (!(windowState() & Qt::WindowMinimized)) {
            if (windowState() & Qt::WindowMaximized) {
                m_isMaximized = true;
            } else {
                m_isMaximized = false;
                setGeometry(m_rectNormal);
            }
            DockPanel();
            if (m_homeToolDialog != nullptr) {
                // The window has a new size now, so the place comes from the ratios and not from
                // the offset.
                m_toolPos = ToolPosByRatio();
                m_homeToolDialog->setActiveRectAndMove(geometry(), m_toolPos, true);
            }
            refreshToolPos();
        }
        break;
    default:
        break;
    }
    // Stored after the switch, so that the close case above still sees the event before it.
    m_lastEventType = e->type();
    if (e->type() == QEvent::NonClientAreaMouseButtonDblClick) {
        if (windowState() != Qt::WindowNoState) {
            showMaximized();
        } else {
            setGeometry(m_rectNormal);
            showNormal();
        }
    }
    // Noted while visible and without the minimized bit, so initSize() can reopen the window as
    // the user last saw it.
    if (isVisible()) {
        m_states = windowState() & ~Qt::WindowMinimized;
    }
    return QVDialog::event(e);
}

// A left click in the picture counts as activity and brings back the tool that was hidden.
void MirrorShowDialog::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        return;
    }
    isUserLeftPress = true;
    startMirrorContorUpdate();
    // With a tool already on view the click just restarts the timer.
    if ((m_moreToolDialog != nullptr && m_moreToolDialog->isVisible()) ||
        (m_homeToolDialog != nullptr && m_homeToolDialog->isVisible())) {
        return;
    }
    // A click beside the open panel closes it in favour of the tool bar. The slot also sets
    // m_hideTool to kShowToolBar, so the choice below settles on the tool bar as well.
    if (m_remoteDialog != nullptr && m_remoteDialog->isVisible()) {
        slotShowMoreToolDialog();
    }
    qInfo() << "mousePressEvent isUserLeftPress, m_hideTool=" << m_hideTool;
    if (m_hideTool == kSideToolHidden) {
        slotShowHomeToolDialog();
    } else {
        slotShowMoreToolDialog();
    }
}

void MirrorShowDialog::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        isUserLeftPress = false;
    }
}

void MirrorShowDialog::mouseMoveEvent(QMouseEvent *e) { QWidget::mouseMoveEvent(e); }

// Escape returns a maximized window to normal size. The base class is not called, because a dialog
// would close on Escape.
void MirrorShowDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        showNormal();
    }
    e->accept();
}

void MirrorShowDialog::moveEvent(QMoveEvent *e)
{
    // The window manager draws the title bar here, so a drag of it reaches the window only as a
    // move from the window system. Moves by code come first as ordinary events; the window
    // system's confirmation of such a move, at the same place, is no drag.
    const bool fromWindowSystem = e->spontaneous() && e->pos() != m_codeMovePos;
    // If code moves the window to (100, 80), that point is stored, and the window system's report
    // of (100, 80) is no drag. A later report of (130, 80) is one.
    if (!e->spontaneous()) {
        m_codeMovePos = e->pos();
    }
    if (!isUserLeftPress && !fromWindowSystem) {
        qInfo() << "moveEvent: is not mousePressEvent";
        return;
    }
    // The normal geometry follows the drag, or leaving the maximized state would put the window
    // back where it was before.
    m_rectNormal.moveTopLeft(e->pos());
    // A move does not change the size, so the plain offset keeps the tools exactly in place.
    m_toolPos = pos() + m_toolOffset;
    if (m_remoteDialog != nullptr && m_remoteDialog->isVisible()) {
        slotShowMoreToolDialog();
    }
    // A drag counts as activity: tools hidden by the timer come back in the form they had, and
    // visible ones just follow the window.
    if (m_hideTool == kToolBarHidden) {
        slotShowMoreToolDialog();
    } else if (m_hideTool == kSideToolHidden) {
        slotShowHomeToolDialog();
    } else {
        refreshToolPos();
    }
    // The tools stay for another full interval after the last move. Before the first session there
    // is no timer and nothing to restart.
    if (m_mirrorTimer != nullptr) {
        m_mirrorTimer->start();
    }
}

// Fits the picture and the tools to a new size. Outside a session nothing needs fitting, so it
// returns early.
void MirrorShowDialog::resizeEvent(QResizeEvent *e)
{
    if (!m_isMirror) {
        qInfo() << "! mirror case";
        return;
    }
    qInfo() << "resizeEvent Old " << e->oldSize() << e->size() << geometry();
    QWidget::resizeEvent(e);
    setMainLayoutContentsMargins();
    // The tools keep their relative place, computed from the ratios saved last.
    m_toolPos = ToolPosByRatio();
    if (m_remoteDialog != nullptr && m_remoteDialog->isVisible()) {
        slotShowMoreToolDialog();
    }
    QScreen *here = screen();
    const QRect avail = here != nullptr ? here->availableGeometry() : QRect();
    // When maximizing, the new size can arrive while the state still reads normal. Only a size
    // below the work area in both directions is therefore kept as the normal one. Without a screen
    // the area is empty and nothing is stored.
    if (windowState() == Qt::WindowNoState && width() < avail.width() && height() < avail.height()) {
        m_rectNormal = geometry();
    }
    refreshToolPos();
    startMirrorContorUpdate();
}

void MirrorShowDialog::closeEvent(QCloseEvent *e)
{
    // Closes by the user have to be confirmed, while a close() by code goes through. Ignoring the
    // event keeps the window and the session as they are.
    if ((m_showCloseDialog || e->spontaneous()) && ExitMirrorWindow()) {
        qInfo() << "Cancel Exit ";
        e->ignore();
        return;
    }
    // Clearing m_isMirror makes sure that a second close does not stop the same session again.
    if (m_controller != nullptr && m_isMirror) {
        m_controller->StopReverseShareing();
        m_isMirror = false;
    }
    if (windowState() == Qt::WindowNoState) {
        m_rectNormal = normalGeometry();
    }
    // Saved for initSize(), which restores this state in the next session.
    m_states = windowState() & ~Qt::WindowMinimized;
    qInfo() << "closeEvent m_states =" << m_states << "m_rectNormal =" << m_rectNormal;
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->close();
    }
    // Undoes what mirrorDialogShow() set, so Qt paints the view again once the SDK no longer
    // renders into it.
    ui->widgetMirrorView->setAttribute(Qt::WA_StaticContents, false);
    ui->widgetMirrorView->setUpdatesEnabled(true);
    QVDialog::closeEvent(e);
}

// The window may have moved or changed size while hidden, so an open panel is docked again.
void MirrorShowDialog::showEvent(QShowEvent *e)
{
    if (m_remoteDialog != nullptr && m_remoteDialog->isVisible()) {
        DockPanel();
    }
    QVDialog::showEvent(e);
}

// The panel is a window of its own and would stay on the desktop without the mirror window, so the
// tools are hidden along with it. m_hideTool is not changed, so a later click still knows which
// tool to show.
void MirrorShowDialog::hideEvent(QHideEvent *e)
{
    if (m_remoteDialog != nullptr) {
        m_remoteDialog->hide();
    }
    if (m_moreToolDialog != nullptr) {
        m_moreToolDialog->hide();
    }
    if (m_homeToolDialog != nullptr) {
        m_homeToolDialog->hide();
    }
    QWidget::hideEvent(e);
}
