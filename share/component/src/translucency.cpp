// On X11 a translucent window is drawn see-through only by a compositing manager; without one
// its transparent corners come out black, so the dialogs then take the square opaque frame.
#include <QGuiApplication>

#include "Config.h"
#include "qvdialog_internal.h"
#include "vyra_dwmapi.h"

namespace vyra::component {

bool TranslucentWindowsSupported()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    int enabled = 0;
    return DwmIsCompositionEnabled(&enabled) == 0 && enabled == 1;
}

}  // namespace vyra::component

// The configuration answers as the windows decide.
bool Config::isSupportTranslucent() const { return vyra::component::TranslucentWindowsSupported(); }
