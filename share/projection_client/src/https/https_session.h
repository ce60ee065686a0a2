/*
 * Inside the HTTPS session with the room device: the session record (https_session.cpp), the
 * three requests (https_requests.cpp), the readers of their answers (https_member_readers.cpp,
 * https_answers.cpp), the two authentication timers (https_timers.cpp), the certificate trust
 * policy (https_cert_trust.cpp), the close (https_close.cpp), the session keys and the connect
 * sequence call each other through these; the tests and the fuzz target reach the same functions.
 */
#ifndef PROJECTION_CLIENT_HTTPS_SESSION_H
#define PROJECTION_CLIENT_HTTPS_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "corvalink_projection_records.h"
#include "https_client_object.h"
#include "session_links.h"

#define HTTPS_ANSWER_LEN 4096u
#define HTTPS_URL_LEN 512u
#define HTTPS_ANSWER_WAIT_MS 6000u
#define HTTPS_ANSWER_POLL_MS 5u
#define HTTPS_VERIFY_TIMER_MS 10000u
#define HTTPS_AUTH_TIMER_MS 500u
#define HTTPS_AUTH_QUERY_LIMIT 21u
#define HTTPS_BODY_BUF_LEN 4097u
#define HTTPS_USER_AGENT_LEN 256u
#define HTTPS_SITE_B64_MAX 768u
#define HTTPS_RETRY_UNKNOWN 255u
#define HTTPS_OPS_TERMINAL_FIRST 0xEEEEECu
#define HTTPS_OPS_TERMINAL_LAST 0xEEEEEEu

/* Results of the HTTPS steps. */
#define HTTPS_RESULT_FAIL 1u
#define HTTPS_RESULT_AUTH_NEGATIVE 3u
#define HTTPS_RESULT_SETUP 8u
#define HTTPS_RESULT_NO_CLIENT 18u
#define HTTPS_RESULT_NO_MEMORY 19u
#define HTTPS_RESULT_TIMEOUT 26u

/* errorCode values of the session answer and of missing members. */
#define HTTPS_ERR_MISSING_MEMBER 2u
#define HTTPS_ERR_BUSY 4u
#define HTTPS_ERR_UPGRADING 6u
#define HTTPS_ERR_DENY 13u
#define HTTPS_ERR_LOCKED 14u

/* Base64 text (standard alphabet, padded) -> bytes in a new[] buffer the caller wipes and frees. */
bool ProjectionHttpsBase64Decode(const char *text, uint32_t len, uint8_t **out, uint32_t *outLen);

/* ---- Answer readers (templates and substring search over a NUL-terminated text) ---- */
/* The unsigned number after "name": -> 0, or 1 when absent or not a number. */
uint32_t ProjectionHttpsReadNumber(const char *text, const char *name, uint32_t *out);
/* The text after "name":" up to the next quote into field (cleared first) -> 0, or 1 when
 * absent, empty or too long for the field with its NUL. */
uint32_t ProjectionHttpsReadText(const char *text, const char *name, char *field, uint32_t size);
/* An identifier the device gives for later requests (a session id): as ProjectionHttpsReadText,
 * and refused (logged, 1) when it holds a control character. */
uint32_t ProjectionHttpsReadId(const char *text, const char *name, char *field, uint32_t size);
/* The older devices' escaped member \"name\":\" up to the next backslash; rules as above. */
uint32_t ProjectionHttpsReadEscapedText(const char *text, const char *name, char *field, uint32_t size);
/* Answer handlers by awaited type (the answer is a NUL-terminated copy of at most 4096 bytes). */
uint32_t ProjectionHttpsOnSessionAnswer(const char *answer);
uint32_t ProjectionHttpsOnCertificateAnswer(const char *answer);
uint32_t ProjectionHttpsOnAuthAnswer(const char *answer, uint32_t len);
/* The whole receive path of one answer body of len bytes (at most 4096; a body of 4096 bytes
 * must hold its terminating NUL): dispatch on the awaited type. */
uint32_t ProjectionHttpsHandleAnswerBytes(const uint8_t *body, uint32_t len);

/* ---- The three requests ---- */
uint32_t ProjectionHttpsOpenSession(void);
uint32_t ProjectionHttpsRequestCertificate(const char *password);
uint32_t ProjectionHttpsQueryAuthResult(uint32_t waitMs);
uint32_t ProjectionHttpsSetResponseType(uint32_t type);
void ProjectionHttpsFreeAuthTimer(void);
void ProjectionHttpsFreeVerifyTimer(void);
void ProjectionHttpsClearIds(void);
/* The device is an OPS terminal (its terminal type) and the mouse shape is not its own stream. */
bool ProjectionHttpsIsOpsTerminal(uint32_t terminalType);

/* ---- Between the parts of the session ---- */
/* Publishes the awaited answer type (after the results it covers: a release store). */
void ProjectionHttpsPublishType(HttpsClientGlbMngr *m, uint32_t type);
/* The value text of a member: what follows the pattern in text, or null. */
const char *ProjectionHttpsFindMember(const char *text, const char *pattern);
/* Reads an unsigned decimal number after blanks, as the "%u" of the answer templates did (a
 * value past 32 bits reads as 0xFFFFFFFF); false when no digit comes. */
bool ProjectionHttpsParseUnsigned(const char *p, uint32_t *out);
/* The verification timer and the authentication poll: 0 when started (or already running). */
uint32_t ProjectionHttpsStartVerifyTimer(HttpsClientGlbMngr *m);
uint32_t ProjectionHttpsStartAuthTimer(HttpsClientGlbMngr *m);
bool ProjectionHttpsAuthTimerRunning(HttpsClientGlbMngr *m);
/* The outstanding query: its answer came (or the session closed); whether one is outstanding;
 * whether a waiting caller (not a poll tick) sent it. */
void ProjectionHttpsEndQuery(void);
bool ProjectionHttpsQueryOutstanding(void);
bool ProjectionHttpsQueryWaited(void);

/* ---- Session keys and the control channel (after a positive authentication answer) ---- */
uint32_t ProjectionClientAuthSuccess(const char *answer);
uint32_t ProjectionClientReadSessionKeys(const char *answer, HttpsClientGlbMngr *h, ProjectionClientTcpGlbMngr *m);
void ProjectionClientStoreMediaKeys(const char *key, uint32_t keyLen, const char *iv, uint32_t ivLen, const char *aad,
                                    uint32_t aadLen);
uint32_t ProjectionClientOpenCtrlAndNotify(void);

/* The connect payload of event 1 is the public DeviceInfo record. */
static_assert(sizeof(DeviceInfo::address) == PROJECTION_ADDR_TEXT_LEN, "DeviceInfo address");
static_assert(sizeof(DeviceInfo::siteName) == HTTPS_SITE_NAME_LEN, "DeviceInfo site name");

/* ---- The connect sequence ---- */
struct ProjectionClientConnectResult {
    uint32_t post;
    uint32_t failed;
    uint32_t param;
    uint32_t eventId;
};
typedef ProjectionConnectBody ProjectionClientConnectRecord;
uint32_t ProjectionClientConnectSequence(const ProjectionClientConnectRecord *record,
                                         ProjectionClientConnectResult *result);
uint32_t ProjectionClientConnectRequest(const ProjectionClientConnectRecord *record);

/* ---- Seams for the tests (never exported) ---- */
/* While held, the verification and poll timers are created but never armed: the tests run
 * their expiry and tick through the calls below. */
void ProjectionHttpsSeamHoldTimers(bool hold);
void ProjectionHttpsSeamVerifyExpiry(void);
void ProjectionHttpsSeamAuthTick(void);
bool ProjectionHttpsSeamAuthTimerExists(void);
bool ProjectionHttpsSeamVerifyTimerExists(void);
/* True while a query waits for its answer. */
bool ProjectionHttpsSeamQueryInFlight(void);
/* Forgets the certificate last shown to the user. */
void ProjectionHttpsSeamForgetShownCert(void);

#endif /* PROJECTION_CLIENT_HTTPS_SESSION_H */
