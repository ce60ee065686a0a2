// The one thread that owns every socket of the HTTP client: 32 connection slots multiplexed
// with select, commands from the API threads over a UDP control socket on loopback, connect
// and inactivity time-outs, and TCP events to the session side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <vector>

#include "http_internal.h"
#include "vyra_common.h"
#include "vyra_os_sem.h"
#include "vyra_os_thread.h"

namespace {

const char kModule[] = "http_tcpclt";
constexpr uint32_t kNone = 0xFFFFu;
constexpr uint32_t kDefaultTimeout = 30;
constexpr uint32_t kOpenWaitMs = 60000;

enum Kind : uint16_t { kFree = 0, kConnecting = 1, kConnected = 2, kAllocated = 3 };
enum Command : uint32_t { kCmdClose = 0, kCmdConnect = 1, kCmdWrite = 2, kCmdRead = 3, kCmdAllocate = 4,
                          kCmdNothing = 5, kCmdEnd = 6 };
enum PendingOp : uint32_t { kOpClose = 0, kOpConnect = 1, kOpWritten = 2, kOpRead = 3, kOpNothing = 6 };
constexpr uint16_t kWaitWritable = 0x0001;

// A command for the thread. The value carries a session pointer for the allocation command
// and, for the others, the slot's generation when the command was given: a command meant for
// a slot that has since been freed and handed to another session is dropped.
struct CtrlMsg {
    uint32_t slot;
    uint32_t command;
    uint64_t value;
};
static_assert(sizeof(CtrlMsg) == 16, "CtrlMsg size");

// Commands wait in this queue; the datagram on the control socket only wakes the thread, so a
// datagram the kernel drops under load costs no command (the thread drains the queue on every
// round, at the latest after its one-second select).
struct CommandQueue {
    std::mutex mu;
    std::deque<CtrlMsg> items;
};
// The TCP thread may still run while a process that never ended the client exits: the queue is
// never destroyed, so the thread never meets a destroyed one.
CommandQueue &g_commands = *new CommandQueue;

// The TCP thread gives itself commands too (a read it made, a write from a callback it runs):
// it drains the queue on its next round anyway, so those need no wake-up datagram, only a
// round that does not wait.
thread_local bool t_onTcpThread = false;
thread_local bool t_queuedBySelf = false;

struct List {
    uint32_t head = kNone;
    uint32_t tail = kNone;
};

struct TcpState {
    HttpTcpSlot *slots = nullptr;
    uint32_t count = 0;
    List lists[4];
    int ctrl = -1;
    sockaddr_in ctrlAddr{};
    bool running = false;
    pthread_t thread{};
    int32_t allocResult = -1; // guarded by g_allocMutex
    OsSem sem{};
    bool semReady = false;
    HttpTcpEventFunc handler = nullptr;
    // Generation of each slot, advanced whenever the slot is handed out.
    std::atomic<uint32_t> *generations = nullptr;
};

TcpState g_tcp;
std::mutex g_openMutex;
// The allocation's result and, through it, the slot the thread prepared are handed to the
// opening thread under this lock.
std::mutex g_allocMutex;
std::atomic<HttpClockSeam> g_clock{nullptr};
std::atomic<HttpTcpEventSeam> g_eventSeam{nullptr};

uint32_t Now()
{
    HttpClockSeam clock = g_clock.load();
    return clock != nullptr ? clock() : KSOP_GetSysRunTimeSec();
}

// The live session whose current connection slot i is, or null. A slot holds its session's
// record (so the check word is read from a record that is still there) until it is closed; a
// slot the session has replaced or whose session ended speaks for nobody.
HttpSession *SessionOf(const HttpTcpSlot &slot, uint32_t i)
{
    auto *s = static_cast<HttpSession *>(slot.session);
    return (s != nullptr && s->magic == HTTP_SESSION_MAGIC && s->slot == i) ? s : nullptr;
}

// The slot lets go of the session record it holds.
void ForgetSession(HttpTcpSlot &slot)
{
    auto *s = static_cast<HttpSession *>(slot.session);
    slot.session = nullptr;
    if (s != nullptr) {
        HttpReleaseSession(s);
    }
}

void Unlink(uint32_t i)
{
    HttpTcpSlot &s = g_tcp.slots[i];
    List &l = g_tcp.lists[s.kind];
    if (s.prev != kNone) {
        g_tcp.slots[s.prev].next = s.next;
    } else {
        l.head = s.next;
    }
    if (s.next != kNone) {
        g_tcp.slots[s.next].prev = s.prev;
    } else {
        l.tail = s.prev;
    }
    s.prev = s.next = kNone;
}

void Append(uint32_t i, uint16_t kind)
{
    HttpTcpSlot &s = g_tcp.slots[i];
    List &l = g_tcp.lists[kind];
    s.kind = kind;
    s.next = kNone;
    s.prev = l.tail;
    if (l.tail != kNone) {
        g_tcp.slots[l.tail].next = i;
    } else {
        l.head = i;
    }
    l.tail = i;
}

void Move(uint32_t i, uint16_t kind)
{
    Unlink(i);
    Append(i, kind);
}

std::vector<uint32_t> Members(uint16_t kind)
{
    std::vector<uint32_t> out;
    for (uint32_t i = g_tcp.lists[kind].head; i != kNone; i = g_tcp.slots[i].next) {
        out.push_back(i);
    }
    return out;
}

void Raise(uint32_t i, uint32_t event)
{
    if (HttpTcpEventSeam seam = g_eventSeam.load()) {
        seam(i, event);
    }
    if (g_tcp.handler != nullptr) {
        g_tcp.handler(i, event);
    }
}

void CloseSlot(uint32_t i)
{
    HttpTcpSlot &slot = g_tcp.slots[i];
    if (slot.kind == kFree) {
        return;
    }
    Move(i, kFree);
    if (HttpSession *s = SessionOf(slot, i)) {
        s->connFlags &= ~(HTTP_CONN_TUNNEL_UP | 0x08u | HTTP_CONN_HANDSHAKE_DONE | HTTP_CONN_HANDSHAKE_FAIL);
        // Only while the slot is still the session's (a reconnection may have given it another).
        uint32_t current = i;
        (void)s->slot.compare_exchange_strong(current, HTTP_NO_SLOT);
    }
    if (slot.sock >= 0) {
        (void)HttpTlsClose(slot.sock);
    }
    slot.sock = -1;
    slot.flags = 0;
    slot.timeout = 0;
    ForgetSession(slot);
    slot.pendingOp = kOpNothing;
}

bool ValidSlot(uint32_t handle) { return handle <= 0xFFFFu && handle < g_tcp.count && g_tcp.slots != nullptr; }

uint32_t Generation(uint32_t slot)
{
    return ValidSlot(slot) && g_tcp.generations != nullptr ? g_tcp.generations[slot].load() : 0u;
}

// Queues a command for the thread and wakes it with a datagram from the control socket to
// itself.
uint32_t SendCommand(uint32_t slot, uint32_t command, uint64_t value)
{
    const int ctrl = g_tcp.ctrl;
    if (ctrl < 0) {
        return VQSP_E_ERR_HTTP_TCP_NO_ANSWER;
    }
    if (command != kCmdAllocate && command != kCmdEnd) {
        value = Generation(slot);
    }
    {
        std::lock_guard<std::mutex> lock(g_commands.mu);
        g_commands.items.push_back(CtrlMsg{slot, command, value});
    }
    if (t_onTcpThread) {
        t_queuedBySelf = true;
        return 0;
    }
    const uint8_t wake = 0;
    (void)KSOP_Sendto(ctrl, &wake, sizeof wake, 0, reinterpret_cast<const sockaddr *>(&g_tcp.ctrlAddr),
                      sizeof g_tcp.ctrlAddr);
    return 0;
}

uint32_t OpenControlSocket()
{
    const int s = KSOP_Socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return VQSP_E_ERR_HTTP_CTRL_SOCKET;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (KSOP_Bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        (void)KSOP_CloseSocket(s);
        return VQSP_E_ERR_HTTP_BIND;
    }
    socklen_t length = sizeof a;
    if (KSOP_GetSockName(s, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        (void)KSOP_CloseSocket(s);
        return VQSP_E_ERR_HTTP_NO_ROOM;
    }
    g_tcp.ctrlAddr = a;
    g_tcp.ctrl = s;
    return 0;
}

int32_t AllocateSlot(HttpSession *session)
{
    const uint32_t i = g_tcp.lists[kFree].head;
    if (i == kNone || session == nullptr) {
        return -1;
    }
    Move(i, kAllocated);
    HttpTcpSlot &slot = g_tcp.slots[i];
    const int family = session->remote.family == HTTP_ADDR_IPV6 ? AF_INET6 : AF_INET;
    const int s = HttpTlsSocket(family, SOCK_STREAM, 0);
    if (s < 0) {
        Move(i, kFree);
        return -1;
    }
    const int one = 1;
    (void)KSOP_SetSockOpt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (session->rcvBuf != 0) {
        const int size = static_cast<int>(session->rcvBuf);
        (void)KSOP_SetSockOpt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    uint32_t nonBlocking = 1;
    if (KSOP_IoctlSocket(s, KSOP_FIONBIO, &nonBlocking) != 0) {
        (void)KSOP_CloseSocket(s);
        Move(i, kFree);
        return -1;
    }
    slot.timeout = 0;
    slot.lastActivity = Now();
    slot.flags = 0;
    slot.sock = s;
    HttpHoldSession(session);
    slot.session = session;
    slot.pendingOp = kOpNothing;
    g_tcp.generations[i].fetch_add(1);
    return static_cast<int32_t>(i);
}

// Returns false when the thread must end.
bool Execute(const CtrlMsg &msg)
{
    if (msg.command >= kCmdEnd) {
        return false;
    }
    if (msg.command == kCmdAllocate) {
        const int32_t result = AllocateSlot(reinterpret_cast<HttpSession *>(static_cast<uintptr_t>(msg.value)));
        {
            std::lock_guard<std::mutex> lock(g_allocMutex);
            g_tcp.allocResult = result;
        }
        (void)OsSemPost(&g_tcp.sem);
        return true;
    }
    if (msg.command == kCmdNothing || msg.slot == 0xFFFFFFFFu) {
        return true;
    }
    if (msg.slot >= g_tcp.count) {
        return false;
    }
    if (msg.value != Generation(msg.slot)) {
        return true; // the slot changed hands since the command was given
    }
    HttpTcpSlot &slot = g_tcp.slots[msg.slot];
    slot.pendingOp = kOpNothing;
    // Every command is activity on its connection: the idle time-out counts from here.
    slot.lastActivity = Now();
    switch (msg.command) {
    case kCmdClose:
        if (slot.kind != kFree) {
            Raise(msg.slot, HTTP_TCP_EVT_CLOSED);
            CloseSlot(msg.slot);
        }
        break;
    case kCmdConnect:
        if (slot.kind == kAllocated) {
            Move(msg.slot, kConnecting);
        }
        break;
    case kCmdWrite:
        slot.flags |= kWaitWritable;
        break;
    default:
        break;
    }
    return true;
}

// Reads the wake-up datagrams waiting on the control socket (anybody's: they carry nothing);
// false when the socket failed and could not be opened again.
bool ReadControl()
{
    uint8_t raw[64];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            KSOP_Recvfrom(g_tcp.ctrl, raw, sizeof raw, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n >= 0) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return true;
        }
        (void)KSOP_CloseSocket(g_tcp.ctrl);
        g_tcp.ctrl = -1;
        return OpenControlSocket() == 0;
    }
}

// Carries out every queued command; false when the thread must end.
bool DrainCommands()
{
    std::deque<CtrlMsg> batch;
    {
        std::lock_guard<std::mutex> lock(g_commands.mu);
        batch.swap(g_commands.items);
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!Execute(batch[i])) {
            // Whatever came after the end is put back for nobody: the thread stops here.
            return false;
        }
    }
    return true;
}

void LogSocketError(const char *format, int ret, int error)
{
    char text[128];
    (void)KSOP_StrError_S(text, sizeof text, error);
    if (ret == INT32_MIN) {
        HTTP_LOG(HTTP_LOG_INFO, kModule, format, error, text);
    } else {
        HTTP_LOG(HTTP_LOG_INFO, kModule, format, ret, static_cast<unsigned>(error), error, text);
    }
}

void DispatchConnected(const KsopFdSet &r, const KsopFdSet &w, const KsopFdSet &e)
{
    for (uint32_t i : Members(kConnected)) {
        HttpTcpSlot &slot = g_tcp.slots[i];
        if (slot.kind != kConnected || slot.sock < 0) {
            continue;
        }
        HttpSession *s = SessionOf(slot, i);
        if (s != nullptr &&
            (s->connFlags & (HTTP_CONN_TLS | HTTP_CONN_TUNNEL | HTTP_CONN_HANDSHAKE_DONE)) == HTTP_CONN_TLS) {
            continue; // the handshake runs inside the select
        }
        const int sock = slot.sock;
        if ((slot.flags & kWaitWritable) != 0 && KSOP_FD_ISSET(sock, &w)) {
            slot.flags &= static_cast<uint16_t>(~kWaitWritable);
            slot.lastActivity = Now();
            Raise(i, HTTP_TCP_EVT_WRITABLE);
        }
        if (slot.kind == kConnected && slot.sock == sock && KSOP_FD_ISSET(sock, &r)) {
            slot.lastActivity = Now();
            Raise(i, HTTP_TCP_EVT_READABLE);
        }
        if (slot.kind == kConnected && slot.sock == sock && KSOP_FD_ISSET(sock, &e)) {
            // A reset or error ends the connection like any other close: the session hears of
            // it, so that a stop or disconnect whose close would now find the slot free, or a
            // close its read has just asked for, still ends with its event.
            Raise(i, HTTP_TCP_EVT_CLOSED);
            CloseSlot(i);
        }
    }
}

void DispatchConnecting(const KsopFdSet &r, const KsopFdSet &w, const KsopFdSet &e)
{
    for (uint32_t i : Members(kConnecting)) {
        HttpTcpSlot &slot = g_tcp.slots[i];
        if (slot.kind != kConnecting || slot.sock < 0) {
            continue;
        }
        const int sock = slot.sock;
        if (KSOP_FD_ISSET(sock, &r) || KSOP_FD_ISSET(sock, &w)) {
            int error = 0;
            socklen_t length = sizeof error;
            const int ret = KSOP_GetSockOpt(sock, SOL_SOCKET, SO_ERROR, &error, &length);
            slot.lastActivity = Now();
            if (ret != 0 || error != 0) {
                LogSocketError("TCPCtlDispatch:KSOP_GetSockOpt failed!ret=%d, error=%u, errno=%d-%s", ret,
                               error != 0 ? error : KSOP_GetLastSocketErr());
                Raise(i, HTTP_E_TCP_EVT_Connect_Fail);
                CloseSlot(i);
                continue;
            }
            HttpTlsTcpUp(sock);
            Move(i, kConnected);
            Raise(i, HTTP_TCP_EVT_UP);
        } else if (KSOP_FD_ISSET(sock, &e)) {
            LogSocketError("TCPCtlDispatch:KSOP_FD_ISSET failed!errno=%d-%s", INT32_MIN, KSOP_GetLastSocketErr());
            slot.lastActivity = Now();
            Raise(i, HTTP_E_TCP_EVT_Connect_Fail);
            CloseSlot(i);
        }
    }
}

void CheckTimeout(uint32_t i)
{
    HttpTcpSlot &slot = g_tcp.slots[i];
    HttpSession *s = SessionOf(slot, i);
    uint32_t timeout = kDefaultTimeout;
    if (s != nullptr && slot.kind == kConnecting && s->connectTimeout != 0) {
        timeout = s->connectTimeout;
    } else if (s != nullptr && s->timeout != 0) {
        timeout = s->timeout;
    }
    slot.timeout = timeout;
    const uint32_t now = Now();
    if (slot.lastActivity == 0 || now - slot.lastActivity < timeout) {
        return;
    }
    switch (slot.pendingOp) {
    case kOpClose:
        slot.pendingOp = kOpNothing;
        Raise(i, HTTP_TCP_EVT_CLOSED);
        CloseSlot(i);
        return;
    case kOpConnect:
        if (slot.kind == kAllocated) {
            Move(i, kConnecting);
        }
        slot.pendingOp = kOpNothing;
        return;
    case kOpWritten:
        slot.flags |= kWaitWritable;
        slot.pendingOp = kOpNothing;
        return;
    case kOpRead:
        slot.pendingOp = kOpNothing;
        return;
    default:
        slot.lastActivity = now;
        Raise(i, HTTP_TCP_EVT_CLOSED);
        CloseSlot(i);
        return;
    }
}

// Connected TLS slots: a finished handshake is the second "up", a failed one a failed connect.
void CheckHandshakes()
{
    for (uint32_t i : Members(kConnected)) {
        HttpTcpSlot &slot = g_tcp.slots[i];
        HttpSession *s = SessionOf(slot, i);
        if (slot.kind != kConnected || s == nullptr || (s->connFlags & HTTP_CONN_TLS) == 0 ||
            !HttpTlsIsTlsSocket(slot.sock)) {
            continue;
        }
        if ((s->connFlags & HTTP_CONN_HANDSHAKE_DONE) == 0 && HttpTlsHandshakeDone(slot.sock)) {
            s->connFlags |= HTTP_CONN_HANDSHAKE_DONE;
            Raise(i, HTTP_TCP_EVT_UP);
        } else if (HttpTlsHandshakeFailed(slot.sock)) {
            s->connFlags |= HTTP_CONN_HANDSHAKE_FAIL;
            LogSocketError("HTTPS_GetSockOpt failed!errno=%d-%s", INT32_MIN, KSOP_GetLastSocketErr());
            HTTP_LOG(HTTP_LOG_ERROR, kModule, "HTTPS_GetSockOpt failed!errno=%d-%s", 0, "handshake");
            Raise(i, HTTP_E_TCP_EVT_Connect_Fail);
            CloseSlot(i);
        }
    }
}

bool AnyPending()
{
    for (uint32_t i : Members(kConnected)) {
        if (g_tcp.slots[i].sock >= 0 && HttpTlsPending(g_tcp.slots[i].sock)) {
            return true;
        }
    }
    return false;
}

void *TCPThreadProc(void *)
{
    (void)OsPthreadSetName("TCPThreadProc");
    t_onTcpThread = true;
    bool pending = false;
    for (;;) {
        // Commands the thread gave itself last round are carried out now, as a wake-up
        // datagram would have had them.
        const bool selfQueued = t_queuedBySelf;
        t_queuedBySelf = false;
        KsopFdSet r, w, e;
        KSOP_FD_ZERO(&r);
        KSOP_FD_ZERO(&w);
        KSOP_FD_ZERO(&e);
        KSOP_FD_SET(g_tcp.ctrl, &r);
        for (uint32_t i : Members(kConnected)) {
            const HttpTcpSlot &slot = g_tcp.slots[i];
            KSOP_FD_SET(slot.sock, &r);
            KSOP_FD_SET(slot.sock, &e);
            if ((slot.flags & kWaitWritable) != 0) {
                KSOP_FD_SET(slot.sock, &w);
            }
        }
        for (uint32_t i : Members(kConnecting)) {
            KSOP_FD_SET(g_tcp.slots[i].sock, &r);
            KSOP_FD_SET(g_tcp.slots[i].sock, &w);
            KSOP_FD_SET(g_tcp.slots[i].sock, &e);
        }
        timeval tv{pending || selfQueued ? 0 : 1, 0};
        const int n = HttpTlsSelect(&r, &w, &e, &tv);
        if (n < 0) {
            for (uint32_t i : Members(kConnected)) {
                Raise(i, HTTP_TCP_EVT_SELECT_FAIL);
            }
            for (uint32_t i : Members(kConnecting)) {
                Raise(i, HTTP_TCP_EVT_SELECT_FAIL);
            }
        }
        CheckHandshakes();
        if (n > 0 && KSOP_FD_ISSET(g_tcp.ctrl, &r) && !ReadControl()) {
            break;
        }
        if (!DrainCommands()) {
            break;
        }
        if (n > 0) {
            DispatchConnected(r, w, e);
            DispatchConnecting(r, w, e);
        } else if (n == 0 && !selfQueued) {
            for (uint32_t i : Members(kConnected)) {
                CheckTimeout(i);
            }
            for (uint32_t i : Members(kConnecting)) {
                CheckTimeout(i);
            }
            for (uint32_t i : Members(kAllocated)) {
                if (g_tcp.slots[i].pendingOp == kOpConnect) {
                    CheckTimeout(i);
                }
            }
        }
        pending = AnyPending();
    }
    return nullptr;
}

void TearDown()
{
    if (g_tcp.ctrl >= 0) {
        (void)KSOP_CloseSocket(g_tcp.ctrl);
        g_tcp.ctrl = -1;
    }
    if (g_tcp.slots != nullptr) {
        for (uint32_t i = 0; i < g_tcp.count; ++i) {
            if (g_tcp.slots[i].sock >= 0) {
                (void)HttpTlsClose(g_tcp.slots[i].sock);
            }
            ForgetSession(g_tcp.slots[i]);
        }
        delete[] g_tcp.slots;
        g_tcp.slots = nullptr;
    }
    delete[] g_tcp.generations;
    g_tcp.generations = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_commands.mu);
        g_commands.items.clear();
    }
    if (g_tcp.semReady) {
        (void)OsSemDestroy(&g_tcp.sem);
        g_tcp.semReady = false;
    }
    g_tcp.handler = nullptr;
    g_tcp.count = 0;
}

} // namespace

extern "C" {

uint32_t HTTP_TcpCltInitialize(HttpTcpEventFunc handler)
{
    g_tcp = TcpState{};
    if (OsSemInit(&g_tcp.sem, 0, 0) != 0) {
        return VQSP_E_ERR_HTTP_SEM;
    }
    g_tcp.semReady = true;
    g_tcp.slots = new (std::nothrow) HttpTcpSlot[HTTP_TCP_SLOTS];
    g_tcp.generations = new (std::nothrow) std::atomic<uint32_t>[HTTP_TCP_SLOTS]{};
    if (g_tcp.slots == nullptr || g_tcp.generations == nullptr) {
        TearDown();
        return VQSP_E_ERR_HTTP_NO_MEMORY;
    }
    g_tcp.count = HTTP_TCP_SLOTS;
    for (uint32_t i = 0; i < HTTP_TCP_SLOTS; ++i) {
        g_tcp.slots[i] = HttpTcpSlot{kNone, kNone, -1, 0, 0, kOpNothing, kFree, 0, nullptr};
        Append(i, kFree);
    }
    uint32_t ret = OpenControlSocket();
    if (ret != 0) {
        TearDown();
        return ret;
    }
    g_tcp.handler = handler;
    if (OsPthreadCreate(&g_tcp.thread, nullptr, TCPThreadProc, nullptr) != 0) {
        TearDown();
        return VQSP_E_ERR_HTTP_THREAD;
    }
    g_tcp.running = true;
    return 0;
}

void HTTP_TcpCltCleanup(void)
{
    if (g_tcp.running) {
        if (SendCommand(0, kCmdEnd, 0) == 0) {
            (void)OsPthreadJoin(g_tcp.thread, nullptr);
        } else {
            // Without its control socket the thread cannot be told; it ends with the process.
            (void)OsPthreadDetach(g_tcp.thread);
        }
        g_tcp.running = false;
    }
    TearDown();
}

uint32_t HTTP_TcpCltOpen(uint32_t *slot, void *session)
{
    if (slot == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(g_openMutex);
    {
        std::lock_guard<std::mutex> result(g_allocMutex);
        g_tcp.allocResult = -1;
    }
    int32_t allocated = -1;
    if (SendCommand(0xFFFFFFFFu, kCmdAllocate, reinterpret_cast<uintptr_t>(session)) == 0 &&
        OsSemWaitTimeOut(&g_tcp.sem, kOpenWaitMs) == 0) {
        std::lock_guard<std::mutex> result(g_allocMutex);
        allocated = g_tcp.allocResult;
    }
    if (allocated < 0 || static_cast<uint32_t>(allocated) >= HTTP_TCP_SLOTS) {
        *slot = 0xFFFFFFFFu;
        return VQSP_E_ERR_HTTP_TCP_NO_ANSWER;
    }
    *slot = static_cast<uint32_t>(allocated);
    return 0;
}

uint32_t HTTP_TcpCltConnect(uint32_t handle, const HttpIpAddr *remote, uint16_t port, HttpIpAddr *local,
                            const char *, uint32_t dscp, const char *serverName)
{
    if (!ValidSlot(handle) || remote == nullptr || local == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    HttpTcpSlot &slot = g_tcp.slots[handle];
    const int sock = slot.sock;
    sockaddr_storage address{};
    socklen_t length;
    if (remote->family == HTTP_ADDR_IPV6) {
        auto *a6 = reinterpret_cast<sockaddr_in6 *>(&address);
        a6->sin6_family = AF_INET6;
        std::memcpy(&a6->sin6_addr, remote->addr, 16);
        a6->sin6_port = htons(port);
        length = sizeof *a6;
    } else {
        auto *a4 = reinterpret_cast<sockaddr_in *>(&address);
        a4->sin_family = AF_INET;
        std::memcpy(&a4->sin_addr, remote->addr, 4);
        a4->sin_port = htons(port);
        length = sizeof *a4;
    }
    if (dscp != 0) {
        const int tos = static_cast<int>((dscp << 2) & 0xFFu);
        if (remote->family == HTTP_ADDR_IPV6) {
            (void)KSOP_SetSockOpt(sock, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
        } else {
            (void)KSOP_SetSockOpt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        }
    }
    uint32_t zero = 0;
    const bool bind = local->family == HTTP_ADDR_IPV6 ||
                      (local->family == HTTP_ADDR_IPV4 && std::memcmp(local->addr, &zero, 4) != 0);
    if (bind) {
        sockaddr_storage la{};
        socklen_t laLength;
        if (local->family == HTTP_ADDR_IPV6) {
            auto *a6 = reinterpret_cast<sockaddr_in6 *>(&la);
            a6->sin6_family = AF_INET6;
            std::memcpy(&a6->sin6_addr, local->addr, 16);
            laLength = sizeof *a6;
        } else {
            auto *a4 = reinterpret_cast<sockaddr_in *>(&la);
            a4->sin_family = AF_INET;
            std::memcpy(&a4->sin_addr, local->addr, 4);
            laLength = sizeof *a4;
        }
        if (KSOP_Bind(sock, reinterpret_cast<sockaddr *>(&la), laLength) != 0) {
            return VQSP_E_ERR_HTTP_BIND;
        }
    }
    int error = 0;
    const int ret = HttpTlsConnect(sock, reinterpret_cast<sockaddr *>(&address), length, &error, serverName);
    if (ret != 0) {
        const int last = error != 0 ? error : KSOP_GetLastSocketErr();
        if (last != EINPROGRESS && last != EWOULDBLOCK) {
            const uint32_t sent = SendCommand(handle, kCmdClose, 0);
            return sent != 0 ? sent : VQSP_E_ERR_HTTP_CONNECT;
        }
        // Give a quick connection the chance to finish inside the call.
        KsopFdSet w;
        KSOP_FD_ZERO(&w);
        KSOP_FD_SET(sock, &w);
        timeval tv{1, 0};
        (void)KSOP_Select(0, nullptr, &w, nullptr, &tv);
    }
    // The local address is read before the thread takes the connection over: once it has, a
    // refused connect may already have closed the socket.
    if (!bind) {
        sockaddr_storage la{};
        socklen_t laLength = sizeof la;
        if (KSOP_GetSockName(sock, reinterpret_cast<sockaddr *>(&la), &laLength) != 0) {
            return VQSP_E_ERR_HTTP_NO_ROOM;
        }
        std::memset(local, 0, sizeof *local);
        if (la.ss_family == AF_INET6) {
            local->family = HTTP_ADDR_IPV6;
            std::memcpy(local->addr, &reinterpret_cast<sockaddr_in6 *>(&la)->sin6_addr, 16);
        } else {
            local->family = HTTP_ADDR_IPV4;
            std::memcpy(local->addr, &reinterpret_cast<sockaddr_in *>(&la)->sin_addr, 4);
        }
    }
    return SendCommand(handle, kCmdConnect, 0);
}

uint32_t HTTP_TcpCltSend(uint32_t handle, HttpSendBuf *send, uint32_t *count)
{
    if (!ValidSlot(handle) || send == nullptr || count == nullptr || send->written > send->length) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    HttpTcpSlot &slot = g_tcp.slots[handle];
    const int n = HttpTlsWrite(slot.sock, send->data + send->written, send->length - send->written);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return VQSP_E_ERR_HTTP_WRITE;
    }
    *count = n > 0 ? static_cast<uint32_t>(n) : 0u;
    // Counted before the thread hears of the write: it completes a head taken only in part.
    send->written += *count;
    return SendCommand(handle, kCmdWrite, 0);
}

uint32_t HTTP_TcpCltReceive(uint32_t handle, HttpRecvBuf *buffer, uint32_t *peerClosed, uint32_t delayMs)
{
    if (!ValidSlot(handle) || buffer == nullptr || peerClosed == nullptr || buffer->used >= buffer->size) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    HttpTcpSlot &slot = g_tcp.slots[handle];
    bool wants = false;
    const int n = HttpTlsRead(slot.sock, buffer->base + buffer->used, buffer->size - buffer->used, &wants);
    if (n > 0) {
        buffer->used += static_cast<uint32_t>(n);
    }
    if (delayMs != 0) {
        (void)usleep(delayMs * 1000u);
    }
    *peerClosed = (n <= 0 && !wants) ? 1u : 0u;
    slot.pendingOp = *peerClosed != 0 ? kOpClose : kOpRead;
    slot.lastActivity = Now();
    return SendCommand(handle, *peerClosed != 0 ? kCmdClose : kCmdRead, 0);
}

uint32_t HTTP_TcpCltClose(uint32_t handle)
{
    if (!ValidSlot(handle)) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    return SendCommand(handle, kCmdClose, 0);
}

HttpTcpSlot *HTTP_TcpCltGetArg(uint32_t handle) { return ValidSlot(handle) ? &g_tcp.slots[handle] : nullptr; }

uint32_t HTTP_TCPGetSocket(uint32_t handle, int32_t *sock)
{
    if (!ValidSlot(handle) || sock == nullptr) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    *sock = g_tcp.slots[handle].sock;
    return 0;
}

uint32_t HTTP_TcpSesClose(uint32_t handle)
{
    if (!ValidSlot(handle)) {
        return VQSP_E_ERR_HTTP_BAD_PARAMETER;
    }
    CloseSlot(handle);
    return 0;
}

} // extern "C"

void HttpTcpSetClockForTest(HttpClockSeam clock) { g_clock.store(clock); }

void HttpTcpSetEventSeamForTest(HttpTcpEventSeam seam) { g_eventSeam.store(seam); }

uint16_t HttpTcpControlPortForTest() { return g_tcp.ctrl >= 0 ? ntohs(g_tcp.ctrlAddr.sin_port) : 0; }

size_t HttpTcpQueuedCommandsForTest()
{
    std::lock_guard<std::mutex> lock(g_commands.mu);
    return g_commands.items.size();
}
