// Transport instances: the socket, its binding and options, the addresses, and the list of
// network instances.
#include "vyra_rtp_transport.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/ip.h>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "rtp_transport_internal.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtp.h"

namespace {

// Serves as the wildcard for the receive mode as well as for the class in
// TransportListNetworkInstances. It is also the class of an entry whose transport has not been
// bound yet.
constexpr uint32_t kClassAny = 2;
constexpr uint32_t kAgeStep = 6;

// The lock guards both the entries and the count. Entries 0 to count - 1 are the live ones,
// without gaps and in the order they were added.
struct NetworkList {
    std::mutex lock;
    NetworkInstance entries[TRANS_NETWORK_MAX];
    uint32_t count = 0;
};
// Stays null until TransportInit has run, and also when its allocation failed. The functions that
// use the list test for null and then treat it as empty.
NetworkList *g_network = nullptr;
std::once_flag g_networkOnce;
std::atomic<void (*)()> g_networkChanged{nullptr};

// Runs the hook after the list's lock has been released. The mutex is not recursive, so a hook
// that calls TransportListNetworkInstances would deadlock if it ran inside the guarded blocks.
// When the change comes from TransportSetLocalAddr, the transport itself is still locked during
// the call.
void NetworkChanged()
{
    if (void (*hook)() = g_networkChanged.load(std::memory_order_acquire)) {
        hook();
    }
}

// Null for a null slot, and also for a slot whose record was never created or is already deleted,
// so callers test the result before using it.
TransportRecord *RecordOf(RtpComInstance *slot)
{
    return slot == nullptr ? nullptr : static_cast<TransportRecord *>(slot->object);
}

// Lists a new transport before it has a socket: socket -1, mode and age 0, and the wildcard class,
// so a search for either class returns it until NetworkUpdate fills in the real values.
void NetworkAdd(uint32_t id)
{
    if (g_network == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_network->lock);
        // With TRANS_NETWORK_MAX entries present the new transport is left out of the list. It can
        // still be bound, but searches through the list, such as TransportIsSocketAddrZero, do not
        // see it.
        if (g_network->count < TRANS_NETWORK_MAX) {
            g_network->entries[g_network->count++] = NetworkInstance{-1, id, 0, 0, kClassAny};
        }
    }
    NetworkChanged();
}

void NetworkRemove(uint32_t id)
{
    if (g_network == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_network->lock);
        for (uint32_t i = 0; i < g_network->count; ++i) {
            if (g_network->entries[i].transportId == id) {
                // Closes the gap and keeps the order, which TransportAgeNetworkInstances depends
                // on because it works by position. With count 4 and i 1, two entries move down;
                // for the last entry the size is 0 and only the count changes.
                std::memmove(&g_network->entries[i], &g_network->entries[i + 1],
                             (g_network->count - i - 1u) * sizeof(NetworkInstance));
                g_network->count -= 1;
                break;
            }
        }
    }
    NetworkChanged();
}

// Records the outcome of a bind and restarts the entry's age at 0. An id that is not in the list
// changes nothing, but the hook runs all the same.
void NetworkUpdate(uint32_t id, int sock, uint32_t recvMode, uint32_t cls)
{
    if (g_network == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_network->lock);
        for (uint32_t i = 0; i < g_network->count; ++i) {
            NetworkInstance &e = g_network->entries[i];
            if (e.transportId == id) {
                e.socket = sock;
                e.recvMode = recvMode;
                e.age = 0;
                e.cls = cls;
                break;
            }
        }
    }
    NetworkChanged();
}

// Creation callback registered by TransportInit. It returns 1 without touching the slot when
// memory runs out; otherwise the slot owns the record until TransQuitMultiCast deletes it.
uint32_t TransInstanceInit(RtpComInstance *slot, uint32_t)
{
    auto *rec = new (std::nothrow) TransportRecord();
    if (rec == nullptr) {
        TLOG(RTP_LOG_ERROR, "malloc error");
        return 1;
    }
    rec->owner = slot;
    // Has to be -1 rather than 0, because 0 is a valid descriptor and the checks in this code take
    // any value from 0 up as an open socket.
    rec->socket = -1;
    rec->realSocket = -1;
    std::memset(rec->muxBucket, TRANS_NO_PORT, sizeof(rec->muxBucket));
    std::memset(rec->ssrcBucket, TRANS_NO_PORT, sizeof(rec->ssrcBucket));
    slot->object = rec;
    slot->recordSize = sizeof(TransportRecord);
    NetworkAdd(slot->id);
    return 0;
}

// May be called again on a closed record: both descriptors go back to -1. Both hold the same
// descriptor once bound, so it is closed once, through socket.
void CloseSocketOf(TransportRecord *rec)
{
    if (rec->socket >= 0) {
        (void)CloseSocket(rec->socket);
    }
    rec->socket = -1;
    rec->realSocket = -1;
}

// A membership without a source is an any-source one.
int JoinGroup(int sock, const struct ip_mreq_source &m)
{
    if (m.imr_sourceaddr.s_addr != 0) {
        return setsockopt(sock, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP, &m, sizeof(m));
    }
    // The any-source option takes a struct ip_mreq, so group and interface are copied over from
    // the source-specific form in which the record keeps its membership.
    struct ip_mreq any;
    std::memset(&any, 0, sizeof(any));
    any.imr_multiaddr = m.imr_multiaddr;
    any.imr_interface = m.imr_interface;
    return setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &any, sizeof(any));
}

// Must pick the same form as JoinGroup did, which holds as long as it gets the membership that was
// stored after a successful join.
int LeaveGroup(int sock, const struct ip_mreq_source &m)
{
    if (m.imr_sourceaddr.s_addr != 0) {
        return setsockopt(sock, IPPROTO_IP, IP_DROP_SOURCE_MEMBERSHIP, &m, sizeof(m));
    }
    struct ip_mreq any;
    std::memset(&any, 0, sizeof(any));
    any.imr_multiaddr = m.imr_multiaddr;
    any.imr_interface = m.imr_interface;
    return setsockopt(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP, &any, sizeof(any));
}

// The membership a multicast bind asks for: an IPv4 group, its source when one is given, and
// the local address as the interface; false for any other request.
bool WantedMembership(const TransportParam &param, struct ip_mreq_source *m)
{
    // Zeroing the whole structure matters beyond the unset source: TransportSetLocalAddr compares
    // memberships with memcmp, so leftover bytes would make equal requests look different.
    std::memset(m, 0, sizeof(*m));
    if (param.castType != 1 || param.local.sin6_family != AF_INET || param.group.sin6_family != AF_INET) {
        return false;
    }
    m->imr_multiaddr = reinterpret_cast<const sockaddr_in *>(&param.group)->sin_addr;
    // IN_MULTICAST expects host byte order, hence the ntohl. A group address outside the multicast
    // range makes the request count as unicast, even with castType 1.
    if (!IN_MULTICAST(ntohl(m->imr_multiaddr.s_addr))) {
        return false;
    }
    if (param.source.sin6_family == AF_INET) {
        m->imr_sourceaddr = reinterpret_cast<const sockaddr_in *>(&param.source)->sin_addr;
    }
    m->imr_interface = reinterpret_cast<const sockaddr_in *>(&param.local)->sin_addr;
    return true;
}

// Teardown callback, the counterpart of TransInstanceInit. The transport leaves the network list
// first, so new searches stop returning it before its socket, crypt state and ports are taken
// apart.
void TransQuitMultiCast(RtpComInstance *slot)
{
    TransportRecord *rec = RecordOf(slot);
    NetworkRemove(slot->id);
    if (rec == nullptr) {
        return;
    }
    // The group is left while the descriptor is still open. The socket test is needed as well,
    // because multicastJoined can stay 1 after a reconfiguration that closed the old socket and
    // then failed.
    if (rec->multicastJoined != 0 && rec->socket >= 0) {
        const int rc = LeaveGroup(rec->socket, rec->membership);
        if (rc != 0) {
            TLOG(RTP_LOG_ERROR, "Quit: Socket Del Multicast failed, rc: %d", rc);
        } else {
            TLOG(RTP_LOG_INFO, "quit multi cast success");
        }
    }
    CloseSocketOf(rec);
    TransDropCrypt(rec, TRANS_ENCRYPT);
    TransDropCrypt(rec, TRANS_DECRYPT);
    for (TrafficPort *&port : rec->ports) {
        if (port == nullptr) {
            continue;
        }
        // An instance still attached must not keep a lock that may end with its owner.
        RtpComRebindFromDestructor(port->instance, port->ownLock);
        // A peer can be shared by several ports and is counted in refs; the port that brings the
        // count to 0 deletes it. This must happen before the port, which holds the pointer, is
        // deleted.
        if (port->peer != nullptr && --port->peer->refs == 0) {
            delete port->peer;
        }
        delete port;
        port = nullptr;
    }
    delete rec;
    // Lets RecordOf answer null from now on instead of a pointer to the deleted record.
    slot->object = nullptr;
}

// An address as the texts show it: masked, and its port.
struct ShownAddr {
    char ip[64] = {0};
    unsigned port = 0;
    explicit ShownAddr(const TransSockAddr &addr)
    {
        char plain[INET6_ADDRSTRLEN] = {0};
        // When the conversion fails, ip stays an empty string and only the port is shown.
        if (RtpUtilAddrToStr(reinterpret_cast<const sockaddr *>(&addr), plain, sizeof(plain)) != nullptr) {
            MediaIpAdapterFilterIpStr(plain, ip, sizeof(ip));
        }
        // Works for IPv4 too, since the port sits at the same offset in sockaddr_in and
        // sockaddr_in6. PortOf relies on the same layout.
        port = ntohs(addr.sin6_port);
    }
};

const char *FamilyName(const TransSockAddr &addr)
{
    return addr.sin6_family == AF_INET ? "IPv4" : addr.sin6_family == AF_INET6 ? "IPv6" : "none";
}

const char *ModeName(uint32_t mode)
{
    static const char *const kNames[] = {"os", "svn", "stg", "tunnel"};
    return mode < 4 ? kNames[mode] : "unknown";
}

// Appends one line per receive port, then one per send port, and returns the sum of what the
// appends reported. The first recvCount and sendCount entries of the order arrays must name
// existing ports, because the pointers are used directly.
uint32_t PrintPorts(const TransportRecord *rec, char *text, uint32_t room)
{
    uint32_t n = 0;
    for (uint32_t k = 0; k < rec->recvCount; ++k) {
        const TrafficPort *port = rec->ports[rec->recvOrder[k]];
        // Hash shows the low byte of the multiplex id, or -1 for a port that is not in the
        // multiplex table; an id of 0x1A2 shows as 162.
        n += RtpUtilAppendText(text, room, "RecvPort 0x%8lx: Hash=%d transportMultiplexLen=%d enable=%d recvCnt=%u",
                               static_cast<unsigned long>(port->instance),
                               port->inMux != 0 ? static_cast<int>(port->recvMuxId & 0xFFu) : -1,
                               static_cast<int>(rec->recvMuxLen), port->enable, port->received);
        if (rec->recvMuxLen != 0) {
            n += RtpUtilAppendText(text, room, " RecvMultilplex=%u Len=%u", static_cast<unsigned>(port->recvMuxId),
                                   rec->recvMuxLen);
        }
        if (port->peer != nullptr) {
            const ShownAddr peer(port->peer->addr);
            n += RtpUtilAppendText(text, room, " Peer=%s:%d", peer.ip, static_cast<int>(peer.port));
        }
        n += RtpUtilAppendText(text, room, "\r\n");
    }
    for (uint32_t k = 0; k < rec->sendCount; ++k) {
        const TrafficPort *port = rec->ports[rec->sendOrder[k]];
        n += RtpUtilAppendText(text, room, "SndPort  0x%8lx: Bitrate=%-4ukbps enable=%d type=%u sendCnt=%u",
                               static_cast<unsigned long>(port->instance), port->bitrate, port->enable, port->type,
                               port->sent);
        if (rec->sendMuxLen != 0) {
            n += RtpUtilAppendText(text, room, " SndMultilplex=%llu Len=%u",
                                   static_cast<unsigned long long>(port->sendMuxId), rec->sendMuxLen);
        }
        if (port->peer != nullptr) {
            const ShownAddr peer(port->peer->addr);
            n += RtpUtilAppendText(text, room, " Peer=%s:%d", peer.ip, static_cast<int>(peer.port));
        }
        if (port->txAddr != nullptr && port->txAddr->sin6_family != 0) {
            const ShownAddr tx(*port->txAddr);
            n += RtpUtilAppendText(text, room, " txAddr=%s:%d", tx.ip, static_cast<int>(tx.port));
        }
        n += RtpUtilAppendText(text, room, "\r\n");
    }
    return n;
}

// Report callback, also called by TransportPrintNetwork with the slot locked. It empties the text
// before appending, so a caller that already has text in the buffer must pass the position of its
// end.
uint32_t TransPrint(RtpComInstance *slot, char *text, uint32_t room)
{
    const TransportRecord *rec = RecordOf(slot);
    if (rec == nullptr || text == nullptr || room == 0) {
        return 0;
    }
    text[0] = '\0';
    const TransCounters &c = rec->counters;
    char waitEncrypt[32] = {0};
    char waitDecrypt[32] = {0};
    // The waiting counts appear only while a crypt function is set, index 0 for encryption and 1
    // for decryption; otherwise the string stays empty and leaves just a space in the report.
    if (rec->crypt[0].func != nullptr) {
        (void)snprintf(waitEncrypt, sizeof(waitEncrypt), "WaitEncrypt=%u", rec->crypt[0].count);
    }
    if (rec->crypt[1].func != nullptr) {
        (void)snprintf(waitDecrypt, sizeof(waitDecrypt), "WaitDecrypt=%u", rec->crypt[1].count);
    }
    const ShownAddr local(rec->local);
    const ShownAddr remote(rec->remote);
    // The addresses are masked: the text goes to logs and debug replies.
    uint32_t n = RtpUtilAppendText(
        text, room,
        "Socket=%d  Realsock=%d \r\nRunCnt=%u TypeNotMatch=%u TxNum=%u RxNum=%u TxDrop=%u RxDrop=%u RxAllocErr=%u "
        "RxCallNum=%u\r\nWorkIdle=%u EncryptErr=%u DecryptErr=%u %s %s isRtcpCrypt=%u\r\nLocal=%s:%u[%s] devName:%s  "
        "Remote=%s:%u[%s]\r\nQos=%x Tos=%d %s TransMode=%s Block=%d decryptRetry=%d\r\nSendentry=%u Recventry=%u\r\n",
        rec->socket, rec->realSocket, c.RunCnt, c.TypeNotMatch, c.TxNum, c.RxNum, c.TxDrop, c.RxDrop, c.LocE, c.CalN,
        static_cast<unsigned>(rec->paused), c.EncryptErr, c.DecryptErr, waitEncrypt, waitDecrypt,
        static_cast<unsigned>(rec->rtcpProtect), local.ip, local.port, FamilyName(rec->local), rec->device, remote.ip,
        remote.port, FamilyName(rec->remote), static_cast<unsigned>(rec->qos), static_cast<int>(rec->tos), rec->external != nullptr ? "External" : "Socket",
        ModeName(rec->mode), static_cast<int>(rec->blockFlag), static_cast<int>(rec->decryptRetry), c.Sendentry,
        c.Recventry);
    n += PrintPorts(rec, text, room);
    return n;
}

socklen_t AddrLen(const TransSockAddr &addr)
{
    return addr.sin6_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

uint16_t PortOf(const TransSockAddr &addr)
{
    return ntohs(addr.sin6_port);
}

// Takes the address by value, so each attempt can put in its own port without changing the
// caller's address.
int BindPort(int sock, TransSockAddr addr, uint16_t port)
{
    addr.sin6_port = htons(port);
    return bind(sock, reinterpret_cast<const sockaddr *>(&addr), AddrLen(addr));
}

// Binds to the address, or within the rebind range, or to any free port; 0 or the last error.
int BindWithFallback(int sock, const TransportParam &param)
{
    const TransSockAddr &addr = param.local;
    int ret = BindPort(sock, addr, PortOf(addr));
    if (ret == 0) {
        return 0;
    }
    TLOG(RTP_LOG_ERROR, "bind %u port error %d ret=%d", PortOf(addr), errno, ret);
    // The range is searched upwards from the port after the requested one, not from portMin. With
    // port 5000 and range 4990 to 5002, it tries 5001 and 5002. If these fail too, the call fails;
    // it does not go on to a system-chosen port.
    if (param.portMin != 0 && param.portMin < param.portMax) {
        TLOG(RTP_LOG_INFO, "portRange[%u-%u]", param.portMin, param.portMax);
        // The counter is 32 bits wide on purpose: with portMax 65535 a 16-bit counter would wrap
        // to 0 and the loop would never end.
        for (uint32_t port = PortOf(addr) + 1u; port <= param.portMax; ++port) {
            TLOG(RTP_LOG_INFO, "try to bind %u port", port);
            ret = BindPort(sock, addr, static_cast<uint16_t>(port));
            if (ret == 0) {
                TLOG(RTP_LOG_INFO, "bind %u port success", port);
                return 0;
            }
        }
        TLOG(RTP_LOG_ERROR, "rebind port error:%d, ret:%d", errno, ret);
    } else {
        // Port 0 asks the system for a free port. This happens only without a usable range, that
        // is when portMin is 0 or not below portMax.
        ret = BindPort(sock, addr, 0);
        if (ret == 0) {
            return 0;  // the port the system chose is read back and logged by the caller
        }
    }
    TLOG(RTP_LOG_ERROR, "rebind %u port error %d ret=%d", PortOf(addr), errno, ret);
    return ret;
}

// The buffer sizes past the system's limits where this process may (the effective size is
// what the system reports back).
int SetBuffer(int sock, int force, int plain, int bytes)
{
    // The force variant needs a privilege on Linux. When it is refused, the plain option is tried,
    // which the system may cap without reporting an error.
    if (setsockopt(sock, SOL_SOCKET, force, &bytes, sizeof(bytes)) == 0) {
        return 0;
    }
    return setsockopt(sock, SOL_SOCKET, plain, &bytes, sizeof(bytes));
}

} // namespace

extern "C" uint32_t TransportInit(void)
{
    // The allocation and the type registration happen once, however many threads call this. A
    // failed allocation is not tried again, so later calls return 1 as well.
    std::call_once(g_networkOnce, [] {
        g_network = new (std::nothrow) NetworkList();
        (void)RtpComRegisterType(RTP_COM_TYPE_TRANSPORT, TransInstanceInit, TransQuitMultiCast, TransPrint);
    });
    return g_network == nullptr ? 1u : 0u;
}

// Gives the transport a socket bound to param->local, or keeps the present one if it already fits.
// The work runs under the transport's lock, so each return path has to unlock. It returns 1 when
// no usable socket could be made. A failed receive buffer setting is different: its -1 comes back
// as 0xFFFFFFFF while the socket is bound, stored and listed.
extern "C" uint32_t TransportSetLocalAddr(uint32_t transport, TransportParam *param)
{
    RtpComInstance *slot = RtpComLock(transport);
    if (slot == nullptr) {
        TLOG(RTP_LOG_ERROR, "Invaild context");
        return 1;
    }
    TransportRecord *rec = RecordOf(slot);
    if (rec == nullptr || param == nullptr) {
        TLOG(RTP_LOG_ERROR, "Invaild pstTrans");
        RtpComUnlock(slot);
        return 1;
    }
    struct ip_mreq_source wanted;
    const bool multicast = WantedMembership(*param, &wanted);
    // Unicast fits only if no group is joined, multicast only if exactly this membership is. After
    // a failed join multicastJoined is 0, so repeating the same request builds a new socket and
    // tries the join again.
    const bool sameCast = multicast ? rec->multicastJoined != 0 &&
                                          std::memcmp(&wanted, &rec->membership, sizeof(wanted)) == 0
                                    : rec->multicastJoined == 0;
    // The address is compared byte by byte, port included, so a request for port 0 does not match
    // a bound socket and gets a new one. Type of service, device and receive mode are not part of
    // the test: a call that differs only in these keeps the socket and leaves the stored values
    // alone.
    if (rec->socket >= 0 && std::memcmp(&param->local, &rec->local, sizeof(TransSockAddr)) == 0 &&
        param->mode == rec->mode && sameCast) {
        socklen_t len = sizeof(param->local);
        (void)getsockname(rec->socket, reinterpret_cast<sockaddr *>(&param->local), &len);
        RtpComUnlock(slot);
        return 0;
    }
    // One parameter carries two values. For 0x00B80005, qos becomes 0xB8 and tos becomes 5; the
    // socket option further down gets qos, the upper half.
    rec->qos = static_cast<uint16_t>(param->qos >> 16);
    rec->tos = static_cast<uint16_t>(param->qos & 0xFFFFu);
    (void)InitSocket();
    // The old socket goes before the new one is created, so that it does not hold the port the new
    // one may want. The price is that any failure from here on leaves the transport without a
    // socket.
    if (rec->socket >= 0) {
        TLOG(RTP_LOG_INFO, "network reconfig close socket %d", rec->socket);
        CloseSocketOf(rec);
    }
    const int family = param->local.sin6_family;
    int sock = socket(family, SOCK_DGRAM, 0);
    if (sock < 0) {
        TLOG(RTP_LOG_ERROR, "socket create error %d", errno);
        RtpComUnlock(slot);
        return 1;
    }
    const int one = 1;
    // Must come before the bind to have an effect on it. A failure here, as with the type of
    // service below, is logged and the bind goes ahead.
    if (param->reuse != 0 && setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
        TLOG(RTP_LOG_ERROR, "opt reuse error %d ", errno);
    }
    const int tos = rec->qos;
    const int tosRet = family == AF_INET6 ? setsockopt(sock, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof(tos))
                                          : setsockopt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
    if (tosRet != 0) {
        TLOG(RTP_LOG_ERROR, "IP_TOS error %d ", errno);
    }
    TLOG(RTP_LOG_INFO, "castType %u, IsMultiCastBindAny %u, PlantForm %d", param->castType,
         static_cast<unsigned>(IsMultiCastBindAny()), static_cast<int>(GetSystemPlantform()));
    // A socket bound to a unicast address is never handed the group's datagrams: a multicast
    // socket binds the group with the port (and so takes nothing else sent to that port).
    TransportParam bindParam = *param;
    // Only the copy is changed. param->local must keep the interface address, which is stored in
    // the record later and compared on the next call.
    if (multicast) {
        const uint16_t port = bindParam.local.sin6_port;
        bindParam.local = param->group;
        bindParam.local.sin6_port = port;
    }
    if (BindWithFallback(sock, bindParam) != 0) {
        (void)CloseSocket(sock);
        RtpComUnlock(slot);
        return 1;
    }
    TransSockAddr bound;
    // For IPv4 the system fills in only the first part of this larger structure. Zeroing the rest
    // is what lets the later memcmp on rec->local find equal addresses, provided the caller's
    // address is zero there too.
    std::memset(&bound, 0, sizeof(bound));
    socklen_t len = sizeof(bound);
    const bool known = ProcessGetScoektName(sock, reinterpret_cast<sockaddr *>(&bound), &len) == 0;
    TLOG(RTP_LOG_INFO, "TransportGetSockName iSocket=%u, pLocal->addrinfo.port=%u,sin_port=%u",
         static_cast<unsigned>(sock), PortOf(param->local), PortOf(bound));
    int nonBlocking = 1;
    const int ioRet = ProcessDeviceIoCtrl(sock, FIONBIO, &nonBlocking, sizeof(nonBlocking));
    // Unlike the options above, this one is required: without non-blocking mode the new socket is
    // closed and the call fails.
    if (ioRet != 0) {
        TLOG(RTP_LOG_ERROR, "ioctl socket %d error %d ret=%d", sock, errno, ioRet);
        (void)CloseSocket(sock);
        RtpComUnlock(slot);
        return 1;
    }
    (void)SetBuffer(sock, SO_SNDBUFFORCE, SO_SNDBUF, TRANS_SEND_BUFFER);
    // The send buffer's result is dropped, but this one is kept and decides the return value at
    // the end.
    const int rcvRet = SetBuffer(sock, SO_RCVBUFFORCE, SO_RCVBUF, TRANS_RECV_BUFFER);
    rec->mode = param->mode;
    rec->local = bound;
    if (multicast) {
        // Kept as asked with the port bound, so that the stream finds its transport again by it.
        const uint16_t port = bound.sin6_port;
        rec->local = param->local;
        rec->local.sin6_port = port;
    }
    // The caller learns the port really bound (a taken port moves the bind to another one), as
    // it does when the address was bound already.
    if (known) {
        if (PortOf(param->local) != 0 && PortOf(bound) != PortOf(param->local)) {
            TLOG(RTP_LOG_ERROR, "asked port %u taken, bound %u instead", PortOf(param->local), PortOf(bound));
        }
        param->local = rec->local;
    }
    // Copies the full size of the record's array, so param->device must be at least that large.
    // The last byte is then overwritten to guarantee a terminator.
    std::memcpy(rec->device, param->device, sizeof(rec->device));
    rec->device[sizeof(rec->device) - 1] = '\0';
    // The record takes over the descriptor only here, after the steps that can fail the call.
    // Until then the error paths close the local sock and the record keeps -1.
    rec->socket = sock;
    rec->realSocket = sock;
    rec->multicastJoined = 0;
    if (multicast) {
        const int rc = JoinGroup(sock, wanted);
        // A failed join does not fail the call: the transport keeps its bound socket, and
        // multicastJoined stays 0.
        if (rc != 0) {
            TLOG(RTP_LOG_ERROR, "Join: Socket Add Multicast failed, rc: %d", rc);
        } else {
            rec->multicastJoined = 1;
            rec->membership = wanted;
            TLOG(RTP_LOG_INFO, "add multi member success");
        }
    }
    TLOG(RTP_LOG_INFO, "Create socket %d real %d success Mode=%d LocalPort=%u", sock, sock,
         static_cast<int>(rec->mode), PortOf(bound));
    // The class in the list is multicastJoined: 0 for unicast, 1 for a joined group. The list's
    // lock is taken here while the transport is locked, so code holding the list's lock must not
    // wait for a transport.
    NetworkUpdate(transport, sock, param->option, rec->multicastJoined);
    RtpComUnlock(slot);
    return rcvRet == 0 ? 0u : static_cast<uint32_t>(rcvRet);
}

extern "C" uint32_t TransportGetRemoteAddr(uint32_t transport, TransSockAddr *out)
{
    TransLocked t(transport);
    if (!t || out == nullptr) {
        return 1;
    }
    *out = t.rec->remote;
    return 0;
}

// Stores the address without touching the socket. The traffic line falls back on it for ports that
// have neither a peer nor a send address of their own.
extern "C" uint32_t TransportSetRemoteAddr(uint32_t transport, const TransSockAddr *addr, uint32_t mode)
{
    TransLocked t(transport);
    if (!t || addr == nullptr) {
        return 1;
    }
    t.rec->remote = *addr;
    t.rec->remoteMode = mode;
    return 0;
}

// Port is an index into the record's send addresses and must be below TRANS_PORTS. The address is
// copied, so the caller's structure need not outlive the call.
extern "C" uint32_t TransportAttachTxAddr(uint32_t transport, uint32_t port, const TransSockAddr *addr)
{
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    if (addr == nullptr || port >= TRANS_PORTS) {
        TLOG(RTP_LOG_ERROR, "copy error %d", -1);
        return 1;
    }
    t.rec->txAddr[port] = *addr;
    return 0;
}

// The result is -1 both for an unknown transport and for one that is not bound. The descriptor
// stays owned by the transport, which closes it on reconfiguration or teardown.
extern "C" int TransportGetSocket(uint32_t transport)
{
    TransLocked t(transport);
    return t ? t.rec->socket : -1;
}

// Copies matching entries, at most room of them, and returns how many. The copies are a snapshot:
// once the lock is released a transport may disappear, so users lock each id again and cope with
// null.
extern "C" uint32_t TransportListNetworkInstances(NetworkInstance *out, uint32_t room, uint32_t recvMode, uint32_t cls)
{
    if (g_network == nullptr || out == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_network->lock);
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_network->count && n < room; ++i) {
        const NetworkInstance &e = g_network->entries[i];
        // Apart from the wildcard 2, receive modes are compared only as zero or non-zero, so
        // asking for 1 also returns an entry with mode 3.
        const bool modeOk = recvMode == kClassAny || (recvMode == 0) == (e.recvMode == 0);
        const bool clsOk = cls == kClassAny || e.cls == kClassAny || e.cls == cls;
        if (modeOk && clsOk) {
            out[n++] = e;
        }
    }
    return n;
}

void TransportSetNetworkChangeHook(void (*hook)())
{
    // Null switches the hook off. The release order pairs with the acquire in NetworkChanged, so
    // whatever the caller set up before this call is visible to the hook.
    g_networkChanged.store(hook, std::memory_order_release);
}

// Ages the first n entries by position, not by id. Each call adds 6, so an entry untouched for
// five calls gains 30; NetworkUpdate sets it back to 0.
extern "C" void TransportAgeNetworkInstances(uint32_t n)
{
    if (g_network == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_network->lock);
    for (uint32_t i = 0; i < n && i < g_network->count; ++i) {
        g_network->entries[i].age += kAgeStep;
    }
}

// Finds the transport bound to this local address on this device. It returns 0 and writes the id,
// or returns 1 and leaves the id as it was. The first match in list order wins.
extern "C" uint32_t TransportIsSocketAddrZero(const TransSockAddr *addr, const char *device, uint32_t *id, uint8_t any,
                                              uint32_t cls)
{
    if (addr == nullptr || id == nullptr) {
        return 1;
    }
    NetworkInstance entries[TRANS_NETWORK_MAX];
    // Works on a copy so that the list's lock is free again before a transport is locked. Holding
    // both here would reverse the order used by TransportSetLocalAddr and could deadlock.
    const uint32_t n = TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, kClassAny, cls);
    TransSockAddr wanted = *addr;
    if (any != 0 && wanted.sin6_family == AF_INET) {
        // With any set, an IPv4 search looks for a transport bound to the wildcard address on the
        // same port. Other families are searched with the address as given.
        reinterpret_cast<sockaddr_in *>(&wanted)->sin_addr.s_addr = htonl(INADDR_ANY);
    }
    for (uint32_t i = 0; i < n; ++i) {
        RtpComInstance *slot = RtpComLock(entries[i].transportId);
        if (slot == nullptr) {
            continue;
        }
        const TransportRecord *rec = RecordOf(slot);
        // The socket test leaves out transports that were listed at creation but have no bound
        // socket. The address must match in all its bytes, including port and padding.
        const bool match = rec != nullptr && rec->socket >= 0 &&
                           std::strncmp(rec->device, device != nullptr ? device : "", TRANS_DEVICE_LEN) == 0 &&
                           std::memcmp(&rec->local, any != 0 ? &wanted : addr, sizeof(TransSockAddr)) == 0;
        RtpComUnlock(slot);
        if (match) {
            *id = entries[i].transportId;
            return 0;
        }
    }
    return 1;
}

namespace {

// What the traffic line shows of a port, copied under the transport's lock.
struct LinePort {
    uint32_t instance;
    uint8_t rtcp;
    uint8_t send;
    uint32_t count;     // RxNum of a receive port, TxNum of a send port
    uint8_t stalled;    // that count did not move since the last line
    uint32_t received;
    uint32_t sent;
    uint8_t peerChanged;
    // Filled only when peerChanged is 1. The longest text is 9 characters of label, 63 of address,
    // a colon and 5 digits, 78 in all, so it fits with its terminator.
    char peer[96];
};

// Takes the instance's own lock, which is why TransportTrafficLine calls it after letting go of
// the transport. An instance that has ended in the meantime gives stream 0.
uint32_t StreamOfPort(uint32_t instance)
{
    RtpComInstance *slot = RtpComLock(instance);
    const uint32_t strmNo = slot != nullptr ? slot->strmNo : 0;
    RtpComUnlock(slot);
    return strmNo;
}

// Not a pure read: it moves lineCount and linePeer of each enabled port forward, so a call
// compares with the previous call, whether or not that one led to a printed line. The caller must
// hold the transport's lock.
void CollectLinePorts(TransportRecord *rec, const uint8_t *order, uint32_t count, bool send,
                      std::vector<LinePort> *out)
{
    for (uint32_t k = 0; k < count; ++k) {
        TrafficPort *port = rec->ports[order[k]];
        if (port == nullptr || port->enable <= 0) {
            continue;
        }
        LinePort v{};
        v.instance = port->instance;
        v.rtcp = port->type == TRANS_PORT_RTCP ? 1 : 0;
        v.send = send ? 1 : 0;
        v.count = send ? port->TxNum : port->RxNum;
        // Each direction has its own remembered count, 0 for receive and 1 for send. A count of
        // 500 last time and 500 now is stalled; 520 now is not.
        v.stalled = v.count == port->lineCount[send ? 1 : 0] ? 1 : 0;
        port->lineCount[send ? 1 : 0] = v.count;
        v.received = port->received;
        v.sent = port->sent;
        // The port's own peer comes first, then its send address, and last the transport's remote
        // address.
        const TransSockAddr &peer = port->peer != nullptr ? port->peer->addr
                                    : port->txAddr != nullptr ? *port->txAddr
                                                              : rec->remote;
        // Family 0 means no address has been set, which is not reported as a change.
        if (peer.sin6_family != 0 && std::memcmp(&peer, &port->linePeer, sizeof(peer)) != 0) {
            const ShownAddr shown(peer);
            std::snprintf(v.peer, sizeof(v.peer), "extraRmt:%s:%u", shown.ip, shown.port);
            v.peerChanged = 1;
            port->linePeer = peer;
        }
        out->push_back(v);
    }
}

} // namespace

// Builds one log line in three steps: copy the figures under the lock, form the port segments
// without it, then put the transport's totals in front. It returns 0 with an empty text when no
// port has anything to report. It does not move lineBase; TransportResetLineCounters does that,
// and without it the next line covers the longer span.
extern "C" uint32_t TransportTrafficLine(uint32_t transport, char *text, uint32_t room, uint32_t logAge)
{
    constexpr uint32_t kYoungS = 30;
    constexpr uint32_t kEveryS = 36;
    if (text == nullptr || room == 0) {
        return 0;
    }
    text[0] = '\0';
    std::vector<LinePort> ports;
    TransCounters c{};
    unsigned localPort = 0;
    std::vector<TransMuxStat> mux;
    {
        TransLocked t(transport);
        if (!t) {
            return 0;
        }
        // Counts since the last line ended.
        static_assert(sizeof(TransCounters) % sizeof(uint32_t) == 0, "counters are words");
        // Treats the counters as an array of words so that a new counter is covered without a
        // change here. Unsigned subtraction stays right across an overflow: a base of 4294967290
        // and a current value of 4 give 10.
        constexpr size_t kWords = sizeof(TransCounters) / sizeof(uint32_t);
        uint32_t now[kWords];
        uint32_t base[kWords];
        std::memcpy(now, &t.rec->counters, sizeof(now));
        std::memcpy(base, &t.rec->lineBase, sizeof(base));
        for (size_t k = 0; k < kWords; ++k) {
            now[k] -= base[k];
        }
        std::memcpy(&c, now, sizeof(c));
        localPort = ntohs(t.rec->local.sin6_port);
        CollectLinePorts(t.rec, t.rec->recvOrder, t.rec->recvCount, false, &ports);
        CollectLinePorts(t.rec, t.rec->sendOrder, t.rec->sendCount, true, &ports);
        // These packet counts are taken as stored and, unlike the counters above, are not reduced
        // by a base.
        for (const TransMuxStat &m : t.rec->muxStats) {
            if (m.packets != 0) {
                mux.push_back(m);
            }
        }
    }
    // With logAge 30 the line is young, at 36 and 72 it is periodic, and at 40 it is neither, so
    // then only stalled or notable RTP ports are reported.
    const bool young = logAge <= kYoungS;
    const bool periodic = logAge % kEveryS == 0;
    // The port texts first, without the transport's lock: the short text reads the RTCP side.
    std::vector<char> portText(room, '\0');
    char *pt = portText.data();
    bool wrote = false;
    for (const LinePort &p : ports) {
        if (p.rtcp == 0) {
            // Declared inside the loop so that each port starts with an empty text and notable 0,
            // and nothing carries over from the port before.
            char shortText[512] = {0};
            uint8_t notable = 0;
            (void)RtpPrintShortText(p.instance, shortText, sizeof(shortText), &notable);
            if (p.stalled != 0 || notable != 0 || young || periodic) {
                // The append stands before "|| wrote" for a reason: the other way round,
                // short-circuit evaluation would skip it once an earlier port had written
                // something.
                wrote = RtpUtilAppendText(pt, room, " rtp %#x %#x %s %u runC %u", StreamOfPort(p.instance),
                                          p.instance, p.send != 0 ? "tx" : "rx", p.count, c.RunCnt) != 0 ||
                        wrote;
                (void)RtpUtilAppendText(pt, room, "%s", shortText);
            }
        }
        // RTCP ports appear while young or on a periodic line. RTP ports get this segment as well,
        // but only while young, in addition to the one above.
        if ((p.rtcp == 0 && young) || (p.rtcp != 0 && (young || periodic))) {
            wrote = RtpUtilAppendText(pt, room, " rtcp %#x rx %u tx %u", p.instance, p.received, p.sent) != 0 ||
                    wrote;
            if (p.peerChanged != 0) {
                (void)RtpUtilAppendText(pt, room, " %s", p.peer);
            }
        }
    }
    if (!wrote) {
        return 0;
    }
    // RxN and TxN are the growth since the line base, while the counts in the port segments are
    // the ports' stored totals, so the two are not expected to add up.
    uint32_t n = RtpUtilAppendText(text, room, "p%u RxN %u TxN %u", localPort, c.RxNum, c.TxNum);
    // Each format must hold exactly one %u for its value. Zero values are left out, so with 3
    // receive drops and nothing else the line gains just " RxD 3".
    const struct {
        const char *format;
        uint32_t value;
    } optional[] = {{" RxD %u", c.RxDrop}, {" TxD %u", c.TxDrop}, {" EpE %u", c.EncryptErr},
                    {" DpE %u", c.DecryptErr}, {" LocE %u", c.LocE}, {" CalN %u", c.CalN},
                    {" IgN %u", c.IgN}, {" MacN %u", c.MacN}, {" SrcN %u", c.SrcN},
                    {" refN %u", c.refN}};
    for (const auto &o : optional) {
        if (o.value != 0) {
            n += RtpUtilAppendText(text, room, o.format, o.value);
        }
    }
    for (const TransMuxStat &m : mux) {
        n += RtpUtilAppendText(text, room, " %u:%u", m.id, m.packets);
    }
    // The port texts go in as an argument, not as the format, so a percent sign in them is copied
    // as it is.
    n += RtpUtilAppendText(text, room, "%s", pt);
    return n;
}

// Starts a new span for the traffic line by making the current counters its base. The counters
// themselves go on, so the totals in TransPrint are unaffected.
extern "C" uint32_t TransportResetLineCounters(uint32_t transport)
{
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    t.rec->lineBase = t.rec->counters;
    return 0;
}

extern "C" uint32_t TransportPrintNetwork(char *text, uint32_t room)
{
    if (text == nullptr || room == 0) {
        return 0;
    }
    text[0] = '\0';
    uint32_t n = RtpUtilAppendText(text, room, "\r\nNetwork Instance:\r\n");
    NetworkInstance list[TRANS_NETWORK_MAX];
    // Both filters are the wildcard, so bound and unbound transports of either class are listed.
    // Working on a copy keeps the list's lock from being held while each transport is locked.
    const uint32_t count = TransportListNetworkInstances(list, TRANS_NETWORK_MAX, 2, 2);
    for (uint32_t i = 0; i < count; ++i) {
        n += RtpUtilAppendText(text, room, "\r\nInstance:0x%lx recvMode:%s\r\n",
                               static_cast<unsigned long>(list[i].transportId),
                               list[i].recvMode != 0 ? "cycle" : "conti");
        // A transport that ended after the copy was made gives null here; its heading is already
        // written and just has no details below it.
        RtpComInstance *slot = RtpComLock(list[i].transportId);
        if (slot != nullptr) {
            // TransPrint clears the buffer it is given, so it must start at the end of the present
            // text. The check leaves it room for at least one character: with room 100 and 99
            // characters used, the details are skipped.
            const uint32_t used = static_cast<uint32_t>(std::strlen(text));
            if (used + 1u < room) {
                n += TransPrint(slot, text + used, room - used);
            }
            RtpComUnlock(slot);
        }
    }
    return n;
}
