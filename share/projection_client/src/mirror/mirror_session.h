/*
 * The mirror session: the application's start and stop, the device's answers, releases, trust
 * notices and key updates, the session's close, and the codes the application is told.
 */
#ifndef PROJECTION_CLIENT_MIRROR_SESSION_H
#define PROJECTION_CLIENT_MIRROR_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "projection_client_internal.h"

/* Error the application gets when a mirror start meets a BYOM trust request still waiting. */
#define kMirrorErrTrustBusy 426u
/* Device reasons of the reason table used by the session itself. */
#define kMirrorReasonNoStream 102u
#define kMirrorReasonNetwork 106u

/* Event 203 with the application's code of a device reason; 1 for a reason without one. */
uint32_t ProjectionClientNotifyMirrorReason(uint32_t reason);

/* Device messages 51003, 52001, 52002, 62000 and 43000. */
uint32_t ProjectionClientDealImageCtlBoardResult(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ProjectionClientDealImageCtlBoardRelease(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ProjectionClientDealTrustNotice(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ProjectionClientDealMirrorStreamParam(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t MirrorCastKeyUpdateNotify(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
void MirrorSessionRegisterHandlers(void);

/* One tick of the running mirror's watch (the decoder stream's frames and loss): the first
 * frame missing after 5 s on a multicast session (438) and after 30 s (417 and a stop request),
 * no stream for 10 s (418, again every 10 s), and the bandwidth asked of the device by the
 * loss. Reset when a watch starts. */
void MirrorWatchdogTick(void);
void MirrorWatchdogReset(void);

/* ---- the decoder side of the session (the stream of kind 6, its window and watch) ---- */
/* The receive status callback registered at start-up, or null. */
ProjectionMirrorStatusCallback ProjectionClientMirrorStatusCallback(void);
/* The receive status callback of the start-up: the bandwidth machine starts (4096 kbit/s) when the
 * mirror's receive starts and stops when it ends. */
void MirrorNotifyRecvStatus(uint32_t status);
/* Opens the decoder stream and its watch; 0 when open. */
uint32_t ProjectionClientOpenMirrorChannel(void);
/* Stops the watch, the preview and the decoder stream; 0 when nothing is left open. */
uint32_t ProjectionClientCloseMirrorChannel(void);
/* Applies the mirror crypto context to the open decoder stream; 1 without one. */
uint32_t ProjectionClientApplyMirrorCrypto(void);
/* Stops the mirror's preview and its stream, forgets the window (the session's close). */
void MirrorStopPreview(void);
/* The device named a multicast group this computer receives the mirror from. */
bool MirrorSessionMulticastMode(void);
/* The watch's one-second timer (its ticks run on a worker of their own); 1 when it cannot start.
 * Stop frees the timer and ends the worker after the tick it runs. */
uint32_t StartTimerforRealTimeDecFrame(void);
void MirrorWatchdogStop(void);
bool MirrorWatchdogRunning(void);
/* Internal messages 21 to 23: the window the mirror is shown in (bind, update, unbind). */
uint32_t MirrorRenderRequestProc(uint32_t id, const uint8_t *body, uint32_t len);

/* ---- the presentation pen (device message 41006, answered by 43000 after 200 ms) ---- */
uint32_t ReverseCtrlMouseToPpt(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
void MirrorPenCheckTimerProc(void *unused);
void MirrorPenRegisterHandlers(void);
/* What the pen asks of reverse control: whether it runs, the pointer moved to the device's place,
 * and the pen type seen on the shared screen (0: none). */
bool ProjectionClientReverseCtrlRunning(void);
void ReverseCtrlMoveMouseToPos(void);

/* ---- seams for the tests ---- */
/* The keys go to this sender instead of the X server (null: the X server again). */
struct VyraDeskKey;
typedef int (*MirrorPenKeySender)(const struct VyraDeskKey *keys, size_t count);
void MirrorPenSeamSetKeySender(MirrorPenKeySender sender);
/* The pen check is not armed but its interval kept (run MirrorPenCheckTimerProc by hand). */
void MirrorPenSeamHoldTimer(bool hold);
uint32_t MirrorPenHeldIntervalForTest(void);
/* The pen type reverse control reports from now on. */
void ProjectionClientSeamSetPenType(int32_t type);
bool MirrorSessionMulticastForTest(void);
void MirrorSessionSetMulticastForTest(bool on);
/* The watch's timer firing as the timer thread fires it; the ticks the worker ran, and a wait for
 * that many. */
void MirrorWatchdogFireForTest(void);
/* The next start of the watch's worker fails as when the system refuses a thread. */
void MirrorWatchdogFailWorkerStartForTest(void);
uint64_t MirrorWatchdogTicksForTest(void);
bool MirrorWatchdogWaitTicksForTest(uint64_t ticks, uint32_t timeoutMs);
/* How long a start waits for the device's capabilities (3000 ms). */
void MirrorSessionSetCapsWaitForTest(uint32_t ms);
/* Forgets the mode-1 surface (id and geometry back to 0). */
void MirrorSurfaceResetForTest(void);

#endif /* PROJECTION_CLIENT_MIRROR_SESSION_H */
