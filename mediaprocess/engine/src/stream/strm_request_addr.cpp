// Local addresses reserved by request: a transport bound to the address on behalf of the
// engine's inner user, so that nothing else takes the port until the client releases it. Only
// transports made by a request are released by one; an address some stream's transport already
// holds is reported as it is and never torn down from here.
#include <cstring>
#include <sys/socket.h>

#include "rtp_util.h"
#include "strm_addr.h"
#include "strm_model.h"
#include "strm_task.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"

namespace {

// Masked passes this size on, so each buffer given to it must have exactly this length.
constexpr uint32_t kMaskedLen = 64;
// Reserving and freeing look an address up with the same class, so that a free finds what a
// request made.
constexpr uint32_t kAnyClass = 2;

// The transports made by requests, in the order they were made; guarded by the stream lock.
uint32_t g_occupied[STRM_ATTACHED_QUEUES];
// The first g_occupiedNum entries are in use, without gaps; a release closes its gap to keep it
// so.
uint32_t g_occupiedNum = 0;

// The socket address of the record's RTP text and port; false for text that is no address or
// names the all-zero one.
bool FillAddress(const MediaProcessAddr &addr, TransSockAddr *out)
{
    std::memset(out, 0, sizeof(*out));
    char ip[MEDIAPROCESS_ADDR_TEXT_LEN];
    std::memcpy(ip, addr.rtpAddr, sizeof(ip));
    // The field may be filled to its last byte without a terminator, so the copy is ended by force
    // before it is read as text.
    ip[sizeof(ip) - 1] = '\0';
    return RtpUtilFillSockAddr(out, ip, addr.rtpPort) == 0 && out->sin6_family != 0;
}

// The buffer must hold TRANS_DEVICE_LEN bytes and is zeroed first, which also supplies the
// terminator. A name too long to fit leaves it empty instead of cut short, since a cut name could
// match another device.
void DeviceOf(const MediaProcessAddr &addr, char *device)
{
    std::memset(device, 0, TRANS_DEVICE_LEN);
    const size_t len = strnlen(addr.dev, sizeof(addr.dev));
    if (len >= TRANS_DEVICE_LEN) {
        STRM_ERR("strcpy_s bindDevice fail");
        return;
    }
    std::memcpy(device, addr.dev, len);
}

// Gives the filtered form of the address for the log lines, so the raw text is not written there.
void Masked(const MediaProcessAddr &addr, char *text)
{
    char ip[MEDIAPROCESS_ADDR_TEXT_LEN];
    std::memcpy(ip, addr.rtpAddr, sizeof(ip));
    ip[sizeof(ip) - 1] = '\0';
    MediaIpAdapterFilterIpStr(ip, text, kMaskedLen);
}

// Returns -1 for a transport no request made. The caller must hold the stream lock for as long as
// it uses the index.
int32_t OccupiedIndex(uint32_t transport)
{
    for (uint32_t i = 0; i < g_occupiedNum; ++i) {
        if (g_occupied[i] == transport) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

uint32_t CreateTransportByRequestAddr(const MediaProcessAddr &in, MediaProcessAddr *out)
{
    TransSockAddr local;
    if (!FillAddress(in, &local)) {
        STRM_ERR("CreateTransportByRequestAddr fill address error");
        return 1;
    }
    char device[TRANS_DEVICE_LEN];
    DeviceOf(in, device);
    char masked[kMaskedLen];
    Masked(in, masked);
    // Held from the lookup to the entry in the table, so two requests for one address cannot both
    // find it unused.
    StrmLock guard;
    uint32_t existing = 0;
    // A result of 0 means the address is already held. The request succeeds without a new table
    // entry, also when an earlier request made the transport; there is no reference count, so one
    // free releases it for both requesters.
    if (TransportIsSocketAddrZero(&local, device, &existing, 0, kAnyClass) == 0) {
        std::memcpy(out, &in, sizeof(*out));
        STRM_INFO("CreateTransportByRequestAddr transport exist, %s:%d", masked, static_cast<int>(in.rtpPort));
        return 0;
    }
    // Tested before anything is created, so a full table leaves nothing to undo.
    if (g_occupiedNum >= STRM_ATTACHED_QUEUES) {
        STRM_ERR("CreateTransportByRequestAddr Create transport error");
        return 1;
    }
    uint32_t userId = 0;
    if (StreamInitStrmUser(STRM_APP_PROCESS_INNER, &userId) != 0) {
        STRM_ERR("CreateTransportByRequestAddr init mediaProcess inner user error");
        return 1;
    }
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("CreateTransportByRequestAddr get process inner error");
        return 1;
    }
    // The transport is made on the inner user's first session and shares that session's lock.
    StrmSession *session = &user->sessions[0];
    uint32_t transport = 0;
    if (RtpCreateInstance(session, session->lock, RTP_COM_TYPE_TRANSPORT, 0, &transport, 0, 0) != 0) {
        STRM_ERR("CreateTransportByRequestAddr Create transport error");
        return 1;
    }
    TransportParam param;
    std::memset(&param, 0, sizeof(param));
    param.local = local;
    param.reuse = 1;
    param.portMin = in.portRangeMin;
    param.portMax = in.portRangeMax;
    std::memcpy(param.device, device, sizeof(param.device));
    if (TransportSetLocalAddr(transport, &param) != 0) {
        STRM_ERR("CreateTransportByRequestAddr transport setlocaladdr error");
        // The transport is not in the table yet, so it has to be destroyed here or nothing would
        // release it.
        RtpDestoryInstance(&transport);
        return 1;
    }
    std::memcpy(out, &in, sizeof(*out));
    // With a port range the bound port may differ from the one asked for. The client has to use
    // the port in out, also when it frees the address.
    out->rtpPort = StrmTransportBoundPort(transport, in.rtpPort);
    // Entered only once the address is set, so each entry stands for a transport that was bound.
    g_occupied[g_occupiedNum++] = transport;
    STRM_INFO("CreateTransportByRequestAddr transport occupy %s:%d", masked, static_cast<int>(out->rtpPort));
    return 0;
}

} // namespace

uint32_t StrmRequestedAddrCount()
{
    StrmLock guard;
    return g_occupiedNum;
}

void StrmReleaseRequestedAddrs()
{
    StrmLock guard;
    // The entries are destroyed first and the count reset after, all under one lock, so no request
    // sees a half-emptied table.
    for (uint32_t i = 0; i < g_occupiedNum; ++i) {
        RtpDestoryInstance(&g_occupied[i]);
    }
    g_occupiedNum = 0;
}

extern "C" {

uint32_t MediaProcessRequsetLocalAddr(const MediaProcessAddr *in, MediaProcessAddr *out)
{
    if (in == nullptr || out == nullptr) {
        return 1;
    }
    // The device text is copied and terminated for the log line alone; the request itself works
    // from the original record.
    char device[MEDIAPROCESS_ADDR_TEXT_LEN];
    std::memcpy(device, in->dev, sizeof(device));
    device[sizeof(device) - 1] = '\0';
    STRM_INFO("MediaProcessRequsetLocalAddr in port:%u! deviceName %s", in->rtpPort, device);
    if (!StrmTaskIsRunning()) {
        STRM_ERR("no task run");
        return 1;
    }
    return CreateTransportByRequestAddr(*in, out);
}

uint32_t MediaProcessFreeLocalAddr(const MediaProcessAddr *addr)
{
    if (addr == nullptr) {
        return 1;
    }
    char device[TRANS_DEVICE_LEN];
    char text[MEDIAPROCESS_ADDR_TEXT_LEN];
    std::memcpy(text, addr->dev, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    STRM_INFO("MediaProcessFreeLocalAddr in port:%u! deviceName %s", addr->rtpPort, text);
    if (!StrmTaskIsRunning()) {
        STRM_ERR("DestroyTransportByRequestAddr no task run");
        return 1;
    }
    StrmLock guard;
    // With no reservations there is nothing a free may release, so the lookup is skipped.
    if (g_occupiedNum == 0) {
        STRM_ERR("DestroyTransportByRequestAddr no occupy");
        return 1;
    }
    TransSockAddr local;
    if (!FillAddress(*addr, &local)) {
        STRM_ERR("DestroyTransportByRequestAddr fill address error");
        return 1;
    }
    // Built the same way as for the request, so the lookup compares the same device name.
    DeviceOf(*addr, device);
    uint32_t transport = 0;
    if (TransportIsSocketAddrZero(&local, device, &transport, 0, kAnyClass) != 0) {
        return 1;
    }
    // A transport some stream made is that stream's to release.
    const int32_t index = OccupiedIndex(transport);
    if (index < 0) {
        STRM_ERR("DestroyTransportByRequestAddr no occupy");
        return 1;
    }
    RtpDestoryInstance(&g_occupied[index]);
    // Closes the gap and keeps the order: with 5 entries and index 1, the 3 after it move down by
    // one. For the last entry the length is 0.
    std::memmove(&g_occupied[index], &g_occupied[index + 1],
                 (g_occupiedNum - static_cast<uint32_t>(index) - 1u) * sizeof(g_occupied[0]));
    g_occupiedNum -= 1;
    char masked[kMaskedLen];
    Masked(*addr, masked);
    STRM_INFO("DestroyTransportByRequestAddr free transport, %s:%d. cur occupy num %u", masked,
              static_cast<int>(addr->rtpPort), g_occupiedNum);
    return 0;
}

} // extern "C"
