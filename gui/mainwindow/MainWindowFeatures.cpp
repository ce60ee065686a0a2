// The window's feature handlers (code entry, session and sharing, remote controller, mirror,
// menus and errors) before those features are built: each does nothing yet. The slots keep their
// places in the window's fixed table, and the forms' buttons are bound to them by name.
#include "MainWindow.h"

void MainWindow::slotPushButtonSetCode() {}
