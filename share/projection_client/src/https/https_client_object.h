/*
 * The HTTPS client object of the projection library: one session of the HTTP client with its
 * TLS settings, a fixed send buffer and a fixed receive buffer, eight callback slots for the
 * client's events, and the certificate check that turns a failed verification into a
 * CertfileIssuerInfo record for the application.
 *
 * Two users hold an object each: the HTTPS session with the room device and the projection-code
 * lookup. The HTTP client calls HttpCallback and the certificate callback on its own threads;
 * the values those write and the user's thread polls are atomics.
 */
#ifndef PROJECTION_CLIENT_HTTPS_CLIENT_OBJECT_H
#define PROJECTION_CLIENT_HTTPS_CLIENT_OBJECT_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>

#include <openssl/x509.h>

#include "corvalink_projection_records.h"
#include "projection_client_internal.h"

/* ---- The certificate record ---- */

/* The public CertfileIssuerInfo record (error 17's data). */
static_assert(sizeof(CertfileIssuerInfo) == PROJECTION_CERT_ISSUER_LEN, "CertfileIssuerInfo size");

/* The record is cleared over this many bytes before it is filled. */
#define CERT_INFO_CLEAR_LEN 1632u
#define CERT_SHA256_LEN 32u

/* Fills the record from a certificate (names, hash of the signature algorithm, validity); the
 * verify result is left to the caller. A missing part ends the filling; what was read stays. */
void ProjectionCertFillIssuerInfo(X509 *cert, CertfileIssuerInfo *info);
/* The record's CERT_REASON_* for an X509 verification error. */
int32_t ProjectionCertReason(int verifyError);
/* The name of the hash of a signature-algorithm identifier in dotted-number text; "SHA256"
 * for identifiers the table does not know. */
const char *ProjectionCertHashName(const char *oidText);

class ProjectionHttpsClient;

/* Decides on a checked certificate: 1 accept, 0 refuse. leafSha256 is the fingerprint of the
 * certificate the device presented (null when there was none); client is the object whose
 * connection is checked (null when it cannot be told). One hook for the whole process. */
typedef uint32_t (*ProjectionCertResultHook)(const CertfileIssuerInfo *info, const uint8_t *leafSha256,
                                             ProjectionHttpsClient *client);

/* ---- The object ---- */

#define HTTPS_SEND_BUF_LEN 1048577u
#define HTTPS_BODY_MAX_LEN 1048576u
#define HTTPS_RECV_BUF_LEN 4097u
#define HTTPS_RECV_READ_LEN 4096u
#define HTTPS_CALLBACK_SLOTS 8u
#define HTTPS_SESSION_TIMEOUT_S 300u
#define HTTPS_HANDSHAKE_TIMEOUT_S 9u
#define HTTPS_CONNECT_POLL_MS 10u
#define HTTPS_DEFAULT_TERM_TYPE "SKYVANE"

/* enConnectionStatus */
#define HTTPS_CONN_NONE 0u
#define HTTPS_CONN_UP 1u
#define HTTPS_CONN_FAILED 2u

/* Slot handler: session handle, the slot's user value, the client event. */
typedef int32_t (*ProjectionHttpsHandler)(uint32_t handle, uintptr_t userValue, uint32_t event);

struct ProjectionHttpsSlot {
    uint32_t enabled;
    ProjectionHttpsHandler handler;
    uintptr_t userValue;
};

struct HttpsCtlPara;

class ProjectionHttpsClient {
public:
    ProjectionHttpsClient();
    ~ProjectionHttpsClient();
    ProjectionHttpsClient(const ProjectionHttpsClient &) = delete;
    ProjectionHttpsClient &operator=(const ProjectionHttpsClient &) = delete;

    uint32_t Init();
    uint32_t Uninit();
    uint32_t CreateSession(uint32_t verify, const char *caDir);
    void DestroySession();
    uint32_t GetSessionHandle() const { return hHttpHandle_.load(); }
    uint32_t RegisterCallback(uint32_t slot, ProjectionHttpsHandler handler, uintptr_t userValue);
    uint32_t Connect(const char *url, uint32_t waitMs);
    uint32_t Disconnect();
    uint32_t Stop();
    uint32_t SetRequestLine(const char *method, const char *url, const char *version);
    uint32_t InitDefaultHeader();
    uint32_t SetHeader(const char *name, const char *value);
    uint32_t SendRequest(const uint8_t *body, uint32_t length);
    uint32_t ReadResponse();
    int32_t GetBody(uint8_t *buffer, uint32_t size);
    int32_t GetHttpStatus() const { return httpStatus_.load(); }
    void ClearHttpStatus() { httpStatus_.store(0); }
    uint32_t GetResponseDone() const { return responseDone_.load(); }
    void SetResponseDone(uint32_t value) { responseDone_.store(value); }
    uint32_t GetConnectionStatus() const { return enConnectionStatus_.load(std::memory_order_acquire); }
    int32_t GetLastEvent() const { return lastEvent_.load(); }
    /* The fingerprint of the certificate the peer presented on the last handshake of this
     * object; false when no certificate was checked since the session was created. */
    bool GetPeerFingerprint(uint8_t out[CERT_SHA256_LEN]) const;

    /* One hook for the whole process (set at start-up). */
    static void SetCertResultHook(ProjectionCertResultHook hook);

    /* Entry points of the HTTP client (its event thread). */
    static void HttpCallback(uint32_t handle, uintptr_t userData, uint32_t event);
    static int CertVerifyCallback(int preverify, X509_STORE_CTX *ctx);

    /* Buffers, for the tests. */
    const uint8_t *SendBufferForTest() const { return sendBuf_; }
    uint32_t BodyRemainingForTest() const { return bodyRemaining_.load(); }

private:
    uint32_t CreatCtlHandle(uint32_t verify, const char *caDir);
    void DestroyCtlHandle();
    void StopSession();
    void OnEvent(uint32_t event);
    void SendNextBodyPart();
    void CallSlot(uint32_t slot, uint32_t event);
    void NotePeerFingerprint(const uint8_t *sha256);

    uint8_t *sendBuf_ = nullptr;
    uint8_t *recvBuf_ = nullptr;
    std::atomic<int32_t> lastEvent_{0};
    std::atomic<uint32_t> bodyLength_{0};
    std::atomic<uint32_t> recvLength_{0};
    std::atomic<uint32_t> bodyRemaining_{0};
    std::atomic<uint32_t> bodyOffset_{0};
    std::atomic<bool> bodyWiped_{false};
    std::atomic<bool> stopped_{false}; /* the client reported the end of the session */
    std::atomic<int32_t> httpStatus_{0};
    std::atomic<uint32_t> responseDone_{0};
    std::atomic<uint32_t> hHttpHandle_{0};
    ProjectionHttpsSlot slots_[HTTPS_CALLBACK_SLOTS] = {};
    std::atomic<uint32_t> enConnectionStatus_{HTTPS_CONN_NONE};
    /* Exchanged, not read and cleared: a close on the dispatcher and one from another thread may
     * meet, and the settings must be destroyed once. */
    std::atomic<HttpsCtlPara *> ctlPara_{nullptr};
    mutable std::mutex peerLock_; /* guards the fingerprint below */
    bool peerSeen_ = false;
    uint8_t peerSha256_[CERT_SHA256_LEN] = {0};
};

/* Every wait of the HTTPS session and connect sequence (connect polls, answer waits, pauses)
 * sleeps through this; tests replace it to run the waits out without time passing. */
void ProjectionHttpsSleep(uint32_t ms);
typedef void (*ProjectionHttpsSleepFunc)(uint32_t ms);
void ProjectionHttpsSeamSetSleep(ProjectionHttpsSleepFunc fn);

#endif /* PROJECTION_CLIENT_HTTPS_CLIENT_OBJECT_H */
