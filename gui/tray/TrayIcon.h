/* The client's notification-area icon with its styled context menu: push buttons laid out
 * vertically (Setting, Logs or Customer Service and Upload Logs, Diagnosis, About, Exit), each
 * calling a slot of the main window, rebuilt when the display scale changes. */
#ifndef CORVALINK_TRAY_TRAY_ICON_H
#define CORVALINK_TRAY_TRAY_ICON_H

#include <QSize>
#include <QSystemTrayIcon>

#include "CommenMethod.h"

class QMenu;
class QPushButton;
class QVBoxLayout;

class TrayIcon : public QSystemTrayIcon, public CommenMethod {
    Q_OBJECT
public:
    TrayIcon(const QString &title, QObject *parent);
    ~TrayIcon() override;

    /* Rebuilds the menu when the display scale changed. */
    void resizeMenu();
    void setAboutRedDot(bool red);
    /* 1: a freshly built full menu; 0: no context menu; other values nothing. */
    void setMenuMode(int mode);

    /* Whether the desktop has a notification area now (it can come and go). */
    static bool trayAvailable();
    /* Seam: 1 or 0 stands in for the desktop's answer; -1 asks the desktop again. */
    static void setTrayAvailableForTest(int available);

    /* The current menu, its entry count and About entry, for the tests. */
    QMenu *currentMenu() const { return menu; }
    int entryCount() const { return itemCount; }
    QPushButton *aboutEntry() const { return aboutButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void populateMenu(QVBoxLayout *layout, const QSize &entry);
    QPushButton *createMenuButton(const QString &objectName, const QString &text, const QSize &size,
                                  QVBoxLayout *layout);

    double menuRate = 0.0;
    QMenu *menu = nullptr;
    int itemCount = 5;
    QPushButton *aboutButton = nullptr;
};

#endif
