/* The audio output notice: while the PC's audio is projected, a small always-on-top window in
 * the bottom-right corner of the primary screen that names the audio device to select when the
 * projection audio device stopped being the output; it hides again when the device is back.
 * DefaultOutput holds the audio-device questions of the GUI (the PC's audio outputs). */
#ifndef CORVALINK_AIDS_AUDIO_RECOGNITION_DIALOG_H
#define CORVALINK_AIDS_AUDIO_RECOGNITION_DIALOG_H

#include <QString>
#include <QStringList>

#include "QVDialog.h"
#include "ui_AudioRecognitionDialog.h"

class AudioRecognitionDialog : public QVDialog, public Ui::AudioRecognitionDialogClass {
    Q_OBJECT
public:
    explicit AudioRecognitionDialog(QWidget *parent);
    ~AudioRecognitionDialog() override;

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    /* A device name shows the notice naming it; an empty one hides it; nothing while disabled. */
    void slotShowInfo(QString deviceName);
    /* Hides the notice and lets later reports through (true) or not (false). */
    void slotSetAudioRecognitionThreadStates(bool state = false);
    void resizeWindow() override;

private:
    void moveToCorner();

    bool m_enabled = false;
};

class DefaultOutput {
public:
    /* Nothing to prepare on this system: an empty text. */
    static QString InitDeviceAudio();
    /* The product's own audio device: the name holds "Corvalink" but not "Speakerphone"
     * (both as written). */
    static bool isCorvalinkKeyDevice(QString deviceName);
    /* How many audio outputs the PC has: 0 without sound support. */
    static int GetOutputDeviceCount();
    /* The names of the PC's audio outputs in the system's order: empty without sound support. */
    static QStringList GetOutputDeviceList();
    /* The name of the default audio output: empty when there is none. */
    static QString GetDefaultOutputDevice();
};

#endif
