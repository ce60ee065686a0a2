#include "AudioRecognitionDialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include "vyra_mmdevice.h"
#include "vyra_vdev.h"

namespace {

// The name a user picks the device by. The projection device's speaker is described to the sound
// server as an endpoint of the device ("VyraSpeakerphone(App) (Sonelle(App))", so that the BYOM
// check finds its speakerphone): the notice names the device itself, as the help does. Other
// names are the user's own devices' and stand as the sound server gives them.
QString DeviceNameForUser(const QString &name)
{
    return name == QLatin1String(VYRA_VDEV_AUDIO_SPEAKER_DESCRIPTION) ? QStringLiteral(VYRA_VDEV_AUDIO_FRIENDLY) : name;
}

}  // namespace

AudioRecognitionDialog::AudioRecognitionDialog(QWidget *parent) : QVDialog(parent)
{
    m_enabled = false;
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    // 0x40841: a cover window without frame that stays on top.
    setWindowFlags(Qt::CoverWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    saveChildrenInfo();
}

AudioRecognitionDialog::~AudioRecognitionDialog() = default;

void AudioRecognitionDialog::on_pushButtonExit_clicked() { reject(); }

void AudioRecognitionDialog::on_pushButtonOK_clicked() { reject(); }

void AudioRecognitionDialog::moveToCorner()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        qWarning() << "no primary screen for the audio notice";
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.right() - width() + 1, area.bottom() - height() + 1);
}

void AudioRecognitionDialog::slotShowInfo(QString deviceName)
{
    if (!m_enabled) {
        return;
    }
    if (deviceName.isEmpty()) {
        hide();
        return;
    }
    labelFailTip->setText(tr("The audio output is abnormal. You are advised to set the audio adapter to %1.")
                              .arg(DeviceNameForUser(deviceName)));
    showNormal();
    activateWindow();
    moveToCorner();
    resizeWindow();
    moveToCorner();
    raise();
    repaint();
}

void AudioRecognitionDialog::slotSetAudioRecognitionThreadStates(bool state)
{
    qInfo() << "slotSetAudioRecognitionThreadStates" << (state ? "true" : "false");
    hide();
    m_enabled = state;
}

void AudioRecognitionDialog::resizeWindow()
{
    QVDialog::resizeWindow();
    if (isVisible() && !m_dragging) {
        moveToCorner();
        activateWindow();
        raise();
        repaint();
    }
}

QString DefaultOutput::InitDeviceAudio()
{
    qInfo() << "InitDeviceAudio";
    return QString();
}

bool DefaultOutput::isCorvalinkKeyDevice(QString deviceName)
{
    qInfo() << "isCorvalinkKeyDevice";
    if (!deviceName.contains(QStringLiteral("Corvalink"), Qt::CaseSensitive)) {
        qInfo() << "It is not Corvalink";
        return false;
    }
    if (deviceName.contains(QStringLiteral("Speakerphone"), Qt::CaseSensitive)) {
        qInfo() << "It is Corvalink BYOM";
        return false;
    }
    return true;
}

int DefaultOutput::GetOutputDeviceCount()
{
    int count = 0;
    const int ret = VyraAudioOutputCount(&count);
    if (ret != VYRA_MMDEVICE_OK) {
        qWarning() << "GetOutputDeviceCount failed: " << ret;
        return 0;
    }
    qInfo() << "GetOutputDeviceCount " << count;
    return count;
}

QStringList DefaultOutput::GetOutputDeviceList()
{
    QStringList names;
    const int count = GetOutputDeviceCount();
    for (int i = 0; i < count; ++i) {
        char name[VYRA_MMDEVICE_NAME_SIZE];
        const int ret = VyraAudioOutputName(i, name, sizeof(name));
        if (ret != VYRA_MMDEVICE_OK) {
            // The outputs changed between the two reads: what was read so far stands.
            qWarning() << "GetOutputDeviceList failed: " << ret;
            break;
        }
        names << QString::fromUtf8(name);
    }
    return names;
}

QString DefaultOutput::GetDefaultOutputDevice()
{
    int index = 0;
    int ret = VyraAudioOutputDefault(&index);
    char name[VYRA_MMDEVICE_NAME_SIZE];
    if (ret == VYRA_MMDEVICE_OK) {
        ret = VyraAudioOutputName(index, name, sizeof(name));
    }
    if (ret != VYRA_MMDEVICE_OK) {
        qInfo() << "GetDefaultOutputDevice: no default output " << ret;
        return QString();
    }
    qInfo() << "GetDefaultOutputDevice " << name;
    return QString::fromUtf8(name);
}
