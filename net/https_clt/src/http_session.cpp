// The life of a session: who may end it and when. The TCP thread tells a session of its
// connection's events; a stop from any thread, the TCP thread's own end of a connection and the
// automatic reconnection are ordered by one lock, so that exactly one of them ends the session
// with event 15 and none frees it under another.
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "http_internal.h"
#include "vyra_common.h"
#include "vyra_os_thread.h"

namespace {

const char kModule[] = "http_session";

// The session the TCP thread is telling of a TCP event. A stop from another thread that finds
// the session without a slot in that moment leaves the session to the TCP thread, which ends it
// with event 15 once the callback has returned: destroying it at once would free it under the
// callback. The lock also orders a stop's look at the slot with the TCP thread letting go of
// it, so that one of the two always sees the other.
struct Delivery {
    std::mutex mu;
    HttpSession *session = nullptr;
    pthread_t thread{};
    bool stopHandedOver = false;
};
Delivery g_delivery;

// What a stop or a disconnect from any thread had asked for when the session let go of its slot.
struct SlotRelease {
    bool stop;       // the connection's end becomes event 15
    bool disconnect; // the connection's end answers a disconnect (event 14)
};

// The session lets go of its slot (when it still holds that one) and reads, in the same moment,
// what a stop or a disconnect asked for by then.
SlotRelease ReleaseSlot(HttpSession *s, uint32_t index)
{
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    if (s->slot == index) {
        s->slot = HTTP_NO_SLOT;
    }
    return SlotRelease{s->stopRequested != 0, s->disconnectRequested != 0};
}

// The disconnect asked for has been answered: the next connection's close is a plain close.
void ClearDisconnect(HttpSession *s)
{
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    s->disconnectRequested = 0;
}

void FinishStop(HttpSession *s)
{
    const uint32_t handle = s->handle;
    HttpRaise(s, VQSP_HTTP_EVT_STOPPED);
    clientDestroySession(handle);
}

// With the delivery lock held: true when the calling thread may end a stopped session now.
// The reconnection thread holds a session until its connect has returned; a session the TCP
// thread is telling of an event on another thread is ended by that thread once it is done.
bool MayEndNow(HttpSession *s)
{
    if (s->reconnecting != 0) {
        return false;
    }
    if (g_delivery.session == s && pthread_equal(g_delivery.thread, pthread_self()) == 0) {
        g_delivery.stopHandedOver = true;
        return false;
    }
    return true;
}

// Ends a stopped session with event 15 unless another thread holds it and ends it itself.
void EndStopped(HttpSession *s)
{
    bool now;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        now = MayEndNow(s);
    }
    if (now) {
        FinishStop(s);
    }
}

// The state of the exchange as the receive side left it. A caller's thread that sends the
// next head resets it under the send lock, so it is read under that lock.
uint32_t ExchangeOf(HttpSession *s)
{
    (void)pthread_mutex_lock(&s->sendLock);
    const uint32_t exchange = s->exchange;
    (void)pthread_mutex_unlock(&s->sendLock);
    return exchange;
}

void OnClosed(HttpSession *s, uint32_t index)
{
    // The slot is closed once this event returns: the session lets go of it first, so that
    // whatever the caller does on the event (stop, connect again) never meets the old slot.
    const SlotRelease released = ReleaseSlot(s, index);
    const bool stop = released.stop;
    s->connFlags &= ~(HTTP_CONN_TUNNEL_UP | 0x08u | HTTP_CONN_HANDSHAKE_DONE | HTTP_CONN_HANDSHAKE_FAIL);
    if (ExchangeOf(s) == HTTP_XCHG_OUTSTANDING && s->noReconnect == 0 && !stop && !released.disconnect) {
        // The request stays outstanding until the new connection is up and the head is sent
        // again (sending it starts the exchange over, so a peer that keeps closing ends it).
        if (HttpStartReconnect(s) != 0) {
            HttpRaise(s, VQSP_HTTP_EVT_ERROR);
        }
        return;
    }
    if (stop) {
        EndStopped(s);
        return;
    }
    if (released.disconnect) {
        ClearDisconnect(s);
        HttpRaise(s, VQSP_HTTP_EVT_DISCONNECTED);
        return;
    }
    HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
}

void OnUp(HttpSession *s)
{
    if (HttpTunnelPending(s) && HttpSendTunnelRequest(s) != 0) {
        HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
        return;
    }
    if ((s->connFlags & (HTTP_CONN_TLS | HTTP_CONN_HANDSHAKE_DONE)) == HTTP_CONN_TLS) {
        return; // the second "up" comes when the handshake is done
    }
    if (ExchangeOf(s) == HTTP_XCHG_OUTSTANDING) {
        if (HttpSendHead(s, false) != 0) {
            HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
        }
        return;
    }
    HttpRaise(s, VQSP_HTTP_EVT_CONNECTED);
}

void OnWritable(HttpSession *s)
{
    uint32_t completed = 0;
    bool rest;
    int32_t status;
    {
        (void)pthread_mutex_lock(&s->sendLock);
        // The status is cleared under this lock when the next head is sent.
        status = s->response != nullptr ? s->response->status : 0;
        rest = s->send.written < s->send.length;
        if (rest) {
            // The rest of a head the connection took only in part.
            uint32_t count = 0;
            completed = HTTP_TcpCltSend(s->slot, &s->send, &count);
        }
        (void)pthread_mutex_unlock(&s->sendLock);
    }
    if (rest) {
        if (completed != 0) {
            HttpRaise(s, VQSP_HTTP_EVT_CLOSED);
        }
        return;
    }
    if (status == 401 || status == 407 || HttpTunnelPending(s)) {
        return;
    }
    HttpRaise(s, VQSP_HTTP_EVT_WRITABLE);
}

// A slot the session no longer uses (a second connect replaced it, or the session gave it
// back): what it still receives is read and dropped, and it is closed.
void DiscardStaleSlot(uint32_t slotHandle, uint32_t tcpEvent)
{
    if (tcpEvent == HTTP_TCP_EVT_READABLE) {
        uint8_t discard[4096];
        HttpRecvBuf b{discard, sizeof discard, 0};
        uint32_t closed = 0;
        (void)HTTP_TcpCltReceive(slotHandle, &b, &closed, 0);
        std::printf("recv data %d\n", static_cast<int>(b.used));
        (void)HTTP_TcpCltClose(slotHandle);
    }
}

void Deliver(HttpSession *s, uint32_t slotHandle, uint32_t tcpEvent)
{
    switch (tcpEvent) {
    case HTTP_TCP_EVT_CLOSED:
        OnClosed(s, slotHandle);
        break;
    case HTTP_TCP_EVT_UP:
        OnUp(s);
        break;
    case HTTP_TCP_EVT_WRITABLE:
        OnWritable(s);
        break;
    case HTTP_TCP_EVT_READABLE:
        HttpOnReadable(s);
        break;
    case HTTP_E_TCP_EVT_Connect_Fail: {
        // The slot is closed after this event: the session lets go of it first, so that a
        // stop or a new connect on the event never meets the old slot.
        const int error = errno;
        const bool stop = ReleaseSlot(s, slotHandle).stop;
        // A disconnect asked for while connecting is answered by the failure: its flag must
        // not turn the next connection's close into event 14.
        ClearDisconnect(s);
        char text[128];
        (void)KSOP_StrError_S(text, sizeof text, error);
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "CLIENT_TpfnTCPEvent:HTTP_E_TCP_EVT_Connect_Fail!errno=%d-%s", error, text);
        if (stop) {
            // The stop's close found the connect still trying; its end is this failure.
            EndStopped(s);
        } else {
            HttpRaise(s, VQSP_HTTP_EVT_CONNECT_FAIL);
        }
        break;
    }
    default:
        HttpRaise(s, VQSP_HTTP_EVT_ERROR);
        if (s->magic == HTTP_SESSION_MAGIC) {
            HttpCloseFromThread(s);
        }
        break;
    }
}

void *ReconnectThread(void *arg)
{
    (void)OsPthreadSetName("clientReconnect");
    (void)pthread_detach(pthread_self());
    auto *s = static_cast<HttpSession *>(arg);
    // The session cannot end while this thread holds it (a stop only marks it), so the record
    // stays valid through the name lookup and the connect; the thread's own reference keeps the
    // record itself until its last look, whichever thread lets go of the session's others.
    const uint32_t ret = HttpConnectSession(s);
    bool stop;
    bool endNow = false;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        s->reconnecting = 0;
        stop = s->stopRequested != 0;
        if (stop) {
            if (s->slot != HTTP_NO_SLOT) {
                // The new connection's close brings event 15 through the TCP thread.
                (void)HTTP_TcpCltClose(s->slot);
            } else {
                endNow = MayEndNow(s);
            }
        }
    }
    if (endNow) {
        FinishStop(s);
    } else if (!stop && ret != 0) {
        HttpRaise(s, VQSP_HTTP_EVT_CONNECT_FAIL);
    }
    HttpReleaseSession(s);
    return nullptr;
}

} // namespace

uint32_t HttpTakeSlot(HttpSession *s, uint32_t slot)
{
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    if (s->stopRequested != 0) {
        // The stop's end (event 15) waits for the connection it closed: a new one would
        // outlive the session.
        HTTP_LOG(HTTP_LOG_ERROR, kModule, "HttpTakeSlot:session %u is stopping, connect refused", s->handle);
        return VQSP_E_ERR_HTTP_INVALID_HANDLE;
    }
    const uint32_t previous = s->slot;
    s->slot = slot;
    if (previous != HTTP_NO_SLOT && previous != slot) {
        // Connecting again replaces the connection: the old slot is no longer the session's,
        // so what it still reports is dropped and its close brings no event.
        (void)HTTP_TcpCltClose(previous);
    }
    return 0;
}

void HttpGiveBackSlot(HttpSession *s, uint32_t slot)
{
    {
        // Once the slot is not the session's, its close is dropped as a stale slot's.
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        if (s->slot == slot) {
            s->slot = HTTP_NO_SLOT;
        }
    }
    (void)HTTP_TcpCltClose(slot);
}

uint32_t HttpStartReconnect(HttpSession *s)
{
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        s->reconnecting = 1;
    }
    pthread_t thread;
    HttpHoldSession(s);  // the reconnection thread's, let go of at its end
    if (OsPthreadCreate(&thread, nullptr, ReconnectThread, s) == 0) {
        return 0;
    }
    HttpReleaseSession(s);
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    s->reconnecting = 0;
    return VQSP_E_ERR_HTTP_THREAD;
}

bool HttpSessionStopping(HttpSession *s)
{
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    return s->stopRequested != 0;
}

uint32_t HttpStopSession(HttpSession *s)
{
    const uint32_t handle = s->handle;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        if (s->stopRequested != 0) {
            return 0; // a stop is already under way: its event 15 follows
        }
        s->stopRequested = 1;
        if (s->reconnecting != 0) {
            return 0; // the reconnection carries the stop out once its connect has returned
        }
        if (s->slot != HTTP_NO_SLOT) {
            // Sent under the lock, while the slot is still the session's.
            (void)HTTP_TcpCltClose(s->slot);
            return 0;
        }
        if (!MayEndNow(s)) {
            return 0;
        }
    }
    clientDestroySession(handle);
    return 1;
}

uint32_t HttpDisconnectSession(HttpSession *s)
{
    // The mark and the look at the slot are made under the lock the TCP thread lets go of the
    // slot under: the close either reaches the session's own connection or finds none, and the
    // connection's end reads the mark as it was set.
    std::lock_guard<std::mutex> lock(g_delivery.mu);
    s->disconnectRequested = 1;
    return HTTP_TcpCltClose(s->slot);
}

void HttpCloseFromThread(HttpSession *s)
{
    (void)HttpDisconnectSession(s);
}

extern "C" {

void CLIENT_TpfnTCPEvent(uint32_t slotHandle, uint32_t tcpEvent)
{
    HttpTcpSlot *slot = HTTP_TcpCltGetArg(slotHandle);
    if (slot == nullptr || slot->session == nullptr) {
        return;
    }
    auto *s = static_cast<HttpSession *>(slot->session);
    if (s->magic != HTTP_SESSION_MAGIC) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        g_delivery.session = s;
        g_delivery.thread = pthread_self();
    }
    if (s->slot != slotHandle) {
        DiscardStaleSlot(slotHandle, tcpEvent);
    } else {
        Deliver(s, slotHandle, tcpEvent);
    }
    bool handedOver;
    {
        std::lock_guard<std::mutex> lock(g_delivery.mu);
        g_delivery.session = nullptr;
        // A session the reconnection holds is ended by the reconnection.
        handedOver = g_delivery.stopHandedOver && s->reconnecting == 0;
        g_delivery.stopHandedOver = false;
    }
    if (handedOver) {
        FinishStop(s);
    }
}

} // extern "C"
