/*
 * Wi-Fi Direct (P2P) as this machine offers it: wpa_supplicant's control interface. One handle
 * is one connection to one control socket: commands go out on it and the daemon's events come
 * back, parsed, to the subscribers on the handle's own event thread.
 *
 * Subscribing and unsubscribing never wait for the event thread, so both may be called from a
 * subscriber itself or under the caller's own lock; an event already being delivered when its
 * subscriber leaves may still arrive once. VyraP2pClose waits for the event thread: call it
 * with no lock held that a subscriber takes.
 *
 * Results: 0 success, otherwise one of the VYRA_P2P_E_* codes.
 */
#ifndef VYRA_P2P_H
#define VYRA_P2P_H

#include <stdint.h>

#include "libvyra_p2p_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_P2P_OK 0
#define VYRA_P2P_E_PARAM (-1)    /* null handle or argument, a text with unsafe characters */
#define VYRA_P2P_E_CONNECT (-2)  /* the control socket cannot be reached */
#define VYRA_P2P_E_COMMAND (-3)  /* the daemon refused or did not answer the command */
#define VYRA_P2P_E_RESOURCE (-4) /* no memory, thread or descriptor */

#define VYRA_P2P_ADDR_LEN 18     /* "aa:bb:cc:dd:ee:ff" with its NUL */
#define VYRA_P2P_NAME_LEN 128    /* device names are at most 32 bytes; escapes widen them */
#define VYRA_P2P_IFNAME_LEN 32
#define VYRA_P2P_IP_LEN 46

/* Kinds of events. */
#define VYRA_P2P_EV_DEVICE_FOUND 1   /* addr, name, isNew */
#define VYRA_P2P_EV_DEVICE_LOST 2    /* addr */
#define VYRA_P2P_EV_FIND_STOPPED 3
#define VYRA_P2P_EV_GO_NEG_SUCCESS 4 /* addr (the peer's device address) */
#define VYRA_P2P_EV_GO_NEG_FAILURE 5 /* status */
#define VYRA_P2P_EV_GROUP_STARTED 6  /* ifname, isGo, addr (the group owner's device), ip, goIp */
#define VYRA_P2P_EV_GROUP_REMOVED 7  /* ifname */
#define VYRA_P2P_EV_GROUP_FORMATION_FAILURE 8
#define VYRA_P2P_EV_PROV_DISC_PBC_RESP 9 /* addr */
#define VYRA_P2P_EV_PROV_DISC_FAILURE 10 /* addr, status */
#define VYRA_P2P_EV_POSTED 100       /* a token posted by VyraP2pPost */
#define VYRA_P2P_EV_LINK_LOST 101    /* the daemon terminated, went away or stopped answering (no
                                        reply to a PING within $VYRA_P2P_PING_MS, default 10000,
                                        after as long a silence): no more events, reported once */

/* GO negotiation status of a peer that never answered. */
#define VYRA_P2P_STATUS_NO_RESPONSE (-1)

typedef struct VyraP2pEvent {
    int32_t kind;
    int32_t status;
    uint32_t token;                      /* VYRA_P2P_EV_POSTED only */
    uint8_t isNew;
    uint8_t isGo;
    char addr[VYRA_P2P_ADDR_LEN];
    char name[VYRA_P2P_NAME_LEN];        /* UTF-8, unescaped */
    char ifname[VYRA_P2P_IFNAME_LEN];
    char ip[VYRA_P2P_IP_LEN];            /* this end's address on the group, or empty */
    char goIp[VYRA_P2P_IP_LEN];          /* the group owner's address, or empty */
} VyraP2pEvent;

typedef void (*VyraP2pEventFunc)(void *context, const VyraP2pEvent *event);

typedef struct VyraP2p VyraP2p;

/* Opens the control socket at path; null takes $VYRA_P2P_CTRL_PATH, else the first P2P
 * device interface of /run/wpa_supplicant. Null when nothing answers. */
VYRA_P2P_API VyraP2p *VyraP2pOpen(const char *path);
VYRA_P2P_API void VyraP2pClose(VyraP2p *p2p);

VYRA_P2P_API int VyraP2pSubscribe(VyraP2p *p2p, VyraP2pEventFunc func, void *context, uint32_t *handle);
VYRA_P2P_API int VyraP2pUnsubscribe(VyraP2p *p2p, uint32_t handle);
/* Delivers a VYRA_P2P_EV_POSTED event with the token to the subscribers, on the event thread. */
VYRA_P2P_API int VyraP2pPost(VyraP2p *p2p, uint32_t token);

/* P2P_FIND for timeoutSec seconds (0: until stopped), P2P_STOP_FIND. */
VYRA_P2P_API int VyraP2pFind(VyraP2p *p2p, uint32_t timeoutSec);
VYRA_P2P_API int VyraP2pStopFind(VyraP2p *p2p);
/* Push-button provision discovery of a peer. */
VYRA_P2P_API int VyraP2pProvisionPbc(VyraP2p *p2p, const char *addr);
/* Push-button connection with the given group-owner intent (0..15). */
VYRA_P2P_API int VyraP2pConnectPbc(VyraP2p *p2p, const char *addr, uint32_t goIntent);
VYRA_P2P_API int VyraP2pCancel(VyraP2p *p2p);
VYRA_P2P_API int VyraP2pGroupRemove(VyraP2p *p2p, const char *ifname);

/* Parsers of what the daemon sends, shared by the handle and the tests: one event line
 * ("<3>P2P-DEVICE-FOUND ...", with or without the level prefix) into out, 0 or VYRA_P2P_E_PARAM
 * for a line that is no P2P event; and a P2P_PEER answer's "device_name=" and
 * "persistent_group"-style facts. */
VYRA_P2P_API int VyraP2pParseEvent(const char *line, uint32_t len, VyraP2pEvent *out);
VYRA_P2P_API int VyraP2pParsePeer(const char *answer, uint32_t len, char *name, uint32_t nameSize, uint8_t *persistent);
/* The P2P_PEER answer of a peer. */
VYRA_P2P_API int VyraP2pPeer(VyraP2p *p2p, const char *addr, char *name, uint32_t nameSize, uint8_t *persistent);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_P2P_H */
