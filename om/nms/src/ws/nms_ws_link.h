// The websocket link requests of the service's clients and the link manager: one connection
// object per business type, its state, link id and send queue, the frames of the link
// operations and the events of the links.
#ifndef NMS_WS_LINK_H
#define NMS_WS_LINK_H

#include <stdint.h>

#include <atomic>
#include <string>

#include "nms_stomp.h"
#include "vyra_om_nms_client.h"
#include "vyra_os_msg.h"

#define NMS_WS_BUSINESS_TQMC 0u
#define NMS_WS_BUSINESS_ARDENHALL 1u
#define NMS_WS_BUSINESS_RSE 2u
#define NMS_WS_STATE_CLOSED 0u
#define NMS_WS_STATE_CONNECTING 1u
#define NMS_WS_STATE_ESTABLISHED 2u

struct NmsWsStartUpInfo {
    uint32_t heartPeriod;
    uint32_t port;
    char heartMsg[257];
    char serverAddr[257];
    char path[257];
    char token[256];
    char confCtrlToken[256];
    char userAgent[65];
    uint32_t authType;
    uint32_t businessType;
    uint8_t tls;
    NmsWebsocketHeader headers[NMS_WS_HEADER_NUM];
    uint8_t pad[3];
    uint32_t headerNum;
    uint32_t contextOption;
};
static_assert(sizeof(NmsWsStartUpInfo) == NMS_WS_STARTUP_INFO_LEN &&
                  __builtin_offsetof(NmsWsStartUpInfo, authType) == 1356 &&
                  __builtin_offsetof(NmsWsStartUpInfo, tls) == 1364 &&
                  __builtin_offsetof(NmsWsStartUpInfo, headers) == 1365 &&
                  __builtin_offsetof(NmsWsStartUpInfo, headerNum) == 5464,
              "websocket start-up request");

// One business type's connection: the state word and link id its service thread and the REST
// task share, and the queue of frames waiting for the writer.
struct NmsWsConn;
struct lws;
struct NmsWsAdapter {
    uint32_t businessType = 0u;
    std::atomic<uint32_t> state{NMS_WS_STATE_CLOSED};
    std::atomic<uint32_t> linkId{0u};
    RestStompSendQueue queue;
    NmsWsConn *conn = nullptr;  // the websocket client connection while a link exists
};

// The websocket client connection of an adapter (the library context, TLS context, service
// thread and the link's parameters): 0 and the new link id, or 1.
uint32_t NmsWsConnStart(NmsWsAdapter *adapter, const NmsWsStartUpInfo *info, const char *caDir, uint32_t *linkId);
// Stops the service thread and destroys the library context, which closes the link.
void NmsWsConnShutDown(NmsWsAdapter *adapter);
// Wakes the service thread for queued frames.
void NmsWsConnWake(NmsWsAdapter *adapter);

// A link request unpacked: the head, and the body copied with a NUL after it (null for none).
struct NmsWsRequest {
    NmsWebsocketSendDataInfo info{};
    std::string body;
    bool hasBody = false;
};
// 0, or 1 for a message too short for its head or for the body it announces.
uint32_t UnpackNmsWebsocketSendData(const void *data, uint32_t len, NmsWsRequest *out);

NmsWsAdapter *NmsWsByBusinessType(uint32_t type);
NmsWsAdapter *NmsWsByLinkId(uint32_t linkId);

uint32_t NmsWebsocketStartUp(const NmsWsStartUpInfo *info, uint32_t *linkId);
uint32_t NmsWebsocketDestory(uint32_t linkId);
uint32_t NmsWebsocketSubscribe(const NmsWsRequest &req);
uint32_t NmsWebsocketUnsubscribe(const NmsWsRequest &req);
uint32_t NmsWebsocketConnect(const NmsWsRequest &req);
uint32_t NmsWebsocketDisconnect(const NmsWsRequest &req);
uint32_t NmsWebsocketSendData(const NmsWsRequest &req);
uint32_t NmsWebsocketSendDataDirectly(const NmsWsRequest &req);

// The packet of event 30: link id, business type, text length + 1, the text and its NUL.
std::string SerializePacket(uint32_t linkId, uint32_t businessType, const char *text);
void WsEstablished(NmsWsAdapter *conn);
void WsClosed(uint32_t linkId, uint32_t businessType);
void WsRecvMessage(NmsWsAdapter *conn, const char *text);

// Message handlers of the REST task (0x0221111C .. 0x02211120).
uint32_t OmNmsWebsocketStartUp(TagMsgBlock *msg);
uint32_t OmNmsWebsocketDestory(TagMsgBlock *msg);
uint32_t OmNmsWebsocketSubscribe(TagMsgBlock *msg);
uint32_t OmNmsWebsocketUnsubscribe(TagMsgBlock *msg);
uint32_t OmNmsWebsocketSendData(TagMsgBlock *msg);

extern "C" {
// Test seam: a connection as an established (or closed) link with this id.
void NmsWsSetLinkForTest(uint32_t businessType, uint32_t linkId, uint32_t state);
// Test seam: the library's handle of the adapter's link while it stands (null otherwise), so a
// harness can call the link's protocol callback as the library does.
lws *NmsWsConnWsiForTest(NmsWsAdapter *adapter);
}

#endif
