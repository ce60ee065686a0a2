/*
 * The PC's WLAN as the client needs it: how many WLAN interfaces there are, whether the first
 * one's radio is switched on in software, switching it on, and whether the system has WLAN
 * support at all (the feature level that version gates ask).
 *
 * Interfaces are the kernel's wireless network interfaces (/sys/class/net/<name>/phy80211),
 * taken in interface-index order; "the first interface" is the one with the lowest index. The
 * radio state is the soft-block state of the rfkill switch of the interface's wireless device.
 * Switching needs the right to write that switch (root), or NetworkManager's wireless switch
 * over the system bus (allowed to desktop users by its policy); without either it fails.
 * Every call reads the system afresh; any thread may call.
 */
#ifndef VYRA_WLAN_H
#define VYRA_WLAN_H

#include <stdint.h>

#include "libvyra_wlan_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define VYRA_WLAN_OK 0
#define VYRA_WLAN_ERR_PARAM (-1)       /* null or out-of-range argument */
#define VYRA_WLAN_ERR_UNSUPPORTED (-2) /* no WLAN support in the kernel (no wireless class) */
#define VYRA_WLAN_ERR_NO_INTERFACE (-3)
#define VYRA_WLAN_ERR_DENIED (-4)      /* neither the switch nor NetworkManager would change the radio */
#define VYRA_WLAN_ERR_IO (-5)          /* a state that could not be read */

/* Radio states. */
#define VYRA_WLAN_RADIO_UNKNOWN 0
#define VYRA_WLAN_RADIO_ON 1
#define VYRA_WLAN_RADIO_OFF 2

/* The newest feature level; VyraWlanFeatureLevel reports it when the kernel has WLAN support. */
#define VYRA_WLAN_FEATURE_LEVEL_NEWEST 10

/* Number of WLAN interfaces (any state) into *count. */
VYRA_WLAN_API int VyraWlanInterfaceCount(uint32_t *count);

/* Software radio state of the first interface: VYRA_WLAN_RADIO_ON or _OFF, or _UNKNOWN when
 * its device has no rfkill switch. */
VYRA_WLAN_API int VyraWlanGetRadioState(uint32_t *state);

/* Sets the software radio state of the first interface (VYRA_WLAN_RADIO_ON or _OFF). */
VYRA_WLAN_API int VyraWlanSetRadioState(uint32_t state);

/* Number of WLAN interfaces whose device supports both peer-to-peer roles (P2P group owner and
 * P2P client), asked of the kernel's wireless configuration interface (nl80211). */
VYRA_WLAN_API int VyraWlanP2pInterfaceCount(uint32_t *count);

/* One WLAN interface as the radio-state question needs it. */
#define VYRA_WLAN_IF_NAME_LEN 16
typedef struct VyraWlanInterfaceState {
    char name[VYRA_WLAN_IF_NAME_LEN]; /* the kernel's interface name, NUL-terminated */
    uint8_t ready;                    /* 1: the interface is administratively up */
    uint8_t softOn;                   /* 1: its device's kill switch is not soft-blocked */
    uint8_t hardOn;                   /* 1: its device's kill switch is not hard-blocked */
    uint8_t hasSwitch;                /* 0: the device has no kill switch (on and off both 1) */
} VyraWlanInterfaceState;

/* The WLAN interfaces in interface-index order, at most cap of them, into out; their number
 * into *count. A switch state that cannot be read counts as blocked. */
VYRA_WLAN_API int VyraWlanListInterfaces(VyraWlanInterfaceState *out, uint32_t cap, uint32_t *count);

/* VYRA_WLAN_FEATURE_LEVEL_NEWEST with WLAN support, 0 without. */
VYRA_WLAN_API uint32_t VyraWlanFeatureLevel(void);

#ifdef __cplusplus
}
#endif

#endif
