/*
 * The reader of the control channel, thread "NET_TCP_RX": waits up to 1 s for the socket, reads
 * what TLS has (about 2048 bytes a round, under the channel lock) and hands it to the frame
 * codec, whose handlers run here one at a time. A closed connection, a reset, a TLS failure or a
 * stream the codec cannot follow is a lost channel: a reconnect is asked for and the reader ends.
 * A close wakes the reader's wait so that it ends at once.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <mutex>

#include "ctrl_channel.h"
#include "projection_client_internal.h"
#include "vyra_os_thread.h"

namespace {

constexpr uint32_t kSelectMs = 1000u;
constexpr uint32_t kReadBlock = 4096u;
constexpr uint32_t kReadGather = 2048u;
constexpr uint32_t kReaderPauseMs = 5u;
constexpr uint32_t kQuietTimeouts = 15u;
constexpr uint32_t kTimeoutLogEvery = 5u;

/* The reader thread's handle (guarded by g_readerLock) and whether its loop still runs. */
std::mutex g_readerLock;
std::atomic<bool> g_readerActive{false};
/* Wakes the reader's wait at a close, so the close does not wait out a whole select. */
std::atomic<int> g_readerWake{-1};

bool IsLossErrno(int err)
{
    return err == ECONNABORTED || err == ECONNRESET || err == EPIPE;
}

/* A lost channel: ask for a reconnect unless one is counting. Always 1 (the round failed). */
uint32_t OnLoss(ProjectionClientTcpGlbMngr *m, int code)
{
    uint32_t air = m->airStatus.load();
    PC_LOGE("Reconnection rec ctrl fail: %d, AirStatus %d", code, static_cast<int>(air));
    if (air == PROJECTION_C_STATUS_DISCONNECTING) {
        PC_LOGI("airclient is disconnecting now.");
        return 1u;
    }
    PC_LOGI("reconnectCount: %u ", m->reconnectCount.load());
    if (m->reconnectCount.load() == 0u) {
        ProjectionClientRequestReconnect(CTRL_RECONNECT_LIMIT_LOSS);
    }
    return 1u;
}

/* One receive round: 0 go on, non-zero the channel is lost. */
uint32_t RecvRound(ProjectionClientTcpGlbMngr *m, uint32_t *timeouts)
{
    SSL *ssl = nullptr;
    int fd = -1;
    bool pending = false;
    {
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        ssl = static_cast<SSL *>(m->sslSession);
        fd = m->ctrlSocket;
        /* Bytes TLS already holds need no wait on the socket. */
        pending = ssl != nullptr && SSL_pending(ssl) > 0;
    }
    if (ssl == nullptr || fd < 0) {
        return 1u;
    }
    int w = pending ? 1 : ProjectionClientWaitFd(fd, false, kSelectMs, g_readerWake.load());
    if (w < 0) {
        PC_LOGE("select len -1 ErrorNo(%d)", errno);
        return OnLoss(m, errno);
    }
    if (w == 0) {
        ++*timeouts;
        if (*timeouts >= kQuietTimeouts && (*timeouts - kQuietTimeouts) % kTimeoutLogEvery == 0u &&
            m->established.load() != 0u) {
            PC_LOGW("Ctrl socket select timeOut, socketid:%d", fd);
        }
        return 0u;
    }
    *timeouts = 0u;
    uint8_t block[kReadBlock];
    uint32_t gathered = 0u;
    int sslErr = SSL_ERROR_NONE;
    int sockErr = 0;
    {
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        if (m->sslSession != ssl) {
            return 1u;
        }
        while (gathered < kReadGather) {
            (void)ProjectionClientCtrlSocketError(ssl);
            int n = SSL_read(ssl, block + gathered, static_cast<int>(kReadBlock - gathered));
            if (n > 0) {
                gathered += static_cast<uint32_t>(n);
                continue;
            }
            sockErr = ProjectionClientCtrlSocketError(ssl);
            sslErr = SSL_get_error(ssl, n);
            ERR_clear_error();
            break;
        }
    }
    if (gathered != 0u) {
        CtrlFrameSessionFlags flags = ProjectionClientCtrlSessionFlags(m);
        if (CtrlFrameReceive(&m->recv, flags, block, gathered) != CTRL_RECV_OK) {
            return OnLoss(m, static_cast<int>(CTRL_RECV_PROTOCOL_LOST));
        }
        return 0u;
    }
    const bool closing = m->airStatus.load() == PROJECTION_C_STATUS_DISCONNECTING;
    if (sslErr == SSL_ERROR_ZERO_RETURN) {
        if (!closing) {
            PC_LOGE("SsL Zero return, SsErr=%d SockErr=%d", sslErr, sockErr);
        }
        return OnLoss(m, sslErr);
    }
    if (sslErr == SSL_ERROR_WANT_READ || sslErr == SSL_ERROR_WANT_WRITE) {
        return 0u;
    }
    if (!closing) {
        PC_LOGE("Ssl error, SsErr=%d SockErr=%d", sslErr, sockErr);
    }
    /* A TLS protocol failure leaves the session unusable; a socket abort or reset ends it. */
    if (sslErr == SSL_ERROR_SSL || IsLossErrno(sockErr)) {
        return OnLoss(m, sslErr);
    }
    return 0u;
}

void *ReaderMain(void *)
{
    (void)OsPthreadSetName("NET_TCP_RX");
    PC_LOGI("Thread recv ctrl packet enter");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    uint32_t timeouts = 0u;
    while (m != nullptr && m->established.load() != 0u) {
        uint32_t r = RecvRound(m, &timeouts);
        if (r != 0u) {
            PC_LOGE("RecvCtrlPacket fail: 0x%x", r);
            break;
        }
        OsSleepMs(kReaderPauseMs);
    }
    g_readerActive.store(false);
    PC_LOGI("[thread]delete RecvTcpPack thread");
    return nullptr;
}

/* Joins the reader (never from itself). Reader lock held. */
void JoinReaderLocked(ProjectionClientTcpGlbMngr *m)
{
    if (!m->recvThreadRunning.load()) {
        PC_LOGI("ptCtrlRecThread is null.");
        return;
    }
    int wake = g_readerWake.load();
    if (wake >= 0) {
        uint64_t one = 1u;
        (void)!write(wake, &one, sizeof(one));
    }
    if (pthread_equal(m->ptCtrlRecThread, pthread_self()) != 0) {
        /* Only the dispatcher closes the channel; should the reader ever get here it lets
         * itself go instead of waiting for itself. */
        (void)pthread_detach(m->ptCtrlRecThread);
        PC_LOGE("ptCtrlRecThread closes itself: detached");
    } else {
        (void)OsPthreadJoin(m->ptCtrlRecThread, nullptr);
        PC_LOGI("wait g_stClientCtrlManage.ptCtrlRecThread OK");
    }
    m->recvThreadRunning.store(false);
    int old = g_readerWake.exchange(-1);
    if (old >= 0) {
        (void)close(old);
    }
}

}  // namespace

uint32_t ProjectionClientCtrlStartReader(ProjectionClientTcpGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_readerLock);
    if (m->recvThreadRunning.load()) {
        if (g_readerActive.load()) {
            return 0u;
        }
        JoinReaderLocked(m);
    }
    PC_LOGI("ctrl receive thread create");
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    g_readerWake.store(wake);
    g_readerActive.store(true);
    int err = OsPthreadCreate(&m->ptCtrlRecThread, nullptr, ReaderMain, nullptr);
    if (err != 0) {
        g_readerActive.store(false);
        (void)close(g_readerWake.exchange(-1));
        PC_LOGE("ctrl receive thread create fail : 0x%x", static_cast<uint32_t>(err));
        return 1u;
    }
    m->recvThreadRunning.store(true);
    PC_LOGI("[thread]create RecvTcpPack thread");
    return 0u;
}

void ProjectionClientCtrlJoinReader(ProjectionClientTcpGlbMngr *m)
{
    std::lock_guard<std::mutex> guard(g_readerLock);
    JoinReaderLocked(m);
}
