/*
 * Runs the side panel for a mirrored device: it caches the state the device reports, shows it in
 * buttons, sliders and radio buttons, and sends user actions to the controller. Full reports and
 * single notifications both end in m_remoteServiceStatus, and signals carry what the tool bar has
 * to show to the owning window. Volume, brightness and screen requests leave from user input only,
 * so widget changes made by a report are not echoed to the device. A second page lists the
 * connected clients for a moderator.
 */
#include "MirrorCastDialog.h"

#include <QDebug>
#include <QKeyEvent>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "PerssionMenuItemDialog.h"
#include "ReConfirmation.h"
#include "cast_permission.h"
#include "corvalink_projection_records.h"
#include "modal_guard.h"
#include "qvdialog_internal.h"
#include "ui_MirrorCastDialog.h"

using device::vyra::RemoteServiceStatus;
using device::vyra::ShareAppCastAuthInfo;
using device::vyra::ShareAppCastClientInfo;
using device::vyra::ShareServiceController;

namespace {

using vyra::component::kMaxMirrorScreens;

// Ids sent through signalShowHelpDialog. The mirror window casts them to HELPDIALOGBYOMTIPS, so
// the numbers have to stay in step with that enum.
enum ScreenTip {
    kTipTooManyAttempts = 3,
    kTipPrimaryTouchOn = 4,
    kTipSecondaryTouchOff = 5,
    kTipTouchOn = 6,
    kTipTouchOff = 7,
    kTipSecondary = 8,
    kTipPrimary = 9,
};

// Builds one style for all three button states. The stem "146_2" gives 146_2_4x.png for normal and
// hover and 146_2_Click.png for pressed, so a new stem needs both images in the resources.
QString DeviceStateLook(const char *stem)
{
    const QString s = QLatin1String(stem);
    return QStringLiteral("QPushButton{border-image:url(:/image/images/%1_4x.png);}QPushButton:hover{border-image:url("
                          ":/image/images/%1_4x.png);}QPushButton:pressed{border-image:url(:/image/images/%1_Click.png);}")
        .arg(s);
}

// The touch argument is what the user wants, not what is active. A secondary screen takes no
// touch, so wanting it there gives the touch-off tip (5), while not wanting it just names the
// screen (8).
int ScreenTipFor(bool primary, bool touch)
{
    if (primary) {
        return touch ? kTipPrimaryTouchOn : kTipPrimary;
    }
    return touch ? kTipSecondaryTouchOff : kTipSecondary;
}

/* The slider value under x: minimum plus the share of the range, halves away from zero,
 * within the range. */
int SliderValueAt(const QSlider &slider, double x)
{
    // A slider that has no width yet would otherwise cause a division by zero.
    const int width = std::max(1, slider.width());
    const int px = static_cast<int>(std::lround(x));
    // With a range of 0 to 100 and a width of 200, x = 51 gives 25.5 and so 26. A release left of
    // the slider at x = -10 gives -5, which the clamp turns into 0.
    const long v = slider.minimum() + std::lround(double(slider.maximum() - slider.minimum()) * px / width);
    return static_cast<int>(std::clamp<long>(v, slider.minimum(), slider.maximum()));
}

}  // namespace

// The controller may be null; the calls made through it in this class are guarded.
// isReverseControl starts as true, so touch is wanted until the user switches it off.
MirrorCastDialog::MirrorCastDialog(ShareServiceController *controller, QWidget *parent)
    : QVDialog(parent),
      m_remoteServiceStatus{},
      isReverseControl(true),
      ui(new Ui::MirrorCastDialogClass),
      m_controller(nullptr),
      m_hostClientId(0),
      m_authInfo{},
      m_capabilitys{0, 0},
      isPermission(false)
{
    ui->setupUi(this);
    m_controller = controller;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    if (vyra::component::TranslucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The filter is what sends volume and brightness, on mouse release. setValue() does not pass
    // through it, so a value reported by the device is not sent back as a command.
    ui->horizontalSliderVolumes->installEventFilter(this);
    ui->horizontalSliderMirrorLuma->installEventFilter(this);
    showPageIndex(0);
    // With no child taking the focus, keys such as Escape reach keyPressEvent() instead of a
    // slider or button. Widgets created later, such as the rows of the client list, are not
    // covered.
    for (QWidget *w : findChildren<QWidget *>()) {
        w->setFocusPolicy(Qt::NoFocus);
    }
}

MirrorCastDialog::~MirrorCastDialog() { delete ui; }

void MirrorCastDialog::showPageIndex(int index) { ui->stackedWidgetMirror->setCurrentIndex(index); }

int MirrorCastDialog::getCurrentIndex() { return ui->stackedWidgetMirror->currentIndex(); }

// The position is the corner where the panel's bottom right should go, and equal minimum and
// maximum heights lock its height. For pos (1599, 939), height 800 and a panel 300 wide, the panel
// moves to (1299, 139).
void MirrorCastDialog::moveToSpecified(QPoint pos, int height)
{
    setMinimumHeight(height);
    setMaximumHeight(height);
    setMirrorWindowStyle();
    update();
    move(pos.x() - width(), pos.y() - height);
    update();
}

void MirrorCastDialog::setMirrorWindowStyle()
{
    ui->widgetMirrorMain->setStyleSheet(QStringLiteral("QWidget { background-color:rgba(0,0,0,0.9);border-radius:0px;}"));
}

void MirrorCastDialog::setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys c)
{
    qInfo() << "hasCamera" << c.camera << "hasMic" << c.microphone << "maxVolume" << c.volume
            << "isSupportMirrorControl" << c.imageCtlSupport << "mirrorControlStatus" << c.imageCtlStatus
            << "maxBrightness" << c.maxBrightness << "mirrorSupportAnnotate" << c.mirrorSupportAnnotate;
    ui->widgetSpeaker->setVisible(c.camera == 1);
    ui->widgetMicphone->setVisible(c.microphone == 1);
    // Kept because SetAuthInfo() recomputes the same tool row later and needs the camera and
    // microphone flags again. Only the value 1 counts as present.
    m_capabilitys.hasCamera = c.camera;
    m_capabilitys.hasMic = c.microphone;
    freshWidgetMirrorTool3Remote();
}

// The row stays as long as one of its three reasons holds. Capabilities and permissions both call
// this after storing their part, so they may arrive in either order.
void MirrorCastDialog::freshWidgetMirrorTool3Remote()
{
    ui->widgetMirrorTool3Remote->setVisible(m_capabilitys.hasCamera == 1 || m_capabilitys.hasMic == 1 || isPermission);
}

// Takes over a full report field by field, then refreshes the widgets from the cached copy.
// screenShotState is logged but not kept.
void MirrorCastDialog::SetRemoteSericeStatusResultMirror(RemoteServiceStatus status)
{
    RemoteServiceStatus &s = m_remoteServiceStatus;
    s.isMute = status.isMute;
    s.isCameraMute = status.isCameraMute;
    s.volume = status.volume;
    s.isSpeakerMute = status.isSpeakerMute;
    s.isChairman = status.isChairman;
    s.isBase = status.isBase;
    s.brightness = status.brightness;
    s.screenNum = status.screenNum;
    s.mirrorProjectScreen = status.mirrorProjectScreen;
    s.homePageState = status.homePageState;
    s.rollBackState = status.rollBackState;
    s.annotationState = status.annotationState;
    // Protects the fixed screen table from an oversized count. The plain fields, screenNum among
    // them, are already stored at this point, so loops over the table elsewhere have to test the
    // limit again before they trust screenNum.
    if (status.screenNum > kMaxMirrorScreens) {
        qWarning() << "SetRemoteSericeStatusResultMirror error: " << status.screenNum;
        return;
    }
    for (int i = 0; i < status.screenNum; ++i) {
        s.screenProperty[i] = status.screenProperty[i];
        qInfo() << "screen" << i << "index" << status.screenProperty[i].index << "screenProperty"
                << status.screenProperty[i].screenProperty;
    }
    qInfo() << "isMute" << s.isMute << "isCameraMute" << s.isCameraMute << "volume" << s.volume << "isSpeakerMute"
            << s.isSpeakerMute << "isChairman" << s.isChairman << "isBase" << s.isBase << "brightness" << s.brightness
            << "screenNum" << s.screenNum << "mirrorProjectScreen" << s.mirrorProjectScreen << "homePageState"
            << s.homePageState << "rollBackState" << s.rollBackState << "annotationState" << s.annotationState
            << "screenShotState" << status.screenShotState;
    syncRemoteSericeStatus();
}

void MirrorCastDialog::SetMicImage(bool muted)
{
    ui->pushButtonMirrorMic->setStyleSheet(DeviceStateLook(muted ? "146_2" : "146"));
    ui->pushButtonMirrorMic->update();
}

void MirrorCastDialog::SetCameraImage(bool off)
{
    ui->pushButtonMirrorCamera->setStyleSheet(DeviceStateLook(off ? "147_2" : "147"));
    ui->pushButtonMirrorCamera->update();
}

// Kind 0 is the primary screen and every other value selects the secondary button. setChecked()
// does not emit clicked(), so no switch request goes to the device.
void MirrorCastDialog::CheckScreenKind(int screenProperty)
{
    if (screenProperty == 0) {
        ui->radioButtonMianScreen->setChecked(true);
    } else {
        ui->radioButtonAuxinliaryScreen->setChecked(true);
    }
}

void MirrorCastDialog::syncRemoteSericeStatus()
{
    const RemoteServiceStatus &s = m_remoteServiceStatus;
    SetMicImage(s.isMute != 0);
    ui->horizontalSliderVolumes->setValue(s.volume);
    ui->horizontalSliderMirrorLuma->setValue(s.brightness);
    SetCameraImage(s.isCameraMute != 0);
    // A choice of screens makes sense only with at least two of them.
    ui->widgetMirrorTool3Screens->setVisible(s.screenNum >= 2);
    if (s.screenNum > kMaxMirrorScreens) {
        qWarning() << "syncRemoteSericeStatus error: " << s.screenNum;
        return;
    }
    // If no entry has the mirrored index, the radio buttons keep their former choice.
    for (int i = 0; i < s.screenNum; ++i) {
        if (s.screenProperty[i].index == s.mirrorProjectScreen) {
            CheckScreenKind(s.screenProperty[i].screenProperty);
        }
    }
    // Has to come after the loop, because it reads the radio button the loop has just set.
    setReverseControlStatus();
}

// Brings touch input and the tool bar in line with the selected screen. On the secondary screen
// touch is switched off, but isReverseControl is left alone, so the user's wish takes effect again
// once the primary screen is back.
void MirrorCastDialog::setReverseControlStatus()
{
    if (ui->radioButtonAuxinliaryScreen->isChecked()) {
        emit signalReverseControlEnabled(false);
        if (m_controller != nullptr) {
            m_controller->CorvalinkMirrorTouchSwitch(false);
        }
        emit setReverseControlStyleSheet();
    } else if (isReverseControl) {
        if (m_controller != nullptr) {
            m_controller->CorvalinkMirrorTouchSwitch(true);
        }
        emit signalReverseControlEnabled(true);
        emit signalReverseControlClicked(true);
    } else {
        emit signalReverseControlClicked(false);
    }
    // These three repeat the cached states, where any value other than zero means on. The single
    // notifications update the same cache, so a refresh does not bring back an older state.
    emit signalMark(m_remoteServiceStatus.annotationState != 0);
    emit signalHome(m_remoteServiceStatus.homePageState != 0);
    emit signalBack(m_remoteServiceStatus.rollBackState != 0);
}

// Handles a click on the tool bar's touch button, passed on by the mirror window.
void MirrorCastDialog::ReverseControlClicked()
{
    // Both conditions are needed: a device with fewer than two screens can toggle touch whatever
    // the radio buttons show.
    if (m_remoteServiceStatus.screenNum >= 2 && ui->radioButtonAuxinliaryScreen->isChecked()) {
        qInfo() << "The secondary screen status cannot be controlled reversely.";
        return;
    }
    // The wish flips first, so that the controller, the button and the tip all get the same new
    // value.
    isReverseControl = !isReverseControl;
    if (m_controller != nullptr) {
        m_controller->CorvalinkMirrorTouchSwitch(isReverseControl);
    }
    emit signalReverseControlClicked(isReverseControl);
    emit signalShowHelpDialog(isReverseControl ? kTipTouchOn : kTipTouchOff);
}

void MirrorCastDialog::SetAuthInfo(ShareAppCastAuthInfo &info)
{
    m_authInfo = info;
    // The moderator role decides whether the permission entry and the button for ending the host
    // role are visible.
    isPermission = vyra::component::IsModerator(info.mirrorAuthValue);
    ui->widgetPermission->setVisible(isPermission);
    ui->pushButtonHostEnd->setVisible(isPermission);
    qInfo() << " SetAuthInfo " << info.mirrorAuthValue;
    // Page 1 holds the client list, which is for moderators. Without the role the panel has to go
    // back to its main page, because the entry that led to the list has just been hidden.
    if (!isPermission) {
        showPageIndex(0);
    }
    freshWidgetMirrorTool3Remote();
}

// Rebuilds the client list from scratch and notes which client is the moderator for
// on_pushButtonHostEnd_clicked().
void MirrorCastDialog::freshListInfo(QList<ShareAppCastClientInfo> &list)
{
    qInfo() << " freshListInfo size " << list.size();
    QListWidget *view = ui->listWidgetInfoList;
    // Painting is held back until all rows are in, so the list does not flicker while it is
    // rebuilt.
    view->setUpdatesEnabled(false);
    view->clear();
    for (ShareAppCastClientInfo &client : list) {
        auto *item = new (std::nothrow) QListWidgetItem();
        if (item == nullptr) {
            continue;
        }
        auto *row = new (std::nothrow) PerssionMenuItemDialog(view, m_controller);
        if (row == nullptr) {
            // Until addItem() the item belongs to this method, so it has to be deleted here. From
            // then on the list owns it.
            delete item;
            continue;
        }
        row->SetDialogParent(parentWidget());
        row->SetItemData(client);
        // The visible text sits in the row widget, so the item itself carries the client name for
        // accessibility tools.
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(client.clientName));
        item->setSizeHint(QSize(view->width(), row->maximumHeight()));
        // The item must be in the list before setItemWidget() can attach a row to it.
        view->addItem(item);
        view->setItemWidget(item, row);
        // With several moderators the last one is kept, and with none the id stays as it was.
        if (vyra::component::IsModerator(client.castAuthValue)) {
            m_hostClientId = client.clientID;
        }
    }
    ui->pushButtonHostEnd->setStyleSheet(
        QStringLiteral("background-color:#4D4D4D;color:#FFFFFF;font-family: 'Microsoft YaHei UI';font-size:16px;"
                       "border-radius:20px;"));
    ui->pushButtonHostEnd->update();
    ui->labelToolInfo->setText(tr("Connected Device (%1)").arg(list.size()));
    view->setUpdatesEnabled(true);
    view->viewport()->update();
}

// Storing the reported state makes the next click toggle from what the device really does.
void MirrorCastDialog::HandleUpdateMicMuteNotify(bool muted)
{
    m_remoteServiceStatus.isMute = muted ? 1 : 0;
    SetMicImage(muted);
}

// The argument says that the camera is on, while the cache and the image work with muted, so the
// value is inverted twice here.
void MirrorCastDialog::HandleUpdateCameraMuteNotfiy(bool cameraOn)
{
    m_remoteServiceStatus.isCameraMute = cameraOn ? 0 : 1;
    SetCameraImage(!cameraOn);
}

// Muting only moves the slider to 0. The cached volume stays, so a volume of 60 comes back as 60
// when the speaker is turned on again.
void MirrorCastDialog::HandleUpdateSpeakerMuteNotify(bool speakerOn)
{
    ui->horizontalSliderVolumes->setValue(speakerOn ? m_remoteServiceStatus.volume : 0);
}

void MirrorCastDialog::HandleUpdateSpeakerVolumeNotify(int volume)
{
    m_remoteServiceStatus.volume = volume;
    ui->horizontalSliderVolumes->setValue(volume);
}

void MirrorCastDialog::HandleRemoteBrightnessStatusNotify(int brightness)
{
    m_remoteServiceStatus.brightness = brightness;
    ui->horizontalSliderMirrorLuma->setValue(brightness);
}

void MirrorCastDialog::HandleDevConfStatusNotify(int confState) { ui->pushButtonLeaveMeeting->setVisible(confState == 1); }

// Becoming chairman shows the leave button, but losing the role does not hide it; hiding is left
// to HandleDevConfStatusNotify().
void MirrorCastDialog::HandleUpdateChairManNotify(int chairman)
{
    m_remoteServiceStatus.isChairman = chairman;
    if (chairman != 0) {
        ui->pushButtonLeaveMeeting->setVisible(true);
    }
}

// Cached as well as signalled, since setReverseControlStatus() emits the mark state again from the
// cache. The home and back notifications below work the same way.
void MirrorCastDialog::HandleRemoteAnnotationStatusNotify(int state)
{
    m_remoteServiceStatus.annotationState = state;
    emit signalMark(state != 0);
}

void MirrorCastDialog::HandleRemoteHomeStatusNotify(int state)
{
    m_remoteServiceStatus.homePageState = state;
    emit signalHome(state != 0);
}

void MirrorCastDialog::HandleRemoteBackStatusNotify(int state)
{
    m_remoteServiceStatus.rollBackState = state;
    emit signalBack(state != 0);
}

// Applies a switch that the device has carried out. This is where mirrorProjectScreen changes
// after a request from SwitchToScreens().
void MirrorCastDialog::HandleRemoteScreenSwitchStatusNotify(int screen)
{
    RemoteServiceStatus &s = m_remoteServiceStatus;
    if (s.screenNum > kMaxMirrorScreens) {
        qWarning() << "HandleRemoteScreenSwitchStatusNotify error: " << s.screenNum;
        return;
    }
    // A repeated report of the same screen must not show the tip again or send another touch
    // command.
    if (screen == s.mirrorProjectScreen) {
        return;
    }
    s.mirrorProjectScreen = screen;
    for (int i = 0; i < s.screenNum; ++i) {
        if (s.screenProperty[i].index == screen) {
            CheckScreenKind(s.screenProperty[i].screenProperty);
            isShowTips(s.screenProperty[i].screenProperty == 0);
        }
    }
    // Read after the loop, which may have moved the selection. An unknown index leaves the former
    // screen kind in force.
    const bool primary = ui->radioButtonMianScreen->isChecked();
    emit signalReverseControlEnabled(primary);
    if (m_controller != nullptr) {
        // Touch needs both the primary screen and the user's wish.
        m_controller->CorvalinkMirrorTouchSwitch(primary && isReverseControl);
    }
    emit signalReverseControlClicked(isReverseControl);
    // The style for the secondary screen follows the status signal, the same order as in
    // mirrorDialogShow().
    if (!primary) {
        emit setReverseControlStyleSheet();
    }
}

// Tips are shown only while the panel is open, so a switch made elsewhere does not bring one up
// over the picture.
void MirrorCastDialog::isShowTips(bool primary)
{
    if (isVisible()) {
        emit signalShowHelpDialog(ScreenTipFor(primary, isReverseControl));
    }
}

// Asks the device for a screen of the wanted kind, 0 for primary and 1 for secondary. With index 3
// as primary, index 7 as secondary and 3 mirrored, the secondary button requests 7, while the
// primary button only shows tip 3. The name is used in the warning alone.
void MirrorCastDialog::SwitchToScreens(bool primary, const char *name)
{
    const RemoteServiceStatus &s = m_remoteServiceStatus;
    if (s.screenNum > kMaxMirrorScreens) {
        qWarning() << name << "error: " << s.screenNum;
        return;
    }
    for (int i = 0; i < s.screenNum; ++i) {
        const int kind = s.screenProperty[i].screenProperty;
        if (primary ? kind != 0 : kind != 1) {
            continue;
        }
        // The device has not confirmed a switch yet: asking again for the mirrored screen is refused.
        if (s.screenProperty[i].index == s.mirrorProjectScreen) {
            emit signalShowHelpDialog(kTipTooManyAttempts);
            return;
        }
        if (m_controller != nullptr) {
            m_controller->MirrorSwitchScreen(s.screenProperty[i].index);
        }
    }
}

// Flips the cached state before the device answers, so a second quick click asks for the opposite.
// The image waits for HandleUpdateMicMuteNotify(). The camera button works the same way.
void MirrorCastDialog::on_pushButtonMirrorMic_clicked()
{
    m_remoteServiceStatus.isMute = m_remoteServiceStatus.isMute == 1 ? 0 : 1;
    if (m_controller != nullptr) {
        m_controller->SetRemoteMicMute(m_remoteServiceStatus.isMute != 0);
    }
}

void MirrorCastDialog::on_pushButtonMirrorCamera_clicked()
{
    m_remoteServiceStatus.isCameraMute = m_remoteServiceStatus.isCameraMute == 1 ? 0 : 1;
    if (m_controller != nullptr) {
        m_controller->SetRemoteCameraMute(m_remoteServiceStatus.isCameraMute != 0);
    }
}

void MirrorCastDialog::on_radioButtonMianScreen_clicked() { SwitchToScreens(true, "on_radioButtonMianScreen_clicked"); }

void MirrorCastDialog::on_radioButtonAuxinliaryScreen_clicked()
{
    SwitchToScreens(false, "on_radioButtonAuxinliaryScreen_clicked");
}

// The mirror window uses the chairman state to choose between the two leave questions.
void MirrorCastDialog::on_pushButtonLeaveMeeting_clicked() { emit signalLeaveMeeting(m_remoteServiceStatus.isChairman); }

// Fetches the clients anew on each click, so the page shows the current list. Without a controller
// it opens with no entries.
void MirrorCastDialog::on_pushButtonPermission_clicked()
{
    std::vector<ShareAppCastClientInfo> clients;
    if (m_controller != nullptr) {
        m_controller->GetCastClientAuthList(clients);
    }
    QList<ShareAppCastClientInfo> list;
    for (const ShareAppCastClientInfo &c : clients) {
        list.append(c);
    }
    showPageIndex(1);
    freshListInfo(list);
}

void MirrorCastDialog::on_pushButtonBack_clicked() { showPageIndex(0); }

void MirrorCastDialog::on_pushButtonHostEnd_clicked()
{
    auto *confirm = new (std::nothrow) ReConfirmation(parentWidget(), TIPS_RELEASE_HOST_EXITS_PERMISSIONS);
    if (!vyra::component::AcceptedModally(confirm, this) || m_controller == nullptr) {
        return;
    }
    qInfo().noquote() << QStringLiteral("SetCastAuth clientID:%1; mirrorAuthValue :%2")
                             .arg(m_hostClientId)
                             .arg(m_authInfo.mirrorAuthValue);
    // Addressed to the moderator found by the last freshListInfo(). The value sent is this
    // client's own mirrorAuthValue with the host role toggled.
    m_controller->SetCastAuth(m_hostClientId, vyra::component::kCastAuthHost,
                              vyra::component::Toggle(m_authInfo.mirrorAuthValue, vyra::component::kHostRole));
}

void MirrorCastDialog::resizeWindow() {}

// Turns a left-button release on a slider into a command. The value comes from the mouse position,
// not from the slider, which may have moved by just one page step. The slider itself is not set
// here; the device's notification moves it.
bool MirrorCastDialog::eventFilter(QObject *obj, QEvent *e)
{
    const bool volume = obj == ui->horizontalSliderVolumes;
    // The event type is tested before the cast, since only then is the event known to be a
    // QMouseEvent.
    if ((volume || obj == ui->horizontalSliderMirrorLuma) && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        auto *slider = static_cast<QSlider *>(obj);
        const int value = SliderValueAt(*slider, static_cast<QMouseEvent *>(e)->localPos().x());
        if (m_controller != nullptr) {
            if (volume) {
                qInfo() << "set volume value = " << value;
                m_controller->SetRemoteSpeakerVolume(value);
            } else {
                qInfo() << "set Brightness value = " << value;
                m_controller->SetRemoteBrightness(value);
            }
        }
    }
    // The event goes on to the slider, which still has to end its own drag.
    return QVDialog::eventFilter(obj, e);
}

// Escape is left to the mirror window. The base class is not called, because a QDialog would close
// itself on Escape.
void MirrorCastDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        emit signalShowNormal(e);
    }
    e->accept();
}

void MirrorCastDialog::mouseMoveEvent(QMouseEvent *e) { QWidget::mouseMoveEvent(e); }
