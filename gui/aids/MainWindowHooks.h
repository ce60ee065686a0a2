/* The main window's plain members that the connection aids call. The main window installs them
 * right after it constructs a window; a window without a hook logs a warning and goes on. */
#ifndef CORVALINK_AIDS_MAIN_WINDOW_HOOKS_H
#define CORVALINK_AIDS_MAIN_WINDOW_HOOKS_H

#include <QString>

#include <functional>

struct AssociationHooks {
    /* Shows a code in the code boxes as completion (typed part normal, rest grey); empty removes it. */
    std::function<void(const QString &code)> showCodeCompletion;
    /* Fills every code box with a complete code. */
    std::function<void(const QString &code)> fillProjectionCode;
    /* Places the suggestion popup under the code boxes and lets it rescale. */
    std::function<void()> moveAssociationDialog;
    /* Sets how many code characters count as typed. */
    std::function<void(int count)> setTypedCount;
};

#endif
