// The one IP address text a websocket link connects to, from the configured server address.
#ifndef NMS_WS_ADDR_H
#define NMS_WS_ADDR_H

#include <stdint.h>

#include "nms_https.h"

// 1 for a host name (no ',' and no address literal; brackets are not stripped).
uint32_t IsDomainName(const char *text);
uint32_t DnsQueryServer(const char *name, uint32_t kind, DnsSrvEntry *entries, uint32_t *count, int32_t option1,
                        uint32_t option2);
// The IPv4 text to use from ordered answers (address answers: the first entry only); 1 when
// none carries an IPv4 address or out cannot take it.
uint32_t NmsPickIpv4(const DnsSrvEntry *entries, uint32_t count, bool srv, char *out, uint32_t size);
uint32_t GetIPStrByServerUrl(const char *addr, uint32_t len, char *out, uint32_t size);

#endif
