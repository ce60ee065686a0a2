/* Window display affinity: which of the client's windows screen capture must leave out. A
 * window is named by its native id (an X window id here). The client's own capture asks
 * GetWindowDisplayAffinity for each window it would copy; nothing outside the process sees the
 * setting, so other programs' screenshots still show the window. */
#ifndef VYRA_USER32_H
#define VYRA_USER32_H

#include <stdint.h>

#include "libvyra_user32_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WDA_NONE 0x00000000u
#define WDA_MONITOR 0x00000001u
#define WDA_EXCLUDEFROMCAPTURE 0x00000011u

/* Records the affinity of window (WDA_NONE forgets it). 1 on success; 0 for window 0 or an
 * affinity other than the three above. */
VYRA_USER32_API int SetWindowDisplayAffinity(uint64_t window, uint32_t affinity);

/* The recorded affinity of window (WDA_NONE when none). 1 on success; 0 for window 0 or a null
 * result place. */
VYRA_USER32_API int GetWindowDisplayAffinity(uint64_t window, uint32_t *affinity);

#ifdef __cplusplus
}
#endif

#endif
