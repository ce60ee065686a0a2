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

#include "vyra_os_queue.h"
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

/* What a receiving port is offered: the datagram (its data after any multiplex header), whether
 * it is still to be decrypted, whether an RTCP port took it, and its source. */
typedef struct TransMatch {
    QueueBuffer *packet;
    uint8_t beforeDecrypt;
    uint8_t rtcp;
    TransSockAddr source;
} TransMatch;

/* 0 when the instance takes the packet (it keeps a reference of its own if it holds it). */
typedef uint32_t (*TransRecvFunc)(uint32_t instance, TransMatch *match);
/* 0 with the next packet to send in *out, or with none. */
typedef uint32_t (*TransSendFunc)(uint32_t instance, QueueBuffer **out);
typedef void (*TransNotifyFunc)(uint32_t instance, uint32_t value);

#define TRANS_NO_PORT 0xFFu
#define TRANS_PORT_RTCP 4u

/* A remote address shared by several ports, counted by its users. */
typedef struct TransPeerAddr {
    TransSockAddr addr;
    uint32_t refs;
} TransPeerAddr;

/* One attached RTP or RTCP instance. */
typedef struct TrafficPort {
    uint32_t instance;
    int32_t enable;           /* takes part while above 0 */
    void *user;
    TransRecvFunc recv;
    TransSendFunc send;
    TransNotifyFunc notify;
    uint64_t sendMuxId;
    uint64_t recvMuxId;       /* its low byte chooses the bucket */
    TransPeerAddr *peer;      /* shared peer address, or none */
    OsMutex *ownLock;         /* the instance's lock before it shared the transport's */
    uint8_t autoRemote;       /* learn the remote address from received packets */
    TransSockAddr *txAddr;    /* into the transport's addresses */
    uint32_t bitrate;         /* pacing (kbit/s), burst rate, debts */
    uint32_t burst;
    uint64_t debt[2];
    uint32_t TxNum;
    uint32_t RxNum;
    uint8_t muxNext;          /* next port of the same multiplex bucket */
    uint8_t ssrcNext;         /* next port of the same SSRC bucket */
    uint8_t inMux;
    uint8_t inSsrc;
    uint32_t type;            /* 0 audio, 1 video, 2 aux; 4 RTCP */
    uint32_t sent;
    uint32_t received;
    uint32_t lineCount[2];    /* receive and send counts at the last traffic line */
    TransSockAddr linePeer;   /* the peer shown by the last traffic line */
} TrafficPort;

/* A protection function: (instance, user data, direction 1 encrypt or 2 decrypt, source, result,
 * state). It sets *state to 0 when it finished at once, to 2 when it finishes later (and sets 0
 * or a failure value then); a state still at 1 on return is a failure. */
typedef void (*TransCryptFunc)(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src,
                               QueueBuffer *result, volatile uint32_t *state);

/* The external receive-and-send function, used instead of the socket when registered:
 * (owner of the transport, instance id, operation, packet, peer address, local address).
 * TRANS_EXT_SEND (instance: the sending port's): send *packet (header included) to *peer; the
 * packet stays the transport's; 0 when sent. TRANS_EXT_RECV (instance: the transport): put one
 * received datagram (an RTP pool buffer, handed to the transport) in *packet and its source in
 * *peer; 0 with a packet, or none when nothing is left. */
#define TRANS_EXT_SEND 1u
#define TRANS_EXT_RECV 2u
typedef uint32_t (*TransExternalFunc)(void *owner, uint32_t instance, uint32_t op, QueueBuffer **packet,
                                      TransSockAddr *peer, const TransSockAddr *local);

#define TRANS_CRYPT_ENTRIES 64u
#define TRANS_ENCRYPT 1u
#define TRANS_DECRYPT 2u
#define TRANS_STATE_DONE 0u
#define TRANS_STATE_HANDED 1u
#define TRANS_STATE_PENDING 2u

/* Where a received datagram came from: its source and its multiplex id (muxed: it had a
 * multiplex header). A datagram being decrypted keeps it, so that it is delivered as it came,
 * whichever later datagram takes its result out. */
typedef struct TransRecvOrigin {
    TransSockAddr source;
    uint64_t muxId;
    uint8_t muxed;
} TransRecvOrigin;

typedef struct EncryptQueueEntry {
    QueueBuffer *src;
    QueueBuffer *result;
    volatile uint32_t state;
    uint8_t used;
    TransRecvOrigin origin; /* decryption only */
} EncryptQueueEntry;

/* One direction's pending entries, first in first out. */
typedef struct TransCryptQueue {
    TransCryptFunc func;
    void *user;
    uint8_t order[TRANS_CRYPT_ENTRIES];
    uint32_t head;
    uint32_t count;
    uint32_t failures;
} TransCryptQueue;

/* The transport's counters, with the short names its statistics show. */
typedef struct TransCounters {
    uint32_t RunCnt, TypeNotMatch, TxNum, TxBytes, RxNum, RxBytes;
    uint32_t TxDrop, RxDrop, EncryptErr, DecryptErr, Duplicate, Recventry, Sendentry;
    uint32_t LocE;  /* no receive buffer */
    uint32_t CalN;  /* receive calls */
    uint32_t IgN;   /* ignored while paused */
    uint32_t MacN;  /* no port */
    uint32_t SrcN;  /* no port on retry */
    uint32_t refN;  /* read errors */
    uint32_t AddrRefused; /* address updates from another address */
    uint32_t Truncated;   /* datagrams longer than a receive buffer, dropped */
} TransCounters;

#define TRANS_MUX_STATS 256u
typedef struct TransMuxStat {
    uint32_t id;
    uint32_t packets;
} TransMuxStat;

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
    TransExternalFunc external;              /* none: the socket */
    int socket;
    int realSocket;
    uint16_t qos;
    TrafficPort *ports[TRANS_PORTS];          /* by the low byte of the instance id */
    uint8_t recvOrder[TRANS_PORTS];          /* receive ports in attach order */
    uint32_t recvCount;
    uint8_t muxBucket[256];                  /* first port of each receive multiplex bucket */
    uint8_t ssrcBucket[256];                 /* first port of each SSRC bucket */
    uint32_t ssrcOffset;                     /* 0, 8 after an RTP port matched, 4 after RTCP */
    uint8_t txFlag;                          /* RTCP ports use their own transmit address */
    uint8_t blockFlag;                       /* wait on the socket before reading */
    uint8_t paused;
    uint8_t decryptRetry;
    uint32_t sendMuxLen;
    uint32_t recvMuxLen;                     /* 0, 2, 4 or 5 */
    TransCounters counters;
    TransMuxStat muxStats[TRANS_MUX_STATS];
    uint8_t sendOrder[TRANS_PORTS];          /* sending ports, smallest bitrate first */
    uint32_t sendCount;
    uint32_t duplicate;                      /* stored only */
    uint8_t rtcpProtect;
    EncryptQueueEntry cryptEntries[TRANS_CRYPT_ENTRIES];
    TransCryptQueue crypt[2];                /* encryption, decryption */
    uint32_t windowTx;                       /* packets since the last window read */
    uint32_t windowRx;
    TransCounters lineBase;                  /* the counters when the last traffic line ended */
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
/* The remote address (family 0 while none is set); 0, or 1 for a stale id. */
uint32_t TransportGetRemoteAddr(uint32_t transport, TransSockAddr *out);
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
/* ---- Ports ---- */
/* Attaches the instance as a traffic port (the instance then shares the transport's lock);
 * 0, also when already attached; 1 for a stale id or no room. */
uint32_t TransportAttach(uint32_t transport, uint32_t instance, TransRecvFunc recv, TransSendFunc send,
                         TransNotifyFunc notify);
uint32_t TransportDetach(uint32_t transport, uint32_t instance);
/* The same from an instance's destructor (the registry is held): the port goes and the instance
 * gets its own lock back; nothing when it is not attached there. */
void TransportDetachFromDestructor(uint32_t transport, uint32_t instance);
int TransportIsAttached(uint32_t transport, uint32_t instance);
/* Enable count + 1 (on) or - 1 (off). */
uint32_t TransportUserControl(uint32_t transport, uint32_t instance, uint8_t on);
uint32_t TransportSetPortType(uint32_t transport, uint32_t instance, uint32_t type);
/* Multiplex header lengths of the transport and the ids of a port. */
uint32_t TransportSetMultiplexLen(uint32_t transport, uint32_t sendLen, uint32_t recvLen);
uint32_t TransportSetPortMuxId(uint32_t transport, uint32_t instance, uint64_t sendId, uint64_t recvId);
uint32_t TransportSetTxFlag(uint32_t transport, uint8_t on);
uint32_t TransportSetDecryptRetry(uint32_t transport, uint8_t on);
/* One shared peer address for the listed port indexes (each port's previous one released),
 * copied into the remote address too; a count of 0 does nothing. 0, or 1. */
uint32_t TransportSetSpecifyAddr(uint32_t transport, const uint8_t *ports, uint32_t count, const TransSockAddr *addr);
typedef struct TransAutoRemote {
    uint32_t transport;
    uint32_t port;  /* port index */
    TransSockAddr addr;
    uint8_t flag;
} TransAutoRemote;
uint32_t TransportSetAutoRemoteAddress(const TransAutoRemote *param);
/* Calls the notify function of every port that has one. */
uint32_t TransportNotifyPorts(uint32_t transport, uint32_t value);
/* The ports of a transport that have a notify function (0 for an unknown transport). */
uint32_t TransportNotifiedPortCount(uint32_t transport);
uint32_t TransportSetRecvPaused(uint32_t transport, uint8_t on);
uint32_t TransportSetBlockFlag(uint32_t transport, uint8_t on);
/* Registers (or, with null, removes) the external receive-and-send function; 0, 1 for a stale id. */
uint32_t TransportRegSendRecv(uint32_t transport, TransExternalFunc func);

/* The receive step: with the block flag one datagram after waiting (without the lock) up to
 * waitMs; otherwise, when forced, datagrams until none is left (at most 200). The number read. */
uint32_t TransportReadDataFromNetwork(uint32_t transport, uint8_t force, int waitMs);
/* ---- Sending ---- */
/* One datagram to the remote address, behind the multiplex header when one is configured. */
uint32_t TransportSendRaw(uint32_t transport, const uint8_t *data, uint32_t len);
/* One datagram to addr, no header; a failure counts one TxDrop. */
uint32_t TransportSendRawto(uint32_t transport, const uint8_t *data, uint32_t len, const TransSockAddr *addr);
/* flags 1: send id and length of the port and the transport; 2: receive id and length. */
uint32_t TransportConfigMulitplex(uint32_t transport, uint32_t port, uint32_t flags, uint64_t id, uint32_t headerLen,
                                  uint32_t transportLen);
uint32_t TransportSetBitrate(uint32_t transport, uint32_t port, uint32_t kbps);
uint32_t TransportSetBursty(uint32_t transport, uint32_t port, uint32_t kbps);
uint32_t TransportSetDuplicate(uint32_t transport, uint32_t count);
uint32_t TransportSetEncryption(uint32_t transport, uint32_t direction, void *user, TransCryptFunc func);
uint32_t TransportSetRtcpEncryption(uint32_t transport, uint32_t direction, void *user, TransCryptFunc func);
/* The paced send step over the ports of a type after elapsedUs; the cost sent (thousandths of
 * a bit). */
uint64_t TransportSendStep(uint32_t transport, uint32_t elapsedUs, uint32_t portType);
/* Every port of a type against one budget (null: unlimited); the cost sent. */
uint64_t TransportSendBudget(uint32_t transport, const int64_t *budget, uint32_t portType);
/* 1 sent, 2 received, 3 both: bytes; and packets since the last window read (then cleared). */
uint32_t TransportGetBytes(uint32_t transport, uint32_t which);
uint32_t TransportReadWindow(uint32_t transport, uint32_t which);

/* The traffic log: the transport's counters, then each enabled RTP port of the receive and of
 * the send list, through the engine's storm-limited log; 0, or 1 for a stale id. */
uint32_t TransRtpLogPrint(uint32_t transport);

/* The compact traffic line of the transport at a log age (seconds) into text: the counters of
 * the transport and, for each enabled port, its stream, instance and counts (RTP ports only
 * when stalled, showing loss, rtt or jitter, or while the age is at most 30 s or a multiple of
 * 36 s), each RTP port's instance short text, and the port's peer when it changed. The
 * characters written; 0 when no port had anything to show or for a stale id. */
uint32_t TransportTrafficLine(uint32_t transport, char *text, uint32_t room, uint32_t logAge);
/* The traffic line's counters start again from the transport's current ones (which keep
 * counting); 1 for a stale id. */
uint32_t TransportResetLineCounters(uint32_t transport);

/* "Network Instance:" and, for each entry of the network list, its id, receive mode and the
 * transport's text (the registry's print of a transport); the characters written. */
uint32_t TransportPrintNetwork(char *text, uint32_t room);

/* A copy of the counters; 1 for a stale id. */
uint32_t TransportGetCounters(uint32_t transport, TransCounters *out);

/* The socket of a transport, -1 when none or stale. */
int TransportGetSocket(uint32_t transport);

#ifdef __cplusplus
}
#endif

#endif
