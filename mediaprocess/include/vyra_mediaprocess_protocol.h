/*
 * The media-process protocol: what the media-process client, the service frame, the engine and
 * the RTP channel plug-in exchange over the bus with the task "MediaProcTask" of the process
 * "MediaProcess", and the notification record of bus event 0x1000011.
 *
 * Every record here is pointer-free and its layout is what travels: sizes and offsets are
 * pinned by static_asserts below and may never change. Numbers are in the machine's byte order
 * (the bus never leaves the process). The records that are a request body with a leading word
 * (stream number, user id) are declared as body records too, so that no side computes offsets
 * of its own.
 *
 * Where the RTP channel plug-in calls a field differently, its name is given in the comment
 * beside the field.
 */
#ifndef VYRA_MEDIAPROCESS_PROTOCOL_H
#define VYRA_MEDIAPROCESS_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define MEDIAPROCESS_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define MEDIAPROCESS_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* ---- Addressing ---------------------------------------------------------------------------- */

#define MEDIAPROCESS_PROC_NAME "MediaProcess"
#define MEDIAPROCESS_TASK_NAME "MediaProcTask"
#define MEDIAPROCESS_RTP_TASK_NAME "MediaProRtpTak"
#define MEDIAPROCESS_SYNC_TIMEOUT_MS 3000u
#define MEDIAPROCESS_NOTIFY_EVENT 0x1000011u

/* ---- Stream number -------------------------------------------------------------------------- */

/* media type << 16 | direction << 8 | index */
#define MEDIAPROCESS_MEDIA_AUDIO 0u
#define MEDIAPROCESS_MEDIA_VIDEO 1u
#define MEDIAPROCESS_MEDIA_AUX 2u
#define MEDIAPROCESS_DIR_UNKNOWN 0u
#define MEDIAPROCESS_DIR_SEND 1u
#define MEDIAPROCESS_DIR_RECV 2u
#define MEDIAPROCESS_DIR_SENDRECV 3u
#define MEDIAPROCESS_STRMNO_MAX 0x2FFFFu
#define MEDIAPROCESS_INDEX_INVALID 255u
#define MEDIAPROCESS_USER_MIN 1u
#define MEDIAPROCESS_USER_MAX 6u

static inline uint32_t MediaProcessMakeStrmNo(uint32_t mediaType, uint32_t direction, uint32_t index)
{
    return (mediaType << 16) | ((direction & 0xFFu) << 8) | (index & 0xFFu);
}
static inline uint32_t MediaProcessStrmMediaType(uint32_t strmNo)
{
    return strmNo >> 16;
}
static inline uint32_t MediaProcessStrmDirection(uint32_t strmNo)
{
    return (strmNo >> 8) & 0xFFu;
}
static inline uint32_t MediaProcessStrmIndex(uint32_t strmNo)
{
    return strmNo & 0xFFu;
}
/* At most 0x2FFFF, direction at most 3, index not 255. */
static inline int MediaProcessStrmNoIsValid(uint32_t strmNo)
{
    return strmNo <= MEDIAPROCESS_STRMNO_MAX && MediaProcessStrmDirection(strmNo) <= MEDIAPROCESS_DIR_SENDRECV &&
           MediaProcessStrmIndex(strmNo) != MEDIAPROCESS_INDEX_INVALID;
}
/* A valid stream number of media type 1 or 2: what video operations accept. */
static inline int MediaProcessStrmNoIsVideo(uint32_t strmNo)
{
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    return MediaProcessStrmNoIsValid(strmNo) && (type == MEDIAPROCESS_MEDIA_VIDEO || type == MEDIAPROCESS_MEDIA_AUX);
}
static inline int MediaProcessUserIdIsValid(uint32_t userId)
{
    return userId >= MEDIAPROCESS_USER_MIN && userId <= MEDIAPROCESS_USER_MAX;
}

/* ---- Message ids ---------------------------------------------------------------------------- */

typedef enum MediaProcessMsgId {
    MEDIAPROCESS_MSG_PROC_START = 0x200002,
    MEDIAPROCESS_MSG_PROC_EXIT = 0x200003,
    MEDIAPROCESS_MSG_INIT_USER = 0x7F0001,
    MEDIAPROCESS_MSG_DEINIT_USER = 0x7F0002,
    MEDIAPROCESS_MSG_ADD_STRM = 0x7F0003,
    MEDIAPROCESS_MSG_BIND_QUEUE = 0x7F0004,
    MEDIAPROCESS_MSG_DEL_STRM = 0x7F0005,
    MEDIAPROCESS_MSG_ENABLE_STRM = 0x7F0006,
    MEDIAPROCESS_MSG_DISABLE_STRM = 0x7F0007,
    MEDIAPROCESS_MSG_SOCKET_BYPASS = 0x7F0008,
    MEDIAPROCESS_MSG_CONFIG_PARAM = 0x7F0009,
    MEDIAPROCESS_MSG_CONFIG_ENCRYPT = 0x7F000A,
    MEDIAPROCESS_MSG_GET_STATISTICS = 0x7F000B,
    MEDIAPROCESS_MSG_GET_STATISTIC_INFOS = 0x7F000C,
    MEDIAPROCESS_MSG_GET_CHR = 0x7F000D,
    MEDIAPROCESS_MSG_FLOW_INDICATION = 0x7F000E,
    MEDIAPROCESS_MSG_FLOW_REQUEST = 0x7F000F,
    MEDIAPROCESS_MSG_FIR_REQUEST = 0x7F0010,
    MEDIAPROCESS_MSG_PLI_FEEDBACK = 0x7F0011,
    MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST = 0x7F0012,
    MEDIAPROCESS_MSG_APP_CTRL_QUEUE = 0x7F0013,
    MEDIAPROCESS_MSG_INITIALIZE = 0x7F0014,
    MEDIAPROCESS_MSG_KEEP_ALIVE = 0x7F0015,
    MEDIAPROCESS_MSG_FREE_QUEUE = 0x7F0016,
    MEDIAPROCESS_MSG_CREATE_QUEUE = 0x7F0017,
    MEDIAPROCESS_MSG_USER_PARAM = 0x7F0018,
    MEDIAPROCESS_MSG_EXTERNAL_JITTER = 0x7F0019,
    MEDIAPROCESS_MSG_LOG_THRESHOLD = 0x7F001A,
    MEDIAPROCESS_MSG_DISPATCH = 0x7F001B,
    MEDIAPROCESS_MSG_POSTED_FUNC = 0x7F001C,
    MEDIAPROCESS_MSG_HID_STATUS = 0x7F001D,
    MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR = 0x7F001E,
    MEDIAPROCESS_MSG_FREE_LOCAL_ADDR = 0x7F001F,
} MediaProcessMsgId;

#define MEDIAPROCESS_MSG_FIRST 0x7F0001u
#define MEDIAPROCESS_MSG_LAST 0x7F001Fu
#define MEDIAPROCESS_STAT_STREAMS_MAX 42u  /* 0x7F000C carries fewer than 43 streams */
#define MEDIAPROCESS_INIT_NAME_LEN 256u    /* 0x7F0014: queue-server name */

/* How an id travels: its bus header type (1 for the ids the client waits on and for 0x7F0019
 * and 0x7F001A, which go asynchronously all the same), whether a reply comes, and the exact
 * body and reply sizes. Sizes of the two counted ids are base + n x per-item. */
typedef struct MediaProcessMsgInfo {
    uint32_t msgId;
    uint32_t headerType; /* bus message type in the request header */
    uint32_t waitsReply; /* 1: OsMsgSynSend and a reply of replyBase (+ n x replyPerItem) bytes */
    uint32_t bodyBase;
    uint32_t bodyPerItem; /* 0 for a fixed body */
    uint32_t replyBase;
    uint32_t replyPerItem;
} MediaProcessMsgInfo;

/* The entry of an id of 0x7F0001..0x7F001F, or null. */
const MediaProcessMsgInfo *MediaProcessMsgInfoOf(uint32_t msgId);
/* The table itself, in id order, and its length (31). */
const MediaProcessMsgInfo *MediaProcessMsgTable(uint32_t *count);

/* ---- Records -------------------------------------------------------------------------------- */

/* 64-bit words of the records sit at 4-byte alignment as the 32-bit original lays them out, so
 * that a record keeps its size when it follows a leading word in a body. */
typedef uint64_t MediaProcessU64 __attribute__((aligned(4)));

#define MEDIAPROCESS_ADDR_TEXT_LEN 64u

/* A stream's local or remote address block; the body of 0x7F001E and 0x7F001F. */
typedef struct MediaProcessAddr {
    uint16_t rtpPort;                            /* host order */
    char rtpAddr[MEDIAPROCESS_ADDR_TEXT_LEN];    /* IPv4 dotted or IPv6, NUL-terminated */
    uint16_t rtcpPort;
    char rtcpAddr[MEDIAPROCESS_ADDR_TEXT_LEN];
    char dev[MEDIAPROCESS_ADDR_TEXT_LEN];        /* network interface to bind to */
    uint16_t portRangeMin;
    uint16_t portRangeMax;
} MediaProcessAddr;

#define MEDIAPROCESS_MULTI_ADDR_MAX 32u

/* The parameters of a stream channel (the RTP channel plug-in calls it MediaProcessStreamParam). */
typedef struct MediaProcessChannelParam {
    uint8_t payload;
    uint8_t DtmfPayload;
    uint8_t reserved2[2];
    uint32_t ulSsrc;
    uint8_t bFixed;
    uint8_t reserved9[3];
    uint32_t bitrate;
    uint32_t sessionBandwidth; /* receive side only (direction 2) */
    uint32_t LineBitrate;
    uint32_t jitterbufferMs;
    uint32_t sample;
    uint32_t retransTime;
    uint32_t reserved36; /* plug-in: TMMBR time */
    uint8_t autoRemote;
    uint8_t reserved41[3];
    uint32_t snpInterval;
    uint8_t snpSwitch;
    uint8_t reserved49[3];
    uint32_t extendId;
    uint8_t arq;
    uint8_t nack;
    uint8_t reserved58[2];
    uint32_t antiLoss; /* plug-in: antiLoss; 0..2, 3 and above off */
    uint32_t vidProt;
    uint32_t transportKind; /* 0 network RTP, 1 USB HID link; plug-in: transport protocol */
    MediaProcessAddr local;
    uint32_t localBindOption; /* read in product mode 1 only; plug-in: cast type */
    MediaProcessAddr remote;
    MediaProcessAddr multiAddr[MEDIAPROCESS_MULTI_ADDR_MAX];
    uint32_t multiAddrNum; /* at most 32 are read; plug-in: multi */
    uint32_t rtpMultiLen;
    uint32_t reserved6884;
    MediaProcessU64 rtpMultiId;
    uint32_t rtcpTxMultiLen;
    uint32_t reserved6900;
    MediaProcessU64 rtcpTxMultiId;
    uint32_t rtcpRxMultiLen;
    uint32_t reserved6916;
    MediaProcessU64 rtcpRxMultiId;
    uint32_t modifyMode; /* the engine writes 1 here */
    uint32_t svcMaxSsrc;
    uint32_t svcMinSsrc;
    uint32_t rtcpAddrOption;  /* passed to the local RTCP binding; plug-in: receive mode */
    uint8_t rtcpByTxAddr;     /* plug-in: net adaptation compatibility */
    uint8_t reserved6945[7];
} MediaProcessChannelParam;

/* Protection types of MediaProcessEncryptParam. */
#define MEDIAPROCESS_CRYPTO_SEC 2u
#define MEDIAPROCESS_CRYPTO_SRTP 4u
#define MEDIAPROCESS_CRYPTO_AIR 7u
#define MEDIAPROCESS_KEY_LEN 128u
#define MEDIAPROCESS_SRTP_KEYS_ROOM 4u  /* SRTP master keys: 1 to 4 */

/* One SEC session's parameters (416 bytes). */
typedef struct SecParam {
    uint8_t needEncrypted;
    uint8_t reserved1[3];
    uint32_t EncryptAlgorith;
    uint8_t cipherKey[MEDIAPROCESS_KEY_LEN];
    uint32_t cipherKeySize;
    uint8_t needAuthed;
    uint8_t reserved141[3];
    uint32_t autnAlg;
    uint8_t authKey[MEDIAPROCESS_KEY_LEN];
    uint32_t authKeyLen;
    uint8_t saltKey[MEDIAPROCESS_KEY_LEN];
    uint32_t saltKeySize;
    uint8_t SyncFlag; /* the payload type written into protected packets and matched on received ones */
    uint8_t pt;       /* the payload type restored into decrypted packets ("Raw") */
    uint8_t reserved414[2];
} SecParam;

/* The SEC branch: two parameter sets told apart by their payload types (836 bytes). */
typedef struct SecSynchParam {
    SecParam param[2];
    uint32_t num; /* 1 or 2 */
} SecSynchParam;
typedef SecSynchParam MediaProcessSecParam;

/* One SRTP master key (524 bytes). The channel frames these entries 4 bytes earlier (its entry
 * i at 24 + 524 * i with the key length at +4): the same bytes. */
typedef struct SrtpMasterKey {
    uint8_t keyLen; /* at most 128 */
    uint8_t key[MEDIAPROCESS_KEY_LEN];
    uint8_t saltLen; /* at most 16 */
    uint8_t salt[MEDIAPROCESS_KEY_LEN];
    uint8_t mkiLen; /* the key's MKI on the wire; 0 none */
    uint8_t mki[MEDIAPROCESS_KEY_LEN]; /* its first byte is the key's number, from 1 */
    uint8_t unused387;
    uint32_t keyLife; /* the key protects 2^keyLife packets; 0 no limit */
    uint8_t reserved392[132];
} SrtpMasterKey;
typedef SrtpMasterKey MediaProcessSrtpMasterKey;

/* The SRTP parameters (2152 bytes). */
typedef struct SrtpParam {
    uint32_t encAlg;
    uint32_t authAlg;
    uint32_t mkiMethod; /* 1: master key identifiers in use */
    uint32_t keyDeriveRate; /* carried, never used */
    uint8_t isRtpEnc;
    uint8_t isRtpAuth;
    uint8_t isRtcpEnc;
    uint8_t isRtcpAuth;
    uint32_t mkiNum;   /* master keys, 1 to 4 */
    uint32_t keyIndex; /* the current master key; the channel writes 0 */
    SrtpMasterKey masterKey[MEDIAPROCESS_SRTP_KEYS_ROOM];
    uint32_t rtpKeyLen;
    uint32_t rtpAuthKeyLen;
    uint32_t rtpSaltLen;
    uint32_t rtcpKeyLen;
    uint32_t rtcpAuthKeyLen;
    uint32_t rtcpSaltLen;
    uint32_t securityLevel; /* 0 none, 1 to 4; the channel's option word */
} SrtpParam;
typedef SrtpParam MediaProcessSrtpParam;

typedef struct MediaProcessAirKey {
    uint32_t Algorith;
    uint8_t key[MEDIAPROCESS_KEY_LEN];
    uint32_t keylen;
    uint8_t pt;
    uint8_t reserved[3];
} MediaProcessAirKey;

/* The air protection's parameters (548 bytes). */
typedef struct AirParam {
    MediaProcessAirKey key[2];
    uint32_t keyNum; /* 0 to 2 */
    uint8_t iv[MEDIAPROCESS_KEY_LEN];
    uint32_t ivlen;
    uint8_t aad[MEDIAPROCESS_KEY_LEN];
    uint32_t addLen;
} AirParam;
typedef AirParam MediaProcessAirParam;

/* The protection of a stream: secret material, cleared with zeros by every holder once handed
 * on; no log line shows a key byte. */
typedef struct MediaProcessEncryptParam {
    uint32_t type; /* MEDIAPROCESS_CRYPTO_*; any other is refused */
    union {
        MediaProcessSecParam sec;
        MediaProcessSrtpParam srtp;
        MediaProcessAirParam air;
    };
} MediaProcessEncryptParam;

typedef struct MediaProcessKeepAliveParam {
    uint32_t Interval; /* seconds */
    uint32_t pt;
    uint16_t port;
    char addr[54]; /* NUL-terminated */
    uint32_t multi;
} MediaProcessKeepAliveParam;

/* The flow request of 0x7F0012 as {SSRC, rate} pairs. (The plug-in writes 42 entries of
 * {SSRC, rate, name[64]} into the same 3028 bytes; the engine passes the record on whole.) */
#define MEDIAPROCESS_MULTI_FLOW_PAIRS 378u
typedef struct MediaProcessFlowPair {
    uint32_t ssrc;
    uint32_t rate; /* kbit/s */
} MediaProcessFlowPair;
typedef struct MediaProcessMultiFlowInfo {
    uint32_t count;
    MediaProcessFlowPair flow[MEDIAPROCESS_MULTI_FLOW_PAIRS];
} MediaProcessMultiFlowInfo;

/* The data of notifications 0 and 1 (plug-in: {count; MediaProcessFlowEntry}). */
#define MEDIAPROCESS_FLOW_ENTRIES 42u
typedef struct MediaProcessFlowEntry {
    uint32_t ssrc;
    uint32_t rate; /* kbit/s, from the peer's feedback */
    char addr[MEDIAPROCESS_ADDR_TEXT_LEN]; /* remote side, NUL-terminated; plug-in: name */
} MediaProcessFlowEntry;
typedef struct MediaProcessFlowList {
    uint32_t count;
    MediaProcessFlowEntry entry[MEDIAPROCESS_FLOW_ENTRIES];
} MediaProcessFlowList;

/* 11 bytes, sent in a 16-byte body behind the user id. */
typedef struct __attribute__((packed)) MediaProcessUserParam {
    uint32_t kind;      /* 0: adaptForTp is applied to the engine */
    uint32_t unused;    /* plug-in: maxLineBandwidth; not read */
    uint8_t bwDetect;   /* the user's bandwidth-detection switch */
    uint8_t Autobandwidth; /* engine-wide */
    uint8_t adaptForTp;
} MediaProcessUserParam;

typedef struct MediaProcessExternalJitter {
    uint32_t AudTotalDelay; /* ms */
    uint32_t vidDelay;
    uint32_t vidJitter;
    uint32_t AudCurJitter; /* ms */
    uint32_t vidJitter2;   /* plug-in: sample rate in Hz */
} MediaProcessExternalJitter;

typedef struct MediaProcessLogThreshold {
    uint32_t lossPercent;
    uint32_t jitterMs;
    uint32_t delayMs;
} MediaProcessLogThreshold;

/* Notification types. */
typedef enum MediaProcessNotifyType {
    MEDIAPROCESS_NOTIFY_FLOW_REQUEST = 0,
    MEDIAPROCESS_NOTIFY_FLOW_INDICATION = 1,
    MEDIAPROCESS_NOTIFY_FAST_UPDATE = 2,
    MEDIAPROCESS_NOTIFY_SEND_RATE = 3,
    MEDIAPROCESS_NOTIFY_PT_CHANGED = 4,
    MEDIAPROCESS_NOTIFY_QUEUE_CTRL = 5,
    MEDIAPROCESS_NOTIFY_FEC_PARAM = 6,
    MEDIAPROCESS_NOTIFY_HID_DATA = 7,
} MediaProcessNotifyType;

#define MEDIAPROCESS_NOTIFY_DATA_LEN 3028u
#define MEDIAPROCESS_HID_DATA_LEN 1024u

typedef struct MediaProcessNotifyMsg {
    uint32_t type; /* MediaProcessNotifyType */
    uint32_t strmNo;
    union {
        uint8_t data[MEDIAPROCESS_NOTIFY_DATA_LEN]; /* unused bytes are zero */
        MediaProcessFlowList flows;                 /* types 0, 1 */
        uint32_t value;                             /* types 3, 5 */
        uint8_t payloadType;                        /* type 4 */
        uint8_t fecParam[8];                        /* type 6 */
        uint8_t hid[MEDIAPROCESS_HID_DATA_LEN];     /* type 7 */
    };
} MediaProcessNotifyMsg;

#define MEDIAPROCESS_STATISTICS_LEN 104u
#define MEDIAPROCESS_CHR_LEN 144u

/* ---- Bodies with a leading word ------------------------------------------------------------- */

typedef struct MediaProcessConfigParamBody { /* 0x7F0009 request */
    uint32_t strmNo;
    MediaProcessChannelParam param;
} MediaProcessConfigParamBody;
typedef struct MediaProcessConfigParamReply { /* 0x7F0009 reply */
    uint32_t result;
    uint32_t zero;
    MediaProcessChannelParam param;
} MediaProcessConfigParamReply;
typedef struct MediaProcessEncryptBody { /* 0x7F000A */
    uint32_t strmNo;
    MediaProcessEncryptParam param;
} MediaProcessEncryptBody;
typedef struct MediaProcessMultiFlowBody { /* 0x7F0012 */
    uint32_t strmNo;
    MediaProcessMultiFlowInfo info;
} MediaProcessMultiFlowBody;
typedef struct MediaProcessKeepAliveBody { /* 0x7F0015 */
    uint32_t strmNo;
    MediaProcessKeepAliveParam param;
} MediaProcessKeepAliveBody;
typedef struct MediaProcessUserParamBody { /* 0x7F0018 */
    uint32_t userId;
    MediaProcessUserParam param;
    uint8_t zero;
} MediaProcessUserParamBody;
typedef struct MediaProcessExternalJitterBody { /* 0x7F0019 */
    uint32_t strmNo;
    MediaProcessExternalJitter jitter;
} MediaProcessExternalJitterBody;
typedef struct MediaProcessLogThresholdBody { /* 0x7F001A */
    uint32_t lineId; /* 0..5 */
    MediaProcessLogThreshold threshold;
} MediaProcessLogThresholdBody;
typedef struct MediaProcessBindQueueBody { /* 0x7F0004 */
    uint32_t strmNo;
    uint32_t queueId;
    uint8_t queueFlag;
    uint8_t zero[3];
} MediaProcessBindQueueBody;
typedef struct MediaProcessSocketBypassBody { /* 0x7F0008 */
    uint32_t strmNo;
    uint8_t enable;
    uint8_t zero[3];
    uint32_t queueId[4];
} MediaProcessSocketBypassBody;
typedef struct MediaProcessLocalAddrReply { /* 0x7F001E reply */
    uint32_t result;
    MediaProcessAddr addr;
} MediaProcessLocalAddrReply;

/* ---- Layouts -------------------------------------------------------------------------------- */

#define MP_AT(type, field, off) MEDIAPROCESS_STATIC_ASSERT(offsetof(type, field) == (off), #type " " #field)
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessAddr) == 200, "MediaProcessAddr");
MP_AT(MediaProcessAddr, rtcpPort, 66);
MP_AT(MediaProcessAddr, rtcpAddr, 68);
MP_AT(MediaProcessAddr, dev, 132);
MP_AT(MediaProcessAddr, portRangeMin, 196);
MP_AT(MediaProcessAddr, portRangeMax, 198);

MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessChannelParam) == 6952, "MediaProcessChannelParam");
MP_AT(MediaProcessChannelParam, ulSsrc, 4);
MP_AT(MediaProcessChannelParam, bFixed, 8);
MP_AT(MediaProcessChannelParam, bitrate, 12);
MP_AT(MediaProcessChannelParam, retransTime, 32);
MP_AT(MediaProcessChannelParam, autoRemote, 40);
MP_AT(MediaProcessChannelParam, snpInterval, 44);
MP_AT(MediaProcessChannelParam, snpSwitch, 48);
MP_AT(MediaProcessChannelParam, extendId, 52);
MP_AT(MediaProcessChannelParam, arq, 56);
MP_AT(MediaProcessChannelParam, nack, 57);
MP_AT(MediaProcessChannelParam, antiLoss, 60);
MP_AT(MediaProcessChannelParam, vidProt, 64);
MP_AT(MediaProcessChannelParam, transportKind, 68);
MP_AT(MediaProcessChannelParam, local, 72);
MP_AT(MediaProcessChannelParam, localBindOption, 272);
MP_AT(MediaProcessChannelParam, remote, 276);
MP_AT(MediaProcessChannelParam, multiAddr, 476);
MP_AT(MediaProcessChannelParam, multiAddrNum, 6876);
MP_AT(MediaProcessChannelParam, rtpMultiLen, 6880);
MP_AT(MediaProcessChannelParam, rtpMultiId, 6888);
MP_AT(MediaProcessChannelParam, rtcpTxMultiLen, 6896);
MP_AT(MediaProcessChannelParam, rtcpTxMultiId, 6904);
MP_AT(MediaProcessChannelParam, rtcpRxMultiLen, 6912);
MP_AT(MediaProcessChannelParam, rtcpRxMultiId, 6920);
MP_AT(MediaProcessChannelParam, modifyMode, 6928);
MP_AT(MediaProcessChannelParam, svcMaxSsrc, 6932);
MP_AT(MediaProcessChannelParam, svcMinSsrc, 6936);
MP_AT(MediaProcessChannelParam, rtcpAddrOption, 6940);
MP_AT(MediaProcessChannelParam, rtcpByTxAddr, 6944);

MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessEncryptParam) == 2156, "MediaProcessEncryptParam");
MEDIAPROCESS_STATIC_ASSERT(sizeof(SecParam) == 416, "SecParam");
MEDIAPROCESS_STATIC_ASSERT(sizeof(SecSynchParam) == 836, "SecSynchParam");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessSrtpParam) == 2152, "MediaProcessSrtpParam");
MEDIAPROCESS_STATIC_ASSERT(sizeof(AirParam) == 548, "AirParam");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessSrtpMasterKey) == 524, "MediaProcessSrtpMasterKey");
MP_AT(SrtpParam, keyIndex, 24);
MP_AT(SrtpParam, masterKey[0].keyLen, 28);
MP_AT(SrtpParam, masterKey[0].saltLen, 157);
MP_AT(SrtpParam, masterKey[0].mkiLen, 286);
MP_AT(SrtpParam, masterKey[0].keyLife, 416);
MP_AT(SrtpParam, masterKey[1].keyLen, 552);
MP_AT(SrtpParam, rtpKeyLen, 2124);
MP_AT(SrtpParam, securityLevel, 2148);
MP_AT(MediaProcessEncryptParam, sec.param[0].needEncrypted, 4);
MP_AT(MediaProcessEncryptParam, sec.param[0].EncryptAlgorith, 8);
MP_AT(MediaProcessEncryptParam, sec.param[0].cipherKey, 12);
MP_AT(MediaProcessEncryptParam, sec.param[0].cipherKeySize, 140);
MP_AT(MediaProcessEncryptParam, sec.param[0].needAuthed, 144);
MP_AT(MediaProcessEncryptParam, sec.param[0].autnAlg, 148);
MP_AT(MediaProcessEncryptParam, sec.param[0].authKey, 152);
MP_AT(MediaProcessEncryptParam, sec.param[0].authKeyLen, 280);
MP_AT(MediaProcessEncryptParam, sec.param[0].saltKey, 284);
MP_AT(MediaProcessEncryptParam, sec.param[0].saltKeySize, 412);
MP_AT(MediaProcessEncryptParam, sec.param[0].SyncFlag, 416);
MP_AT(MediaProcessEncryptParam, sec.param[0].pt, 417);
MP_AT(MediaProcessEncryptParam, sec.param[1].SyncFlag, 832);
MP_AT(MediaProcessEncryptParam, sec.num, 836);
MP_AT(MediaProcessEncryptParam, srtp.encAlg, 4);
MP_AT(MediaProcessEncryptParam, srtp.keyDeriveRate, 16);
MP_AT(MediaProcessEncryptParam, srtp.isRtpEnc, 20);
MP_AT(MediaProcessEncryptParam, srtp.isRtcpAuth, 23);
MP_AT(MediaProcessEncryptParam, srtp.mkiNum, 24);
MP_AT(MediaProcessEncryptParam, srtp.masterKey[0].mkiLen, 290);
MP_AT(MediaProcessEncryptParam, srtp.masterKey[0].keyLife, 420);
MP_AT(MediaProcessEncryptParam, srtp.masterKey[1].keyLife, 944);
MP_AT(MediaProcessEncryptParam, srtp.rtpKeyLen, 2128);
MP_AT(MediaProcessEncryptParam, srtp.rtcpSaltLen, 2148);
MP_AT(MediaProcessEncryptParam, air.key[0].Algorith, 4);
MP_AT(MediaProcessEncryptParam, air.key[0].key, 8);
MP_AT(MediaProcessEncryptParam, air.key[0].keylen, 136);
MP_AT(MediaProcessEncryptParam, air.key[0].pt, 140);
MP_AT(MediaProcessEncryptParam, air.key[1].Algorith, 144);
MP_AT(MediaProcessEncryptParam, air.key[1].key, 148);
MP_AT(MediaProcessEncryptParam, air.key[1].keylen, 276);
MP_AT(MediaProcessEncryptParam, air.key[1].pt, 280);
MP_AT(MediaProcessEncryptParam, air.keyNum, 284);
MP_AT(MediaProcessEncryptParam, air.iv, 288);
MP_AT(MediaProcessEncryptParam, air.ivlen, 416);
MP_AT(MediaProcessEncryptParam, air.aad, 420);
MP_AT(MediaProcessEncryptParam, air.addLen, 548);

MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessKeepAliveParam) == 68, "MediaProcessKeepAliveParam");
MP_AT(MediaProcessKeepAliveParam, port, 8);
MP_AT(MediaProcessKeepAliveParam, addr, 10);
MP_AT(MediaProcessKeepAliveParam, multi, 64);
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessMultiFlowInfo) == 3028, "MediaProcessMultiFlowInfo");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessFlowEntry) == 72, "MediaProcessFlowEntry");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessFlowList) == 3028, "MediaProcessFlowList");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessUserParam) == 11, "MediaProcessUserParam");
MP_AT(MediaProcessUserParam, bwDetect, 8);
MP_AT(MediaProcessUserParam, adaptForTp, 10);
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessExternalJitter) == 20, "MediaProcessExternalJitter");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessLogThreshold) == 12, "MediaProcessLogThreshold");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessNotifyMsg) == 3036, "MediaProcessNotifyMsg");
MP_AT(MediaProcessNotifyMsg, data, 8);

MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessConfigParamBody) == 6956, "0x7F0009 body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessConfigParamReply) == 6960, "0x7F0009 reply");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessEncryptBody) == 2160, "0x7F000A body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessMultiFlowBody) == 3032, "0x7F0012 body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessKeepAliveBody) == 72, "0x7F0015 body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessUserParamBody) == 16, "0x7F0018 body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessExternalJitterBody) == 24, "0x7F0019 body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessLogThresholdBody) == 16, "0x7F001A body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessBindQueueBody) == 12, "0x7F0004 body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessSocketBypassBody) == 24, "0x7F0008 body");
MEDIAPROCESS_STATIC_ASSERT(sizeof(MediaProcessLocalAddrReply) == 204, "0x7F001E reply");
#undef MP_AT

#ifdef __cplusplus
}
#endif

#endif
