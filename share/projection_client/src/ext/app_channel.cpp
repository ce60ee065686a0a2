/*
 * The application message channel to the room device: applications register under a name, get a
 * session id from the device and exchange framed messages with their counterparts over a TLS
 * connection of their own to port 5999.
 *
 * Every request goes through the bus task "vyrachannel" and is handled on its control thread, so
 * the table and the link change on that thread only; a receive thread reads the connection and
 * posts each complete frame to the task. The TLS session is shared by the two threads under the
 * link lock.
 *
 * The connection offers TLS 1.2 only with its one suite and always checks the device's
 * certificate against the CA directory and the device's address; a frame longer than any the
 * channel carries ends the link instead of desynchronising it.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_channel.h"
#include "corvalink_projection_client.h"
#include "ctrl_channel.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_os_msg.h"

/* A message as the application receives it (host order). */
struct CorvalinkAppMsg {
    uint32_t type;
    uint32_t length;
    uint32_t sessionId;
    // Holds length bytes. The message lies in a buffer of Deliver that is freed once the callback
    // returns, so an application must copy what it wants to keep.
    uint8_t data[];
};

namespace {

constexpr char kTask[] = "vyrachannel";
constexpr uint32_t kDepth = 1024u;
constexpr uint16_t kPort = 5999u;
constexpr uint32_t kAppMax = 5u;
// Three 32-bit words: type, payload length, session id. The length does not count the head itself.
constexpr uint32_t kHeadLen = 12u;
constexpr uint32_t kDataMax = CORVALINK_APP_MSG_MAX_LEN;
// Room for one frame of the largest size, head included.
constexpr uint32_t kReassemblyLen = kDataMax + kHeadLen;
constexpr uint32_t kReadRound = 2048u;
// Exclusive limit for a request with its 16-byte head: the largest body Post takes is 5104 bytes.
constexpr uint32_t kRequestMax = 5121u;
constexpr size_t kCaLen = 512u;
constexpr uint32_t kCaFilesMax = 32u;

// The number serves both as the bus message id and as RequestHead::request; Handle dispatches on
// the latter.
enum Request : uint32_t {
    kRegister = 0, kUnregister = 1, kSend = 2, kFrame = 3, kUpdateCa = 4,
    kUpdateAddr = 5, kConnected = 6, kDisconnected = 7, kSessionList = 8,
};
enum FrameType : uint32_t { kData = 0, kNotice = 1, kRegistration = 2, kDeregistration = 3, kAnswer = 4 };
enum ErrorCode : uint32_t { kErrNotConnected = 0, kErrOpen = 2, kErrProjection = 3, kErrSend = 5 };

// Precedes the body of each bus message. value carries the session id for kSend and the kind of
// loss for kDisconnected; the other requests post 0.
struct RequestHead {
    uint32_t request;
    uint32_t value;
    uint32_t length;
    uint32_t reserved;
};
static_assert(sizeof(RequestHead) == 16, "request head");

struct AddrRecord {
    // 2 selects v4 and 23 selects v6. These are the channel's own numbers and must not be passed
    // on as AF_ values; OpenLink translates them.
    uint32_t family;
    struct sockaddr_in v4;
    struct sockaddr_in6 v6;
};
static_assert(sizeof(AddrRecord) == 48, "address record");

struct RegisterBody {
    char name[CORVALINK_APP_NAME_LEN];
    CorvalinkAppMsgCallback callback;
};

struct SessionListBody {
    char name[CORVALINK_APP_NAME_LEN];
    // Points into the caller's memory and is written later on the control thread, so it must have
    // room for two values and outlive the call that posted it.
    uint32_t *result;
};

struct AppEntry {
    bool used = false;
    // 0 until the device has answered the registration; lookups by session id therefore leave 0
    // out.
    uint32_t sessionId = 0;
    char name[CORVALINK_APP_NAME_LEN] = {0};
    CorvalinkAppMsgCallback callback = nullptr;
};

/* Everything below is the control thread's, except what the link lock guards. */
struct Channel {
    std::thread ctrl;
    std::atomic<bool> running{false};
    // Whether the projection is up, as reported through VyraChannelUpdateConnectStatus. It is
    // separate from linkOpen: the link is opened only when an application registers.
    bool connected = false;
    bool linkOpen = false;
    AppEntry apps[kAppMax];
    uint32_t appCount = 0;
    /* the link */
    int fd = -1;
    std::mutex linkLock; /* guards ssl and ctx against the receive thread */
    SSL *ssl = nullptr;
    SSL_CTX *ctx = nullptr;
    // Started at the end of OpenLink and joined in CloseLink.
    std::thread recv;
    std::atomic<bool> recvRunning{false};
    AddrRecord addr{};
    char caDir[kCaLen] = {0};
    uint32_t verifyMode = 1;
};

// Serialises setting up and tearing down the channel, so that two callers cannot create or delete
// it at once.
std::mutex g_mngrLock;
Channel *g_channel = nullptr;
// Tells ProjectionClientChannelInit that the control thread is past its attempt to register the
// task, whether or not that worked.
std::atomic<bool> g_taskUp{false};

// Packs head and body into one block and queues it for the channel's own task in this process. A
// return of 0 means queued, not carried out: the result of the request itself shows up later on
// the control thread.
uint32_t Post(uint32_t request, uint32_t value, const void *body, uint32_t length)
{
    // Added in 64 bits, since a length near 2^32 would wrap in 32 bits and pass the limit.
    if (static_cast<uint64_t>(length) + sizeof(RequestHead) >= kRequestMax) {
        PC_LOGE("VyraChannel-msg size err(%u too large)", length);
        return 1u;
    }
    std::vector<uint8_t> data(sizeof(RequestHead) + length);
    RequestHead head{request, value, length, 0u};
    std::memcpy(data.data(), &head, sizeof(head));
    if (length != 0u) {
        std::memcpy(data.data() + sizeof(head), body, length);
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
    (void)OsMsgGetProcName(msg.recvProcName, sizeof(msg.recvProcName));
    std::memcpy(msg.sendTaskName, kTask, sizeof(kTask));
    std::memcpy(msg.recvTaskName, kTask, sizeof(kTask));
    msg.msgId = request;
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != 0u) {
        PC_LOGE("VyraChannel-ulResult : %08x, system errno is %d: %s", ret, errno, std::strerror(errno));
        return 1u;
    }
    return 0u;
}

// Joins head and payload in one block, as the callback expects them, and calls the application
// directly. This runs on the control thread, so a slow callback holds up all other requests and
// frames.
void Deliver(const AppEntry &app, uint32_t type, uint32_t sessionId, const uint8_t *data, uint32_t length)
{
    std::vector<uint8_t> buf(sizeof(CorvalinkAppMsg) + length);
    auto *m = reinterpret_cast<CorvalinkAppMsg *>(buf.data());
    m->type = type;
    m->length = length;
    m->sessionId = sessionId;
    if (length != 0u) {
        std::memcpy(m->data, data, length);
    }
    (void)app.callback(sessionId, m);
}

// Tells one application, not all of them: the first whose session id or name matches, otherwise
// the one in the highest used slot. With applications in slots 0 and 2, an error without id and
// name goes to slot 2.
void NotifyError(Channel &c, const char *name, uint32_t sessionId, uint32_t error)
{
    if (c.appCount == 0u) {
        return;
    }
    PC_LOGI("VyraChannel-notify app error: error[%u]", error);
    const AppEntry *last = nullptr;
    for (const AppEntry &a : c.apps) {
        if (!a.used) {
            continue;
        }
        // Session 0 is left out because each entry still waiting for its id holds 0 and would
        // match.
        if ((sessionId != 0u && a.sessionId == sessionId) ||
            (name != nullptr && std::strncmp(a.name, name, sizeof(a.name)) == 0)) {
            Deliver(a, kNotice, a.sessionId, reinterpret_cast<const uint8_t *>(&error), sizeof(error));
            PC_LOGI("VyraChannel-notify msg success: msgType[%u]", kNotice);
            return;
        }
        last = &a;
    }
    if (last != nullptr) {
        // No entry matched, so the message names the session the error was about instead of the
        // receiver's own.
        Deliver(*last, kNotice, sessionId, reinterpret_cast<const uint8_t *>(&error), sizeof(error));
        PC_LOGI("VyraChannel-notify msg success: msgType[%u]", kNotice);
    }
}

/* ---- the link ---- */

bool WaitFd(int fd, short events, int ms)
{
    // A timeout and a poll error both give false. An error or hang-up on the socket gives true,
    // and the caller's next socket or TLS call reports it.
    struct pollfd p = {fd, events, 0};
    return poll(&p, 1, ms) > 0;
}

// Adds the directory's .pem files to the context one by one. If the directory cannot be opened the
// context stays without CA certificates, and the handshake in OpenLink then fails its peer check.
void LoadCaFiles(SSL_CTX *ctx, const char *dir)
{
    DIR *d = opendir(dir);
    if (d == nullptr) {
        return;
    }
    uint32_t n = 0;
    for (struct dirent *e = readdir(d); e != nullptr && n < kCaFilesMax; e = readdir(d)) {
        if (std::strstr(e->d_name, ".pem") == nullptr) {
            continue;
        }
        char path[256];
        const int len = std::snprintf(path, sizeof(path), "%s/%s", dir, e->d_name);
        // A path that does not fit ends the scan; certificates loaded before it stay in use.
        if (len < 0 || static_cast<size_t>(len) >= sizeof(path)) {
            PC_LOGE("VyraChannel-get ca file error:%d", len);
            break;
        }
        (void)SSL_CTX_load_verify_locations(ctx, path, nullptr);
        // Counts files tried, including those OpenSSL could not load, so at most 32 are opened.
        ++n;
    }
    closedir(d);
}

void ReceiveLoop(Channel *c);

// Takes down whatever part of the link exists, so OpenLink also uses it after a half-finished
// attempt. It must not run on the receive thread, which it joins.
void CloseLink(Channel &c)
{
    c.recvRunning.store(false);
    if (c.recv.joinable()) {
        // Joined before the lock is taken, because the receive thread needs that lock to finish
        // its round, and before the descriptor is closed, because the thread polls it without the
        // lock.
        c.recv.join();
        PC_LOGI("VyraChannel-destroy recv thread success");
    }
    {
        std::lock_guard<std::mutex> guard(c.linkLock);
        if (c.ssl != nullptr) {
            (void)SSL_shutdown(c.ssl);
            SSL_free(c.ssl);
            c.ssl = nullptr;
        }
        // Accepts null, which is what ctx holds when the handshake was never completed.
        SSL_CTX_free(c.ctx);
        c.ctx = nullptr;
        PC_LOGI("VyraChannel-ssl close success");
    }
    if (c.fd >= 0) {
        (void)close(c.fd);
        c.fd = -1;
        PC_LOGI("VyraChannel-socket close success");
    }
    c.linkOpen = false;
}

// Connects, does the TLS handshake and starts the receive thread, with both waits bounded. On
// failure everything is released again; on success the caller sets linkOpen.
bool OpenLink(Channel &c)
{
    const int family = c.addr.family == 2u ? AF_INET : AF_INET6;
    c.fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c.fd < 0) {
        return false;
    }
    const int flags = fcntl(c.fd, F_GETFL, 0);
    // Non-blocking, so that connect, handshake and reads are limited by poll timeouts and cannot
    // hang the control thread.
    if (flags < 0 || fcntl(c.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        PC_LOGE("VyraChannel-KSOP_IoctlSocket KSOP_FIONBIO failed, iRet:%d", -1);
        CloseLink(c);
        return false;
    }
    const struct sockaddr *sa = family == AF_INET ? reinterpret_cast<const struct sockaddr *>(&c.addr.v4)
                                                  : reinterpret_cast<const struct sockaddr *>(&c.addr.v6);
    const socklen_t sl = family == AF_INET ? sizeof(c.addr.v4) : sizeof(c.addr.v6);
    // On a non-blocking socket EINPROGRESS is the normal case; the outcome is read below.
    if (connect(c.fd, sa, sl) != 0 && errno != EINPROGRESS) {
        PC_LOGE("VyraChannel-ctrl tcp socket WaitSocketWriteable fail: %d", errno);
        CloseLink(c);
        return false;
    }
    bool writable = false;
    // Up to five waits of one second each.
    for (uint32_t i = 0; i < 5u && !writable; ++i) {
        PC_LOGI("VyraChannel-wait writeable count:%u", i);
        writable = WaitFd(c.fd, POLLOUT, 1000);
    }
    int err = 0;
    socklen_t el = sizeof(err);
    // A failed connect also makes the socket writable, so only SO_ERROR tells success from
    // refusal.
    if (!writable || getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0 || err != 0) {
        PC_LOGE(writable ? "VyraChannel-ctrl tcp socket WaitSocketWriteable fail: %d" : "VyraChannel-time out 5s", err);
        CloseLink(c);
        return false;
    }
    // ctx and ssl stay local until the handshake is done. CloseLink does not know them before
    // that, so the failure paths below free them first.
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        CloseLink(c);
        return false;
    }
    (void)SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    (void)SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    (void)SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES256-GCM-SHA384");
    LoadCaFiles(ctx, c.caDir);
    SSL_CTX_set_verify_depth(ctx, 5);
    /* The device is always checked, whatever mode the configuration names. */
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL *ssl = SSL_new(ctx);
    char host[INET6_ADDRSTRLEN] = {0};
    (void)inet_ntop(family, family == AF_INET ? static_cast<const void *>(&c.addr.v4.sin_addr)
                                              : static_cast<const void *>(&c.addr.v6.sin6_addr),
                    host, sizeof(host));
    // Ties the certificate to the address being dialled. Without this, a certificate issued by the
    // same CA for another device would pass the chain check.
    if (ssl == nullptr || X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) != 1 ||
        !ProjectionClientTlsAttachSocket(ssl, c.fd)) {
        // SSL_free takes null, so this branch also serves a failed SSL_new.
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        CloseLink(c);
        return false;
    }
    uint32_t rounds = 0;
    for (;;) {
        const int r = SSL_connect(ssl);
        if (r == 1) {
            break;
        }
        const int e = SSL_get_error(ssl, r);
        const bool again = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
        // Only a wish to read or write is retried, after waiting for that direction. Five waits of
        // at most one second are allowed; a sixth wish ends the attempt.
        if (!again || rounds >= 5u || !WaitFd(c.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, 1000)) {
            PC_LOGE("VyraChannel-ssl connect err");
            SSL_free(ssl);
            SSL_CTX_free(ctx);
            CloseLink(c);
            return false;
        }
        ++rounds;
    }
    {
        std::lock_guard<std::mutex> guard(c.linkLock);
        c.ssl = ssl;
        c.ctx = ctx;
        PC_LOGI("VyraChannel-ssl open success");
    }
    // Set before the thread starts, because ReceiveLoop leaves at once when it finds the flag
    // false.
    c.recvRunning.store(true);
    c.recv = std::thread(ReceiveLoop, &c);
    PC_LOGI("VyraChannel-vyra channel link open");
    return true;
}

}  // namespace

// Sends head and payload as one buffer, with the head in network order, and returns only when the
// whole frame is written or the session has failed. A null session gives false. The caller keeps
// length within the channel's limit.
bool AppChannelWriteFrame(SSL *ssl, int fd, uint32_t type, uint32_t sessionId, const uint8_t *data, uint32_t length)
{
    std::vector<uint8_t> frame(kHeadLen + length);
    const uint32_t head[3] = {htonl(type), htonl(length), htonl(sessionId)};
    std::memcpy(frame.data(), head, sizeof(head));
    if (length != 0u) {
        std::memcpy(frame.data() + kHeadLen, data, length);
    }
    size_t done = 0;
    while (ssl != nullptr && done < frame.size()) {
        // After a WANT result neither done nor the buffer has changed, so the next call repeats
        // the same pointer and size, as OpenSSL requires of a retried write.
        const int n = SSL_write(ssl, frame.data() + done, static_cast<int>(frame.size() - done));
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        const int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
            /* Wait for the socket rather than spinning on it. */
            (void)WaitFd(fd, e == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, 1000);
            continue;
        }
        PC_LOGE("VyraChannel-Reconnection SSL_write failed SslErr=%d SockErr=%d ", e, errno);
        return false;
    }
    return done == frame.size();
}

namespace {

bool SendFrame(Channel &c, uint32_t type, uint32_t sessionId, const uint8_t *data, uint32_t length)
{
    // recvRunning is false while no link is up, so nothing is written before OpenLink has finished
    // or after CloseLink has begun.
    if (length > kDataMax || !c.recvRunning.load()) {
        PC_LOGE("VyraChannel-ssl send msg fail");
        return false;
    }
    // An SSL object must not be used by two threads at once. The lock is held until the frame is
    // out, and the receive thread's reads wait that long.
    std::lock_guard<std::mutex> guard(c.linkLock);
    return AppChannelWriteFrame(c.ssl, c.fd, type, sessionId, data, length);
}

// Called on the receive thread; the frame reaches OnFrame through the bus, which keeps the table
// to the control thread.
void PostFrame(const uint8_t *frame, uint32_t len)
{
    (void)Post(kFrame, 0u, frame, len);
}

}  // namespace

// Passes each complete frame at the front of buf to sink and moves the rest to the start; count is
// the number of valid bytes before and after. With 30 bytes and a first payload of 8, one frame of
// 20 goes out and 10 stay, too few for another head. On false, buf and count are unchanged, though
// earlier frames may already have gone to sink.
bool AppChannelCutFrames(std::vector<uint8_t> &buf, size_t &count, AppChannelFrameSink sink)
{
    size_t at = 0;
    while (count - at >= kHeadLen) {
        uint32_t head[3];
        std::memcpy(head, buf.data() + at, sizeof(head));
        const uint64_t length = ntohl(head[1]);
        // Checked before waiting for the payload: a length beyond the limit might never fit the
        // buffer, and no later frame boundary could be trusted.
        if (length > kDataMax) {
            PC_LOGE("VyraChannel-buffer's len [%u] is too long, reset the manager", static_cast<uint32_t>(length));
            return false;
        }
        if (length + kHeadLen > count - at) {
            break;
        }
        // The head is turned to host order here, so OnFrame reads it without converting.
        const uint32_t host[3] = {ntohl(head[0]), static_cast<uint32_t>(length), ntohl(head[2])};
        std::vector<uint8_t> frame(kHeadLen + length);
        std::memcpy(frame.data(), host, sizeof(host));
        std::memcpy(frame.data() + kHeadLen, buf.data() + at + kHeadLen, length);
        sink(frame.data(), static_cast<uint32_t>(frame.size()));
        at += kHeadLen + length;
    }
    // The remainder can overlap its new place, which memcpy does not allow.
    std::memmove(buf.data(), buf.data() + at, count - at);
    count -= at;
    return true;
}

namespace {

// Polls the socket, reads decrypted bytes, and cuts them into frames until CloseLink clears
// recvRunning or the connection breaks. A WANT result matches neither branch below and simply
// leads to the next poll.
void ReceiveLoop(Channel *c)
{
    std::vector<uint8_t> buf(kReassemblyLen);
    size_t count = 0;
    bool broken = false;
    while (c->recvRunning.load() && !broken) {
        // The 100 ms limit bounds how long CloseLink waits for this thread when the line is quiet.
        if (!WaitFd(c->fd, POLLIN, 100)) {
            std::lock_guard<std::mutex> guard(c->linkLock);
            // Bytes already decrypted inside the SSL object do not make the socket readable, so a
            // poll timeout alone does not mean there is nothing to read.
            if (c->ssl == nullptr || SSL_pending(c->ssl) == 0) {
                continue;
            }
        }
        uint8_t chunk[kReadRound];
        int n = 0;
        int e = SSL_ERROR_NONE;
        {
            // Covers only the read and its error query; cutting and posting happen after release,
            // so a sender is not held up by them.
            std::lock_guard<std::mutex> guard(c->linkLock);
            if (c->ssl == nullptr) {
                break;
            }
            n = SSL_read(c->ssl, chunk, static_cast<int>(sizeof(chunk)));
            if (n <= 0) {
                e = SSL_get_error(c->ssl, n);
            }
        }
        if (n > 0) {
            if (count + static_cast<size_t>(n) > buf.size()) {
                PC_LOGE("VyraChannel-buffer's len [%u] is too long, reset the manager", static_cast<uint32_t>(count + n));
                broken = true;
                break;
            }
            std::memcpy(buf.data() + count, chunk, static_cast<size_t>(n));
            count += static_cast<size_t>(n);
            broken = !AppChannelCutFrames(buf, count, PostFrame);
        } else if (e == SSL_ERROR_ZERO_RETURN || e == SSL_ERROR_SYSCALL || e == SSL_ERROR_SSL) {
            PC_LOGE("VyraChannel-SsL Zero return, SsErr=%d SockErr=%d", e, errno);
            broken = true;
        }
    }
    PC_LOGI("VyraChannel-recv packet thread leave");
    // A stop ordered by CloseLink posts nothing. After a break this thread cannot call CloseLink
    // itself, since it would join itself.
    if (broken) {
        /* The applications hear that the link is gone; the control thread closes it. */
        (void)Post(kDisconnected, 1u, nullptr, 0u);
    }
}

/* ---- the control thread ---- */

int FindByName(const Channel &c, const char *name)
{
    // Returns the lowest used slot with that name, so among equal names the later one is not
    // found.
    for (uint32_t i = 0; i < kAppMax; ++i) {
        if (c.apps[i].used && std::strncmp(c.apps[i].name, name, CORVALINK_APP_NAME_LEN) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SendRegistration(Channel &c, const AppEntry &app)
{
    // The terminator is sent too: "chat" goes out as 5 bytes. The frame carries session 0, as the
    // device assigns the id in its kAnswer frame.
    const uint32_t len = static_cast<uint32_t>(strnlen(app.name, sizeof(app.name)) + 1u);
    if (!SendFrame(c, kRegistration, 0u, reinterpret_cast<const uint8_t *>(app.name), len)) {
        NotifyError(c, app.name, 0u, kErrSend);
    }
    PC_LOGI("VyraChannel-vyra channel register app:%s", app.name);
}

// Takes the first free slot, opens the link if none is up, and sends the name. The session id
// arrives later through OnFrame; failures reach the application as notices.
void OnRegister(Channel &c, const RegisterBody &body)
{
    int slot = -1;
    for (uint32_t i = 0; i < kAppMax && slot < 0; ++i) {
        slot = c.apps[i].used ? -1 : static_cast<int>(i);
    }
    if (slot < 0) {
        PC_LOGE("VyraChannel-VyraChannelAppTableAdd fail:%u", c.appCount);
        /* No entry to tell: the caller's own callback hears it. */
        AppEntry tmp;
        tmp.callback = body.callback;
        const uint32_t err = kErrNotConnected;
        Deliver(tmp, kNotice, 0u, reinterpret_cast<const uint8_t *>(&err), sizeof(err));
        return;
    }
    AppEntry &app = c.apps[slot];
    // The entry is filled before the checks below because NotifyError finds its receiver in the
    // table by name.
    app.used = true;
    app.sessionId = 0u;
    app.callback = body.callback;
    std::memcpy(app.name, body.name, sizeof(app.name));
    app.name[sizeof(app.name) - 1u] = '\0';
    ++c.appCount;
    PC_LOGI("VyraChannel-vyra channel add app:%s", app.name);
    if (!c.connected) {
        PC_LOGE("VyraChannel-vyra channel unconnect net");
        NotifyError(c, app.name, 0u, kErrNotConnected);
        // Removed only after the notice, which needs the entry's callback.
        app = AppEntry();
        --c.appCount;
        return;
    }
    if (!c.linkOpen) {
        if (!OpenLink(c)) {
            PC_LOGE("VyraChannel-vyra channel link open fail");
            NotifyError(c, app.name, 0u, kErrOpen);
            return;
        }
        c.linkOpen = true;
    }
    /* Every registration is sent, so that each application gets its own session id. */
    SendRegistration(c, app);
}

// Frees the entry, tells the device, and closes the link when no application is left. An unknown
// name sends nothing.
void OnUnregister(Channel &c, const char *name)
{
    const int i = FindByName(c, name);
    if (i >= 0) {
        // Session and name are copied first because the entry is cleared before the frame is
        // built.
        const uint32_t session = c.apps[i].sessionId;
        char field[CORVALINK_APP_NAME_LEN];
        std::memcpy(field, c.apps[i].name, sizeof(field));
        c.apps[i] = AppEntry();
        --c.appCount;
        // Sends the whole fixed-size name field, while a registration sends the name only up to
        // its terminator.
        if (c.linkOpen && !SendFrame(c, kDeregistration, session, reinterpret_cast<const uint8_t *>(field),
                                     sizeof(field))) {
            NotifyError(c, nullptr, session, kErrSend);
        }
    }
    if (c.appCount == 0u && c.linkOpen) {
        CloseLink(c);
    }
    PC_LOGI("VyraChannel-vyra channel unregister app:%s", name);
}

// Passes a frame from the device to the application that owns its session. The head is in host
// order, as AppChannelCutFrames left it.
void OnFrame(Channel &c, const uint8_t *frame, uint32_t len)
{
    if (len < kHeadLen) {
        return;
    }
    uint32_t head[3];
    std::memcpy(head, frame, sizeof(head));
    const uint32_t type = head[0];
    // The stated length is capped to the bytes present, so data is never read past the frame.
    const uint32_t length = head[1] <= len - kHeadLen ? head[1] : len - kHeadLen;
    const uint32_t session = head[2];
    const uint8_t *data = frame + kHeadLen;
    PC_LOGI("VyraChannel-msg proc recv msg: msgType[%d], length[%u]", static_cast<int>(type), length);
    if (type > 5u) {
        return;
    }
    // The payload of an answer is the application's name and the head brings its new id. The id
    // must be stored before the loop below, which then finds the entry and delivers the answer to
    // the application as well.
    if (type == kAnswer) {
        char name[CORVALINK_APP_NAME_LEN] = {0};
        const size_t n = strnlen(reinterpret_cast<const char *>(data), length);
        // A name that would leave no room for its terminator is not looked up.
        if (n >= sizeof(name)) {
            PC_LOGE("VyraChannel-strncpy fail:%d", -1);
        } else {
            std::memcpy(name, data, n);
            const int i = FindByName(c, name);
            if (i >= 0) {
                c.apps[i].sessionId = session;
                PC_LOGI("VyraChannel-vyra channel update app:%s", name);
            }
        }
    }
    for (const AppEntry &a : c.apps) {
        if (a.used && a.sessionId == session && session != 0u) {
            Deliver(a, type, session, data, length);
            PC_LOGI("VyraChannel-notify msg success: msgType[%d]", static_cast<int>(type));
            return;
        }
    }
    PC_LOGE("VyraChannel-notify msg fail: msgType[%d]", static_cast<int>(type));
}

// Runs on the control thread for each bus message and is the one place where requests become
// changes to the channel. Requests with a fixed body are ignored unless the size matches exactly.
int Handle(TagMsgBlock *msg)
{
    Channel *c = g_channel;
    if (msg == nullptr || c == nullptr || msg->data == nullptr || msg->dataLen < sizeof(RequestHead)) {
        return 0;
    }
    RequestHead head;
    std::memcpy(&head, msg->data, sizeof(head));
    const uint8_t *body = static_cast<const uint8_t *>(msg->data) + sizeof(head);
    // Cannot wrap: dataLen is at least the size of the head, as tested above.
    if (head.length > msg->dataLen - sizeof(head)) {
        return 0;
    }
    switch (head.request) {
        case kRegister:
            if (head.length == sizeof(RegisterBody)) {
                RegisterBody b;
                std::memcpy(&b, body, sizeof(b));
                OnRegister(*c, b);
            }
            break;
        case kUnregister:
            if (head.length == CORVALINK_APP_NAME_LEN) {
                char name[CORVALINK_APP_NAME_LEN];
                std::memcpy(name, body, sizeof(name));
                name[sizeof(name) - 1u] = '\0';
                OnUnregister(*c, name);
            }
            break;
        case kSend: {
            // linkOpen is tested first, so without a link no frame is built.
            bool ok = c->linkOpen && SendFrame(*c, kData, head.value, body, head.length);
            if (!ok) {
                // VyraChannelSendMsg has long returned by now, so the sender learns of the failure
                // only through this notice.
                NotifyError(*c, nullptr, head.value, kErrSend);
            }
            PC_LOGI("VyraChannel-vyra channel send msg:ret[%u]", ok ? 0u : 1u);
            break;
        }
        case kFrame:
            OnFrame(*c, body, head.length);
            break;
        case kUpdateCa:
            if (head.length == kCaLen + sizeof(uint32_t)) {
                std::memcpy(c->caDir, body, kCaLen);
                c->caDir[kCaLen - 1u] = '\0';
                std::memcpy(&c->verifyMode, body + kCaLen, sizeof(uint32_t));
            }
            break;
        case kUpdateAddr:
            if (head.length == sizeof(AddrRecord)) {
                // Used by the next OpenLink; a link already open keeps its connection.
                std::memcpy(&c->addr, body, sizeof(AddrRecord));
            }
            break;
        case kConnected:
            c->connected = true;
            break;
        case kSessionList:
            if (head.length == sizeof(SessionListBody)) {
                SessionListBody b;
                std::memcpy(&b, body, sizeof(b));
                b.name[sizeof(b.name) - 1u] = '\0';
                const int i = FindByName(*c, b.name);
                if (i >= 0 && c->apps[i].sessionId != 0u) {
                    // The first value is the number of sessions and the second the id. When
                    // nothing is found neither is written, so the caller should preset them.
                    b.result[0] = 1u;
                    b.result[1] = c->apps[i].sessionId;
                } else {
                    PC_LOGI("VyraChannelProcGetSessionListMsg select nothing");
                }
            }
            break;
        case kDisconnected:
            /* value 1: the link broke while the projection stays up. */
            if (head.value == 0u) {
                c->connected = false;
            }
            // A break reported after the link was already closed is ignored, while the end of the
            // projection closes and notifies in either case. The applications keep their table
            // entries.
            if (c->linkOpen || head.value == 0u) {
                CloseLink(*c);
                NotifyError(*c, nullptr, 0u, kErrProjection);
            }
            break;
        default:
            break;
    }
    return 0;
}

void CtrlThread(Channel *c)
{
    (void)pthread_setname_np(pthread_self(), "VyraChannelCtrl");
    const uint32_t ret = OsMsgRegTask(kTask, kDepth, Handle);
    if (ret != 0u) {
        PC_LOGE("VyraChannel-OsMsgRegTask fail,ret = %d", static_cast<int>(ret));
        // Also set on failure; otherwise ProjectionClientChannelInit would wait for ever.
        g_taskUp.store(true);
        return;
    }
    PC_LOGI("VyraChannel-msg proc registed ok");
    // Set before the task routine takes over this thread, because the starter waits for it.
    g_taskUp.store(true);
    (void)OsMsgTaskRoutineByName(kTask);
    (void)c;
}

}  // namespace

// Creates the channel and its control thread; a second call while the channel exists changes
// nothing.
uint32_t ProjectionClientChannelInit(void)
{
    std::lock_guard<std::mutex> guard(g_mngrLock);
    if (g_channel != nullptr) {
        return 0u;
    }
    g_channel = new Channel();
    g_channel->running.store(true);
    // Cleared before the thread starts, as a value left from an earlier run would end the wait
    // below too soon.
    g_taskUp.store(false);
    g_channel->ctrl = std::thread(CtrlThread, g_channel);
    PC_LOGI("VyraChannel-create ctrl thread suceess");
    PC_LOGI("VyraChannel-tcp init");
    /* Requests are taken only once the task is on the bus. */
    while (!g_taskUp.load()) {
        std::this_thread::yield();
    }
    return 0u;
}

void ProjectionClientChannelUninit(void)
{
    std::lock_guard<std::mutex> guard(g_mngrLock);
    if (g_channel == nullptr) {
        return;
    }
    g_channel->running.store(false);
    (void)OsMsgUnregTask(nullptr, 0u, kTask);
    // The control thread must be gone before the link is closed from this thread and the channel
    // deleted, since Handle works on both.
    if (g_channel->ctrl.joinable()) {
        g_channel->ctrl.join();
    }
    CloseLink(*g_channel);
    delete g_channel;
    g_channel = nullptr;
}

// The body has a fixed layout: 512 bytes of directory text, then the mode. A null directory posts
// an empty text.
uint32_t VyraChannelUpdateCa(uint32_t verifyMode, const char *caDir, uint32_t len)
{
    uint8_t body[kCaLen + sizeof(uint32_t)] = {0};
    if (caDir != nullptr) {
        // Reads at most 511 characters and never more than len, so caDir needs no terminator and
        // the last byte stays 0.
        const size_t n = strnlen(caDir, len < kCaLen - 1u ? len : kCaLen - 1u);
        std::memcpy(body, caDir, n);
    }
    std::memcpy(body + kCaLen, &verifyMode, sizeof(verifyMode));
    return Post(kUpdateCa, 0u, body, sizeof(body));
}

// Accepts only a literal IPv4 or IPv6 address and returns 1 for anything else. The new address
// replaces the old one when the control thread gets to it.
uint32_t VyraChannelUpdateServerAddr(const char *addr)
{
    if (addr == nullptr) {
        return 1u;
    }
    AddrRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    if (inet_pton(AF_INET, addr, &rec.v4.sin_addr) == 1) {
        rec.family = 2u;
    } else if (inet_pton(AF_INET6, addr, &rec.v6.sin6_addr) == 1) {
        rec.family = 23u;
    } else {
        return 1u;
    }
    // Both socket addresses are completed whichever form was given; family decides which one
    // OpenLink uses.
    rec.v4.sin_family = AF_INET;
    rec.v4.sin_port = htons(kPort);
    rec.v6.sin6_family = AF_INET6;
    rec.v6.sin6_port = htons(kPort);
    return Post(kUpdateAddr, 0u, &rec, sizeof(rec));
}

uint32_t VyraChannelUpdateConnectStatus(uint32_t connected)
{
    // Posts value 0, which means the projection itself ended; the receive thread posts 1 for a
    // broken link.
    return Post(connected != 0u ? kConnected : kDisconnected, 0u, nullptr, 0u);
}

// Returns 0 once the request is queued. Whether the registration worked, and the session id, reach
// the callback later on the control thread.
extern "C" uint32_t VyraChannelRegisterApp(CorvalinkAppTableKey key, CorvalinkAppMsgCallback callback)
{
    if (key.name[0] == '\0' || callback == nullptr) {
        PC_LOGE("VyraChannel-param invalid");
        return 1u;
    }
    RegisterBody body;
    std::memset(&body, 0, sizeof(body));
    std::memcpy(body.name, key.name, sizeof(body.name));
    // A name filling the whole field loses its last character to the terminator.
    body.name[sizeof(body.name) - 1u] = '\0';
    body.callback = callback;
    return Post(kRegister, 0u, &body, sizeof(body));
}

extern "C" uint32_t VyraChannelUnRegisterApp(CorvalinkAppTableKey key)
{
    if (key.name[0] == '\0') {
        PC_LOGE("VyraChannel-param invalid");
        return 1u;
    }
    return Post(kUnregister, 0u, key.name, sizeof(key.name));
}

extern "C" uint32_t VyraChannelSendMsg(uint32_t sessionId, const uint8_t *msg, uint32_t length)
{
    // 0 is the value of an application without an id yet, so it cannot be a destination. An empty
    // message is refused as well.
    if (sessionId == 0u || msg == nullptr || length == 0u || length > kDataMax) {
        PC_LOGE("VyraChannel-param invalid");
        return 1u;
    }
    return Post(kSend, sessionId, msg, length);
}

extern "C" uint32_t VyraChannelGetSessionList(CorvalinkAppTableKey key, uint32_t *result)
{
    if (result == nullptr) {
        PC_LOGE("VyraChannel-param invalid");
        return 1u;
    }
    SessionListBody body;
    std::memset(&body, 0, sizeof(body));
    std::memcpy(body.name, key.name, sizeof(body.name));
    body.result = result;
    // Only queues the query, so result is not yet filled in when this returns.
    return Post(kSessionList, 0u, &body, sizeof(body));
}
