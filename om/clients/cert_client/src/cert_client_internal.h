/*
 * Internal pieces of the certificate client shared by its source files, and the seams
 * through which the tests reach it: the log sink, the request time-out and the callback
 * table.
 */
#ifndef CERT_CLIENT_INTERNAL_H
#define CERT_CLIENT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_om_cert_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_shmem.h"

/* Log levels of the log client. */
#define CERT_LOG_ERROR 1u
#define CERT_LOG_WARN 2u
#define CERT_LOG_INFO 3u
#define CERT_LOG_DEBUG 4u

/* Every line of the library: a storm-suppressed record, log type 3, under the source file and
 * line it was written at. */
#define CERT_LOG(level, ...) VYRA_OM_LIB_LOG(cert::LogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

namespace cert {

/* The tap a test set on the library's lines (null in production). */
VyraOmLogTap LogTap();

/* Overwrites len bytes so that the compiler cannot drop the stores. */
void Wipe(void *p, size_t len);

/* Time-out of every request in ms. */
uint32_t SyncTimeout();

/* Owns a reply and releases it on every path. */
class RspHolder {
public:
    RspHolder() = default;
    ~RspHolder() { CertSynMsgRespFree(rsp_); }
    RspHolder(const RspHolder &) = delete;
    RspHolder &operator=(const RspHolder &) = delete;
    TagMsgBlock **Slot() { return &rsp_; }
    TagMsgBlock *Get() const { return rsp_; }
    const void *Data() const { return rsp_ != nullptr ? rsp_->data : nullptr; }
    uint32_t Len() const { return (rsp_ != nullptr && rsp_->data != nullptr) ? rsp_->dataLen : 0u; }
    bool HasData() const { return Len() != 0u; }

private:
    TagMsgBlock *rsp_ = nullptr;
};

/* A shared block made by the service and mapped by the client. Its bytes are zeroed before
 * the mapping is released (it may hold keys and passwords). */
class ServerShm {
public:
    ServerShm() = default;
    ~ServerShm() { Release(); }
    ServerShm(const ServerShm &) = delete;
    ServerShm &operator=(const ServerShm &) = delete;
    /* Asks the service for a block of size bytes named after prefix and the process name,
     * and maps it; false (logged) on any failure. */
    bool Open(const char *prefix, uint32_t size);
    uint8_t *Addr() const { return static_cast<uint8_t *>(info_.addr); }
    uint32_t Size() const { return info_.size; }
    /* The block name with its NUL. */
    const char *Name() const { return name_; }
    uint32_t NameSize() const;
    void Release();

private:
    OsShmInfo info_{};
    bool mapped_ = false;
    char name_[CERT_SHM_NAME_LEN] = {0};
};

/* Request 24: the service creates a block of size bytes named like reqName; its name is
 * copied into nameOut (nameSize bytes). 0 or 1. */
uint32_t CertCreateShmByServer(const char *reqName, uint32_t size, char *nameOut, uint32_t nameSize);

/* Sends a caller's certificate buffer to "task_use_cert" inline or through a shared block;
 * 0 with a reply that carries data, else 1. */
uint32_t CertSendBufToServer(const CertBuf *certBuf, uint32_t msgId, RspHolder &rsp);

/* Asks "task_main" for an expiry state: 3 when no reply comes, 0 when it is too short. */
uint32_t RequestOverdueState(uint32_t msgId);

/* Wipes out over its capacity and copies the payload into it; false when it does not fit. */
bool CopyOut(uint8_t *out, uint32_t capacity, const uint8_t *payload, uint32_t payloadLen);

} // namespace cert

extern "C" {

/* The client task's handler (exposed for the tests of senders the bus never produces). */
int CertClientMsgHandler(TagMsgBlock *msg);

/* ---- Test seams (not part of the interface) --------------------------------------------------- */

/* Receives every log line of the library as formatted (level, text); null removes it. */
typedef VyraOmLogTap CertLogSink;
void CertSeamSetLogSink(CertLogSink sink);
/* Time-out of the requests in ms; 0 restores 5000. */
void CertSeamSetSyncTimeout(uint32_t ms);
/* Empties the callback table. */
void CertSeamResetCallbacks(void);
uint32_t CertSeamCallbackCount(void);
/* 1 once the client task was started. */
uint32_t CertSeamStarted(void);

}

#endif
