// The link manager of the websocket links: requests of the clients become STOMP frames on the
// connection of the link's business type; what happens on a link goes out as events 28-30.
// The Ardenhall type belongs to the CWMP module, whose substitute here answers and does nothing.
#include "nms_ws_link.h"

#include <cstring>
#include <new>

#include "nms_internal.h"
#include "vyra_om_cert_client.h"

namespace {

// One adapter per business type, with the type as the index. A request finds its adapter by link
// id or type, leaves its text or frame in the adapter's queue and wakes the service thread, so no
// frame is written to the socket from here. The state and link id are atomics because that thread
// shares them.
NmsWsAdapter g_conns[3];

// Runs during static initialization, after the constructors of g_conns because it is defined below
// them. Placed above, the constructors would run later and put each businessType back to 0. The
// bool exists just to have the lambda run.
[[maybe_unused]] const bool g_typed = [] {
    for (uint32_t i = 0; i < 3u; ++i) {
        g_conns[i].businessType = i;
    }
    return true;
}();

void Reply(TagMsgBlock *msg, const void *data, uint32_t len)
{
    // Only a synchronous sender waits for an answer, so handlers may call Reply on every path and
    // an asynchronous message simply gets none.
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, data, len);
    }
}

void Publish(uint32_t eventId, uint32_t a, uint32_t b)
{
    const uint32_t data[2] = {a, b};
    (void)NmsBroadcastEvent(eventId, data, sizeof(data));
}

// The established connection of the request's link, or null (logged with the operation).
NmsWsAdapter *Established(const NmsWsRequest &req, const char *op)
{
    NmsWsAdapter *conn = NmsWsByLinkId(req.info.linkId);
    if (conn == nullptr || conn->state.load() != NMS_WS_STATE_ESTABLISHED) {
        NMS_LOG(NMS_LOG_ERROR, "<%s>: connection is closed", op);
        return nullptr;
    }
    return conn;
}

bool CopyHeader(RestStompHeader *to, const NmsWebsocketHeader &from)
{
    // strnlen keeps the scan inside the field even when the message filled it without a NUL. The
    // limits below leave room for the terminator, which the memset supplies.
    const size_t n = strnlen(from.name, sizeof(from.name));
    const size_t v = strnlen(from.value, sizeof(from.value));
    if (n > 127u || v > 255u) {
        return false;
    }
    std::memset(to, 0, sizeof(*to));
    std::memcpy(to->name, from.name, n);
    std::memcpy(to->value, from.value, v);
    return true;
}

// The request's headers into the frame; with ids, an "id" header after each "destination"
// (assigned when assign is set, else looked up and the destination then forgotten). The table
// holds 8 entries: a frame that would need more is refused.
uint32_t FillHeaders(const NmsWsRequest &req, RestStompHeader *table, uint32_t *count, bool ids, bool assign)
{
    *count = 0u;
    // headerNum comes from the message, so it is capped to the array's size before it drives the
    // loop.
    const uint32_t n = req.info.headerNum < NMS_WS_HEADER_NUM ? req.info.headerNum : NMS_WS_HEADER_NUM;
    for (uint32_t i = 0; i < n; ++i) {
        if (*count >= NMS_STOMP_HEADER_MAX || !CopyHeader(&table[*count], req.info.headers[i])) {
            return 1u;
        }
        // Read from the table's copy, which is surely NUL-terminated, and not from the request's
        // field, which may not be.
        const std::string name = table[*count].name;
        const std::string value = table[*count].value;
        ++*count;
        if (!ids || name != "destination") {
            continue;
        }
        uint32_t id = 0u;
        // SUBSCRIBE and SEND obtain an id for the destination from Add, and UNSUBSCRIBE must carry
        // the id that is on record for it. The lookup therefore comes before Remove, and a
        // destination without a record fails the whole frame.
        if (assign) {
            id = DestinationManager::Instance().Add(value);
        } else if (DestinationManager::Instance().Get(value, &id) != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketUnsubscribe>: DestinationManager::Get failed!");
            return 1u;
        } else {
            DestinationManager::Instance().Remove(value);
        }
        // The added id needs a slot of its own: host, destination and ack become host,
        // destination, id and ack, four entries from three. A destination that took the last free
        // slot has no room for its id, and the frame is refused.
        if (*count >= NMS_STOMP_HEADER_MAX) {
            return 1u;
        }
        RestStompHeader &h = table[(*count)++];
        // The table is an uninitialized stack array, so each entry is cleared before use. The 3
        // bytes copied next are "id" and its NUL.
        std::memset(&h, 0, sizeof(h));
        std::memcpy(h.name, "id", 3u);
        (void)NmsSafeFormat(h.value, sizeof(h.value), "%u", id);
    }
    return 0u;
}

// Common path of the frames that carry headers: build the header table, encode onto the
// connection's queue, then wake the writer. ids adds the destination ids, assign chooses between
// assigning and looking up, and body lets the request's body through. Returns 0, or 1 when the
// headers do not fit or the encoder fails, and then the writer is not woken.
uint32_t EncodeAndQueue(NmsWsAdapter *conn, const char *cmd, const NmsWsRequest &req, bool ids, bool assign,
                        bool body, const char *done)
{
    RestStompHeader table[NMS_STOMP_HEADER_MAX];
    RestStompFrame frame{};
    // The frame starts zeroed and the copy stops one byte short of the field, so cmd stays
    // terminated.
    std::strncpy(frame.cmd, cmd, sizeof(frame.cmd) - 1u);
    uint32_t count = 0u;
    if (FillHeaders(req, table, &count, ids, assign) != 0u) {
        return 1u;
    }
    // The frame only points at this function's table and at the request's body, so it must not be
    // used after the return.
    frame.headers = table;
    frame.headerNum = count;
    if (body && req.hasBody) {
        frame.hasBody = 1u;
        frame.body = req.body.c_str();
        frame.bodyLen = static_cast<uint32_t>(req.body.size());  // the NUL is the frame's end
    }
    if (RestStompStdEnc(&conn->queue, &frame) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "rest_stomp_enc failed!");
        return 1u;
    }
    NMS_LOG(NMS_LOG_INFO, "%s", done);
    // Waking comes after the frame is queued; the other way round the service thread could look at
    // the queue too early and miss it.
    NmsWsConnWake(conn);
    return 0u;
}

// A missing or malformed message gives 3, the code the handlers return for a bad message, while a
// failed operation gives 1.
uint32_t ReadLinkRequest(TagMsgBlock *msg, NmsWsRequest *req)
{
    if (msg->data == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        return 3u;
    }
    if (UnpackNmsWebsocketSendData(msg->data, msg->dataLen, req) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "unpack fail");
        return 3u;
    }
    return 0u;
}

}  // namespace

extern "C" void NmsWsSetLinkForTest(uint32_t businessType, uint32_t linkId, uint32_t state)
{
    if (NmsWsAdapter *c = NmsWsByBusinessType(businessType)) {
        c->linkId.store(linkId);
        c->state.store(state);
    }
}

uint32_t UnpackNmsWebsocketSendData(const void *data, uint32_t len, NmsWsRequest *out)
{
    if (data == nullptr || len < NMS_WS_HEAD_LEN) {
        NMS_LOG(NMS_LOG_ERROR, "buffer too small for info");
        return 1u;
    }
    // The copy stops before the body pointer, because an address in a message means nothing here.
    // The body itself follows the head in the message and is taken from there.
    std::memcpy(&out->info, data, NMS_WS_BODY_PTR_OFFSET);
    out->info.body = nullptr;
    out->body.clear();
    // Set from the announced length, not from the text: a body of one NUL byte gives hasBody true
    // with an empty string.
    out->hasBody = out->info.bodyLen != 0u;
    if (!out->hasBody) {
        return 0u;
    }
    // The head check above guarantees that len is at least NMS_WS_HEAD_LEN, so the subtraction
    // cannot wrap. Adding the head length to bodyLen instead could: a bodyLen near 0xFFFFFFFF
    // would come out small and pass.
    if (out->info.bodyLen > len - NMS_WS_HEAD_LEN) {
        NMS_LOG(NMS_LOG_ERROR, "buffer too small for body");
        return 1u;
    }
    const char *b = static_cast<const char *>(data) + NMS_WS_HEAD_LEN;
    // The body is text: it ends at its NUL when it carries one.
    out->body.assign(b, strnlen(b, out->info.bodyLen));
    return 0u;
}

NmsWsAdapter *NmsWsByBusinessType(uint32_t type)
{
    return type < 3u ? &g_conns[type] : nullptr;
}

NmsWsAdapter *NmsWsByLinkId(uint32_t linkId)
{
    for (NmsWsAdapter &c : g_conns) {
        // Adapters that were never started hold link id 0, so without this test a request with id
        // 0 would match an idle one.
        if (linkId != 0u && c.linkId.load() == linkId) {
            return &c;
        }
    }
    return nullptr;
}

uint32_t NmsWebsocketStartUp(const NmsWsStartUpInfo *info, uint32_t *linkId)
{
    if (info == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketStartUp>info is null");
        return 1u;
    }
    NmsWsAdapter *conn = NmsWsByBusinessType(info->businessType);
    if (conn == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketStartUp>unknown business type %u", info->businessType);
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketStartUp>connection is null");
        return 1u;
    }
    const uint32_t state = conn->state.load();
    // Starting a link that is already up or on its way is no error: the caller gets the existing
    // id. For an established link event 28 is published again, so that this caller sees it too;
    // for a connecting one nothing is published here.
    if (state != NMS_WS_STATE_CLOSED) {
        NMS_LOG(NMS_LOG_INFO, "connection of businessType %u state is %u", info->businessType, state);
        *linkId = conn->linkId.load();
        if (state == NMS_WS_STATE_ESTABLISHED) {
            Publish(NMS_EVENT_WS_CONNECTED, *linkId, info->businessType);
        }
        return 0u;
    }
    CertFilePathInfo ca;
    std::memset(&ca, 0, sizeof(ca));
    const uint32_t cret = VyraOmCertGetCertPath(1u, 2u, 0u, &ca);
    if (cret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCertGetCertPath error %u", cret);
        return 1u;
    }
    // Termination is forced before strlen, so the length check cannot run past the field.
    ca.certFileName[sizeof(ca.certFileName) - 1u] = '\0';
    if (std::strlen(ca.certFileName) >= 256u) {
        NMS_LOG(NMS_LOG_ERROR, "NmsWsAdapter::WsClientSetCaPath>: pathLen:%zu", std::strlen(ca.certFileName));
        return 1u;
    }
    if (NmsWsConnStart(conn, info, ca.certFileName, linkId) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketStartUp> failed: Start Up failed");
        return 1u;
    }
    NMS_LOG(NMS_LOG_INFO, "Start websocket connect succeed.");
    return 0u;
}

// Takes a link down and returns 0 only when it was not already closed. Id 0, an unknown id and a
// link that was already lost return 1, the last after its leftovers have been released.
uint32_t NmsWebsocketDestory(uint32_t linkId)
{
    if (linkId == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketDestory>: linkId is 0");
        return 1u;
    }
    NmsWsAdapter *conn = NmsWsByLinkId(linkId);
    if (conn == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketDestory>: connection is null");
        return 1u;
    }
    const uint32_t state = conn->state.load();
    if (state == NMS_WS_STATE_CLOSED) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketDestory>: connection state is %u", state);
        // A lost link's service thread and library context go now rather than with the next start.
        NmsWsConnShutDown(conn);
        return 1u;
    }
    // Destroying the library context closes the link; its loss (state 0, event 29) is told
    // once, by whichever side sees it first.
    NmsWsConnShutDown(conn);
    // The exchange sets the state and reads the old one in a single step, so if the service thread
    // has already marked the link closed, no second event goes out from here. The event uses the
    // linkId parameter, so it does not depend on what the shutdown leaves in the adapter.
    if (conn->state.exchange(NMS_WS_STATE_CLOSED) != NMS_WS_STATE_CLOSED) {
        WsClosed(linkId, conn->businessType);
    }
    NMS_LOG(NMS_LOG_INFO, "Destroy websocket connection succeed.");
    return 0u;
}

uint32_t NmsWebsocketSubscribe(const NmsWsRequest &req)
{
    NmsWsAdapter *conn = Established(req, "NmsWebsocketSubscribe");
    // A link that is not established gives 0 with just a log line, as for unsubscribe, connect and
    // disconnect; the two send functions return 1 in that case.
    return conn == nullptr ? 0u
                           : EncodeAndQueue(conn, "SUBSCRIBE", req, true, true, false, "Subscribe websocket msg succeed.");
}

uint32_t NmsWebsocketUnsubscribe(const NmsWsRequest &req)
{
    NmsWsAdapter *conn = Established(req, "NmsWebsocketUnsubscribe");
    return conn == nullptr ? 0u
                           : EncodeAndQueue(conn, "UNSUBSCRIBE", req, true, false, false,
                                            "Unsubscribe websocket msg succeed.");
}

uint32_t NmsWebsocketConnect(const NmsWsRequest &req)
{
    NmsWsAdapter *conn = Established(req, "NmsWebsocketConnect");
    return conn == nullptr ? 0u : EncodeAndQueue(conn, "CONNECT", req, false, false, false, "connect websocket msg succeed.");
}

uint32_t NmsWebsocketDisconnect(const NmsWsRequest &req)
{
    NmsWsAdapter *conn = Established(req, "NmsWebsocketDisconnect");
    if (conn == nullptr) {
        return 0u;
    }
    // This frame is made from the command alone; the headers and body of the request are not used.
    if (RestStompNonstdEnc(&conn->queue, "DISCONNECT") != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketDisconnect> RestStompNonstdEnc: enc fail!");
        return 1u;
    }
    NMS_LOG(NMS_LOG_INFO, "Disconnect websocket msg succeed.");
    NmsWsConnWake(conn);
    return 0u;
}

uint32_t NmsWebsocketSendData(const NmsWsRequest &req)
{
    NmsWsAdapter *conn = Established(req, "NmsWebsocketSendData");
    if (conn == nullptr) {
        return 1u;
    }
    // The RSE link takes the body as plain text without a STOMP frame, so the request's headers
    // are ignored. On other links the body goes out in a SEND frame whose destination header is
    // followed by an id.
    if (conn->businessType == NMS_WS_BUSINESS_RSE) {
        NMS_LOG(NMS_LOG_INFO, "<NmsWebsocketSendData>: send data to rse");
        RestStompSendQueuePush(&conn->queue, req.body.c_str());
        NmsWsConnWake(conn);
        return 0u;
    }
    return EncodeAndQueue(conn, "SEND", req, true, true, true, "Send websocket msg succeed.");
}

// Queues the body unframed whatever the business type, for clients that supply the complete text
// themselves.
uint32_t NmsWebsocketSendDataDirectly(const NmsWsRequest &req)
{
    NmsWsAdapter *conn = Established(req, "NmsWebsocketSendDataDirectly");
    if (conn == nullptr) {
        return 1u;
    }
    RestStompSendQueuePush(&conn->queue, req.body.c_str());
    NmsWsConnWake(conn);
    NMS_LOG(NMS_LOG_INFO, "<NmsWebsocketSendDataDirectly>: Send websocket msg succeed");
    return 0u;
}

std::string SerializePacket(uint32_t linkId, uint32_t businessType, const char *text)
{
    if (text == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "SerializePacket: invalid parameter");
        return "";
    }
    // The length counts the NUL: for "ok" len is 3 and the packet has 15 bytes, 12 of head and 3
    // of text. The head words are in the machine's own byte order.
    const uint32_t len = static_cast<uint32_t>(std::strlen(text) + 1u);
    std::string out(12u + len, '\0');
    const uint32_t head[3] = {linkId, businessType, len};
    std::memcpy(&out[0], head, sizeof(head));
    std::memcpy(&out[12], text, len);
    return out;
}

void WsEstablished(NmsWsAdapter *conn)
{
    // Events 28 and 30 carry 2 for RSE and 0 for any other type, whereas event 29 carries the
    // businessType itself.
    const uint32_t serverType = conn->businessType == NMS_WS_BUSINESS_RSE ? 2u : 0u;
    NMS_LOG(NMS_LOG_INFO, "<WsEstablished>(linkId = %u)start, serverType = %u", conn->linkId.load(), serverType);
    Publish(NMS_EVENT_WS_CONNECTED, conn->linkId.load(), serverType);
}

void WsClosed(uint32_t linkId, uint32_t businessType) { Publish(NMS_EVENT_WS_CLOSED, linkId, businessType); }

void WsRecvMessage(NmsWsAdapter *conn, const char *text)
{
    if (text == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<WsRecvMessage> failed: receivedMessage is nullptr");
        return;
    }
    const uint32_t type = conn->businessType == NMS_WS_BUSINESS_RSE ? 2u : 0u;
    const std::string packet = SerializePacket(conn->linkId.load(), type, text);
    if (NmsBroadcastEvent(NMS_EVENT_WS_MESSAGE, packet.data(), static_cast<uint32_t>(packet.size())) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<WsRecvMessage> failed: NmsBroadcastEvent err");
    }
}

uint32_t OmNmsWebsocketStartUp(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen < sizeof(NmsWsStartUpInfo)) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        Reply(msg, nullptr, 0u);
        return 3u;
    }
    auto *info = new (std::nothrow) NmsWsStartUpInfo;
    if (info == nullptr) {
        Reply(msg, nullptr, 0u);
        return 1u;
    }
    // The request is copied out of the message, which gives it proper alignment and leaves a
    // private copy that can be wiped afterwards.
    std::memcpy(info, msg->data, sizeof(*info));
    // The answer is two words, the result and then the link id.
    uint32_t answer[2] = {0u, 0u};
    // No connection is started here for this type: the link id is asked from the CWMP module, and
    // the result word is that of the broadcast.
    if (info->businessType == NMS_WS_BUSINESS_ARDENHALL) {
        NMS_LOG(NMS_LOG_INFO, "not start up tqmc, need get ardenhall linkId");
        if (VyraOmCwmpGetWebsocketLinkId(&answer[1]) != 0) {
            NMS_LOG(NMS_LOG_ERROR, "VyraOmCwmpGetWebsocketLinkId failed");
        }
        const uint32_t data[2] = {answer[1], NMS_WS_BUSINESS_ARDENHALL};
        answer[0] = NmsBroadcastEvent(NMS_EVENT_WS_CONNECTED, data, sizeof(data));
    } else {
        answer[0] = NmsWebsocketStartUp(info, &answer[1]) & 0xFFu;
    }
    // The copy holds tokens. A plain memset just before delete could be optimized away;
    // explicit_bzero is not.
    explicit_bzero(info, sizeof(*info));
    delete info;
    Reply(msg, answer, sizeof(answer));
    return answer[0];
}

uint32_t OmNmsWebsocketDestory(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen < 4u) {
        NMS_LOG(NMS_LOG_ERROR, "msg err:%u", msg->msgId);
        Reply(msg, nullptr, 0u);
        return 3u;
    }
    uint32_t linkId = 0u;
    // Copied bytewise because the message data need not be aligned for a uint32_t.
    std::memcpy(&linkId, msg->data, sizeof(linkId));
    const uint32_t ret = NmsWebsocketDestory(linkId);
    Reply(msg, &ret, sizeof(ret));
    return ret;
}

uint32_t OmNmsWebsocketSubscribe(TagMsgBlock *msg)
{
    NmsWsRequest req;
    if (ReadLinkRequest(msg, &req) != 0u) {
        Reply(msg, nullptr, 0u);
        return 3u;
    }
    const uint32_t ret = NmsWebsocketSubscribe(req);
    Reply(msg, &ret, sizeof(ret));
    return ret;
}

uint32_t OmNmsWebsocketUnsubscribe(TagMsgBlock *msg)
{
    NmsWsRequest req;
    if (ReadLinkRequest(msg, &req) != 0u) {
        Reply(msg, nullptr, 0u);
        return 3u;
    }
    const uint32_t ret = NmsWebsocketUnsubscribe(req);
    Reply(msg, &ret, sizeof(ret));
    return ret;
}

// Single entry for all link operations, chosen by the request's type field; connect, disconnect
// and both sends have no handler of their own. The result is passed on as the return value only,
// without a Reply.
uint32_t OmNmsWebsocketSendData(TagMsgBlock *msg)
{
    NmsWsRequest req;
    if (ReadLinkRequest(msg, &req) != 0u) {
        return 3u;
    }
    const uint32_t id = req.info.linkId;
    const NmsWsAdapter *conn = NmsWsByLinkId(id);
    // Links of the CWMP module are not kept in g_conns, so an id that no adapter holds is taken
    // for one of its links and the request is handed over. This test must precede the switch,
    // whose operations know just the local adapters.
    if (conn == nullptr || conn->businessType == NMS_WS_BUSINESS_ARDENHALL) {
        NMS_LOG(NMS_LOG_INFO, "send to ardenhall, linkId:%u", id);
        return static_cast<uint32_t>(VyraOmCwmpSendWebsocketData(&req.info));
    }
    switch (req.info.type) {
        case 0u:
            return NmsWebsocketSubscribe(req);
        case 1u:
            return NmsWebsocketUnsubscribe(req);
        case 2u:
            return NmsWebsocketSendData(req);
        case 3u:
            return NmsWebsocketConnect(req);
        case 4u:
            return NmsWebsocketDisconnect(req);
        case 5u:
            return NmsWebsocketSendDataDirectly(req);
        default:
            NMS_LOG(NMS_LOG_ERROR, "OmNmsWebsocketSendData unknown type: %u", req.info.type);
            return 0u;
    }
}
