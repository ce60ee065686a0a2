// The request path of the triple-screen requests, for tests: the device-management send is
// replaceable, so the record and body a request hands over can be looked at.
#ifndef MEDIA_HTTP_INTERNAL_H
#define MEDIA_HTTP_INTERNAL_H

#include <cstdint>

#include "vyra_om_devm_client.h"

typedef int (*MediaHttpSendSeam)(uint32_t peerId, const VyraOmDevmHttpReq *request, char **answer);
typedef int (*MediaHttpFreeSeam)(char *answer);
// Null restores the device-management client's calls.
void MediaHttpSetTransportForTest(MediaHttpSendSeam send, MediaHttpFreeSeam release);

#endif
