// The exported session API: library start and stop, session creation and destruction, the
// request, its settings, connecting, sending and reading the results.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <openssl/crypto.h>

#include "http_internal.h"
#include "vyra_common.h"

namespace {

const char kModule[] = "http_clientapi";
const char kVersion[] = "Corvalink HTTP client 1.0.0";

std::mutex g_libMutex;
uint32_t g_initCount = 0;
VqspHttpDnsFunc g_pfnHTTPGetHostByName = nullptr;
std::once_flag g_logOnce;

bool IsOneOf(const char *text, std::initializer_list<const char *> list)
{
    for (const char *item : list) {
        if (std::strcmp(text, item) == 0) {
            return true;
        }
    }
    return false;
}

uint32_t Session(uint32_t handle, HttpSession **s) { return HttpGetSession(handle, s, VQSP_E_ERR_HTTP_INVALID_HANDLE); }

// The session of a handle, held for the length of a call that the TCP thread may end the session
// under (connecting, stopping): the record stays readable, marked dead, until released.
class HeldSession {
public:
    explicit HeldSession(uint32_t handle)
        : s_(static_cast<HttpSession *>(
              HttpInstHold(handle, [](void *record) { HttpHoldSession(static_cast<HttpSession *>(record)); })))
    {
    }
    ~HeldSession()
    {
        if (s_ != nullptr) {
            HttpReleaseSession(s_);
        }
    }
    HeldSession(const HeldSession &) = delete;
    HeldSession &operator=(const HeldSession &) = delete;

    // 0 with the live session, or the code for a bad handle or a dead session.
    uint32_t Get(HttpSession **out) const
    {
        if (s_ == nullptr) {
            return VQSP_E_ERR_HTTP_INVALID_HANDLE;
        }
        if (s_->magic != HTTP_SESSION_MAGIC) {
            return VQSP_E_ERR_HTTP_BAD_SESSION;
        }
        *out = s_;
        return 0;
    }

private:
    HttpSession *s_;
};

uint32_t CopyText(const uint8_t *text, uint32_t length, char *buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return 0;
    }
    if (length >= size) {
        return VQSP_E_ERR_HTTP_BUFFER_SMALL;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 0;
}

// A header name or value goes into the head as it stands: a control character (a line break
// above all) would end the header early and let the text start headers of its own. A value may
// hold tabs; a name no colon.
bool HeaderTextClean(const char *text, bool name)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        if ((*p < 0x20u && (name || *p != '\t')) || *p == 0x7Fu || (name && *p == ':')) {
            return false;
        }
    }
    return true;
}

bool UrlTextClean(const char *url)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p != 0; ++p) {
        if (*p <= 0x20u || *p == 0x7Fu) {
            return false;
        }
    }
    return true;
}

// The checks of a header to add or change: 0 or the code, logged once here.
uint32_t CheckHeader(const char *function, const char *name, const char *value)
{
    if (name == nullptr || name[0] == '\0' || value == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    if (!HeaderTextClean(name, true) || !HeaderTextClean(value, false)) {
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "%s: header refused, control character in its name or value", function);
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    return 0;
}

void FreeHeaders(HttpRequest *request)
{
    HttpHeaderItem *h = request->first;
    while (h != nullptr) {
        HttpHeaderItem *next = h->next;
        HttpFreeText(h->name);
        HttpWipeText(h->value);
        delete h;
        h = next;
    }
    request->first = nullptr;
    request->last = nullptr;
}

void FreeBuffer(uint8_t *&buffer, uint32_t size)
{
    if (buffer != nullptr) {
        OPENSSL_cleanse(buffer, size);
        std::free(buffer);
        buffer = nullptr;
    }
}

} // namespace

VqspHttpDnsFunc HttpGlobalDns()
{
    std::lock_guard<std::mutex> lock(g_libMutex);
    return g_pfnHTTPGetHostByName;
}

bool HttpClientInitialised()
{
    std::lock_guard<std::mutex> lock(g_libMutex);
    return g_initCount > 0;
}

uint32_t HttpGetSession(uint32_t handle, HttpSession **out, uint32_t badHandleCode)
{
    if (HTTPINST_CheckHandle(handle) == 0) {
        return badHandleCode;
    }
    auto *s = static_cast<HttpSession *>(HTTPINST_GetArg(handle));
    if (s == nullptr) {
        return VQSP_E_ERR_HTTP_NO_SESSION;
    }
    if (s->magic != HTTP_SESSION_MAGIC) {
        return VQSP_E_ERR_HTTP_BAD_SESSION;
    }
    *out = s;
    return 0;
}

void HttpHoldSession(HttpSession *s) { s->refs.fetch_add(1, std::memory_order_relaxed); }

void HttpReleaseSession(HttpSession *s)
{
    if (s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        (void)pthread_mutex_destroy(&s->sendLock);
        std::free(s);
    }
}

void HttpRaise(HttpSession *s, uint32_t event)
{
    if (s->callback != nullptr) {
        s->callback(s->handle, s->userData, event);
    }
}

uint32_t HttpConnectSession(HttpSession *s)
{
    uint32_t ret;
    if (s->host == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    const bool viaProxy = s->proxyHost != nullptr;
    const char *target = viaProxy ? s->proxyHost : s->host;
    const uint16_t port = viaProxy ? s->proxyPort : s->serverPort;
    ret = NetUtil_GetIPByChar(s->dns, target, s->ipv6, &s->remote, &s->hostIsAddress);
    if (ret != 0) {
        return ret;
    }
    uint32_t slot = HTTP_NO_SLOT;
    ret = HTTP_TcpCltOpen(&slot, s);
    if (ret != 0) {
        char text[128];
        const int error = errno;
        (void)KSOP_StrError_S(text, sizeof text, error);
        HTTP_LOG(HTTP_LOG_INFO, kModule,
                 "VQSP_HTTP_ClientConnectTo:HTTP_TcpCltOpen failed!ret=%u, error=%u, errno=%d-%s", ret,
                 static_cast<unsigned>(error), error, text);
        return ret;
    }
    ret = HttpTakeSlot(s, slot);
    if (ret != 0) {
        HttpGiveBackSlot(s, slot);
        return ret;
    }
    if ((s->connFlags & HTTP_CONN_TLS) != 0) {
        int32_t sock = -1;
        (void)HTTP_TCPGetSocket(slot, &sock);
        ret = HttpTlsRegister(sock, s->tlsCtl, s->request.url, s->userData, viaProxy);
        if (ret != 0) {
            HttpGiveBackSlot(s, slot);
            return ret;
        }
        if (viaProxy) {
            s->connFlags |= HTTP_CONN_TUNNEL;
        }
    }
    const char *serverName = nullptr;
    if (!viaProxy && s->hostIsAddress == 0) {
        serverName = s->host;
        HTTP_LOG(HTTP_LOG_INFO, kModule, "VQSP_HTTP_ClientConnectTo:remoteName=%s", serverName);
    }
    // The call binds to the caller's address (if any) and writes the connection's own address
    // back before the TCP thread takes the connection over (the session may end right after).
    s->local = s->bindAddr;
    ret = HTTP_TcpCltConnect(slot, &s->remote, port, &s->local, s->localIface, s->dscp, serverName);
    if (ret != 0) {
        char text[128];
        const int error = errno;
        (void)KSOP_StrError_S(text, sizeof text, error);
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "VQSP_HTTP_ClientConnectTo failed!ret=%u, errno=%d-%s", ret, error, text);
        if (ret != VQSP_E_ERR_HTTP_CONNECT) {
            // Nothing closes the slot otherwise (a refused connect is closed by the thread and
            // the session hears of it): without this, failed binds use up every slot.
            HttpGiveBackSlot(s, slot);
        }
        return ret;
    }
    return 0;
}


extern "C" {

// ---- Library ----------------------------------------------------------------------------------

uint32_t VQSP_HTTP_ClientInit(VqspHttpDnsFunc dns)
{
    std::call_once(g_logOnce, [] { (void)CastLogInit("VyraUICast"); });
    if (!HttpTlsLayerReady()) {
        return VQSP_E_ERR_HTTP_TLS_NOT_INIT;
    }
    std::lock_guard<std::mutex> lock(g_libMutex);
    if (g_initCount == 0) {
        g_pfnHTTPGetHostByName = dns;
        (void)KSOP_InitSocket();
        const uint32_t ret = HTTP_TcpCltInitialize(CLIENT_TpfnTCPEvent);
        if (ret != 0) {
            g_pfnHTTPGetHostByName = nullptr;
            (void)KSOP_DInitSocket();
            return ret;
        }
    }
    ++g_initCount;
    return 0;
}

uint32_t VQSP_HTTP_ClientUnInit(void)
{
    std::lock_guard<std::mutex> lock(g_libMutex);
    if (g_initCount == 0) {
        return VQSP_E_ERR_HTTP_NOT_INIT;
    }
    if (--g_initCount == 0) {
        g_pfnHTTPGetHostByName = nullptr;
        HTTP_TcpCltCleanup();
        (void)KSOP_DInitSocket();
    }
    return 0;
}

uint32_t HTTP_ClientUnInit(void) { return HttpClientInitialised() ? 0u : 1u; }

uint32_t VQSP_HTTP_ClientGetVersion(char *buffer, uint32_t size)
{
    if (buffer == nullptr || size < sizeof kVersion) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    std::memcpy(buffer, kVersion, sizeof kVersion);
    return 0;
}

// ---- Sessions -----------------------------------------------------------------------------------

uint32_t VQSP_HTTP_ClientCreat(uint32_t *handle, VqspHttpCallback callback, uintptr_t userData)
{
    if (handle == nullptr || callback == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    auto *s = static_cast<HttpSession *>(std::calloc(1, sizeof(HttpSession)));
    if (s == nullptr) {
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    s->refs = 1; // the handle's
    s->slot = HTTP_NO_SLOT;
    s->callback = callback;
    s->userData = userData;
    s->recv = static_cast<uint8_t *>(std::calloc(1, HTTP_RECV_SIZE + 1));
    s->recvSize = HTTP_RECV_SIZE;
    s->bodyCopy = static_cast<uint8_t *>(std::calloc(1, HTTP_BODY_COPY_SIZE));
    s->bodyCopySize = HTTP_BODY_COPY_SIZE;
    s->send.data = static_cast<uint8_t *>(std::malloc(HTTP_SEND_SIZE));
    s->send.size = HTTP_SEND_SIZE;
    if (s->recv == nullptr || s->bodyCopy == nullptr || s->send.data == nullptr) {
        std::free(s->recv);
        std::free(s->bodyCopy);
        std::free(s->send.data);
        std::free(s);
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    const uint32_t h = HTTPINST_CreateHandle(s, 1);
    if (h == HTTPINST_INVALID) {
        std::free(s->recv);
        std::free(s->bodyCopy);
        std::free(s->send.data);
        std::free(s);
        return VQSP_E_ERR_HTTP_HANDLE_FULL;
    }
    (void)pthread_mutex_init(&s->sendLock, nullptr);
    s->handle = h;
    s->maxRedirects = HTTP_MAX_REDIRECTS;
    s->magic = HTTP_SESSION_MAGIC;
    *handle = h;
    return 0;
}

void CLIENT_DestroyRequest(void *request)
{
    if (request == nullptr) {
        return;
    }
    auto *r = static_cast<HttpRequest *>(request);
    HttpFreeText(r->method);
    HttpFreeText(r->url);
    HttpFreeText(r->version);
    FreeHeaders(r);
}

void clientDestroySession(uint32_t handle)
{
    auto *s = static_cast<HttpSession *>(HTTPINST_GetArg(handle));
    if (s == nullptr || HTTPINST_CheckHandle(handle) == 0) {
        return;
    }
    s->magic = 0;
    HTTPINST_DestroyHandle(handle);
    HttpWipeText(s->authLine);
    HttpWipeText(s->proxyAuthLine);
    HttpWipeText(s->credText);
    HttpDestroyCredential(s->serverCred);
    HttpDestroyCredential(s->proxyCred);
    HttpFreeText(s->host);
    HttpFreeText(s->path);
    HttpFreeText(s->proxyHost);
    FreeBuffer(s->chunkBuf, HTTP_CHUNK_BUF_SIZE);
    FreeBuffer(s->recv, HTTP_RECV_SIZE + 1);
    FreeBuffer(s->bodyCopy, s->bodyCopySize);
    FreeBuffer(s->send.data, s->send.size); // the head holds the authorization lines
    LibStrHTTP_DestructPacket(s->response);
    s->response = nullptr;
    CLIENT_DestroyRequest(&s->request);
    // A connection slot that still refers to the session keeps the record (marked dead) until
    // the TCP thread closes it.
    HttpReleaseSession(s);
}

uint32_t VQSP_HTTP_ClientStop(uint32_t handle)
{
    const HeldSession held(handle);
    HttpSession *s = nullptr;
    const uint32_t ret = held.Get(&s);
    if (ret != 0) {
        return ret;
    }
    return HttpStopSession(s);
}

uint32_t VQSP_HTTP_ClientDisconnect(uint32_t handle)
{
    if (!HttpClientInitialised()) {
        return VQSP_E_ERR_HTTP_NOT_INIT;
    }
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    const uint32_t closed = HttpDisconnectSession(s);
    if (HttpDisconnectPauseUs() != 0) {
        (void)usleep(HttpDisconnectPauseUs());
    }
    return closed;
}

uint32_t VQSP_HTTP_ClientSetProxy(uint32_t handle, const HttpProxy *proxy, uint16_t port)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    if (proxy == nullptr || proxy->host == nullptr || proxy->host[0] == '\0' || std::strlen(proxy->host) > 4096 ||
        proxy->kind < 2 || proxy->kind > 4) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    char *copy = HttpDup(proxy->host);
    if (copy == nullptr) {
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    HttpFreeText(s->proxyHost);
    s->proxyHost = copy;
    s->proxyPort = port;
    s->ipv6 = proxy->kind == 4 ? 1u : 0u;
    return 0;
}

uint32_t VQSP_HTTP_ClientSetRequestLine(uint32_t handle, const char *method, const char *url, const char *version)
{
    HttpSession *s = nullptr;
    // The URL's path goes into the request line as it stands: a blank or a control character
    // would end it early and let the rest start headers of its own.
    if (url == nullptr || method == nullptr || url[0] == '\0' || !UrlTextClean(url) || version == nullptr ||
        !IsOneOf(version, {"HTTP/0.9", "HTTP/1.0", "HTTP/1.1"}) ||
        HttpGetSession(handle, &s, VQSP_E_ERR_HTTP_BAD_PARAMETER) != 0) {
        HTTP_LOG(HTTP_LOG_INFO, kModule, "%s: %s", "VQSP_HTTP_ClientSetRequestLine",
                 "HTTPINST_CheckHandle:VQSP_E_ERR_HTTP_BAD_PARAMETER");
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    if (!IsOneOf(method, {"GET", "HEAD", "POST", "CONNECT", "DELETE", "PUT", "GETS"})) {
        HTTP_LOG(HTTP_LOG_INFO, kModule, "%s: %s", "VQSP_HTTP_ClientSetRequestLine", "VQSP_E_ERR_HTTP_BAD_PARAMETER");
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    char *host = nullptr;
    char *path = nullptr;
    uint16_t port = 0;
    uint32_t ipv6 = 0;
    uint32_t ret = HTTP_ParseUri(url, &host, &port, &path, &ipv6);
    if (ret == 0 && path == nullptr) {
        path = HttpDup("/");
        ret = path == nullptr ? VQSP_E_ERR_HTTP_NO_MEMORY : 0u;
    }
    char *m = HttpDup(method);
    char *u = HttpDup(url);
    char *v = HttpDup(version);
    if (ret == 0 && (m == nullptr || u == nullptr || v == nullptr)) {
        ret = VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    if (ret != 0) {
        std::free(host);
        std::free(path);
        std::free(m);
        std::free(u);
        std::free(v);
        return ret;
    }
    HttpFreeText(s->request.method);
    HttpFreeText(s->request.url);
    HttpFreeText(s->request.version);
    s->request.method = m;
    s->request.url = u;
    s->request.version = v;
    HttpFreeText(s->host);
    HttpFreeText(s->path);
    s->host = host;
    s->path = path;
    s->serverPort = port;
    s->ipv6 = ipv6;
    s->connFlags.store(HttpStartsWithNoCase(url, "https") ? HTTP_CONN_TLS : 0u);
    return 0;
}

uint32_t VQSP_HTTP_ClientSetHeader(uint32_t handle, const char *name, const char *value)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    const uint32_t checked = CheckHeader("VQSP_HTTP_ClientSetHeader", name, value);
    if (checked != 0) {
        return checked;
    }
    auto *item = new (std::nothrow) HttpHeaderItem{HttpDup(name), HttpDup(value), nullptr};
    if (item == nullptr || item->name == nullptr || item->value == nullptr) {
        if (item != nullptr) {
            HttpFreeText(item->name);
            HttpWipeText(item->value);
            delete item;
        }
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    if (s->request.last == nullptr) {
        s->request.first = item;
    } else {
        s->request.last->next = item;
    }
    s->request.last = item;
    return 0;
}

uint32_t VQSP_HTTP_ClientModiyHeader(uint32_t handle, const char *name, const char *value)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    const uint32_t checked = CheckHeader("VQSP_HTTP_ClientModiyHeader", name, value);
    if (checked != 0) {
        return checked;
    }
    for (HttpHeaderItem *h = s->request.first; h != nullptr; h = h->next) {
        if (std::strcmp(h->name, name) == 0) {
            char *copy = HttpDup(value);
            if (copy == nullptr) {
                return VQSP_E_ERR_HTTP_NO_MEMORY;
            }
            HttpWipeText(h->value);
            h->value = copy;
            return 0;
        }
    }
    return VQSP_E_ERR_HTTP_NOT_FOUND;
}

uint32_t VQSP_HTTP_ClientDelAllHeader(uint32_t handle)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret == 0) {
        FreeHeaders(&s->request);
    }
    return ret;
}

#define HTTP_SETTER(name, field, check)                      \
    uint32_t name(uint32_t handle, uint32_t value)           \
    {                                                        \
        HttpSession *s = nullptr;                            \
        const uint32_t ret = Session(handle, &s);            \
        if (ret != 0) {                                      \
            return ret;                                      \
        }                                                    \
        if (!(check)) {                                      \
            return VQSP_E_ERR_HTTP_BAD_PARAMETER;            \
        }                                                    \
        s->field = value;                                    \
        return 0;                                            \
    }
#define HTTP_GETTER(name, field)                             \
    uint32_t name(uint32_t handle, uint32_t *value)          \
    {                                                        \
        HttpSession *s = nullptr;                            \
        const uint32_t ret = Session(handle, &s);            \
        if (ret != 0) {                                      \
            return ret;                                      \
        }                                                    \
        if (value == nullptr) {                              \
            return VQSP_E_ERR_HTTP_BAD_PARAMETER;            \
        }                                                    \
        *value = s->field;                                   \
        return 0;                                            \
    }

HTTP_SETTER(VQSP_HTTP_ClientSetTimeout, timeout, true)
HTTP_GETTER(VQSP_HTTP_ClientGetTimeout, timeout)
HTTP_SETTER(VQSP_HTTP_ClientSetConnectTimeout, connectTimeout, true)
HTTP_GETTER(VQSP_HTTP_ClientGetConnectTimeout, connectTimeout)
HTTP_SETTER(VQSP_HTTP_ClientSetDSCP, dscp, value <= 63)
HTTP_SETTER(VQSP_HTTP_ClientSetTcpRcvBuf, rcvBuf, true)
HTTP_SETTER(VQSP_HTTP_ClientSetDownloadDelay, downloadDelay, true)
HTTP_SETTER(VQSP_HTTP_ClientSetRedirectTimes, maxRedirects, true)
HTTP_SETTER(VQSP_HTTP_ClientSetReconect, noReconnect, true)
HTTP_SETTER(VQSP_HTTP_ClientSetPlainAuth, plainAuth, true)

uint32_t VQSP_HTTP_ClientSetCredential(uint32_t handle, const char *user, const char *password, uint32_t kind)
{
    if (HTTPINST_CheckHandle(handle) == 0 || user == nullptr || password == nullptr ||
        std::strlen(user) > HTTP_AUTH_TEXT_MAX || std::strlen(password) > HTTP_AUTH_TEXT_MAX ||
        (kind != HTTP_CREDENTIAL_SERVER && kind != HTTP_CREDENTIAL_PROXY)) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    const HttpCredentialInput input{user, password, kind, 0, nullptr};
    return VQSP_HTTP_ClientSetCredentialEx(handle, &input);
}

uint32_t VQSP_HTTP_ClientSetLocalAddr(uint32_t handle, const HttpIpAddr *addr)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    if (addr == nullptr || addr->family > HTTP_ADDR_IPV6) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    s->bindAddr = *addr;
    s->local = *addr;
    return 0;
}

uint32_t VQSP_HTTP_ClientGetLocalAddr(uint32_t handle, HttpIpAddr *addr)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    if (addr == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    *addr = s->local;
    return 0;
}

uint32_t VQSP_HTTP_ClientSetLocalIface(uint32_t handle, const char *name)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    if (name == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    std::snprintf(s->localIface, sizeof s->localIface, "%.15s", name);
    return 0;
}

uint32_t VQSP_HTTP_ClientSetSslCtrlHandle(uint32_t handle, void *ctlPara)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    if (ctlPara == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    s->tlsCtl = ctlPara;
    return 0;
}

uint32_t VQSP_HTTP_ClientSetDnsFunc(uint32_t handle, VqspHttpDnsFunc dns)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret == 0) {
        s->dns = dns;
    }
    return ret;
}

uint32_t VQSP_HTTP_ClientConnectTo(uint32_t handle)
{
    if (!HttpClientInitialised()) {
        return VQSP_E_ERR_HTTP_NOT_INIT;
    }
    const HeldSession held(handle);
    HttpSession *s = nullptr;
    uint32_t ret = held.Get(&s);
    if (ret == 0 && HttpSessionStopping(s)) {
        // Its stop ends it once the connection it closed is gone: no new connection.
        ret = VQSP_E_ERR_HTTP_INVALID_HANDLE;
    }
    if (ret != 0) {
        HTTP_LOG(HTTP_LOG_INFO, kModule, "VQSP_HTTP_ClientConnectTo:HTTP_TcpClHTTPINST_GetValidHandle failed!ret=%u",
                 ret);
        return ret;
    }
    return HttpConnectSession(s);
}

uint32_t VQSP_HTTP_ClientSendHead(uint32_t handle)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    return ret != 0 ? ret : HttpSendHead(s, true);
}

uint32_t VQSP_HTTP_ClientSendBody(uint32_t handle, const uint8_t *data, uint32_t length, uint32_t *written)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    if (data == nullptr || length == 0) {
        if (s->bodyLength == 0) {
            OPENSSL_cleanse(s->bodyCopy, s->bodyCopySize);
        }
        return 0;
    }
    if (written == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    const uint32_t kept = length < s->bodyCopySize ? length : s->bodyCopySize - 1;
    std::memcpy(s->bodyCopy, data, kept);
    s->bodyCopy[kept] = 0;
    s->bodyLength = length;
    HttpSendBuf part{const_cast<uint8_t *>(data), length, length, 0};
    uint32_t count = 0;
    const uint32_t sent = HTTP_TcpCltSend(s->slot, &part, &count);
    if (sent != 0) {
        return sent == VQSP_E_ERR_HTTP_BAD_PARAMETER ? VQSP_E_ERR_HTTP_WRITE : sent;
    }
    *written = count;
    return 0;
}

uint32_t VQSP_HTTP_ClientRegBuf(uint32_t handle, HttpRecvBuf *buffer)
{
    HttpSession *s = nullptr;
    if (buffer == nullptr || buffer->base == nullptr || buffer->size == 0 ||
        HttpGetSession(handle, &s, VQSP_E_ERR_HTTP_BAD_PARAMETER) != 0) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    s->userBuf = buffer;
    return 0;
}

uint32_t VQSP_HTTP_ClientGetStatusLine(uint32_t handle, char *version, uint32_t versionSize, uint32_t *status,
                                       char *reason, uint32_t reasonSize)
{
    HttpSession *s = nullptr;
    uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    const HttpMessage *m = s->response;
    if (m == nullptr) {
        return VQSP_E_ERR_HTTP_NOT_FOUND;
    }
    ret = CopyText(m->headerBlock + m->versionOffset, m->versionLength, version, versionSize);
    if (ret == 0) {
        ret = CopyText(m->headerBlock + m->reasonOffset, m->reasonLength, reason, reasonSize);
    }
    if (ret == 0 && status != nullptr) {
        *status = static_cast<uint32_t>(m->status);
    }
    return ret;
}

uint32_t VQSP_HTTP_ClientGetHeader(uint32_t handle, const char *name, uint32_t index, char *buffer, uint32_t size)
{
    HttpSession *s = nullptr;
    if (name == nullptr || buffer == nullptr || HttpGetSession(handle, &s, VQSP_E_ERR_HTTP_BAD_PARAMETER) != 0) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    const HttpMessage *m = s->response;
    if (m == nullptr) {
        return VQSP_E_ERR_HTTP_NOT_FOUND;
    }
    const uint32_t n = static_cast<uint32_t>(std::strlen(name));
    for (const HttpHeaderNode *h = m->first; h != nullptr; h = h->next) {
        if (!HttpStartsWithNoCase(m->headerBlock + h->nameOffset, h->nameLength, name) || h->nameLength < n ||
            index-- != 0) {
            continue;
        }
        if (h->valueLength == 0) {
            return VQSP_E_ERR_HTTP_NOT_FOUND;
        }
        return CopyText(m->headerBlock + h->valueOffset, h->valueLength, buffer, size);
    }
    return VQSP_E_ERR_HTTP_NOT_FOUND;
}

uint32_t VQSP_HTTP_ClientGetBodyLength(uint32_t handle, uint32_t *length)
{
    HttpSession *s = nullptr;
    const uint32_t ret = Session(handle, &s);
    if (ret != 0) {
        return ret;
    }
    if (length == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    *length = s->chunked != 0 ? s->chunkHeld : (s->response != nullptr ? s->response->contentLength : 0u);
    return 0;
}

uint32_t VQSP_HTTP_ClientGetBody(uint32_t handle, uint8_t *buffer, uint32_t size, uint32_t *length)
{
    HttpSession *s = nullptr;
    if (buffer == nullptr || length == nullptr || HttpGetSession(handle, &s, VQSP_E_ERR_HTTP_BAD_PARAMETER) != 0) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    if (s->chunked != 0) {
        if (s->chunkHeld > size) {
            return VQSP_E_ERR_HTTP_BUFFER_SMALL;
        }
        if (s->chunkHeld != 0) {
            std::memcpy(buffer, s->chunkBuf, s->chunkHeld);
        }
        *length = s->chunkHeld;
        s->chunkHeld = 0;
        return 0;
    }
    const HttpMessage *m = s->response;
    if (m == nullptr) {
        return VQSP_E_ERR_HTTP_NOT_FOUND;
    }
    if (s->userBuf != nullptr) {
        // The body went to the caller's registered buffer; the count of bytes received is no
        // position in the receive buffer then.
        *length = 0;
        return 0;
    }
    const uint32_t n = s->filled > m->headerLength ? s->filled - m->headerLength : 0u;
    if (n > size) {
        return VQSP_E_ERR_HTTP_BUFFER_SMALL;
    }
    std::memcpy(buffer, s->recv + m->headerLength, n);
    *length = n;
    if (n != 0) {
        s->filled = m->headerLength;
        s->parsed = m->headerLength;
    }
    return 0;
}

uint32_t VQSP_HTTP_ClientGetPacketInfo(uint32_t handle, uint32_t *sent, uint32_t *completed)
{
    HttpSession *s = nullptr;
    if (sent == nullptr || completed == nullptr || HttpGetSession(handle, &s, VQSP_E_ERR_HTTP_BAD_PARAMETER) != 0) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    *sent = s->requestsSent;
    *completed = s->responsesCompleted;
    return 0;
}

} // extern "C"
