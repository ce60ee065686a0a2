// Windows of the program that belong to another one: the drop-down menu, the settings tip and the
// error toast. Their window flags say frameless dialog or cover window, which an X window manager
// takes for ordinary windows of their own (a task-bar button each, the keyboard focus on every
// appearance); there they also carry the kind a desktop expects of them.
#ifndef CORVALINK_POPUP_WINDOW_H
#define CORVALINK_POPUP_WINDOW_H

#include <Qt>

class QWidget;

enum class PopupKind {
    Menu,   // a drop-down menu: takes the keyboard while it is open
    Tip,    // a tooltip: never takes the keyboard
    Notice  // a notification: never takes the keyboard
};

// The flags to add to the window's own: on X11 a tip and a notice never take the focus.
Qt::WindowFlags PopupWindowFlags(PopupKind kind);

// Sets what the flags cannot say, before the window is mapped (from its show event): the X11
// window type (popup menu, tooltip, notification), its owner (the parent's window) and its place
// outside the task bar and the pager. Nothing on other window systems.
void MarkPopupWindow(QWidget *window, PopupKind kind);

#endif
