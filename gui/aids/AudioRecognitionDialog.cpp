#include "AudioRecognitionDialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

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
    labelFailTip->setText(
        tr("The audio output is abnormal. You are advised to set the audio adapter to %1.").arg(deviceName));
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
