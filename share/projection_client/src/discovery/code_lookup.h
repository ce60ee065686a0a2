/*
 * Projection codes: the discover result record, the local decoding of a typed code into device
 * addresses and a key text, and the lookup server's answer. The lookup record is shared by the
 * discover request (task "dpCltProc"), the resolve call (the application's thread), the lookup
 * client's answer callback and the CA bundle download, so it is only reached under its lock.
 */
#ifndef PROJECTION_CLIENT_CODE_LOOKUP_H
#define PROJECTION_CLIENT_CODE_LOOKUP_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>

#include "corvalink_projection_records.h"
#include "projection_client_internal.h"

/* The body of events 2 and 307 and the record a lookup fill is the public DiscoverResult. */
static_assert(sizeof(DiscoverResult) == PROJECTION_DISCOVER_RESULT_LEN, "DiscoverResult size");

/* Codes of the decoding and the lookup. */
#define CODE_LOOKUP_OK 0u
#define CODE_LOOKUP_FAIL 1u
#define CODE_LOOKUP_AUTH 3u          /* lookup server answered 401 */
#define CODE_LOOKUP_CREATE_FAIL 8u   /* lookup client session or request could not be made */
#define CODE_LOOKUP_LOCKED 14u       /* lookup server answered 423 */
#define CODE_LOOKUP_DISCOVER_FORMAT 15u /* a discover's event-0 code for a refused format */
#define CODE_LOOKUP_NOMEM 19u
#define CODE_LOOKUP_NO_CONFIG 22u
#define CODE_LOOKUP_TIMEOUT 26u
#define CODE_LOOKUP_REFUSED 27u
#define CODE_LOOKUP_FORMAT 28u
#define CODE_LOOKUP_RECV_FAIL 255u

/* The lookup server's own result codes that refuse a code. */
#define EUA_RESULT_NOT_AUTHORISED 602070001u /* 0x23E2DBF1 */
#define EUA_RESULT_LOCKED 602070004u         /* 0x23E2DBF4 */

#define CODE_DIGIT_LEN 8u
#define CODE_LETTER_LEN 8u
#define CODE_SHORT_LEN 6u
#define CODE_DIGIT_KEY_WIDTH 3u
#define CODE_LETTER_KEY_WIDTH 6u

/* The process's lookup record: the lookup client and the result being built. */
class EuaClient;
struct CodeMatchGlbMngr {
    EuaClient *client = nullptr;
    std::mutex recordLock; /* guards result (the answer callback writes it on the client's thread) */
    DiscoverResult result{};
    std::mutex lookupLock; /* one discover or resolve at a time: they share the record and client */
    std::atomic<uint32_t> answerDone{0};
};
CodeMatchGlbMngr *ProjectionClientGetCodeMatchGlbMngr(void);
/* Copies the lookup record under its lock; 1 before start-up. */
uint32_t ProjectionClientCopyCodeMatchResult(DiscoverResult *out);

/* The computer's IPv4 addresses without loopback, at most count (through the test seam). */
uint32_t ProjectionClientCodeLocalAddrs(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count);

/* Writes value as a width-bit binary text into rec's key field. */
void ProjectionClientCodeKeyText(uint64_t value, uint32_t width, DiscoverResult *rec);
/* The three code formats, each filling rec (cleared first); 0, 1 (no local address) or 28. */
uint32_t ProjectionClientDecodeDigitCode(const char *code, DiscoverResult *rec);
uint32_t ProjectionClientDecodeLetterCode(const char *code, DiscoverResult *rec);
uint32_t ProjectionClientDecodeShortCode(const char *code, DiscoverResult *rec);
/* A discover request's body into req, both texts terminated within their fields; false when the
 * body is too short. */
bool ProjectionClientReadDiscoverBody(const uint8_t *body, uint32_t len, ProjectionDiscoverBody *req);
/* Any code into rec: 0, 1 (null code or no local address) or 28 (format). */
uint32_t ProjectionClientDecodeCodeInto(const char *code, DiscoverResult *rec);
/* Into the lookup record; also used for the device's latest projection code. */
uint32_t ProjectionClientDecodeCode(const char *code);

/* The AP hash of a text (start value 0), masked to 31 bits: the lookup request's UniCode. */
uint32_t ProjectionClientApHash(const char *text);

/* Parses a lookup answer body (buf holds len bytes; a text must end within them) into rec.
 * 0, or 1 when the answer is unusable. The address must be a literal IPv4 or IPv6 address. */
uint32_t ProjectionClientEuaParseAnswer(const char *buf, uint32_t len, DiscoverResult *rec);

/* How a lookup ends: the request's result and the server's result code give the value returned
 * to the caller and the event status. A discover reports only the status. */
struct EuaOutcome {
    uint32_t result;
    uint32_t status;
};
EuaOutcome ProjectionClientEuaMapOutcome(uint32_t requestRet, uint32_t serverCode);

/* Handler of internal message 0 and the resolve call of the application's thread. */
uint32_t ProjectionClientCodeDiscover(uint32_t id, const uint8_t *body, uint32_t len);
/* Called by the Wi-Fi Direct part when a paired peer is ready. */
void ProjectionClientAddP2pAddress(void);

/* ---- Seams for the tests (never exported) ---- */
typedef uint32_t (*ProjectionLocalAddrFunc)(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count);
/* Replaces the local IPv4 list of the decoding and the lookup (null: the computer's own). */
void ProjectionClientCodeSeamSetLocalAddrs(ProjectionLocalAddrFunc fn);
/* Replaces the 5 ms pause of the lookup's answer wait (null: a real pause). */
void ProjectionClientEuaSeamSetPoll(ProjectionClientSleepFunc fn);
/* Replaces the record the lookup and the download read (as a finished lookup would leave it). */
void ProjectionClientCodeSeamSetResult(const DiscoverResult *rec);

#endif /* PROJECTION_CLIENT_CODE_LOOKUP_H */
