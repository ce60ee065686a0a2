/* The program's look and languages, set up by the entry before any window exists. */
#ifndef CORVALINK_APP_LOOK_H
#define CORVALINK_APP_LOOK_H

class QApplication;

namespace vyra::client {

/* Applies the style sheet ":/qss/Corvalink.qss" to the whole application (without one when it
 * cannot be read) and installs the program's and the shared dialogs' translators; their
 * catalogues ":/qm/Corvalink_zh_CN.qm" and ":/qm/CorvalinkComponent_zh_CN.qm" are loaded only
 * for the Chinese language setting (1), so any other setting shows the source texts. Calling it
 * again replaces what an earlier call installed. Returns whether the sheet was applied. */
bool InstallAppLook(QApplication &app, int language);

}  // namespace vyra::client

#endif
