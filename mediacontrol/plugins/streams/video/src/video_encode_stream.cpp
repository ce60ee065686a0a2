/*
 * Runs the sending side of a video stream: a capture source feeds a video encoder, whose output
 * goes through a queue to an RTP channel. One of the CreateController overloads builds the three
 * controls, ConnectEnc2Rtp joins encoder and channel, and Start brings them up; UpdateSource can
 * swap the source later. While the stream runs, the channel's Recv events travel the other way,
 * and key frame, bit rate and loss reports end as calls on the encoder's codec interface.
 */
#include "video_encode_stream.h"

#include <cstring>
#include <memory>

#include "media_system_event.h"
#include "rtp_channel_interface.h"
#include "stream_frame.h"
#include "video_codec_interface.h"

namespace {

const char *const kUnit = "VideoEncodeStream";

constexpr int kRtpSend = 1;
constexpr int kVideoChannel = 1;
constexpr int kVideoCodecFlags = 35;

// Compares whole type words, so the low 16 bits must already be zero: 0x1190000 is accepted and
// 0x1190003 is not.
bool AcceptedSource(unsigned sourceType)
{
    switch (sourceType) {
    case DEVICE_CAMERA:
    case DEVICE_VIDEO_SOURCE:
    case DEVICE_SCREEN_IN:
    case 0x1190000u: // the external capture input
        return true;
    default:
        return false;
    }
}

// The cast is unchecked, so pass only the encoder's control, or null, which gives null back.
VideoCodecInterface *CodecOf(MediaControl *control)
{
    return control != nullptr ? static_cast<VideoCodecInterface *>(control->Interfaces()) : nullptr;
}

RtpInterface *RtpOf(MediaControl *control)
{
    return control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
}

} // namespace

VideoEncodeStream::VideoEncodeStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}

VideoEncodeStream::~VideoEncodeStream() = default;

// Takes a full device id and derives the type from its upper half: 0x1190003 gives type 0x1190000,
// and the chain is built with both values.
int VideoEncodeStream::CreateController(unsigned deviceId)
{
    const unsigned sourceType = deviceId & 0xFFFF0000u;
    if (!AcceptedSource(sourceType)) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Not support sourceType: %#x, %#x.", sourceType, deviceId);
        return -1;
    }
    return CreateChain(sourceType, deviceId);
}

// Takes a bare source type and builds the chain with device id 0. Only the argument's signedness
// separates the two overloads, so a device id held in an int lands here and is rejected if its low
// 16 bits are not zero.
int VideoEncodeStream::CreateController(int sourceType)
{
    if (!AcceptedSource(static_cast<unsigned>(sourceType))) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Not support sourceType: %d.", sourceType);
        return -1;
    }
    return CreateChain(static_cast<unsigned>(sourceType), 0);
}

// Builds the source, encoder and channel in that order, then sets the channel up for sending and
// registers this stream for its events. The type must have passed AcceptedSource.
int VideoEncodeStream::CreateChain(unsigned sourceType, unsigned deviceId)
{
    if (CreateControl(static_cast<int>(sourceType), deviceId) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Source device create failed, streamId %#x.", StreamId());
        return -1;
    }
    if (CreateControl(static_cast<int>(kMediaVideoEnc), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Video encoder create failed, streamId %#x.", StreamId());
        return -1;
    }
    if (CreateControl(static_cast<int>(kMediaChannelRtp), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "rtp channel create failed, streamId %#x.", StreamId());
        return -1;
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    RtpInterface *rtp = RtpOf(rtpControl);
    if (rtp == nullptr) {
        return -1;
    }
    rtp->SetDirection(kRtpSend);
    rtp->SetChannelType(kVideoChannel);
    Listen(*rtpControl);
    return 0;
}

// The channel, as the consumer, creates the queue, so Start and Stop switch it on that control and
// Release destroys it there. CreateController must have succeeded before.
int VideoEncodeStream::ConnectEnc2Rtp()
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectEnc2Rtp", kUnit, "get video enc control failed.");
        return -1;
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "ConnectEnc2Rtp", kUnit, "get rtp control failed.");
        return -1;
    }
    if (rtpControl->CreateQueue(queEnc2Rtp) != 0) {
        STREAM_LOG(ERROR, "ConnectEnc2Rtp", kUnit, "Create queue %#x failed, streamId %#x.", queEnc2Rtp, StreamId());
        return -1;
    }
    stream_frame::ConnectThroughChannel(*encoder, *rtpControl, queEnc2Rtp);
    return 0;
}

// Starts the channel, then the source, and the encoder last, once both of its neighbours are up.
// The queue is activated only after all three have started.
int VideoEncodeStream::Start()
{
    MediaControl *source = GetInput();
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get video enc control failed.");
        return -1;
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get rtp control failed.");
        return -1;
    }
    bool failed = true;
    if (source == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "start get videoInPort failed!");
    } else if (rtpControl->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "Rtp start failed, streamId %#x.", StreamId());
    } else if (source->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "VideoInPort start failed, streamId %#x.", StreamId());
    } else {
        // The encoder is tied to the current source before it starts; a source swapped while the
        // stream was stopped is picked up here.
        VideoCodecInterface *codec = CodecOf(encoder);
        if (codec != nullptr) {
            (void)codec->ConnectCodec(*source);
        }
        if (encoder->OnStart(this) != 0) {
            STREAM_LOG(ERROR, "Start", kUnit, "Video encoder start failed, streamId %#x.", StreamId());
        } else {
            failed = false;
        }
    }
    // One exit for all start failures: Stop takes down whatever had started. With no source, Stop
    // returns early, but then nothing had been started either.
    if (failed) {
        STREAM_LOG(ERROR, "Start", kUnit, "Video encode stream start failed, streamId %#x.", StreamId());
        (void)Stop();
        return -1;
    }
    rtpControl->ActivateQueue(queEnc2Rtp, true);
    tagVyraOmDevmPwrState power{};
    // The struct starts zeroed, so a state of 0 means something only after the query has returned
    // 0; the order of the two tests matters.
    if (MediaDevmLowPwrGetCurState(&power) == 0 && power.state == 0) {
        (void)MediaDevmLowPwrWakeup();
    }
    RunStatusNotify(RUNNING);
    return 0;
}

// Looks up all three controls before it stops any, so a missing one gives -1 with nothing stopped
// and the status unchanged. Otherwise they stop in the direction of the data: source, encoder,
// channel.
int VideoEncodeStream::Stop()
{
    MediaControl *source = GetInput();
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "Stop", kUnit, "get video enc control failed.");
        return -1;
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "Stop", kUnit, "get rtp control failed.");
        return -1;
    }
    if (source == nullptr) {
        STREAM_LOG(ERROR, "Stop", kUnit, "stop get videoInPort failed!");
        return -1;
    }
    (void)source->OnStop(this);
    (void)encoder->OnStop(this);
    (void)rtpControl->OnStop(this);
    rtpControl->ActivateQueue(queEnc2Rtp, false);
    RunStatusNotify(STOP);
    return 0;
}

int VideoEncodeStream::Release()
{
    // The result of Stop is ignored, so the teardown goes on even when a control is missing.
    if (RunStatus() != STOP) {
        STREAM_LOG(INFO, "Release", kUnit, "stream [%#x] has not been stopped", StreamId());
        (void)Stop();
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl != nullptr && queEnc2Rtp != 0) {
        rtpControl->DestoryQueue(queEnc2Rtp);
    }
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    MediaControl *source = GetInput();
    if (encoder != nullptr && source != nullptr && source != encoder) {
        encoder->DisconnectQueue(queEnc2Rtp, *source);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

// Replaces the capture source in place. Asking for the device already in use gives 0 without
// touching the codec or notifying anyone.
int VideoEncodeStream::UpdateSource(unsigned deviceId)
{
    MediaControl *source = GetInput();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "UpdateSource", kUnit, "get source controll failed");
        return -1;
    }
    // Only the lowest digit of the top byte is tested: 0x01190003 masks to 0x01000000 and passes,
    // while 0x141e0000 masks to 0x04000000 and is refused.
    if ((deviceId & 0x0F000000u) != 0x01000000u) {
        STREAM_LOG(WARN, "UpdateSource", kUnit, "sourceDeviceId %#x is not device", deviceId);
        return -1;
    }
    // Read before UpdateControl replaces the source, because SourceUpdateNotify needs the old id
    // as well as the new one.
    const unsigned oldDevice = source->GetDeviceId();
    if (oldDevice != 0xFFFFFFFFu && oldDevice == deviceId) {
        STREAM_LOG(WARN, "UpdateSource", kUnit, "new deviceId is the same as old %#x", deviceId);
        return 0;
    }
    MediaControl *updated = UpdateControl(static_cast<int>(deviceId & 0xFFFF0000u), deviceId, *source);
    if (updated == nullptr) {
        STREAM_LOG(ERROR, "UpdateSource", kUnit, "create and update source controll failed");
        return -1;
    }
    VideoCodecInterface *codec = CodecOf(GetControl(static_cast<int>(kMediaVideoEnc)));
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "UpdateSource", kUnit, "get video enc interface failed.");
        return -1;
    }
    // A running or suspended encoder has to be tied to the new source now; in other states Start
    // does it.
    if (RunStatus() == RUNNING || RunStatus() == SUSPEND) {
        (void)codec->ConnectCodec(*updated);
    }
    SourceUpdateNotify(oldDevice, updated->GetDeviceId());
    STREAM_LOG(INFO, "UpdateSource", kUnit, "stream[%#x] update source success, targetDeviceId[%#x]", StreamId(),
               deviceId);
    return 0;
}

// Observers are told first, so they hear of the request even when the encoder or its interface
// cannot be found.
void VideoEncodeStream::RecvIframeRequest(MediaControl &)
{
    stream_frame::TellObservers(*this, [this](StreamNotify &observer) { observer.KeyFrameRequest(*this); });
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "RecvIframeRequest", kUnit, "videoControl is nullptr");
        return;
    }
    VideoCodecInterface *codec = CodecOf(encoder);
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "RecvIframeRequest", kUnit, "vcInterface is nullptr");
        return;
    }
    codec->FocreKeyFrame();
}

namespace {

// Copies the flows in order into the type that observers take. The unnamed namespace keeps it
// apart from the function of the same name in video_decode_stream.cpp.
std::vector<StreamFlowInfo> StreamFlows(const std::vector<RtpFlowInfo> &flows)
{
    std::vector<StreamFlowInfo> out;
    out.reserve(flows.size());
    for (const RtpFlowInfo &flow : flows) {
        out.push_back(StreamFlowInfo{flow.ssrc, flow.bitRate, flow.name});
    }
    return out;
}

} // namespace

void VideoEncodeStream::RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &flows)
{
    const std::vector<StreamFlowInfo> list = StreamFlows(flows);
    stream_frame::TellObservers(*this, [this, &list](StreamNotify &observer) { observer.FlowRequest(*this, list); });
}

void VideoEncodeStream::RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &)
{
    STREAM_LOG(INFO, "RecvFlowIndication", kUnit, "RecvFlowIndication notify");
}

// Applies a rate asked for by the channel, up to and including originBitRate. With an origin of
// 2000, a request for 1500 is set, a later 2000 is set again, and 2500 is ignored. An origin of 0
// or a rate equal to the current one changes nothing.
void VideoEncodeStream::RecvReduceSendBitRate(MediaControl &, uint32_t bitRate)
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "RecvReduceSendBitRate", kUnit, "videoControl is nullptr");
        return;
    }
    VideoCodecInterface *codec = CodecOf(encoder);
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "RecvReduceSendBitRate", kUnit, "vcInterface is nullptr");
        return;
    }
    std::unique_ptr<Parameters> set = codec->CreateParam();
    if (set == nullptr) {
        return;
    }
    const int filled = codec->UpdateFromVideoCodec(*set);
    // The codec's interface hands out its own parameter kind.
    auto &params = static_cast<VideoCodecParameters &>(*set);
    if (params.originBitRate == 0 || params.originBitRate < bitRate) {
        return;
    }
    if (filled != 0) {
        STREAM_LOG(ERROR, "RecvReduceSendBitRate", kUnit, "UpdateFromVideoCodec failed");
        return;
    }
    if (params.bitRate == bitRate) {
        return;
    }
    // The set just read is reused for the request, so the comparisons above must come before
    // Clear. Resize precedes Set, and kBitRate is the only flag set before the codec gets it.
    params.Clear();
    params.Resize(kVideoCodecFlags);
    params.bitRate = bitRate;
    params.Set(VideoCodecCapability::kBitRate);
    (void)codec->SetCodecParam(params);
}

// The block must hold at least eight readable bytes, two 32-bit words. memcpy reads them whatever
// the alignment of the pointer.
void VideoEncodeStream::RecvAdjustFec(MediaControl &, const void *block)
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "RecvAdjustFec", kUnit, "control is nullptr");
        return;
    }
    VideoCodecInterface *codec = CodecOf(encoder);
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "RecvAdjustFec", kUnit, "inter is nullptr");
        return;
    }
    // Both words go on: the loss rate and the longest run of losses, which the stronger FEC
    // schemes weigh as well.
    uint32_t fecInfo[2];
    std::memcpy(fecInfo, block, sizeof fecInfo);
    // The array lives on this stack frame, so its address is good only until the method returns.
    codec->SetRemotePktLost(fecInfo);
}

// The format pads each number to 13 columns: 0x21 is followed by nine spaces, and 0 prints without
// the 0x prefix.
std::string VideoEncodeStream::PrintStream()
{
    return stream_frame::PrintBlock("Video Encoder Stream",
                                    "streamId: %#-13x streamType: %#-13x queEnc2Rtp: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), queEnc2Rtp,
                                    RunStatusString().c_str());
}
