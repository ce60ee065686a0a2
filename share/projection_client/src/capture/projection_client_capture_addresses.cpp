/*
 * The share streams' RTP addresses: the local address and port the streams send from, the
 * device's port, and the local port taken and given back.
 */

#include "projection_client_capture_stream_internal.h"

using namespace capture_stream;

namespace capture_stream {

// The addresses and ports are copied in one hold of textLock, so the caller gets a local and a
// remote pair that belong together. When there is no global manager the result is false and *out
// stays untouched.
bool GetAddresses(Addresses *out)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(h->textLock);
    // strnlen stops at the size of the array, so a text that fills it without a terminator is not
    // read past its end.
    out->local.assign(h->localAddr, strnlen(h->localAddr, sizeof(h->localAddr)));
    out->remote.assign(h->connectAddr.addrText, strnlen(h->connectAddr.addrText, sizeof(h->connectAddr.addrText)));
    out->localPort = h->localRtpPort;
    out->remotePort = h->remoteRtpPort;
    return true;
}

}  // namespace capture_stream

// Builds the address document once and hands the same text to each open stream. The audio stream
// gets it whether or not a share is running; video and mouse get it only in the sending state. A
// stream that refuses it is logged and the loop goes on to the next.
void ProjectionUpdateLocalRTPAddress(void)
{
    Addresses addr;
    if (!GetAddresses(&addr)) {
        PC_LOGE("ProjectionClientGetHttpsClientGlbMngr fail!");
        return;
    }
    const std::string text = ProjectionClientDocText(ProjectionClientLocalAddressDoc(addr.local, addr.localPort));
    const bool sharing = GetAirStatus() == PROJECTION_C_STATUS_SEND;
    // Audio has to stay first: outside a share the loop ends at the first other kind, so an audio
    // entry placed later would not be reached.
    const uint32_t kinds[3] = {WIRELESS_AUDIO, WIRELESS_VIDEO, WIRELESS_MOUSE};
    for (uint32_t kind : kinds) {
        if (kind != WIRELESS_AUDIO && !sharing) {
            break;
        }
        const uint32_t id = ProjectionClientGetStreamId(kind);
        if (id == MEDIA_ID_NONE) {
            continue;
        }
        const int ret = VyraMediaStreamSetParam(id, MEDIA_PARAM_RTP_CHANNEL, text.c_str());
        if (ret != 0) {
            PC_LOGE("ProjectionUpdateLocalRTPAddress %#x failed[%d]!", id, ret);
        }
    }
    if (!sharing) {
        PC_LOGI("ProjectionUpdateLocalRTPAddress not in projectio");
        return;
    }
    char masked[PROJECTION_ADDR_TEXT_LEN] = {0};
    (void)ProjectionClientMaskAddressForLog(addr.local.c_str(), static_cast<uint32_t>(addr.local.size()), masked,
                                            sizeof(masked));
    PC_LOGI("ProjectionUpdateLocalRTPAddress %s!", masked);
}

// Stores the device's new RTP port and applies it again to each open share stream. An unchanged
// port returns early, so the streams are not set a second time.
void ProjectionClientResetRemoteRtpPort(uint32_t port)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("App gets httpGlbMngr failed.");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        if (h->remoteRtpPort == port) {
            PC_LOGI("Current rtp port %u is the same with remote port app wants to reset.", port);
            return;
        }
        h->remoteRtpPort = port;
    }
    // textLock is already released here, so it is not held while the streams are set. One failing
    // stream turns ret to 1 for the log, but the others are still set.
    uint32_t ret = 0u;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        const uint32_t kinds[3] = {WIRELESS_AUDIO, WIRELESS_VIDEO, WIRELESS_MOUSE};
        for (uint32_t kind : kinds) {
            ChannelParams *c = ProjectionClientShareChannel(s, kind);
            if (c->streamId != MEDIA_ID_NONE && ProjectionClientSetStreamRtpParam(kind, c) != 0u) {
                ret = 1u;
            }
        }
    });
    PC_LOGI("reset remote port %u ret %d", port, static_cast<int>(ret));
}

// Asks the media service for a port on the local address, giving MEDIA_LOCAL_PORT_LOW as the port
// of the request, and stores the port of the answer. On failure localRtpPort keeps its earlier
// value. The address is copied first, so textLock is not held during the service call.
uint32_t ProjectionClientRequestLocalRtpPort(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("get http param fail");
        return 1u;
    }
    std::string local;
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        local.assign(h->localAddr, strnlen(h->localAddr, sizeof(h->localAddr)));
    }
    VyraMediaLocalAddress request{};
    ProjectionClientLocalAddressRecord(local.c_str(), static_cast<uint16_t>(MEDIA_LOCAL_PORT_LOW), &request);
    VyraMediaLocalAddress answer{};
    const int ret = VyraMediaRequestLocalAddress(&request, &answer);
    if (ret != 0) {
        PC_LOGE("VyraMediaRequestLocalAddress failed, ret %d", ret);
        return 1u;
    }
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        h->localRtpPort = answer.rtpPort;
    }
    PC_LOGI("update local rtp port to %u", static_cast<uint32_t>(answer.rtpPort));
    return 0u;
}

// Gives back the port in localRtpPortInUse, where a negative value means that none is taken.
void ProjectionClientFreeLocalRtpPort(void)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        PC_LOGE("get http param fail");
        return;
    }
    const int32_t port = h->localRtpPortInUse.load();
    if (port < 0) {
        PC_LOGI("port invalid");
        return;
    }
    std::string local;
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        local.assign(h->localAddr, strnlen(h->localAddr, sizeof(h->localAddr)));
    }
    VyraMediaLocalAddress record{};
    ProjectionClientLocalAddressRecord(local.c_str(), static_cast<uint16_t>(port), &record);
    const int ret = VyraMediaFreeLocalAddress(&record);
    PC_LOGI("free local port %u, ret %d", static_cast<uint32_t>(port), ret);
    // Set to -1 whatever the service answered, so a second call ends at the check above instead of
    // freeing the port again.
    h->localRtpPortInUse.store(-1);
}
