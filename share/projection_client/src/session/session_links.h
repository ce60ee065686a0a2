/*
 * The calls that one part of a session makes into another: the control channel, the projection
 * state, the teardown, the HTTPS session, the connect sequence and the device-message families.
 * Each call names its owner; the owner's source file implements it.
 */
#ifndef PROJECTION_CLIENT_SESSION_LINKS_H
#define PROJECTION_CLIENT_SESSION_LINKS_H

#include <stdint.h>

#include <mutex>
#include <shared_mutex>

#include "session_records.h"

/* Timer callbacks of the session records run on the timer service's thread, and freeing a timer
 * does not wait for a callback already running. Each callback holds a pass while it runs;
 * retiring a record (the uninit calls) takes the gate whole, so a running callback finishes
 * before its record goes and a later one finds the record gone. */
std::shared_lock<std::shared_mutex> ProjectionClientTimerPass(void);
/* Takes the gate whole (waiting for running callbacks, with a log line when one runs). */
std::unique_lock<std::shared_mutex> ProjectionClientTimerRetire(void);

/* ---- projection state (control connection) ---- */
uint32_t GetAirStatus(void);
void SetAirStatus(uint32_t value);
const char *ProjectionClientAirStatusName(uint32_t value);

/* ---- control channel (control connection) ---- */
std::mutex &ProjectionClientCtrlChannelLock(void);
/* Opens the channel to the HTTPS manager's connectAddr and ctrlPort: socket, TLS, 20000, reader.
 * 0, 1 general failure, 8 no HTTPS client or no socket. */
uint32_t ProjectionClientOpenCtrlChannel(void);
uint32_t ProjectionClientCloseCtrlChannel(void);
/* Closes the channel, timers and session values; air status 0. */
uint32_t ProjectionClientCloseTcpConnect(void);
/* Keep-alive timer (10 s) plus an immediate 20003, counters cleared. */
uint32_t ProjectionClientStartHeartbeat(void);
void ProjectionClientRequestReconnect(uint32_t limit);
void ProjectionClientPostCloseConnect(void);   /* internal message 14 */
void ProjectionClientPostReconnect(void);      /* internal message 17 */
bool ProjectionClientIsReconnecting(void);
uint32_t GetIsSupport4K(void);
/* Address text + port → record (IPv6 first, then IPv4); 0 or 1. */
uint32_t ProjectionClientParseAddr(const char *text, uint32_t port, ProjectionAddr *out);
/* First reachable of count records (connect to all, wait from the last to the first, ≤5 s each);
 * copies the winner to out and the socket's local address into the HTTPS manager. 0 or 1. */
uint32_t ProjectionClientSelectReachableAddr(const ProjectionAddr *list, uint32_t count, ProjectionAddr *out);
/* The certificate the control channel presented must be this one (same device as the HTTPS
 * session of this connect); set by the HTTPS session after its handshake, cleared at close. */
void ProjectionClientSetExpectedCtrlCert(const uint8_t *sha256, uint32_t len);

/* ---- teardown (control connection) ---- */
/* Internal message 14's work with its reason (14 give-up/quit, 17 code reconnect). */
uint32_t ProjectionClientCloseConnect(uint32_t reason);
/* Send 20001 (when the HTTPS session is connected) and close. */
uint32_t ProjectionClientQuit(void);

/* ---- HTTPS session and connect sequence ---- */
uint32_t ProjectionClientGetHttpsStatus(void);
void ProjectionClientSetHttpsStatus(uint32_t status);
/* Closes the HTTPS session: timers, session, ids; returns 0. */
uint32_t ProjectionClientCloseHttpConnect(void);
/* The connect sequence again with the stored projection code; 0 when the channel is up again. */
uint32_t ProjectionClientReconnectByCode(void);
/* The last projection code that reached the device (stored for code reconnects). */
void ProjectionClientStoreReconnectCode(const char *code, uint32_t len);
/* Clears the previous serial-number and trust values before a new session's keys are stored. */
void ProjectionClientResetSessionTrust(void);
/* The certificate result hook of every HTTPS client object of the library (registered with
 * ProjectionHttpsClient::SetCertResultHook): 1 accept, 0 refuse. */
class ProjectionHttpsClient;
struct CertfileIssuerInfo;
uint32_t ProjectionClientCertResultHook(const CertfileIssuerInfo *info, const uint8_t *leafSha256,
                                        ProjectionHttpsClient *client);
/* The SHA-256 fingerprint of the device certificate last shown to the user as refused (event 0
 * with 17); false when none was shown. */
bool ProjectionClientGetShownCert(uint8_t out[32]);
/* SHA-256 of the device certificate verified by this session's HTTPS handshake: 32 bytes into
 * out (size at least 32) and *len 32, or *len 0 when no verified certificate is known. 0, or 1
 * for bad arguments. Trust tokens are bound to it. */
uint32_t ProjectionClientGetDeviceCertFingerprint(uint8_t *out, uint32_t size, uint32_t *len);

/* ---- capability negotiation and share (share family) ---- */
/* Sends 30005; 0 or the send error. */
uint32_t ProjectionClientSendMediaCaps(void);
/* Applies the device's terminal type to the local capability values. */
/* Sets the built-in capability flags of the device from its terminal type and reports them
 * (event 24); 1 without the control connection. */
uint32_t ProjectionClientSetRemoteDevCapability(uint32_t terminalType);
/* Reports the device's capability record to the application (event 24, its 92 bytes). */
struct RemoteDeviceCapabilitys;
uint32_t ProjectionClientReportRemoteDevCapability(const RemoteDeviceCapabilitys *record);
/* The device is of the new terminal type (0xEEEEEC to 0xEEEEEE). */
bool ProjectionClientIsNewTerminalType(void);
/* The device capability record as the control connection holds it now. */
struct RemoteDeviceCapabilitys;
RemoteDeviceCapabilitys ProjectionClientCurrentDevCaps(ProjectionClientTcpGlbMngr *m);
/* The built-in camera, microphone and largest volume of a terminal type. */
void ProjectionClientBuiltInCaps(uint32_t terminalType, uint32_t *camera, uint32_t *microphone, uint32_t *volume);
/* Sends 20007 with type 0 (real-time) or 1 (policy). */
uint32_t ProjectionClientSendEncoderParam(uint32_t type);
/* The media side's reports of encoder changes: real-time (20007 type 0) and screen size (20007 of
 * the given type); registered at start-up. */
void ProjectionClientRealTimeEncoderReport(void);
void ProjectionClientScreenSizeEncoderReport(uint32_t type);
/* Clears the device capability values (at give-up and close). */
void ProjectionClientResetDevCaps(void);
/* Restores the audio capability presets of the BYOM negotiation (at disconnect). */
void ProjectionClientResetAudioCaps(void);
/* Chooses the BYOM audio setting (Opus or PCM preset) for the current BYOM usability; force:
 * even when the current one fits. */
void ProjectionFreshAudioCapability(uint32_t force);
/* Whether the device's media capabilities (31005) have been handled in this session. */
uint32_t ProjectionClientMediaCapsReceived(void);
/* Clears that mark (at disconnect); waiters keep waiting for the next 31005. */
void ProjectionClientClearMediaCapsReceived(void);
/* Waits at most ms for the mark; 0 when it is set, 1 on time-out. */
uint32_t ProjectionClientWaitMediaCaps(uint32_t ms);
/* The BYOM receive parameters negotiated from 31005; 0, or 1 without a manager. */
uint32_t ProjectionClientGetByomRecvParams(ByomRecvParams *out);
/* Encode-mode change from the application's hardware-encoder setting (0 software, 1 hardware). */
void ProjectionClientSetRecreateEncode(uint32_t mode);
/* Stops the share on this side as the device's stop request does (31003). */
void ProjectionClientStopShareLocal(void);
/* Frees the 3 s share time-out timer if it runs (at close). */
void ProjectionClientFreeShareTimeoutTimer(void);
/* Opens the BYOM session once the device reports BYOM usable (40004); 0, or 1 while no session
 * with the device is up. */
uint32_t ProjectionClientRequestByom(void);
/* Submits the capability record (20014 and 20004); 0 or 1. */
uint32_t ProjectionClientSendSubmitData(void);

/* ---- trust, BYOM, conference, cast (conference family) ---- */
/* Asks the device to trust this computer: command 0 share, 1 BYOM, 2 mirroring. 0 under way,
 * 1 refused or failed. */
uint32_t ProjectionRequestTrust(uint32_t command);
/* Stops and frees the 35 s trust timer (at close). */
void ProjectionClientStopTrustTimer(void);
/* Device codes: 1 camera, 2 microphone, 4 speaker, 0 all. 0 sent, 1 refused or failed. */
uint32_t ProjectionByomOpenDevice(uint32_t device, uint32_t width, uint32_t height);
uint32_t ProjectionByomCloseDevice(uint32_t device);
void ProjectionByomStopAllDevices(void);
/* Puts the placeholder picture on the virtual camera and closes the BYOM microphone stream. */
void ProjectionClientByomShowPlaceholder(void);
/* Restores the control types and cast permissions of a new session (mirror type 1, projection
 * type 0, both permitted, no cast notice, no multicast); the caller reports the empty list. */
void ProjectionClientResetCastDefaults(void);
/* 30004 (frame move state, media side) and 30006 (annotation notice, reverse control): 0, 1 when
 * the state forbids it, or the send error. */
uint32_t ProjectionClientSendFrameMoveState(uint32_t state);
uint32_t ProjectionClientSendAnnotationNotice(const char *text, uint32_t length);
/* The BYOM status callback (registered at start-up): 1 starts the receive bandwidth control. */
void ProjectionClientByomStatusCallback(uint32_t status);
/* Bodies of the "enableByom" and "disableByom" threads that a BYOM switch change starts. */
void ProjectionClientByomEnable(void);
void ProjectionClientByomDisable(void);
/* Closes the BYOM microphone receive stream. */
void ProjectionClientByomCloseMicStream(void);

/* ---- media side and extensions: the parts of a session that belong to the media engine,
 * mirroring, BYOM virtual devices, reverse control, Wi-Fi Direct and the application channel.
 * media_side.cpp and extensions_side.cpp answer as a build without them (nothing open,
 * nothing to close, no nearby device). ---- */
uint32_t ProjectionClientFreeAudioShareStream(void);
uint32_t ProjectionClientSetDeviceEnable(uint32_t enable, const char *name);
void ProjectionClientFreeLocalRtpPort(void);
void ProjectionClientFreeFrameRateTimer(void);
void ProjectionUpdateLocalRTPAddress(void);
uint32_t ProjectionClientSendImageCtlBoardReq(uint32_t command);
void CloseMirrorSession(void);
void ProjectionClientDeleteMirrorChannel(void);
uint32_t ProjectionClientSetMouseShape(uint32_t shape);
/* Frees the real-time frame timer and closes the share media channel. */
uint32_t ProjectionClientStopRealtimeFrameTimer(void);
/* The BYOM virtual device manager's DisableAll. */
void ProjectionClientDisableVirtualDevices(void);
uint32_t VyraChannelUpdateConnectStatus(uint32_t connected);
/* ---- Wi-Fi Direct (extensions side) ---- */
/* True when a nearby Wi-Fi Direct device announces the code; it then pairs on its own thread and
 * reports through ProjectionClientAddP2pAddress. */
bool ProjectionClientWfdFindDeviceByCode(const char *addr, const char *code);
/* The paired peer's address text; 0, or 1 without a peer. */
uint32_t ProjectionClientWfdGetPeerAddress(char *buf, uint32_t size);
/* Reserves the local RTP port of a new session (sets the HTTPS manager's localRtpPort). */
uint32_t ProjectionClientRequestLocalRtpPort(void);
/* The device address of the session to the application channel (IPv4 text). */
uint32_t VyraChannelUpdateServerAddr(const char *addr);

/* ---- projection-code lookup (lookup) ---- */
/* The device addresses the last projection-code lookup found: up to max texts, their count;
 * 0, or 1 without a lookup record. */
uint32_t ProjectionClientCodeMatchAddresses(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t max, uint32_t *count);

/* ---- device-message registration: each family registers its handlers at library start ---- */
void ProjectionClientRegisterConnHandlers(void);   /* 21003, 21005, 22000 (control connection) */
void ProjectionClientRegisterShareHandlers(void);  /* 21000, 31000, 31005, 40004, 31002, 21004... */
void ProjectionClientRegisterConfHandlers(void);   /* 40001-40003, 21014, 36102, 61000, 51001... */

#endif /* PROJECTION_CLIENT_SESSION_LINKS_H */
