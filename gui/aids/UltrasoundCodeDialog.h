/* The panel of projection codes found without typing: the code heard by the ultrasonic scan (top
 * left) and the codes of the nearby search, two per row, each a button that hands its code to
 * the main window. A frameless child of the main window, which feeds it codes, rate and sizes,
 * places it and shows it; the fold-up button and any change of a screen's density hide it. */
#ifndef CORVALINK_AIDS_ULTRASOUND_CODE_DIALOG_H
#define CORVALINK_AIDS_ULTRASOUND_CODE_DIALOG_H

#include <QSize>
#include <QString>
#include <QStringList>

#include "QVDialog.h"
#include "ui_UltrasoundCodeDialog.h"

class QLabel;
class QPushButton;
class QShowEvent;

class UltrasoundCodeDialog : public QVDialog, public Ui::UltrasoundCodeDialog {
    Q_OBJECT
public:
    explicit UltrasoundCodeDialog(QWidget *parent);
    ~UltrasoundCodeDialog() override;

    /* Stores the nearby codes (nothing is redrawn until the grid is rebuilt). */
    void setProjectCodes(QStringList projectCodes);
    /* Stores the code heard by ultrasound; empty for none. */
    void setUltrasoundCode(QString ultrasoundCode);
    /* The display rate every scaled size uses; 0.0 keeps the previous one. */
    void setRate(double rate);
    /* Code buttons take the reference button's size and font pixel size. */
    void setProjectCodeSize(QPushButton *reference);
    /* The fold-up button's side is the reference button's width. */
    void setPushButtonPackUpSize(QPushButton *reference);
    /* Pixel size of the header label, the Refresh button and the no-device label. */
    void setFontPixelSize(int size);

signals:
    void signalSendProjectCode(QString code);
    void signalHideUltrasonicWave();

public slots:
    void slotShowProjectCodes();
    void slotClickProjectCode();
    void on_pushButtonRefresh_clicked();
    void on_pushButtonPackUp_clicked();
    void desktopResizeEvent() override;

public:
    /* Sized by the main window (rate, reference buttons), never from recorded design values:
     * the base rescale, which screen and density changes call, leaves the panel alone. */
    void resizeWindow() override;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void clearProjectCodes();
    QPushButton *createCodeButton(const QString &code);
    void handleNoProjectionCodes(bool none);
    /* The codes shown: the nearby list plus the ultrasonic code when the list lacks it. */
    int distinctCodeCount() const;
    QString codeButtonSheet(const QString &picture) const;

    QStringList m_structProjectCodes;
    QString m_ultrasoundCode;
    QLabel *m_label = nullptr;
    int m_panelHeight = 58;
    int m_fontSize = 14;
    int m_scrollBarWidth = 4;
    int m_scrollHandleHeight = 149;
    double m_rate = 0.0;
    int m_headerHeight = 25;
    int m_packUpSide = 13;
    int m_labelFontSize = 12;
    QSize m_size;

    friend class UltrasoundCodeDialogProbe;
};

#endif
