// The engine's stream model: six stream users, three sessions per user (audio, video, aux), 34
// stream channels per session, the global table that finds a channel by its stream number, the
// queue tables that tie channels to the codecs' shared-memory queues, the RTCP items streams
// share, and the one recursive lock that guards all of it.
//
// Lock order: the stream lock first, then an instance's or transport's registry lock. The
// global table is read without the lock; a channel found there is checked again (its session)
// once the lock is held.
#ifndef STRM_MODEL_H
#define STRM_MODEL_H

#include <atomic>
#include <stdint.h>

#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_lock.h"
#include "vyra_rtp_transport.h"

// The stream layer's lines in the engine's module log.
#define STRM_LOG(level, ...) MediaProLog((level), "MP", __FILE__, __LINE__, __VA_ARGS__)
#define STRM_ERR(...) STRM_LOG(MEDIAPRO_LOG_ERROR, __VA_ARGS__)
#define STRM_INFO(...) STRM_LOG(MEDIAPRO_LOG_INFO, __VA_ARGS__)

#define STRM_USER_NUM 6u
#define STRM_SESSION_NUM 3u
#define STRM_CHANNEL_NUM 34u
#define STRM_RTCP_ITEM_NUM 34u
#define STRM_SESSION_TRANSPORTS 34u
#define STRM_QUEUE_TABLE_NUM 3u
#define STRM_QUEUE_TABLE_SIZE 64u
#define STRM_ATTACHED_QUEUES 256u
#define STRM_DIRECTIONS 4u
#define STRM_TABLE_INDEXES 255u
#define STRM_LOSS_HISTORY 20u
#define STRM_ENCRYPT_RECORD_SIZE 2156u
#define STRM_CRYPTO_CHANNELS 256u
#define STRM_QUEUE_CLIENT "MPServer"
#define STRM_APP_INVALID 0xFFFFFFFFu
#define STRM_NO_FREE 0xFFFFFFFFu
#define STRM_CLOCK_RATE_DEFAULT 90000u
#define STRM_JITTER_MS_DEFAULT 60u

// Application types of a user.
enum StrmAppType : uint32_t {
    STRM_APP_CONF = 0,
    STRM_APP_WIREDLESS = 1,
    STRM_APP_BYOM = 2,
    STRM_APP_SCREEN = 3,
    STRM_APP_RDC = 4,
    STRM_APP_PROCESS_INNER = 5,
    STRM_APP_TYPES = 6,
};

// Queue tables of a user, by the direction byte of the stream number.
enum StrmQueueTable : uint32_t {
    STRM_QUEUE_CODEC = 0,
    STRM_QUEUE_APPCTRL_IN = 1,
    STRM_QUEUE_APPCTRL_OUT = 2,
};

struct StrmUser;
struct StrmSession;
struct StrgyBdDetect;

typedef void (*StrmEventCallback)(uint32_t type, uint32_t strmNo, void *data);
typedef void (*StrmPacketHook)(uint32_t strmNo, void *buf);
typedef uint32_t (*StrmReadHook)(uint32_t strmNo, void *bufs, uint32_t max);
// (stream, the packet last read or first held, room for the numbers, its size) -> numbers written,
// or -1 to let the instance choose.
typedef int32_t (*StrmRecoveryHook)(uint32_t strmNo, QueueBuffer *start, uint32_t *list, uint32_t capacity);
typedef void (*StrmAfterSortHook)(uint32_t strmNo, QueueBuffer *packet);

struct StrmDelayEstimator {
    uint32_t prevSendTime;
    uint32_t prevArrivalTime;
    uint32_t prevSsrc;
    uint32_t primed; // a previous packet was seen
    int32_t lastDelay;
    uint32_t maxDelay;
    uint32_t minDelay;
    uint32_t jitter;
};

struct StrmLossEntry {
    float recvLossPercent;
    float sendLossPercent;
    uint32_t recvRateKbps;
    uint32_t activeRecvChannels;
};

struct StrmQueueBinding {
    uint32_t queueId;
    uint32_t strmNo;
    uint32_t dropFlag; // 1: do not send
    uint32_t lastSeq;
    uint8_t active;
};

struct StrmAppCtrlQueue {
    uint32_t queueId;
    uint32_t strmNo;
};

struct StrmQueueTableEntry {
    StrmQueueBinding codec;
    StrmAppCtrlQueue appCtrl;
};

struct StrmTransportEntry {
    uint32_t transport;
    uint32_t refCount;
};

struct StrmRtcpItem {
    uint32_t key;
    TransSockAddr remoteTxAddr;
    uint32_t rtcpChannel;
    uint32_t refCount;
    uint8_t flag;
};

struct StrmRestrictSsrc {
    uint32_t minimum;
    uint32_t maximum;
};

// The transmit-queue control of a sending video stream: a search for the bitrate reduction
// (a percentage, 0 to 79) that keeps the instance's send queue from growing.
#define STRGY_TXQ_POSITIONS 80u
#define STRGY_TXQ_RECENT 8u
#define STRGY_TXQ_SAMPLES 3u
struct StrmChannel;
struct StrgyTxQCtrl {
    StrmChannel *owner; // null while stopped
    uint32_t timer;
    uint32_t marks[STRGY_TXQ_POSITIONS]; // entry k holds k when position k is marked
    uint32_t count;
    uint32_t recent[STRGY_TXQ_RECENT];
    uint32_t recentCount;
    uint32_t samples[STRGY_TXQ_SAMPLES];
    uint32_t sampleCount;
    uint32_t reduction;
};

// The retransmission control of a user: the loss of its video and aux receive streams over the
// last 15 seconds and the protection level of its sending video.
#define STRGY_LOSS_RING 15u
struct StrgyRetransCtrl {
    StrmUser *owner; // null while stopped
    uint32_t timer;
    float videoLoss[STRGY_LOSS_RING];
    float auxLoss[STRGY_LOSS_RING];
    uint32_t counter;
    uint32_t protectionLevel; // anti-packet-loss level + 1, 0 never set
};

struct StrmChannel {
    uint32_t strmNo; // STRM_NO_FREE while free
    uint32_t enabled;
    uint32_t rtpInstance;
    uint32_t rtcpChannel;
    uint32_t rtpTransport;
    uint32_t rtcpTransport;
    uint8_t payloadType;
    uint8_t notifiedPayloadType;
    uint32_t lastRecvMs;
    uint32_t lastPtNotifyMs;
    uint8_t exemptPayloadType;
    uint32_t bandwidth;
    uint32_t clockRate;
    uint32_t jitterMs;
    uint32_t ssrc;
    uint8_t ssrcFixed;
    uint64_t rtpMuxId;
    uint32_t rtpMuxFlag;
    uint32_t transportKind; // 0 network RTP, 1 USB HID link
    uint8_t autoRemoteAddr;
    uint32_t recvRecoveryFlag;
    StrmPacketHook packetHook;
    StrmReadHook readHook;
    StrmRecoveryHook recvRecoveryHook;
    StrmAfterSortHook afterSortHook;
    StrmSession *session; // null: free
    uint32_t logTimer;
    uint8_t ownDelayEstimate;
    StrmDelayEstimator delay;
    TransSockAddr remoteRtpInUse;
    TransSockAddr remoteRtcpInUse;
    void *cryptoSession[2]; // [0] the air session
    uint32_t boundQueue;
    uint32_t pacingAccumulator;
    uint16_t lastReadSeq; // sequence number of the last packet the client read
    uint32_t extBytes;    // the bytes field of the last timing block stamped
    uint16_t hookSeq;     // the newest received packet the packet hook saw
    uint8_t hookSeqSet;
    StrgyTxQCtrl txq;
};

struct StrmSession {
    uint32_t mediaType;
    uint32_t sessionRate;
    TransSockAddr localRtp;
    TransSockAddr remoteRtp;
    TransSockAddr localRtcp;
    TransSockAddr remoteRtcp;
    uint32_t rmtSockMode;
    uint32_t localSockMode;
    uint64_t rtcpMuxId[STRM_DIRECTIONS];
    uint32_t rtcpMuxFlag;
    TransSockAddr h460Remote;
    uint32_t h460PayloadType;
    uint32_t h460Seq;
    uint32_t h460MuxId;
    uint32_t natKeepAliveMs;
    uint8_t encryptParam[STRM_DIRECTIONS][STRM_ENCRYPT_RECORD_SIZE];
    StrmRestrictSsrc restrictSsrc[STRM_DIRECTIONS];
    uint8_t enableArq;
    uint32_t retransParam;
    uint8_t enableNack;
    uint32_t ext[STRM_DIRECTIONS];
    StrmEventCallback callback;
    uint32_t extPacketCount;
    StrmDelayEstimator delay;
    void *rtpCrypto[STRM_DIRECTIONS];
    void *rtcpCrypto[STRM_DIRECTIONS];
    StrmTransportEntry rtpTransports[STRM_SESSION_TRANSPORTS];
    StrmTransportEntry rtcpTransports[STRM_SESSION_TRANSPORTS];
    uint32_t natTimer;
    uint32_t ssrcCrossTimer;
    uint32_t secondTimer;
    uint32_t h460Timer;
    StrmRtcpItem rtcpItems[STRM_RTCP_ITEM_NUM];
    uint32_t nonSocketQueues[4]; // RTP receive, RTCP receive, RTP send, RTCP send
    StrmChannel channels[STRM_CHANNEL_NUM];
    uint32_t auxSsrc;
    uint32_t auxMaxTs;
    uint32_t auxMaxSeq;
    TransSockAddr auxRemote;
    StrmUser *owner; // null while not set up
    // Bit d set: the RTCP multiplex id of direction d was configured (an id of 0 is a valid id,
    // so the id itself cannot say whether a direction is multiplexed).
    uint8_t rtcpMuxSet;
    OsMutex *lock;
    uint32_t randomValue;
    uint8_t airWarned; // the fixed-IV warning of the air protection was given
};

struct StrmUser {
    uint8_t userId;
    uint8_t inUse;
    uint32_t appId;
    uint32_t maxBandwidth;
    uint32_t maxRate;
    uint32_t maxRate10Ms;
    StrmLossEntry lossHistory[STRM_SESSION_NUM][STRM_LOSS_HISTORY];
    uint32_t lossSeconds;
    uint32_t enabledStreams[STRM_DIRECTIONS];
    int64_t tenMsCost;
    int64_t secondCost;
    int64_t windowElapsed;
    int64_t windowCost;
    int64_t sendLimitTimes;
    StrmSession sessions[STRM_SESSION_NUM];
    uint32_t userParamTimer;
    uint32_t statisticsTimer;
    uint32_t bandwidthAdapt;
    uint8_t bandwidthDetect;
    StrgyBdDetect *bdDetect; // the bandwidth adaptation while detection is on
    StrmQueueBinding codecQueues[STRM_QUEUE_TABLE_SIZE];
    uint32_t codecQueueCount;
    StrmAppCtrlQueue appCtrlQueues[2][STRM_QUEUE_TABLE_SIZE]; // [0] incoming, [1] outgoing
    uint32_t sendTickTime;
    StrgyRetransCtrl retrans;
    OsMutex *lock;
};

struct StrmAttachedQueue {
    uint32_t refCount;
    uint32_t queueId;
};

// ---- Engine ----
// 0, or 1 when the user array cannot be allocated. Later calls keep the records.
uint32_t StrmGlobalInit();
// The engine's global lock (recursive); valid after StrmGlobalInit.
OsMutex *StrmGlobalLock();
// Holds the stream lock for a scope.
class StrmLock {
public:
    StrmLock() : lock_(StrmGlobalLock()) { (void)OsMutexLock(lock_); }
    ~StrmLock() { (void)OsMutexUnLock(lock_); }
    StrmLock(const StrmLock &) = delete;
    StrmLock &operator=(const StrmLock &) = delete;

private:
    OsMutex *lock_;
};
// The engine event callback every session set up later copies.
void StrmSetEventCallback(StrmEventCallback callback);
StrmEventCallback StrmGetEventCallback();

// ---- Users ----
// 0 with *userId, or 1. A type already in use returns that user's id.
extern "C" uint32_t StreamInitStrmUser(uint32_t appId, uint32_t *userId);
// 0, or 1 "Not found streamuser".
extern "C" uint32_t StreamDeInitStrmUser(uint32_t userId);
void StrmCleanAllResource();
// The in-use user of an id (1..6), or null.
StrmUser *StrmGetUser(uint32_t userId);
// The first in-use user of an application type, or null.
StrmUser *StrmGetUserByApp(uint32_t appId);
// The name of an application type ("conf" ...), "unknown" beyond them.
const char *StrmAppName(uint32_t appId);

// ---- Sessions and channels ----
StrmSession *StrmAllocSession(StrmUser *user, uint32_t mediaType);
StrmChannel *StrmAllocChannel(StrmSession *session, uint32_t strmNo);
// Releases the channel (table entry, instance, RTCP item, queue binding, transports, fields).
void StrmFreeChannel(StrmChannel *channel);
// The channel of a valid stream number, or null (no lock taken).
StrmChannel *StrmGetChannel(uint32_t strmNo);
// Takes the stream lock when the channel is in use; true then (release with StrmUnlockChannel).
bool StrmLockChannel(StrmChannel *channel);
void StrmUnlockChannel(StrmChannel *channel);
// Runs change(channel) under the stream lock when the stream's channel is in use and still
// its own; fallback otherwise.
template <typename Change>
uint32_t StrmWithChannel(uint32_t strmNo, uint32_t fallback, Change change)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (!StrmLockChannel(channel)) {
        return fallback;
    }
    const uint32_t ret = channel->strmNo == strmNo ? change(channel) : fallback;
    StrmUnlockChannel(channel);
    return ret;
}
// The user id owning the stream, or -1.
int32_t StrmGetUserIdOfStream(uint32_t strmNo);
// The stream of an index, direction and media set (bit 0 video, bit 1 aux), or -1.
int32_t StrmGetStreamOfIndex(uint32_t index, uint32_t direction, uint32_t mediaSet);

// ---- RTCP items and session transports ----
uint32_t StrmGetRtcpItem(StrmSession *session, const TransSockAddr *addr, uint32_t key, uint8_t flag);
void StrmFreeRtcpItem(StrmSession *session, uint32_t rtcpChannel);
void StreamAddSessionTransport(uint32_t transport, StrmSession *session, uint32_t rtcp);
void StreamDelSessionTransport(uint32_t transport, StrmSession *session, uint32_t rtcp);
// The reference count of a transport in a session's table (0: absent).
uint32_t StrmSessionTransportRefs(const StrmSession *session, uint32_t transport, uint32_t rtcp);

// ---- Queues ----
// Attaches the queue as "MPServer", counts it and binds the stream to it in table 0; 0, or 1.
uint32_t StrmBindQueue(StrmUser *user, StrmChannel *channel, uint32_t queueId, uint8_t active);
void StrmDelQueue(StrmUser *user, uint32_t strmNo);
void StrmFreeQueue(uint32_t queueId);
extern "C" uint32_t StreamSsnDetachAppCtrlQueue(uint32_t strmNo);
// The reference count of a queue in the attached-queue table (0: absent).
uint32_t StrmAttachedQueueRefs(uint32_t queueId);

// ---- Addresses reserved by request ----
// The transports made by local-address requests and still held.
uint32_t StrmRequestedAddrCount();
// Destroys every one of them.
void StrmReleaseRequestedAddrs();

// ---- Tests ----
// Releases every user and clears the tables, so a test starts from fresh records.
void StrmResetForTest();

#endif
