// The HTTPS request path of the network-management service.
#ifndef NMS_HTTPS_H
#define NMS_HTTPS_H

#include <stdint.h>

#include <functional>

#include "vyra_httptrans.h"

#define CLOUD_E_ADDR_PROTO_SRV_HTTP 0u
#define CLOUD_E_ADDR_PROTO_SRV_HTTPS 1u
#define CLOUD_E_ADDR_PROTO_IP 2u

// A server entry of an SRV or address answer: 284 bytes.
struct DnsSrvEntry {
    char name[256];
    uint16_t priority;
    uint16_t weight;
    uint32_t family;  // 0 IPv4, 1 IPv6
    uint8_t addr[16];
    uint16_t port;
    uint16_t pad;
};
static_assert(sizeof(DnsSrvEntry) == 284, "server entry");
static_assert(__builtin_offsetof(DnsSrvEntry, family) == 260 && __builtin_offsetof(DnsSrvEntry, port) == 280,
              "server entry layout");

// The copy of a synchronous answer: status, body length, the body and a NUL.
struct NmsSyncReply {
    uint32_t status;
    uint32_t length;
    char body[1];
};

const HttpCipherList *NmsCipherList(uint32_t safeMode);
uint32_t NmsLastCertVerifyErr();
void OmRestHttpSetCaPath(char *buf, uint32_t size, uint32_t store);
void OmRestHttpSetCrlPath(char *buf, uint32_t size);
void OmRestFillSendTls(HttpSendParam *param, HttpTlsParam *tls, bool verify, bool callback);
void OmRestFillTransferTls(HttpTransferParam *param, HttpTlsParam *tls, bool verify, bool callback);
// The TLS part of an upload: store 2 (with the system store when verification is off), no callback.
void OmRestFillUploadTls(HttpUploadParam *param, HttpTlsParam *tls, bool verify);
extern "C" int32_t OmNmsCertVerifyCallback(uint32_t errCode, const LoginCertInfo *cert);
uint32_t OmRestHttpSynSend(HttpSendParam *param);
// One request of up to maxSends sends (resent on transient failures) within the total bound of
// its two time-outs; the bound given to each send is what is left of it.
uint32_t OmRestHttpSynSendWithin(HttpSendParam *param, int maxSends);
// Seconds a whole exchange (a send and its resends, or a download) may take.
uint32_t OmRestTotalBound(uint32_t timeout1, uint32_t timeout2);
// The log line of a transfer that ended with the time-out code.
void OmRestLogTimeOut(const char *what, uint32_t result, uint32_t bound);
// Test seam: the time-outs the fill routines hand out (0: the product's 6 and 12 s).
extern "C" void NmsSetRestTimeoutsForTest(uint32_t timeout1, uint32_t timeout2);
uint32_t OmRestHttpAsynSend(const char *url, const char *body, uint32_t bodyLen, uint32_t method,
                            const HttpHeaderEntry *headers, uint32_t headerCount, uint32_t word28,
                            HttpCompletionCallback callback, void *userData);
uint32_t OmRestExtractSyncResponse(NmsSyncReply **reply, HttpSendParam *param);
char *OmRestDupBody(const char *body, uint32_t length);
uint32_t RestGetErrno(uint32_t httpRet, uint32_t status);
uint32_t OmRestGetErrnoWithCert(uint32_t httpRet, uint32_t status);
uint32_t OmNmsRestBroadcast(uint32_t eventId, const void *data, uint32_t len);
uint32_t RestGetAddrType(const char *text, uint32_t size);
uint32_t RestIsDomain(const char *text);
bool RestIsIpv6Addr(const char *text);

// Draws a 32-bit random number; false when none could be drawn.
using NmsRandomFunc = std::function<bool(uint32_t *)>;
bool NmsKeymRandom(uint32_t *out);
void CloudDNSSlectFirst(DnsSrvEntry *entries, uint32_t count, const NmsRandomFunc &random);
// Sorts SRV answers by priority (address answers keep their order), gives weight 0 the weight 1
// and orders each run of equal priority by weighted draws.
void NmsOrderSrvEntries(DnsSrvEntry *entries, uint32_t count, bool srv, const NmsRandomFunc &random);
uint32_t CloudGetSrvIpListByHost(const char *host, uint32_t kind, DnsSrvEntry *entries, uint32_t *count,
                                 int32_t timeoutSec, uint32_t retries);

#endif
