/*
 * Inside the control connection: what its files (channel, reader, heartbeat and reconnect,
 * address choice, teardown) call on each other, and the hooks the tests drive the timers with.
 */
#ifndef PROJECTION_CLIENT_CTRL_CHANNEL_H
#define PROJECTION_CLIENT_CTRL_CHANNEL_H

#include <stdint.h>

#include <openssl/types.h>

#include "session_links.h"

/* Values of the connection. */
#define CTRL_HEARTBEAT_PERIOD_MS 10000u
#define CTRL_HEARTBEAT_MISS_LIMIT 4u     /* more unanswered heartbeats than this: reconnect */
#define CTRL_RECONNECT_WAIT_MS 2000u
#define CTRL_RECONNECT_LIMIT_DEFAULT 4u  /* a request with limit 0 */
#define CTRL_RECONNECT_LIMIT_LOSS 6u     /* after a read loss or a failed write */
#define CTRL_RECONNECT_LIMIT_HEART 3u    /* after unanswered heartbeats */
#define CTRL_CODE_RECONNECT_LIMIT 10u
#define CTRL_RTCP_MISS_LIMIT 4u
#define CTRL_OPEN_NO_SESSION 8u          /* no HTTPS manager, or no socket */
#define CTRL_CERT_SHA256_LEN 32u
#define CTRL_QUIT_REASON_CLOSE 14u       /* give-up, quit, message 14 */

/* The codec's view of the manager's flags (the reader hands it every gathered block). */
CtrlFrameSessionFlags ProjectionClientCtrlSessionFlags(ProjectionClientTcpGlbMngr *m);
/* Milliseconds of a steady clock. */
uint64_t ProjectionClientCtrlNowMs(void);
/* Builds the TLS client, runs the handshake on the connected socket (5 s budget) and checks the
 * device's certificate; the TLS object and its context on success, nothing kept otherwise. */
bool ProjectionClientCtrlTlsHandshake(int fd, const char *addrText, SSL_CTX **ctxOut, SSL **sslOut);
/* Puts a socket under a TLS object through a BIO that never raises SIGPIPE (a peer that has gone
 * away makes the call fail); the descriptor stays the caller's. False when none could be made. */
bool ProjectionClientTlsAttachSocket(SSL *ssl, int fd);
/* The checks of the device's certificate once the handshake is done, given the chain's verify
 * result: the leaf the HTTPS session saw (when one is pinned), the verified chain (mode 1), the
 * device's address among the certificate's IP names when it has any. */
bool ProjectionClientCheckCtrlCert(X509 *cert, long verifyResult, uint32_t verifyMode, const char *addrText);
/* Loads the ".pem" files of a CA folder into ctx; how many loaded. */
uint32_t ProjectionClientLoadCtrlCaFolder(SSL_CTX *ctx, const char *folder);
/* The socket error of the channel's last failed send or receive (0 when none); reading it
 * clears it. */
int ProjectionClientCtrlSocketError(SSL *ssl);
/* Starts the reader unless one runs (one that has ended is joined first); 0 or 1. */
uint32_t ProjectionClientCtrlStartReader(ProjectionClientTcpGlbMngr *m);
/* Wakes and joins the reader (never from the reader itself). */
void ProjectionClientCtrlJoinReader(ProjectionClientTcpGlbMngr *m);
/* Waits for one socket (and a wake handle, when not -1): 1 ready, 0 time-out or woken, -1
 * failure. */
int ProjectionClientWaitFd(int fd, bool forWrite, uint32_t ms, int wakeFd);
/* A descriptor 0 would read as "no socket" to the frame codec: it is moved above 0 (-1 when
 * that fails). */
int ProjectionClientFdAboveZero(int fd);
/* Stores the local address of a connected socket in the HTTPS manager (logged masked). */
void ProjectionClientStoreLocalAddress(int fd);
/* Binds / unbinds the TLS writer and the send context with the codec. */
void ProjectionClientCtrlBindCodec(bool bind);

/* The TLS writer the codec calls with a whole frame (any thread). */
void ProjectionClientCtrlWrite(const uint8_t *frame, uint32_t length);
/* The same without waiting for the channel or the socket: false when nothing was written. */
bool ProjectionClientCtrlTryWrite(const uint8_t *frame, uint32_t length);

/* Timers of the connection: keep-alive (10 s, periodic) and reconnect (2 s, one-shot). */
void ProjectionClientHeartbeatTick(void);
void ProjectionClientReconnectExpiry(void);
uint32_t ProjectionClientStartReconnectTimer(void);
/* Clears the waiting-for-answer flag and frees the reconnect timer (22000, expiry, stop). */
void ProjectionClientStopReconnectTimer(void);
void ProjectionClientFreeKeepAliveTimer(void);
/* The pinned certificate of this connect is forgotten (at the close of the session). */
void ProjectionClientClearExpectedCtrlCert(void);

/* BYOM off at the end of a session: placeholder picture on the virtual camera and the BYOM
 * microphone closed, share audio freed, BYOM flags cleared, virtual devices off. */
void ProjectionClientStopByom(ProjectionClientTcpGlbMngr *m);
/* An empty cast-client list to the application. */
void ProjectionClientNotifyEmptyCastList(void);
/* True while the HTTPS session of this connect exists (its status is not free). */
bool ProjectionClientHttpsSessionUp(void);

/* Device messages of the connection: 21003 (heartbeat answer; the codec keeps its counters),
 * 21005 (the device quits) and 22000 (the device took a reconnected channel). */
uint32_t ProjectionClientOnHeartbeatAnswer(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ProjectionClientOnDeviceQuit(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
uint32_t ProjectionClientOnConnectAck(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
/* A reconnect ended by the device's answer (its connect answer, or a session made again by the
 * projection code): the count starts over, and an application told of unanswered tries hears
 * that they are over. */
void ProjectionClientReconnectAnswered(ProjectionClientTcpGlbMngr *m);

/* ---- Seams for the tests (never exported) ---- */
/* While held, the keep-alive and reconnect timers are created but never armed: the tests run
 * their tick and expiry through the two calls below instead of waiting for them. */
void ProjectionClientCtrlSeamHoldTimers(bool hold);
void ProjectionClientCtrlSeamHeartbeatTick(void);
void ProjectionClientCtrlSeamReconnectExpiry(void);
/* True while a reconnect timer exists (armed or held). */
bool ProjectionClientCtrlSeamReconnectTimerExists(void);
/* True while a keep-alive timer exists. */
bool ProjectionClientCtrlSeamKeepAliveExists(void);
/* How long the writer waits for a socket that takes nothing (0: the built-in 3 s). */
void ProjectionClientCtrlSeamSetWriteBudget(uint32_t ms);

#endif /* PROJECTION_CLIENT_CTRL_CHANNEL_H */
