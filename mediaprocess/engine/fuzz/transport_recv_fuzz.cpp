// One received datagram through a real transport: sent over loopback to its socket and read by
// the receive step (the socket read, classification, multiplex header, decryption queue and port
// matching). The first input byte chooses the receive multiplex length (0, 2, 4, 5), whether a
// decryption function is set, whether the previous input's held-back decryption finishes now,
// and the decrypt-retry flag; the rest is the datagram (up to 4096 bytes, beyond what a receive
// buffer holds). Three ports take RTP of two SSRCs and any RTCP.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_rtp_pool.h"
#include "rtp_com_internal.h"
#include "rtp_transport_internal.h"
#include "vyra_fuzz_peer.h"
#include "vyra_os_lock.h"

namespace {

constexpr size_t kMaxDatagram = 4096;

OsMutex g_lock;
OsMutex g_userLock;
uint32_t g_transport = 0;
uint32_t g_ports[3] = {0, 0, 0};
int g_sender = -1;
sockaddr_in g_to{};
volatile uint32_t *g_pending = nullptr; // a decryption finishing later
uint32_t g_bufferLen = 0;                // what one receive buffer holds

void Violated(const char *what)
{
    std::fprintf(stderr, "transport receive: %s\n", what);
    std::abort();
}

uint32_t Take(uint32_t instance, TransMatch *match)
{
    const QueueBuffer *buf = match->packet;
    if (buf->len > kMaxDatagram) {
        Violated("a port saw more than was received");
    }
    if (instance == g_ports[2]) {
        return 0; // the RTCP port takes anything
    }
    const uint8_t want = instance == g_ports[0] ? 0xA1 : 0xB2;
    return buf->len >= 12 && buf->data[11] == want ? 0u : 1u;
}

// The test's decryption: every byte after the first 12 XOR 0x5A, in place; a datagram whose
// second byte is odd finishes later (with the next input).
void Unprotect(uint32_t, void *, uint32_t direction, QueueBuffer *, QueueBuffer *result, volatile uint32_t *state)
{
    if (direction != TRANS_DECRYPT) {
        *state = 3;
        return;
    }
    for (uint32_t i = 12; i < result->len; ++i) {
        result->data[i] ^= 0x5A;
    }
    if (result->len > 1 && (result->data[1] & 1u) != 0 && g_pending == nullptr) {
        *state = TRANS_STATE_PENDING;
        g_pending = state;
        return;
    }
    *state = TRANS_STATE_DONE;
}

void RemoveTransport()
{
    close(g_sender);
    RtpComResetForTest();
}

void Setup()
{
    if (!FuzzRtpPoolStart("fztr", 256)) {
        Violated("no pool");
    }
    if (RtpInit() != 0) {
        Violated("no registry");
    }
    for (uint32_t type : {RTP_COM_TYPE_RTP, RTP_COM_TYPE_RTCP}) {
        (void)RtpComRegisterType(type, [](RtpComInstance *, uint32_t) { return 0u; }, nullptr, nullptr);
    }
    (void)OsMutexInitRecursive(&g_lock);
    (void)OsMutexInitRecursive(&g_userLock);
    if (RtpCreateInstance(nullptr, &g_lock, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SENDRECV, &g_transport, 0, 0) != 0) {
        Violated("no transport");
    }
    TransportParam param;
    std::memset(&param, 0, sizeof(param));
    auto *local = reinterpret_cast<sockaddr_in *>(&param.local);
    local->sin_family = AF_INET;
    local->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (TransportSetLocalAddr(g_transport, &param) != 0) {
        Violated("no socket");
    }
    socklen_t len = sizeof(g_to);
    getsockname(TransportGetSocket(g_transport), reinterpret_cast<sockaddr *>(&g_to), &len);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t type = i == 2 ? RTP_COM_TYPE_RTCP : RTP_COM_TYPE_RTP;
        if (RtpCreateInstance(nullptr, &g_userLock, type, RTP_COM_DIR_RECV, &g_ports[i], 0, 0) != 0 ||
            TransportAttach(g_transport, g_ports[i], Take, nullptr, nullptr) != 0) {
            Violated("no port");
        }
        (void)TransportUserControl(g_transport, g_ports[i], 1);
        (void)TransportSetPortType(g_transport, g_ports[i], i == 2 ? TRANS_PORT_RTCP : 1u);
        const uint32_t slot = RtpComSlotOf(g_ports[i]);
        (void)TransportConfigMulitplex(g_transport, slot, 2, i + 1u, 0, 0);
    }
    QueueBuffer *probe = RtpApiAllocBuffer();
    if (probe == nullptr) {
        Violated("no buffer");
    }
    g_bufferLen = probe->len;
    (void)RtpApiFreeBuffer(probe);
    g_sender = socket(AF_INET, SOCK_DGRAM, 0);
    int big = 1 << 20;
    setsockopt(TransportGetSocket(g_transport), SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    atexit(RemoveTransport); // runs before the pool goes
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size < 2 || size > kMaxDatagram + 1u) {
        return 0;
    }
    static const uint32_t kMux[4] = {0, 2, 4, 5};
    const uint8_t options = data[0];
    static int user = 1;
    if ((options & 0x10u) != 0 && g_pending != nullptr) {
        *g_pending = (options & 0x20u) != 0 ? TRANS_STATE_DONE : 3u; // finished, or failed
        g_pending = nullptr;
    }
    const bool decrypt = (options & 4u) != 0;
    if (!decrypt) {
        g_pending = nullptr; // the queue lets go of what it held
    }
    (void)TransportSetEncryption(g_transport, TRANS_DECRYPT, decrypt ? &user : nullptr, decrypt ? Unprotect : nullptr);
    (void)TransportSetMultiplexLen(g_transport, 0, kMux[options & 3u]);
    (void)TransportSetDecryptRetry(g_transport, static_cast<uint8_t>((options >> 3) & 1u));
    TransCounters before{};
    (void)TransportGetCounters(g_transport, &before);
    if (sendto(g_sender, data + 1, size - 1u, 0, reinterpret_cast<const sockaddr *>(&g_to), sizeof(g_to)) !=
        static_cast<ssize_t>(size - 1u)) {
        return 0;
    }
    if (!vyra::fuzz::PollFor(TransportGetSocket(g_transport), POLLIN, 5000) ||
        TransportReadDataFromNetwork(g_transport, 1, 0) != 1) {
        Violated("the datagram was not read");
    }
    TransCounters after{};
    (void)TransportGetCounters(g_transport, &after);
    const bool cut = after.Truncated != before.Truncated;
    if (cut != (size - 1u > g_bufferLen)) {
        Violated("a datagram longer than the buffer was not dropped as cut, or a shorter one was");
    }
    return 0;
}
