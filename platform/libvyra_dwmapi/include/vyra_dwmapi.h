/* The desktop compositor query the client asks before it makes a window translucent. On this
 * system a compositing manager is present when some client owns the X selection
 * "_NET_WM_CM_S<n>" of the default screen n of the display named by DISPLAY; without one a
 * translucent window would show black where it should be see-through. */
#ifndef VYRA_DWMAPI_H
#define VYRA_DWMAPI_H

#include "libvyra_dwmapi_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets *enabled to 1 when a compositing manager runs on the display, else 0, and returns 0.
 * Returns -1 (and leaves *enabled alone) when enabled is null or the display cannot be opened. */
VYRA_DWMAPI_API int DwmIsCompositionEnabled(int *enabled);

#ifdef __cplusplus
}
#endif

#endif
