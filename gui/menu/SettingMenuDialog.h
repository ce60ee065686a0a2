/* The drop-down menu under the main window's "more" button: Setting, Logs (or Customer Service
 * and Upload Logs where log upload is offered), Diagnosis and About. Each entry calls the
 * matching slot of the main window; the menu asks to be hidden (leaveOut) when the mouse is
 * pressed anywhere else in the program, when the keyboard goes to a window other than the menu
 * and its main window, or a key is pressed. */
#ifndef CORVALINK_MENU_SETTING_MENU_DIALOG_H
#define CORVALINK_MENU_SETTING_MENU_DIALOG_H

#include "QVDialog.h"
#include "ui_SettingMenuDialog.h"

class QEvent;
class QKeyEvent;
class QMouseEvent;

class SettingMenuDialog : public QVDialog, public Ui::SettingMenuDialog {
    Q_OBJECT
public:
    explicit SettingMenuDialog(QWidget *parent);
    ~SettingMenuDialog() override;

    void showDialog();
    /* The About entry with or without the red dot of a newer version. */
    void setUpdateRedDot(bool red);

signals:
    void leaveOut();

public slots:
    void on_pushButtonAbout_clicked();
    void on_pushButtonLogInfo_clicked();
    void on_pushButtonSetting_clicked();
    void on_pushButtonCustomer_clicked();
    void on_pushButtonUpdateLogs_clicked();
    void on_pushButtonDeviceInfo_clicked();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    /* Calls the main window's slot of an entry, after leaveOut when asked to. */
    void openFromParent(const char *slot, bool leaveFirst);

    /* A press of the mouse in the program while the menu is shown: outside the menu it folds the
     * menu away; on the button that opens the menu it is taken, so that the button's click does
     * not open the menu again at once. True when the press is taken. */
    bool pressWhileShown(QObject *obj, QMouseEvent *e);

    QWidget *m_parent;
};

#endif
