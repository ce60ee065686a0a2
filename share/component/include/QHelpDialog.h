/* The client's transient tip: one line of white text on a dark rounded panel near the bottom
 * centre of the screen its parent window stands on, hidden 5 seconds after the last text. Shown
 * for an SDK error code, a tip id, or any text. */
#ifndef VYRA_SHARE_QHELP_DIALOG_H
#define VYRA_SHARE_QHELP_DIALOG_H

#include <QMap>
#include <QString>

#include "QVDialog.h"
#include "corvalink_sdk_types.h"
#include "libvyra_share_component_export.h"

class QTimer;

namespace Ui {
class QHelpDialog;
}

/* Tip ids; each has one text. Other int values are ids without a text. */
enum HELPDIALOGBYOMTIPS : int {
    HELP_TIP_OPEN_IN_BROWSER = 0,
    HELP_TIP_UPLOAD_NEEDS_APPROVAL = 1,
    HELP_TIP_AUTHORIZATION_REQUESTED = 2,
    HELP_TIP_TOO_MANY_ATTEMPTS = 3,
    HELP_TIP_PRIMARY_TOUCH_ENABLED = 4,
    HELP_TIP_SECONDARY_TOUCH_DISABLED = 5,
    HELP_TIP_TOUCH_ENABLED = 6,
    HELP_TIP_TOUCH_DISABLED = 7,
    HELP_TIP_SECONDARY_SHOWN = 8,
    HELP_TIP_PRIMARY_SHOWN = 9,
    HELP_TIP_SCREEN_SHARED = 10,
    HELP_TIP_KEY_REINSERT = 11,
    HELP_TIP_SHARING_NO_MIRROR = 12,
    HELP_TIP_MIRROR_RESOLUTION_LOW = 13,
    HELP_TIP_MIRRORING_NO_SHARE = 14,
    HELP_TIP_APP_NEEDS_APPROVAL = 15,
    HELP_TIP_ENABLE_ULTRASOUND = 16,
    HELP_TIP_SCREEN_CHANGED_RESTART = 17,
};

class VYRA_SHARE_COMPONENT_API QHelpDialog : public QVDialog {
    Q_OBJECT
public:
    explicit QHelpDialog(QWidget *parent = nullptr);
    ~QHelpDialog() override;

    /* Shows text; an empty text is ignored with a warning. */
    void setCustomText(const QString &text);
    /* Shows the tip of err; false (nothing shown) when err has none. */
    bool SetTipsErrorCode(device::vyra::ShareAppErr err);
    /* Shows the tip of id; nothing for an id without one. */
    void SetTipsID(HELPDIALOGBYOMTIPS id);
    /* Puts text into the label (fitting the window to it while hidden). */
    void SetCode(QString &text);
    /* Style sheets for rate, the current text and the placement. */
    void resizeWindowRate(double rate);
    /* 0 when the tip belongs on the primary screen, 1 otherwise. */
    int screenNumber();

public slots:
    void resizeWindow() override;
    void slotDisappear();

protected:
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void showTips();

    Ui::QHelpDialog *ui;
    QMap<device::vyra::ShareAppErr, QString> m_mapErrorTips;
    QMap<HELPDIALOGBYOMTIPS, QString> m_mapByomTips;
    QTimer *m_disappearTimer;
    QString m_curStringTips;
    QWidget *m_parentWidget;
};

#endif
