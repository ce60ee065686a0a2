/*
 * Transport instances of the media-process engine: one UDP socket each, named by a registry id
 * of type "transport", with the engine-wide list of network instances. This header holds the
 * socket side: creation, binding (with a rebind range or any free port), options, local and
 * remote addresses and the lookup by local address. Used inside the engine only.
 */
#ifndef VYRA_RTP_TRANSPORT_H
#define VYRA_RTP_TRANSPORT_H

#include <netinet/in.h>
#include <stdint.h>

#include "vyra_rtp_com.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TRANS_DEVICE_LEN 64u
#define TRANS_PORTS 255u
#define TRANS_NETWORK_MAX 255u
#define TRANS_SEND_BUFFER 5242880
#define TRANS_RECV_BUFFER 1048576

/* The 28-byte socket address of IPv4 and IPv6 (family first). */
typedef struct sockaddr_in6 TransSockAddr;

/* Socket modes: 0 "os", 1 "svn", 2 "stg", 3 "tunnel". */
typedef struct TransportParam {
    uint32_t mode;
    uint32_t qos;             /* high 16 bits QoS (set as IP_TOS), low 16 bits TOS */
    TransSockAddr local;      /* family, port, address; the bound address is reported back */
    uint32_t option;          /* receive mode of the network list: 0 "conti", other "cycle" */
    char device[TRANS_DEVICE_LEN];
    uint32_t castType;        /* 1 multicast */
    TransSockAddr group;
    TransSockAddr source;
    uint16_t portMin;         /* rebind range */
    uint16_t portMax;
    uint8_t reuse;
} TransportParam;

typedef struct TransportRecord {
    RtpComInstance *owner;
    char device[TRANS_DEVICE_LEN];
    uint16_t tos;
    uint32_t mode;
    TransSockAddr local;
    uint32_t remoteMode;
    TransSockAddr remote;
    TransSockAddr txAddr[TRANS_PORTS];
    uint8_t multicastJoined;
    struct ip_mreq_source membership;
    int socket;
    int realSocket;
    uint16_t qos;
} TransportRecord;

/* One entry of the network instance list. */
typedef struct NetworkInstance {
    int socket;
    uint32_t transportId;
    uint32_t recvMode; /* 0 "conti", other "cycle" */
    uint32_t age;      /* log age in seconds */
    uint32_t cls;      /* multicast joined 0 or 1; 2 before the local address is set (matches any) */
} NetworkInstance;

/* Once: the network instance list, and the transport type in the registry; 0, 1. */
uint32_t TransportInit(void);
/* Creates the socket for the parameters (or, for the address already set, reports the bound
 * address into param->local); 0, or 1 / the failing option's result. */
uint32_t TransportSetLocalAddr(uint32_t transport, TransportParam *param);
uint32_t TransportSetRemoteAddr(uint32_t transport, const TransSockAddr *addr, uint32_t mode);
uint32_t TransportAttachTxAddr(uint32_t transport, uint32_t port, const TransSockAddr *addr);
/* The transport whose socket is bound to addr on device (any: addr's IPv4 address as 0.0.0.0)
 * among the network instances of class cls (2: any); 0 with *id set, 1 when none. */
uint32_t TransportIsSocketAddrZero(const TransSockAddr *addr, const char *device, uint32_t *id, uint8_t any,
                                   uint32_t cls);
/* Copies the entries of receive mode and class (2: any; an entry of class 2 matches any class);
 * their number. */
uint32_t TransportListNetworkInstances(NetworkInstance *out, uint32_t room, uint32_t recvMode, uint32_t cls);
/* Adds 6 to the log age of the first n entries. */
void TransportAgeNetworkInstances(uint32_t n);
/* The socket of a transport, -1 when none or stale. */
int TransportGetSocket(uint32_t transport);

#ifdef __cplusplus
}
#endif

#endif
