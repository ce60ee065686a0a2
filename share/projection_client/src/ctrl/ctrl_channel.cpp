/*
 * The TLS control channel to the room device: the socket with its options, the connect, the
 * open (TLS, 20000, reader), the writer the frame codec sends through, and the close.
 *
 * One lock (the channel lock) serialises TLS writes, TLS reads and the teardown of the TLS
 * objects. The socket handle is -1 whenever there is no socket; a real descriptor 0 is never
 * used for the channel (it is moved above 0), so no handle value is ambiguous.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "boundsafe.h"
#include "ctrl_channel.h"
#include "projection_client_internal.h"
#include "vyra_os_thread.h"
#include "vyra_socket.h"

namespace {

constexpr int kSocketBufferSize = 524288;
constexpr time_t kSocketTimeoutSec = 3;
constexpr int kTos = 0xE0;
constexpr uint32_t kWritableRounds = 5u;
constexpr uint32_t kSelectMs = 1000u;
constexpr uint32_t kWriteBudgetMs = 3000u;
constexpr uint32_t kWritePollMs = 100u;

// Not recursive: code that holds it must not call anything that takes it again, such as the
// codec's send-context hook or the writer.
std::mutex g_channelLock;

// Atomic because a test can change the budget while another thread is writing a frame.
std::atomic<uint32_t> g_writeBudgetMs{kWriteBudgetMs};


}  // namespace

// The steady clock does not jump when the system time is set, so deadlines computed from it stay
// right. Only differences between two readings mean anything.
uint64_t ProjectionClientCtrlNowMs(void)
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Waits on fd in one direction and, optionally, on wakeFd for reading. The result describes fd
// alone: when only wakeFd fires, or the time runs out, fd is not in its set and the answer is 0.
int ProjectionClientWaitFd(int fd, bool forWrite, uint32_t ms, int wakeFd)
{
    KsopFdSet readSet;
    KsopFdSet writeSet;
    (void)KSOP_FD_ZERO(&readSet);
    (void)KSOP_FD_ZERO(&writeSet);
    (void)KSOP_FD_SET(fd, forWrite ? &writeSet : &readSet);
    if (wakeFd >= 0) {
        (void)KSOP_FD_SET(wakeFd, &readSet);
    }
    struct timeval tv;
    // Splits the milliseconds into whole seconds and the remainder in microseconds: 1500 ms
    // becomes 1 s and 500000 us. Zero makes the select a pure poll.
    tv.tv_sec = static_cast<time_t>(ms / 1000u);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000u) * 1000u);
    // An empty set is passed as null; a write wait without a wake handle has no read set, for
    // example.
    int r = KSOP_Select(0, readSet.fd_count != 0u ? &readSet : nullptr, writeSet.fd_count != 0u ? &writeSet : nullptr,
                        nullptr, &tv);
    if (r < 0) {
        return -1;
    }
    return KSOP_FD_ISSET(fd, forWrite ? &writeSet : &readSet) != 0 ? 1 : 0;
}

int ProjectionClientFdAboveZero(int fd)
{
    if (fd != 0) {
        return fd;
    }
    // F_DUPFD_CLOEXEC with a minimum of 1 returns the lowest free descriptor from 1 upwards,
    // pointing at the same socket. The original 0 is closed whether or not that worked, so the
    // caller owns only the returned value.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    (void)KSOP_CloseSocket(fd);
    return moved;
}

namespace {

int WaitFd(int fd, bool forWrite, uint32_t ms, int wakeFd = -1)
{
    return ProjectionClientWaitFd(fd, forWrite, ms, wakeFd);
}

// Reports nothing to its caller: a refused buffer size or time-out is not fatal to the open, but
// it ends the function and the options after it stay at their defaults.
void SetCtrlSocketOptions(int fd, int family)
{
    const int size = kSocketBufferSize;
    if (KSOP_SetSockOpt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0 ||
        KSOP_SetSockOpt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) != 0) {
        return;
    }
    struct timeval tv;
    tv.tv_sec = kSocketTimeoutSec;
    tv.tv_usec = 0;
    if (KSOP_SetSockOpt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        PC_LOGE("set socket option error(KSOP_SO_RCVTIMEO)");
        return;
    }
    if (KSOP_SetSockOpt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0) {
        PC_LOGE("set socket option error(KSOP_SO_SNDTIMEO)");
        return;
    }
    /* Socket debugging needs a privilege the client usually lacks; its refusal changes nothing.
     * The time-outs are not set a second time in milliseconds: this system takes only the
     * seconds-and-microseconds form above. */
    const int on = 1;
    (void)KSOP_SetSockOpt(fd, SOL_SOCKET, SO_DEBUG, &on, sizeof(on));
    const int tos = kTos;
    // The same value goes to a different option per family: the traffic class for IPv6, the
    // type-of-service byte for IPv4.
    int r = family == AF_INET6 ? KSOP_SetSockOpt(fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof(tos))
                               : KSOP_SetSockOpt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
    if (r != 0) {
        PC_LOGE("IP_TOS error %s ", std::strerror(errno));
    }
}

/* Starts the connect and waits for it: 5 rounds of 1 s. 0, or 1. */
uint32_t ConnectAndWait(ProjectionClientTcpGlbMngr *m, int fd, const ProjectionAddr &addr, uint32_t port)
{
    int r;
    if (addr.family == AF_INET6) {
        // Works on a copy of the stored address, so the control port given here replaces the
        // record's own port without altering the record.
        struct sockaddr_in6 sa = addr.v6;
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(static_cast<uint16_t>(port));
        r = KSOP_Connect(fd, reinterpret_cast<const struct sockaddr *>(&sa), sizeof(sa));
    } else {
        struct sockaddr_in sa = addr.v4;
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        r = KSOP_Connect(fd, reinterpret_cast<const struct sockaddr *>(&sa), sizeof(sa));
    }
    // The socket is non-blocking, so connect normally returns at once with EINPROGRESS; only other
    // errors end the attempt here.
    if (r != 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        PC_LOGE("connect failed: %d", errno);
        return 1u;
    }
    // The 5 s wait is cut into rounds of 1 s so that a change of sessionWanted is noticed within
    // about a second instead of only at the end.
    for (uint32_t round = 1u; round <= kWritableRounds; ++round) {
        if (m->sessionWanted.load() == 0u) {
            /* The user quit: the wait ends here, and the next step fails on its own. */
            m->sessionWanted.store(1u);
            return 0u;
        }
        PC_LOGI("uiCount:%u", round);
        int w = WaitFd(fd, true, kSelectMs);
        if (w < 0) {
            return 1u;
        }
        if (w > 0) {
            /* A refused connect shows as writable here: its error decides. */
            int soErr = 0;
            socklen_t len = sizeof(soErr);
            if (KSOP_GetSockOpt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0 || soErr != 0) {
                PC_LOGE("connect failed: %d", soErr);
                return 1u;
            }
            return 0u;
        }
    }
    PC_LOGE("time out 5s");
    return 1u;
}

}  // namespace

// Asks the system which local address it chose for this connection, so fd must already be
// connected. The full text goes into the HTTPS manager under textLock, while the log gets only the
// masked form. On failure the stored address stays as it was.
void ProjectionClientStoreLocalAddress(int fd)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        return;
    }
    // sockaddr_storage is large enough for either family; ss_family then decides which layout the
    // address bytes are read from.
    struct sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if (KSOP_GetSockName(fd, reinterpret_cast<struct sockaddr *>(&ss), &len) != 0) {
        PC_LOGE("get local address failed: %d", errno);
        return;
    }
    char text[PROJECTION_ADDR_TEXT_LEN] = {0};
    const void *bytes = ss.ss_family == AF_INET6
                            ? static_cast<const void *>(&reinterpret_cast<struct sockaddr_in6 *>(&ss)->sin6_addr)
                            : static_cast<const void *>(&reinterpret_cast<struct sockaddr_in *>(&ss)->sin_addr);
    if (KSOP_Inet_Ntop(ss.ss_family, bytes, text, sizeof(text)) == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        (void)strcpy_s(h->localAddr, sizeof(h->localAddr), text);
    }
    char masked[PROJECTION_ADDR_TEXT_LEN] = {0};
    (void)ProjectionClientMaskAddressForLog(text, static_cast<uint32_t>(std::strlen(text)), masked, sizeof(masked));
    PC_LOGI("localAddr: %s", masked);
}

namespace {

/* ---- the codec's channel ---- */

/* Copies the manager's send values; the channel lock is held. */
void FillSendContext(const ProjectionClientTcpGlbMngr *m, CtrlFrameSendContext *ctx)
{
    /* The codec reads 0 and -1 as "no socket"; the channel never holds descriptor 0. */
    ctx->ctrlSocket = m->ctrlSocket;
    ctx->serial = m->serial.load();
    ctx->useStandEncrypt = m->useStandEncrypt.load();
    std::memcpy(ctx->transmitId, m->transmitId, sizeof(ctx->transmitId));
}

// Waits for the channel lock, so it may be held up by a frame being written. The caller gets a
// copy and can build its frame after the lock is released.
bool GetSendContext(CtrlFrameSendContext *ctx)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(g_channelLock);
    FillSendContext(m, ctx);
    return true;
}

// The counterpart for callers that must not wait: a busy channel gives false at once and ctx is
// left untouched.
bool TryGetSendContext(CtrlFrameSendContext *ctx)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    std::unique_lock<std::mutex> guard(g_channelLock, std::try_to_lock);
    if (m == nullptr || !guard.owns_lock()) {
        return false;
    }
    FillSendContext(m, ctx);
    return true;
}

// The entries are positional and must keep the order of the CtrlFrameChannel members. The table is
// static, so the address handed to the codec stays valid for the life of the program.
const CtrlFrameChannel kCodecChannel = {GetSendContext, ProjectionClientCtrlWrite, ProjectionClientCtrlTryWrite,
                                        TryGetSendContext};

}  // namespace

std::mutex &ProjectionClientCtrlChannelLock(void)
{
    return g_channelLock;
}

// The result holds pointers into the manager, not copies, so whoever uses it changes the live
// counters and must not outlive the manager.
CtrlFrameSessionFlags ProjectionClientCtrlSessionFlags(ProjectionClientTcpGlbMngr *m)
{
    return CtrlFrameSessionFlags{&m->shareDataSubmitted, &m->heartMissCount, &m->heartAcked};
}

void ProjectionClientCtrlBindCodec(bool bind)
{
    CtrlFrameBindChannel(bind ? &kCodecChannel : nullptr);
}

// Builds the channel in a strict order: socket, options, connect, TLS, publication in the manager,
// the connect message and finally the reader. Returns 0 on success; failures give
// CTRL_OPEN_NO_SESSION, 1 or the errno of a refused switch to non-blocking mode. Until publication
// the socket belongs to this function, which closes it on each failure.
uint32_t ProjectionClientOpenCtrlChannel(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr || h == nullptr) {
        PC_LOGE("get param failed");
        return CTRL_OPEN_NO_SESSION;
    }
    ProjectionAddr addr;
    uint32_t port;
    {
        // Address and port are copied together under textLock, so they belong to the same session
        // and the lock is not held during the slow connect and handshake.
        std::lock_guard<std::mutex> guard(h->textLock);
        addr = h->connectAddr;
        port = h->ctrlPort;
    }
    const int family = addr.family == AF_INET6 ? AF_INET6 : AF_INET;
    int fd = KSOP_Socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (fd >= 0) {
        fd = ProjectionClientFdAboveZero(fd);
    }
    if (fd < 0) {
        PC_LOGE("ctrl tcp socket create fail: 0x%x", static_cast<uint32_t>(errno));
        return CTRL_OPEN_NO_SESSION;
    }
    uint32_t on = 1u;
    int nonBlock = KSOP_IoctlSocket(fd, KSOP_FIONBIO, &on);
    // errno is saved at once because the logging and the socket options that follow may overwrite
    // it before it is returned.
    int nonBlockErr = errno;
    if (nonBlock != 0) {
        PC_LOGE("KSOP_IoctlSocket KSOP_FIONBIO failed, iRet:%d", nonBlock);
    }
    SetCtrlSocketOptions(fd, family);
    if (nonBlock != 0) {
        (void)KSOP_CloseSocket(fd);
        return static_cast<uint32_t>(nonBlockErr != 0 ? nonBlockErr : 1);
    }
    SSL_CTX *ctx = nullptr;
    SSL *ssl = nullptr;
    // The handshake runs only when the connect wait returned 0. A failed handshake keeps no TLS
    // objects, so the descriptor is all there is to release.
    if (ConnectAndWait(m, fd, addr, port) != 0u || !ProjectionClientCtrlTlsHandshake(fd, addr.addrText, &ctx, &ssl)) {
        PC_LOGE("ctrl Tls connect error, socketid:%d", fd);
        PC_LOGE("Failed to connnect the server");
        (void)KSOP_CloseSocket(fd);
        return 1u;
    }
    PC_LOGI("ssl connect ok");
    PC_LOGI("ctrl tls established, socketid:%d", fd);
    {
        // Socket, session and context are published under one lock, so a writer sees all of them
        // or none. Resetting the fill count drops bytes left from an earlier connection, which
        // would otherwise be taken for the start of the new stream.
        std::lock_guard<std::mutex> guard(g_channelLock);
        m->ctrlSocket = fd;
        m->sslSession = ssl;
        m->sslCtx = ctx;
        m->recv.fill = 0u;
    }
    // Must be set before the connect message below, because WriteFrame refuses every frame while
    // it is 0. The channel lock is already released here, as sending needs it again.
    m->established.store(1u);
    (void)strcpy_s(m->lastAddress, sizeof(m->lastAddress), addr.addrText);
    m->reconnectByCode.store(h->terminalType.load() != 0u ? 1u : 0u);
    ProjectionClientStoreLocalAddress(fd);

    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    const char *name = cfg != nullptr ? cfg->acAirCltName : CFG_DEFAULT_CLIENT_NAME;
    // The length counts the terminating zero, so a four-letter name is sent as 5 bytes. The scan
    // stops at CFG_NAME_LEN - 1, so the total never exceeds CFG_NAME_LEN.
    uint32_t nameLen = static_cast<uint32_t>(strnlen(name, CFG_NAME_LEN - 1u)) + 1u;
    uint32_t ret = SendCtrlMessageToDev(PROJECTION_C_TCP_CLT_2_SRV_CONNECT, 0u, nameLen, name, 0u);
    if (ret != 0u) {
        PC_LOGE("SendCtrlMessageToDev[%u] send connect failed", static_cast<uint32_t>(PROJECTION_C_TCP_CLT_2_SRV_CONNECT));
        return 1u;
    }
    return ProjectionClientCtrlStartReader(m);
}

// May be called repeatedly: once the socket is -1 the TLS part is skipped. Returns 0 in every
// case, also without a manager.
uint32_t ProjectionClientCloseCtrlChannel(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return 0u;
    }
    m->heartMissCount.store(0u);
    m->heartAcked.store(0u);
    // Clearing this first turns new writers away before they queue for the lock. One that had
    // already passed the check finds a null session once it gets the lock and gives up too.
    m->established.store(0u);
    // The reader is joined before the channel lock is taken: it needs that lock for its TLS reads,
    // so joining while holding it could leave both threads waiting forever.
    ProjectionClientCtrlJoinReader(m);
    std::lock_guard<std::mutex> guard(g_channelLock);
    if (m->ctrlSocket >= 0) {
        auto *ssl = static_cast<SSL *>(m->sslSession);
        if (ssl != nullptr) {
            (void)SSL_shutdown(ssl);
            SSL_free(ssl);
            // Shutdown on a broken connection can leave entries in this thread's OpenSSL error
            // queue, and a later SSL_get_error on the thread would misread them as its own.
            ERR_clear_error();
        }
        SSL_CTX_free(static_cast<SSL_CTX *>(m->sslCtx));
        m->sslSession = nullptr;
        m->sslCtx = nullptr;
        if (KSOP_CloseSocket(m->ctrlSocket) != 0) {
            PC_LOGE("CloseSocket ctrl socket 0x%x fail: 0x%x", static_cast<uint32_t>(m->ctrlSocket),
                    static_cast<uint32_t>(errno));
        }
        // Marks the channel as closed for later calls and keeps the old number from being used
        // after the system has given it to another descriptor.
        m->ctrlSocket = -1;
        PC_LOGI("close tcp channel success");
    }
    return 0u;
}

namespace {

/* One whole frame out under the channel lock. Without waiting, a busy channel or a socket that
 * takes nothing now leaves the frame unsent (false); once begun, a frame always goes whole or the
 * channel is given up. */
bool WriteFrame(const uint8_t *frame, uint32_t length, bool noWait)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || m->established.load() == 0u) {
        return false;
    }
    // Deferred so that one lock object serves both modes: the waiting caller blocks for it, the
    // other takes it only when it is free.
    std::unique_lock<std::mutex> lock(g_channelLock, std::defer_lock);
    if (!noWait) {
        lock.lock();
    } else if (!lock.try_lock()) {
        return false;
    }
    auto *ssl = static_cast<SSL *>(m->sslSession);
    const int fd = m->ctrlSocket;
    // Checked under the lock because the channel may have been closed between the test of the
    // established flag and this point.
    if (ssl == nullptr || fd < 0) {
        return false;
    }
    // A zero-length poll. It is the last point where the no-wait mode can back out; after it the
    // frame follows the same retry and budget rules as a waiting write.
    if (noWait && WaitFd(fd, true, 0u) <= 0) {
        return false;
    }
    // One deadline covers the whole frame and progress does not extend it. It is consulted only
    // after a write that could not proceed, so a socket that keeps taking data is never cut off by
    // it.
    const uint64_t deadline = ProjectionClientCtrlNowMs() + g_writeBudgetMs.load();
    uint32_t off = 0u;
    while (off < length) {
        (void)ProjectionClientCtrlSocketError(ssl);
        int n = SSL_write(ssl, frame + off, static_cast<int>(length - off));
        if (n > 0) {
            // Continues after the part that was taken: with 100 bytes and 60 accepted, the next
            // call offers the remaining 40 from offset 60.
            off += static_cast<uint32_t>(n);
            continue;
        }
        int sockErr = ProjectionClientCtrlSocketError(ssl);
        // SSL_get_error looks at the thread's error queue, so the queue may be cleared only after
        // this call.
        int err = SSL_get_error(ssl, n);
        ERR_clear_error();
        if ((err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) && ProjectionClientCtrlNowMs() < deadline) {
            /* Wait for the socket instead of spinning under the lock; the frame goes whole
             * or the channel is given up. */
            (void)WaitFd(fd, err == SSL_ERROR_WANT_WRITE, kWritePollMs);
            continue;
        }
        if (err == SSL_ERROR_ZERO_RETURN) {
            PC_LOGE("SSL zero return, SSL_write failed SslErr = %d ", err);
            return false;
        }
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            // Reaching this point with a want-read or want-write means the budget ran out; no
            // socket error exists for that, so the log is given a time-out.
            sockErr = ETIMEDOUT;
        }
        // Released before the reconnect is requested, so that the call does not run with the
        // non-recursive channel lock held.
        lock.unlock();
        PC_LOGE("Reconnection SSL_write failed SslErr=%d SockErr=%d ", err, sockErr);
        ProjectionClientRequestReconnect(CTRL_RECONNECT_LIMIT_LOSS);
        return false;
    }
    return true;
}

}  // namespace

// Gives its caller no result: a lost frame shows only in the log and, for most write errors, in
// the reconnect that WriteFrame requests.
void ProjectionClientCtrlWrite(const uint8_t *frame, uint32_t length)
{
    (void)WriteFrame(frame, length, false);
}

bool ProjectionClientCtrlTryWrite(const uint8_t *frame, uint32_t length)
{
    return WriteFrame(frame, length, true);
}

// Zero restores the built-in 3000 ms. A frame already being written keeps the deadline it computed
// at its start.
void ProjectionClientCtrlSeamSetWriteBudget(uint32_t ms)
{
    g_writeBudgetMs.store(ms != 0u ? ms : kWriteBudgetMs);
}
