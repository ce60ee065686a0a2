/* The mirror-control tool-bar message the device sends: which of its two buttons it reports on
 * and whether that button is usable. */
#ifndef CORVALINK_TOOL_BAR_STATUS_H
#define CORVALINK_TOOL_BAR_STATUS_H

#include <QByteArray>

namespace mainwindow {

enum class ToolBarButton { None, Home, Back };

struct ToolBarStatus {
    ToolBarButton button = ToolBarButton::None;
    int isValid = 0;
};

/* Reads {"toolBarStatus": {"homeButton": {"isValid": n}, "backButton": {"isValid": n}}}. The home
 * button wins when both are present; a button object that is not a non-empty object does not
 * count. "isValid" is 0 unless it is a whole number within int. Anything that is not such a JSON
 * object reports no button. */
ToolBarStatus ParseToolBarStatus(const QByteArray &json);

}  // namespace mainwindow

#endif
