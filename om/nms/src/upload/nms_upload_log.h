// The log upload's request context and attempt sequence (HTTPS multipart and FTPS attempts).
#ifndef NMS_UPLOAD_LOG_H
#define NMS_UPLOAD_LOG_H

#include <stdint.h>

#include <atomic>
#include <string>

#include "nms_internal.h"

#define NMS_UPLOAD_MAX_DNS_NUM 12u
#define NMS_UPLOAD_IP_LEN 64u

struct UploadAddressList {
    uint8_t inUse = 0u;  // the upload host was a name that resolved
    int32_t protocolType = 0;
    uint8_t ftpsPhase = 0u;
    uint32_t ipNum = 0u;
    uint32_t usedIpNum = 0u;  // the current attempt's address, counted from 1
    char ips[NMS_UPLOAD_MAX_DNS_NUM][NMS_UPLOAD_IP_LEN] = {};
};

// One request from the platform query to its final event; the chain owns and frees it.
struct UploadContext {
    std::string path;
    std::string desc;
    UploadServerInfo info{};
    char hostName[256] = {};  // the upload host when it was a name: the name the TLS peer must carry
    UploadAddressList addr;
    bool fallback = false;  // the HTTPS attempt of the compatible mode, before the FTPS pass
    UploadContext() = default;
    UploadContext(const UploadContext &) = delete;
    UploadContext &operator=(const UploadContext &) = delete;
    ~UploadContext();
};

uint32_t OmNmsProcUploadLog(TagMsgBlock *msg);
uint32_t UploadLogBroadcastResult(uint32_t code);
// Fills ctx from the platform's answer and resolves a host name: 0, or the final code.
uint32_t UploadLogApplyAnswer(UploadContext *ctx, const char *body);
uint32_t UploadGetIpListByHost(const char *host, UploadAddressList *list);
// These three end the request (its event, ctx freed) when no further attempt was started.
uint32_t UploadLogStartByProtocol(UploadContext *ctx);
uint32_t UploadLogTryNextAddress(UploadContext *ctx, uint32_t error);
uint32_t UploadLogHttpsAsynUploadFile(UploadContext *ctx);
// The attempt's URL (on the upload host's name when its address came from a resolution) and the
// resolved address the connection goes to (empty otherwise); negative when the URL does not fit.
int UploadLogGetHttpsUri(const UploadContext *ctx, char *url, uint32_t size, std::string *address);

// ---- FTPS ----
// The attempt's URL (host name kept when the address came from a resolution) and the address
// its connection is pinned to; negative when the URL does not fit.
int UploadLogGetFtpsUri(const UploadContext *ctx, char *url, uint32_t size, std::string *pin);
uint32_t UploadLogFtpSynUploadFile(UploadContext *ctx);
void UploadLogPthreadAdapt(UploadContext *ctx);
uint32_t UploadLogCurlErrToResult(int curlCode);

extern "C" {
// Test seam: the seconds below 1 byte/s after which a stalled FTPS transfer ends (default 60).
void NmsSetFtpsLowSpeedTimeForTest(long seconds);
// Test seam: the seconds an FTPS connection, the server's greeting included, may take (default 10).
void NmsSetFtpsConnectTimeForTest(long seconds);
// Test seam: bytes after which an attempt's upload breaks off, as a lost link would (0: none).
void NmsSetFtpsSendLimitForTest(long long bytes);
}

#endif
