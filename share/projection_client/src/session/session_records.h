/*
 * The two session records of the projection library that every part of a session with a room
 * device reads: the control-connection manager (connection, projection state, per-session flags)
 * and the HTTPS session manager (device address, session ids, ports). Each group of values that
 * one handler family owns lives in its own record type, declared in that family's header, so the
 * families can grow their values without touching each other.
 *
 * Threading: the reader thread, the dispatcher task "dpCltProc", the timer thread and the HTTP
 * thread all touch these records. Flags and counters are atomics; texts and records are guarded
 * by the lock named beside them.
 */
#ifndef PROJECTION_CLIENT_SESSION_RECORDS_H
#define PROJECTION_CLIENT_SESSION_RECORDS_H

#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <mutex>

#include "ctrl_frame.h"
#include "projection_client_internal.h"
#include "session_values.h"

/* ---- the device address record ---- */

#define PROJECTION_ADDR_TEXT_LEN 128u
struct ProjectionAddr {
    uint32_t family;                       /* AF_INET (2) or AF_INET6; 0 = empty slot */
    char addrText[PROJECTION_ADDR_TEXT_LEN];
    char urlHost[PROJECTION_ADDR_TEXT_LEN]; /* the address, IPv6 in square brackets */
    struct sockaddr_in v4;                 /* port in network order */
    struct sockaddr_in6 v6;
};
/* 4 + 128 + 128 + 16 + 28 = 304 bytes of fields, padded to 320 by the record's users. */
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28, "socket address sizes");

/* ---- the share and mirror media keys ---- */

#define MEDIA_KEY_IV_LEN 17u
#define MEDIA_KEY_SLOT_LEN 33u
#define MEDIA_KEY_AAD_LEN 17u
struct MediaKeyBlock {
    int32_t index; /* key slot in use, -1 none */
    uint8_t iv[MEDIA_KEY_IV_LEN];
    uint8_t key[2][MEDIA_KEY_SLOT_LEN];
    uint8_t aad[MEDIA_KEY_AAD_LEN];
};
static_assert(sizeof(MediaKeyBlock) == 104, "MediaKeyBlock size");

/* ---- projection state ---- */

enum AirStatus : uint32_t {
    PROJECTION_C_STATUS_FREE = 0,
    PROJECTION_C_STATUS_CONNECTING = 1,
    PROJECTION_C_STATUS_VERIFYING = 2,
    PROJECTION_C_STATUS_VERIFY = 3,
    PROJECTION_C_STATUS_CONNECT = 4,
    PROJECTION_C_STATUS_SEND = 5,
    PROJECTION_C_STATUS_MIRRORING = 6,
    PROJECTION_C_STATUS_DISCONNECTING = 7,
    PROJECTION_C_STATUS_BUTT = 8
};

/* ---- the control-connection manager ---- */

struct ProjectionClientTcpGlbMngr {
    /* connection: guarded by the channel lock (ProjectionClientCtrlChannelLock) */
    int32_t ctrlSocket = -1; /* -1: no socket (the channel never holds descriptor 0) */
    void *sslSession = nullptr;
    void *sslCtx = nullptr;
    std::atomic<uint32_t> airStatus{0};
    std::atomic<uint32_t> confState{0};  /* the device's conference state: reader thread and dispatcher */
    std::atomic<uint32_t> h264HwFlag{0};
    pthread_t ptCtrlRecThread{};
    std::atomic<bool> recvThreadRunning{false};
    std::atomic<uint32_t> established{0};
    CtrlFrameReassembly recv{};
    std::atomic<uint32_t> heartMissCount{0};
    std::atomic<uint32_t> heartAcked{0};
    char transmitId[PROJECTION_TRANSMIT_ID_LEN] = {0};
    std::atomic<uint32_t> serial{0};
    uintptr_t keepAliveTimer = 0;
    std::atomic<uint32_t> mediaHandle{0};
    MediaKeyBlock mediaKeyBlock{};
    MediaKeyBlock mirrorKeyBlock{};
    std::atomic<uint32_t> shareDataSubmitted{0};
    std::atomic<uint32_t> submitSent{0};
    std::atomic<uint32_t> sharePending{0};
    std::atomic<uint32_t> useStandEncrypt{0};
    std::atomic<uint32_t> serverFeature{0};
    std::mutex confLock; /* guards the reported conference and auxiliary states */
    uint32_t shareConfState = 0;
    uint32_t shareAuxState = 0;
    std::atomic<uint32_t> support4K{0};
    DeviceCapValues devCap;   /* values of message 40004 and the BYOM switch (caps negotiation) */
    TrustValues trust;        /* trust statuses, command, timer, permission bits (trust) */
    std::atomic<uint32_t> reconnectCount{0};
    std::atomic<uint32_t> reconnectLimit{4};
    std::atomic<uint32_t> bWaitReconnectAck{0};
    std::atomic<uint32_t> reconnectByCodeNotify{0};
    std::atomic<uint32_t> reconnectByCode{0};
    std::atomic<uint32_t> savedAirStatus{0};
    char lastAddress[PROJECTION_ADDR_TEXT_LEN] = {0};
    uintptr_t pReconnectTimer = 0;
    uintptr_t shareTimeoutTimer = 0;
    std::atomic<uint8_t> sessionWanted{1};
    ByomValues byom;          /* BYOM flags, decode timers, display mode, status callback (BYOM) */
    MirrorValues mirror;      /* mirroring values (media side) */
    std::atomic<uint32_t> mirrorControlType{1};
    std::atomic<uint32_t> projectionControlType{0};
    std::atomic<uint32_t> isMirrorAuthed{1};
    std::atomic<uint32_t> isProjectionAuthed{1};
    std::atomic<uint32_t> castNotice{0};
    std::atomic<uint32_t> isMultiCast{0};
    CastClientList castList;
    std::atomic<uint32_t> supportRTPPriority{0};
    std::atomic<uint32_t> rtcpLastCount{0};
    std::atomic<uint32_t> rtcpMissCount{0};
    std::atomic<uint32_t> rtcpLost{0};
    std::atomic<uint32_t> autoShare{0}; /* a plugged extended display starts a share by itself */
    /* kept from the frame's first build: the BYOM status callback registration */
    std::atomic<uint32_t> byomStatus{0};
    std::atomic<bool> byomCallbackRegistered{false};
};

/* ---- the HTTPS session manager ---- */

enum HttpsStatus : uint32_t {
    HTTPS_STATUS_FREE = 0,
    HTTPS_STATUS_CONNECTING = 1,
    HTTPS_STATUS_VERIFYING = 2,
    HTTPS_STATUS_VERIFY = 3,
    HTTPS_STATUS_CONNECT = 4,
    HTTPS_STATUS_SEND = 5,
    HTTPS_STATUS_CANCELING = 6,
    HTTPS_STATUS_DISCONNECTING = 7,
    HTTPS_STATUS_BUTT = 8
};

#define PROJECTION_HTTPS_RESPONSE_SESSIONID 0u
#define PROJECTION_HTTPS_RESPONSE_CERTIFICATE 1u
#define PROJECTION_HTTPS_RESPONSE_NOPASSWORD 2u
#define PROJECTION_HTTPS_RESPONSE_AUTHRESULT 3u
#define PROJECTION_HTTPS_RESPONSE_NONE 19u

#define HTTPS_ID_LEN 65u
#define HTTPS_SITE_NAME_LEN 512u
#define HTTPS_TERMINAL_VER_LEN 512u
#define PROJECTION_CTRL_PORT 4999u
#define PROJECTION_HTTPS_PORT 1444u
#define PROJECTION_RTP_PORT 2222u

class ProjectionHttpsClient; /* the HTTPS client object of the library */

struct HttpsClientGlbMngr {
    ProjectionHttpsClient *pHttpsClient = nullptr;
    std::atomic<uint32_t> HttpsResponseType{PROJECTION_HTTPS_RESPONSE_NONE};
    std::atomic<uint32_t> retryCount{255};
    std::atomic<uint32_t> errorCode{0};
    std::atomic<uint32_t> nHttpsResponseStatus{1};
    std::atomic<uint32_t> dataHttpConnected{0};
    uintptr_t verifyTimer = 0;
    uintptr_t authResultTimer = 0;
    std::mutex textLock; /* guards the texts below */
    char sessionID[HTTPS_ID_LEN] = {0};
    char controlID[HTTPS_ID_LEN] = {0};
    char siteName[HTTPS_SITE_NAME_LEN] = {0};
    char localAddr[PROJECTION_ADDR_TEXT_LEN] = {0};
    std::atomic<uint32_t> supportRemote{1};
    std::atomic<uint32_t> aesMode{1};
    std::atomic<uint32_t> terminalType{0};
    char terminalVer[HTTPS_TERMINAL_VER_LEN] = {0};
    std::atomic<uint32_t> HttpsStatus{HTTPS_STATUS_FREE};
    /* one block, cleared together */
    uint32_t ctrlPort = PROJECTION_CTRL_PORT;
    uint32_t httpsPort = PROJECTION_HTTPS_PORT;
    uint32_t remoteRtpPort = PROJECTION_RTP_PORT;
    uint32_t localRtpPort = PROJECTION_RTP_PORT;
    ProjectionAddr connectAddr{};
    std::atomic<uint32_t> sessionResult{0};
    uint32_t byomChannelId = 0;
    uint32_t mediaSsd = 0;
    uint32_t renderIndex = 0;
    char castIp[PROJECTION_ADDR_TEXT_LEN] = {0};
    uint32_t castPort = 0;
    std::atomic<int32_t> sessionState{0};
    std::atomic<int32_t> localRtpPortInUse{-1};
};

HttpsClientGlbMngr *ProjectionClientGetHttpsClientGlbMngr(void);

#endif /* PROJECTION_CLIENT_SESSION_RECORDS_H */
