/* The desktop's on-screen keyboard, offered beside the code entry: where its program is, whether
 * it can be started, and starting it (detached). */
#ifndef CORVALINK_MAINWINDOW_ON_SCREEN_KEYBOARD_H
#define CORVALINK_MAINWINDOW_ON_SCREEN_KEYBOARD_H

#include <QString>

/* The keyboard program found on PATH; empty when there is none. */
QString getOskPath();
/* Whether that program exists and is executable. */
bool isOskAvailable();
/* Starts the keyboard; the outcome is only logged. */
void showOnScreenKeyboardOsk();

#endif
