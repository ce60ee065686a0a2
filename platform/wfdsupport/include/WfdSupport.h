/*
 * The Wi-Fi display support library: whether this PC's WLAN can carry a Wi-Fi display
 * (Miracast) session. The client loads it by its absolute path in the program folder and looks
 * the function up by name.
 *
 * Here a Wi-Fi display needs a WLAN device that takes both peer-to-peer roles (P2P group owner
 * and P2P client), as the kernel's wireless configuration interface reports them.
 */
#ifndef VYRA_WFD_SUPPORT_H
#define VYRA_WFD_SUPPORT_H

#include <stdbool.h>

#include "WfdSupport_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name the client looks up. */
#define WFD_SUPPORT_FUNCTION "IsMiracastSupportedByWlan"

typedef bool (*IsMiracastSupportedByWlanFunc)(void);

/* True when a WLAN interface supports both peer-to-peer roles. */
WFDSUPPORT_API bool IsMiracastSupportedByWlan(void);

#ifdef __cplusplus
}
#endif

#endif
