// The websocket client connection of one business type over libwebsockets: a TLS 1.2 context
// trusting only the certificate service's CA files, the handshake headers of the link's
// authorisation type, reassembly of received messages, queued frames written when the socket
// is writable, ping heartbeats, and the loss of the link told once.
#include <libwebsockets.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "nms_internal.h"
#include "nms_ws_addr.h"
#include "nms_ws_client.h"
#include "nms_ws_link.h"

// Carries one adapter's link from start to shutdown. NmsWsConnStart copies the start-up data,
// resolves the address, builds the TLS and libwebsockets contexts, begins the connect and starts a
// thread. Callbacks then arrive in WsCallbackService, which writes pings and queued frames, passes
// whole messages on and reports the loss of the link. ctxMu keeps servicing and destruction of the
// context apart; linkMu covers the link state that callbacks change. A lost link only stops the
// thread: the object stays until NmsWsConnShutDown, which NmsWsConnStart also calls first, so an
// adapter has one connection at a time.
struct NmsWsConn {
    NmsWsAdapter *adapter = nullptr;
    lws_context *ctx = nullptr;
    SSL_CTX *ssl = nullptr;
    lws *wsi = nullptr;
    std::thread thread;
    std::atomic<bool> quit{false};
    std::atomic<bool> servicing{false};
    std::mutex ctxMu;
    std::recursive_mutex linkMu;
    uint32_t linkId = 0u;
    NmsWsReassembly re;
    NmsWsHeartbeat hb;
    std::string token;
    std::string confToken;
    std::string userAgent;
    std::string heartMsg;
    std::string host;
    std::string path;
    std::string ip;
    uint32_t authType = 0u;
    NmsWebsocketHeader extra[NMS_WS_HEADER_NUM] = {};
    uint32_t extraNum = 0u;
    std::vector<unsigned char> write = std::vector<unsigned char>(LWS_PRE + 65536u);
    // Wipes both tokens before their strings release the memory. explicit_bzero is used because a
    // plain memset just before the release could be optimised away.
    ~NmsWsConn()
    {
        if (!token.empty()) {
            explicit_bzero(&token[0], token.size());
        }
        if (!confToken.empty()) {
            explicit_bzero(&confToken[0], confToken.size());
        }
    }
};

namespace {

// OpenSSL takes spaces as separators just like colons, so the runs of spaces inside the list do
// not change which suites are offered.
constexpr const char *kCiphers =
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384:     ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:     DHE-RSA-AES128-CCM8:"
    "DHE-RSA-AES256-CCM8:DHE-DSS-AES128-GCM-SHA256:DHE-DSS-AES256-GCM-SHA384:DHE-RSA-AES128-CCM:     "
    "DHE-RSA-AES256-CCM:ECDHE-RSA-CHACHA20-POLY1305";

uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Finds the connection through the context's user pointer and accepts only its current wsi. Events
// for another wsi, or arriving after LinkLost has cleared the field, give nullptr and are ignored
// by the callback.
NmsWsConn *ConnOf(lws *wsi)
{
    auto *c = static_cast<NmsWsConn *>(lws_context_user(lws_get_context(wsi)));
    return c != nullptr && c->wsi == wsi ? c : nullptr;
}

// The loss of the link (error, close, drop): state 0 and event 29 once.
int LinkLost(NmsWsConn *c, const char *what, int reason)
{
    NMS_LOG(NMS_LOG_ERROR, what, reason);
    std::lock_guard<std::recursive_mutex> hold(c->linkMu);
    // Ends the service loop after the current pass. Nothing is freed here, since this runs inside
    // a libwebsockets callback that still uses the context.
    c->quit.store(true);
    c->wsi = nullptr;
    NmsWsAdapter *a = c->adapter;
    const uint32_t id = c->linkId;
    // The exchange lets only the first of several loss events through: an error followed by a
    // close finds the state already closed and tells nobody again.
    if (a->state.exchange(NMS_WS_STATE_CLOSED) != NMS_WS_STATE_CLOSED && id != 0u) {
        WsClosed(id, a->businessType);
    }
    return -1;
}

int Writeable(NmsWsConn *c, lws *wsi)
{
    std::lock_guard<std::recursive_mutex> hold(c->linkMu);
    // Heartbeats go before queued frames, so a full queue cannot delay them. Due has already moved
    // lastMs, so this branch is entered once per gap at most, whether or not a ping results.
    if (c->hb.Due(NowMs())) {
        if (c->heartMsg.size() == 1u) {
            if (c->hb.Process() < 0) {
                // A negative result makes libwebsockets close the connection, and its closing
                // callback then reaches LinkLost; the loss is not reported from here.
                return -1;
            }
            std::memcpy(c->write.data() + LWS_PRE, c->heartMsg.data(), 1u);
            if (lws_write(wsi, c->write.data() + LWS_PRE, 1u, LWS_WRITE_PING) < 1) {
                return -1;
            }
            // libwebsockets expects one write per writable callback, so after a ping the queue
            // waits for the next one, which has to be requested.
            lws_callback_on_writable(wsi);
            return 0;
        }
        NMS_LOG(NMS_LOG_ERROR, c->heartMsg.empty() ? "<WsClientStrToInt32>: heartbeatMessage is null"
                                                   : "<WsClientStrToInt32>: strcpy_s error");
    }
    uint32_t len = 0u;
    uint32_t type = 0u;
    // lws_write puts the frame header in the LWS_PRE bytes in front of the payload, so the message
    // must start at that offset and never at the start of the vector.
    char *buf = reinterpret_cast<char *>(c->write.data() + LWS_PRE);
    if (RestClientSendStompMsg(&c->adapter->queue, buf, 65536u, &len, &type) == 0u) {
        const int n = lws_write(wsi, c->write.data() + LWS_PRE, len, LWS_WRITE_TEXT);
        if (n < 0 || static_cast<uint32_t>(n) < len) {
            NMS_LOG(NMS_LOG_ERROR, "<WsCallbackWriteable>: n < 0 || n < msgLen");
            return -1;
        }
        NMS_LOG(NMS_LOG_DEBUG, "lws send message to server");
    }
    // Asked for even when the queue was empty. This standing request is what gets new messages
    // noticed and the heartbeat clock checked, as Due is called nowhere else; without it an idle
    // link would stop sending.
    lws_callback_on_writable(wsi);
    return 0;
}

int WsCallbackService(lws *wsi, lws_callback_reasons reason, void *, void *in, size_t len)
{
    NmsWsConn *c = wsi != nullptr ? ConnOf(wsi) : nullptr;
    if (c == nullptr) {
        return 0;
    }
    switch (reason) {
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            return LinkLost(c, "<WsCallbackConnectionError> start, reason is %d", static_cast<int>(reason));
        case LWS_CALLBACK_CLOSED:
            return LinkLost(c, "<WsCallbackShutDown>: websocket client shutdown reason = %d", static_cast<int>(reason));
        case LWS_CALLBACK_WS_CLIENT_DROP_PROTOCOL:
            return LinkLost(c, "<WsCallbackDrop>: websocket client drop reason = %d", static_cast<int>(reason));
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            // The state is stored before WsEstablished is called, so whoever is told already finds
            // the link established. The writable request below starts the chain that Writeable
            // keeps going.
            c->adapter->state.store(NMS_WS_STATE_ESTABLISHED);
            c->hb.Answered();
            WsEstablished(c->adapter);
            NMS_LOG(NMS_LOG_INFO, "<WsCallbackEstablished>: websocket established, linkId is %u", c->linkId);
            lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE: {
            std::lock_guard<std::recursive_mutex> hold(c->linkMu);
            // One message may come in several callbacks, as separate fragments or as pieces of a
            // frame larger than the receive buffer; only the last piece completes it.
            if (c->re.Append(static_cast<const char *>(in), len, lws_is_final_fragment(wsi) != 0) != 0) {
                return -1;  // a message past the bound ends the link
            }
            std::string msg;
            if (c->re.Take(&msg)) {
                const uint32_t period = GetHeartTimeOutValue(msg.c_str());
                // Zero means the message carried no usable period, so the current one stays. A
                // response can thus start heartbeats or change the period but not turn them off.
                if (period != 0u) {
                    NMS_LOG(NMS_LOG_INFO, "<WsCallbackReceive>: update websocket heart timeout:%u", period);
                    c->hb.period = period;
                }
                // Any whole message counts as a sign of life, not just a pong, so a busy link is
                // not closed for missing pongs. WsRecvMessage then runs on the service thread with
                // linkMu held.
                c->hb.Answered();
                WsRecvMessage(c->adapter, msg.c_str());
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE_PONG: {
            std::lock_guard<std::recursive_mutex> hold(c->linkMu);
            c->hb.Answered();
            lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            return Writeable(c, wsi);
        case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER: {
            std::string id;
            std::string headers;
            if (!WsClientGetRandomStr(&id)) {
                return -1;
            }
            if (!NmsWsHandshakeHeaders(c->authType, c->token, c->confToken, c->userAgent, id, c->extra, c->extraNum,
                                       &headers)) {
                return -1;
            }
            // Here in points to libwebsockets' write position and len is the space left. The
            // position must be moved past the copied text, or the next header would overwrite it.
            auto **p = static_cast<unsigned char **>(in);
            if (headers.size() >= len) {
                NMS_LOG(NMS_LOG_ERROR, "<WsCallbackAppendHandshakeHeader>: sprintf_s failed:%d", -1);
                return 0;
            }
            std::memcpy(*p, headers.data(), headers.size());
            *p += headers.size();
            return 0;
        }
        default:
            return 0;
    }
}

const lws_protocols kProtocols[] = {
    {"kxup_call_service_protocol", WsCallbackService, 4u, 32768u, 0u, nullptr, 0u},
    {nullptr, nullptr, 0u, 0u, 0u, nullptr, 0u},
};

// Builds a client context fixed to TLS 1.2 whose trust store holds just the certificates read from
// caDir, which must not be null. With no readable certificate the store stays empty and no server
// chain verifies. The caller owns the result.
SSL_CTX *WsCreationSslCtx(const char *caDir)
{
    SSL_CTX *ssl = SSL_CTX_new(TLS_client_method());
    if (ssl == nullptr) {
        return nullptr;
    }
    (void)SSL_CTX_set_min_proto_version(ssl, TLS1_2_VERSION);
    (void)SSL_CTX_set_max_proto_version(ssl, TLS1_2_VERSION);
    (void)SSL_CTX_set_cipher_list(ssl, kCiphers);
    X509_STORE *store = SSL_CTX_get_cert_store(ssl);
    for (const std::string &file : WsClientGetDirAllFiles(caDir)) {
        FILE *f = std::fopen(file.c_str(), "rb");
        if (f == nullptr) {
            continue;
        }
        // A file may hold several certificates, so it is read until PEM_read_X509 finds no more.
        // The store takes its own reference, which is why each certificate is freed here.
        while (X509 *cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
            (void)X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
        (void)std::fclose(f);
    }
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_verify_depth(ssl, 5);
    return ssl;
}

// Drives all callbacks after the connect call. It idles in 10 ms steps until servicing is set,
// then holds ctxMu for one lws_service pass at a time and releases it during the sleep. It ends on
// quit or a service error and leaves the cleanup to NmsWsConnShutDown.
void ServiceThread(NmsWsConn *c)
{
    while (!c->quit.load()) {
        if (c->servicing.load()) {
            std::lock_guard<std::mutex> hold(c->ctxMu);
            if (c->ctx == nullptr || lws_service(c->ctx, 0) < 0) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    NMS_LOG(NMS_LOG_INFO, "<WsClientMainProcess>: websocket thread quit");
}

bool Loopback(const std::string &ip)
{
    return ip.compare(0, 4, "127.") == 0 || ip == "::1";
}

}  // namespace

uint32_t NmsWsConnStart(NmsWsAdapter *adapter, const NmsWsStartUpInfo *info, const char *caDir, uint32_t *linkId)
{
    NmsWsConnShutDown(adapter);
    auto *c = new (std::nothrow) NmsWsConn;
    if (c == nullptr) {
        return 1u;
    }
    c->adapter = adapter;
    auto text = [](const char *field, size_t width) { return std::string(field, strnlen(field, width)); };
    c->host = text(info->serverAddr, sizeof(info->serverAddr));
    c->path = text(info->path, sizeof(info->path));
    c->token = text(info->token, sizeof(info->token));
    c->confToken = text(info->confCtrlToken, sizeof(info->confCtrlToken));
    c->userAgent = text(info->userAgent, sizeof(info->userAgent));
    c->heartMsg = text(info->heartMsg, sizeof(info->heartMsg));
    c->authType = info->authType;
    c->hb.period = info->heartPeriod;
    // Starting the clock now puts the first heartbeat one gap after the start; with 0 it would be
    // due at the first writable callback.
    c->hb.lastMs = NowMs();
    if (adapter->businessType == NMS_WS_BUSINESS_RSE) {
        std::memcpy(c->extra, info->headers, sizeof(c->extra));
        c->extraNum = info->headerNum;
    }
    // The path goes into the HTTP request line, where a space or line break would end it early.
    // Failures up to the address checks need only delete c, as no context exists yet.
    if (c->host.empty() || c->host.size() > 63u || c->path.size() > 255u || c->userAgent.size() > 63u ||
        c->path.find_first_of("\r\n ") != std::string::npos) {
        NMS_LOG(NMS_LOG_ERROR, "<NmsWebsocketStartUp> failed: set ws info failed");
        delete c;
        return 1u;
    }
    char ip[128] = {};
    if (GetIPStrByServerUrl(c->host.c_str(), 0u, ip, sizeof(ip)) != 0u || ip[0] == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "DNS analysis failed");
        delete c;
        return 1u;
    }
    c->ip = ip;
    // Tokens travel in the handshake: never in the clear except to this machine.
    if (info->tls == 0u && !Loopback(c->ip)) {
        NMS_LOG(NMS_LOG_ERROR, "plain websocket refused to %s", "a remote address");
        delete c;
        return 1u;
    }
    c->ssl = WsCreationSslCtx(caDir);
    lws_context_creation_info ci;
    std::memset(&ci, 0, sizeof(ci));
    ci.port = CONTEXT_PORT_NO_LISTEN;
    ci.protocols = kProtocols;
    ci.gid = -1;
    ci.uid = -1;
    // Keeps the system's CA certificates out, so that trust rests on the files from caDir.
    ci.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_DISABLE_OS_CA_CERTS;
    if (info->contextOption != 0u) {
        ci.options |= info->contextOption;
    }
    // libwebsockets uses a supplied SSL_CTX without taking ownership, so it is freed here on
    // failure and otherwise in NmsWsConnShutDown.
    ci.provided_client_ssl_ctx = c->ssl;
    ci.user = c;
    lws_set_log_level(0, nullptr);
    c->ctx = c->ssl != nullptr ? lws_create_context(&ci) : nullptr;
    if (c->ctx == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<WsClientInit>: m_wsContext is null");
        if (c->ssl != nullptr) {
            SSL_CTX_free(c->ssl);
        }
        delete c;
        return 1u;
    }
    // An IPv6 literal needs brackets in the Host header: "::1" becomes "[::1]". The connect itself
    // uses the plain address in c->ip.
    std::string hostText = std::strchr(c->host.c_str(), ':') != nullptr ? "[" + c->host + "]" : c->host;
    lws_client_connect_info cc;
    std::memset(&cc, 0, sizeof(cc));
    cc.context = c->ctx;
    cc.address = c->ip.c_str();
    cc.port = static_cast<int>(info->port);
    cc.ssl_connection = info->tls != 0u ? LCCSCF_USE_SSL : 0;
    cc.path = c->path.empty() ? "/" : c->path.c_str();
    cc.host = hostText.c_str();
    cc.origin = hostText.c_str();
    cc.protocol = kProtocols[0].name;
    cc.ietf_version_or_minus_one = -1;
    // libwebsockets fills this field during the connect call, so callbacks that fire before the
    // call returns already pass the check in ConnOf.
    cc.pwsi = &c->wsi;
    // Id, state and conn are set before connecting because the attempt can fail inside the call,
    // and LinkLost reports a loss only with a nonzero id and a state other than closed.
    c->linkId = NmsWsNextLinkId();
    adapter->linkId.store(c->linkId);
    adapter->state.store(NMS_WS_STATE_CONNECTING);
    adapter->conn = c;
    NMS_LOG(NMS_LOG_INFO, "<WsClientStartUp>: port:%u, ssl:%d, path:%s, protocal:%s", info->port,
            info->tls != 0u ? 1 : 0, cc.path, cc.protocol);
    {
        std::lock_guard<std::mutex> hold(c->ctxMu);
        if (lws_client_connect_via_info(&cc) == nullptr && c->wsi == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "<WsClientStartUp>: wsi is null!");
        }
    }
    *linkId = c->linkId;
    try {
        c->thread = std::thread(ServiceThread, c);
    } catch (const std::exception &) {
        NMS_LOG(NMS_LOG_ERROR, "<WSClientCreateThread>failed: OsPthreadCreate error %d", -1);
        // Works without a thread, since joinable() is then false, and deletes c. The closed state
        // is stored afterwards in case destroying the context brought no loss event.
        NmsWsConnShutDown(adapter);
        adapter->state.store(NMS_WS_STATE_CLOSED);
        return 1u;
    }
    c->servicing.store(true);
    return 0u;
}

// Interrupts a waiting lws_service so that a newly queued message is seen sooner; the sending
// itself is left to Writeable. No lock is taken, so the caller must keep it from overlapping
// NmsWsConnShutDown.
void NmsWsConnWake(NmsWsAdapter *adapter)
{
    NmsWsConn *c = adapter != nullptr ? adapter->conn : nullptr;
    if (c != nullptr && c->ctx != nullptr) {
        lws_cancel_service(c->ctx);
    }
}

// Stops the thread, then frees what it used; without a connection it does nothing. It must not be
// called from a callback, because those run on the service thread and join would wait for itself.
void NmsWsConnShutDown(NmsWsAdapter *adapter)
{
    NmsWsConn *c = adapter != nullptr ? adapter->conn : nullptr;
    if (c == nullptr) {
        return;
    }
    c->servicing.store(false);
    c->quit.store(true);
    if (c->ctx != nullptr) {
        // Makes a waiting lws_service return, so that the thread sees quit and the join below does
        // not hang on an idle socket.
        lws_cancel_service(c->ctx);
    }
    if (c->thread.joinable()) {
        c->thread.join();
    }
    {
        std::lock_guard<std::mutex> hold(c->ctxMu);
        if (c->ctx != nullptr) {
            // Closing callbacks may still run in here and reach LinkLost, so c must outlive the
            // context. The SSL_CTX also goes only afterwards, once no connection uses it.
            lws_context_destroy(c->ctx);
            c->ctx = nullptr;
        }
    }
    if (c->ssl != nullptr) {
        SSL_CTX_free(c->ssl);
        c->ssl = nullptr;
    }
    adapter->conn = nullptr;
    delete c;
    NMS_LOG(NMS_LOG_INFO, "<WsClientShutDown>: success");
}

extern "C" lws *NmsWsConnWsiForTest(NmsWsAdapter *adapter)
{
    NmsWsConn *c = adapter != nullptr ? adapter->conn : nullptr;
    if (c == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> hold(c->linkMu);
    return c->wsi;
}
