// The server's stream observer: what streams report becomes media events with JSON payloads.
#include "media_config.h"
#include "media_http.h"
#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_stream.h"

namespace {
// Translates the callbacks of media streams into JSON events. Each callback builds a payload, in
// most cases starting from the stream id, and hands it to Publish, which serializes it and passes
// it to MediaSrvNotifySubscriber. One process-wide observer serves the streams, so a callback
// tells them apart only by its stream argument. Flow requests also depend on the device's
// configured role, which can hold the event back or forward the bandwidth to other screens first.
const char *const kFile = "StreamNotifyImpl";
const char *const kTerminalRoleKey = "DEVM.DEVICE.TERMINALROLE";

// The length counts the terminator, so a subscriber can read the payload as a C string.
void Publish(VyraMediaEvent event, const MediaJson &payload)
{
    std::string text = payload.ToStyledString();
    MediaSrvNotifySubscriber(event, text.c_str(), static_cast<unsigned>(text.size() + 1));
}

MediaJson StreamIdPayload(IMediaStream &stream)
{
    MediaJson payload;
    payload["streamId"] = MediaJson(stream.StreamId());
    return payload;
}

// The key for the address is a parameter because the two flow events spell it differently:
// RemoteIp in the indication and remoteIp in the request. Subscribers that read these keys depend
// on the exact spelling.
MediaJson FlowArray(const std::vector<StreamFlowInfo> &flows, const char *addressKey)
{
    MediaJson array;
    for (const StreamFlowInfo &flow : flows) {
        MediaJson item;
        item["ssrc"] = MediaJson(flow.ssrc);
        item["rate"] = MediaJson(flow.rate);
        item[addressKey] = MediaJson(flow.remoteIp);
        array.Append(item);
    }
    return array;
}
} // namespace

StreamNotifyImpl &MediaStreamObserver()
{
    static StreamNotifyImpl observer;
    return observer;
}

namespace {
// Made when the library is loaded, before any stream can be created.
[[maybe_unused]] StreamNotifyImpl &g_observer = MediaStreamObserver();
} // namespace

void StreamNotifyImpl::OnRunStatus(IMediaStream &stream, IMediaStream::State state)
{
    MediaJson payload = StreamIdPayload(stream);
    payload["status"] = MediaJson(static_cast<int>(state));
    Publish(VYRA_MEDIA_EVT_STREAM_RUN_STATUS, payload);
    // Quit comes after Publish, so the DESTORY status is sent out before the stream is given up
    // here.
    if (state == IMediaStream::DESTORY) {
        Quit(stream);
    }
}

void StreamNotifyImpl::OnSourceUpdate(IMediaStream &stream, uint32_t sourceDevice, uint32_t targetDevice)
{
    MediaJson payload;
    payload["streamType"] = MediaJson(stream.StreamType());
    payload["streamId"] = MediaJson(stream.StreamId());
    payload["sourceDevice"] = MediaJson(sourceDevice);
    payload["targetDevice"] = MediaJson(targetDevice);
    Publish(VYRA_MEDIA_EVT_SOURCE_CHANGE, payload);
}

void StreamNotifyImpl::FirRequest(IMediaStream &stream)
{
    Publish(VYRA_MEDIA_EVT_STREAM_FIR, StreamIdPayload(stream));
}

// Publishes the same event and payload as FirRequest, so subscribers cannot tell the two apart;
// only the log line shows which one it was.
void StreamNotifyImpl::FrashFrameRequest(IMediaStream &stream)
{
    Publish(VYRA_MEDIA_EVT_STREAM_FIR, StreamIdPayload(stream));
    MEDIA_SRV_LOG(INFO, "FrashFrameRequest", kFile, "FrashFrameRequest streamid %x", stream.StreamId());
}

void StreamNotifyImpl::FlowIndication(IMediaStream &stream, std::vector<StreamFlowInfo> flows)
{
    // front() below is undefined on an empty vector, so this check has to come first.
    if (flows.empty()) {
        MEDIA_SRV_LOG(ERROR, "FlowIndication", kFile, "flows is empty");
        return;
    }
    MediaJson payload = StreamIdPayload(stream);
    // The bandwidth here is the rate of the first flow, not a sum as in FlowRequest: flows of 1000
    // and 500 give 1000 here and 1500 there.
    payload["bandwidth"] = MediaJson(flows.front().rate);
    payload["flowArray"] = FlowArray(flows, "RemoteIp");
    Publish(VYRA_MEDIA_EVT_STREAM_FLOW_IND, payload);
}

void StreamNotifyImpl::RateLimit(IMediaStream &stream, uint32_t recvTotalBandwidth)
{
    MediaJson payload = StreamIdPayload(stream);
    payload["recvTotalBandwidth"] = MediaJson(recvTotalBandwidth);
    Publish(VYRA_MEDIA_EVT_STREAM_RATE_LIMIT, payload);
}

void StreamNotifyImpl::FlowRequest(IMediaStream &stream, std::vector<StreamFlowInfo> flows)
{
    if (flows.empty()) {
        MEDIA_SRV_LOG(ERROR, "FlowRequest", kFile, "flows is empty");
        return;
    }
    // Unsigned, so an overflow is well defined: 4294967000 plus 500 gives 204.
    uint32_t bandwidth = 0;
    for (const StreamFlowInfo &flow : flows) {
        bandwidth += flow.rate;  // wraps like the 32-bit sum the peers expect
    }
    MediaJson payload = StreamIdPayload(stream);
    payload["flowArray"] = FlowArray(flows, "remoteIp");
    payload["bandwidth"] = MediaJson(bandwidth);
    // The role is read on each request, so a changed setting applies from the next one. Roles 2
    // and 3 publish nothing, role 1 first sends the summed bandwidth to screens 1 and 2, and other
    // values go straight to Publish.
    int role = MediaConfigGetIntValue(kTerminalRoleKey);
    if (role == 2 || role == 3) {
        return;  // the side screens follow the middle one
    }
    if (role == 1) {
        int type = stream.StreamType();
        if (MediaHttpSendTripleScreenMidFlowControl(1, bandwidth, type) != 0) {
            MEDIA_SRV_LOG(ERROR, "FlowRequest", kFile, "Failed set FlowControl for left screens");
        }
        if (MediaHttpSendTripleScreenMidFlowControl(2, bandwidth, type) != 0) {
            MEDIA_SRV_LOG(ERROR, "FlowRequest", kFile, "Failed set FlowControl for right screens");
            return;
        }
        MEDIA_SRV_LOG(INFO, "FlowRequest", kFile, "Successfully end set FlowControl for left or right screens");
    }
    Publish(VYRA_MEDIA_EVT_STREAM_FLOW_REQ, payload);
}

void StreamNotifyImpl::PreviewStatus(IMediaStream &stream, bool runStatus)
{
    int type = stream.StreamType();
    // Only these two stream types have a preview to report; for others the call is logged and no
    // event goes out. The casts let the signed type be compared with unsigned constants.
    if (static_cast<uint32_t>(type) != kStreamLocalDisplay && static_cast<uint32_t>(type) != kStreamVideoLocalLoopback) {
        MEDIA_SRV_LOG(ERROR, "PreviewStatus", kFile, "Input streamType:0x%x is error!", static_cast<unsigned>(type));
        return;
    }
    MEDIA_SRV_LOG(INFO, "PreviewStatus", kFile, "PreviewStatus streamType:0x%x, runStatus:%d.",
                  static_cast<unsigned>(type), runStatus ? 1 : 0);
    MediaJson payload;
    payload["previewStatus"] = MediaJson(runStatus);
    payload["previewType"] = MediaJson(type);
    payload["screenId"] = MediaJson(0);
    payload["isGuiScreen"] = MediaJson(1);
    Publish(VYRA_MEDIA_EVT_PREVIEW, payload);
}

void StreamNotifyImpl::CaptureArea(IMediaStream &stream, StreamRect area)
{
    int type = stream.StreamType();
    // Accepts the two mouse stream types only. The payload carries just width and height, without
    // the stream id, so subscribers cannot see which stream reported the area.
    if (static_cast<uint32_t>(type) != kStreamMouseDec && static_cast<uint32_t>(type) != kStreamMouseDataDec) {
        MEDIA_SRV_LOG(ERROR, "CaptureArea", kFile, "Input streamType:%#x is error!", static_cast<unsigned>(type));
        return;
    }
    MEDIA_SRV_LOG(INFO, "CaptureArea", kFile, "streamType:%#x, width:%d, height:%d.", static_cast<unsigned>(type),
                  area.width, area.height);
    MediaJson payload;
    payload["width"] = MediaJson(area.width);
    payload["height"] = MediaJson(area.height);
    Publish(VYRA_MEDIA_EVT_MOUSE_DISPLAY, payload);
}
