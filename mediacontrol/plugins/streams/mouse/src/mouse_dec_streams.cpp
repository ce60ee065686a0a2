#include <cstdio>
#include <memory>
#include <mutex>

#include "mouse_codec_interface.h"
#include "mouse_streams.h"
#include "rtp_channel_interface.h"
#include "stream_frame.h"

namespace {

const char *const kDecUnit = "MouseDecStream";
const char *const kDataUnit = "MouseDataDecStream";

constexpr int kRtpRecv = 2;
constexpr int kVideoChannel = 1;
constexpr uint32_t kT120QueueDepth = 2000;

RtpInterface *RtpOf(MediaControl *control)
{
    return control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
}

MouseCodecInterface *MouseOf(MediaControl *control)
{
    return control != nullptr ? static_cast<MouseCodecInterface *>(control->Interfaces()) : nullptr;
}

} // namespace

// ---- MouseDecodeStreamBase ----

int MouseDecodeStreamBase::SetParameters(Parameters &params)
{
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "SetParameters", kDecUnit, "Get controller from stream failed, streamId %#x.", StreamId());
        return -1;
    }
    MouseCodecInterface *codec = MouseOf(decoder);
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "SetParameters", kDecUnit, "get MouseCodecInterface failed!");
        return -1;
    }
    std::unique_ptr<Parameters> fresh = codec->CreateParam();
    if (fresh == nullptr || fresh->FromString(params.GetOctValue()) != 0) {
        STREAM_LOG(ERROR, "SetParameters", kDecUnit, "InitMembers failed, streamId %#x.", StreamId());
        return -1;
    }
    const MouseCaptureRegion before = codec->GetCaptureRegion();
    if (codec->SetCodecParam(*fresh) != 0) {
        STREAM_LOG(ERROR, "SetParameters", kDecUnit, "Set video param failed, streamId %#x.", StreamId());
        return -1;
    }
    const MouseCaptureRegion after = codec->GetCaptureRegion();
    if (after.x != before.x || after.y != before.y || after.width != before.width || after.height != before.height) {
        const StreamRect area{after.x, after.y, after.width, after.height};
        stream_frame::TellObservers(*this, [this, area](StreamNotify &observer) { observer.CaptureArea(*this, area); });
    }
    return 0;
}

int MouseDecodeStreamBase::ConnectMouse2Decoder(MediaControl &videoDecoder)
{
    MouseCodecInterface *codec = MouseOf(GetControl(static_cast<int>(kMediaMouseDec)));
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "ConnectMouse2Decoder", kDecUnit, "Get mouse decoder interface failed.");
        return -1;
    }
    return codec->ConnectCodec(&videoDecoder);
}

void MouseDecodeStreamBase::ReleaseAll()
{
    for (MediaStream *display : IMediaStream::GetStream(static_cast<int>(kStreamMouseDisplay))) {
        STREAM_LOG(INFO, "Release", kDecUnit, "Release mouse report %#x.", display->StreamId());
        (void)display->Release();
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    if (decoder != nullptr && queue != 0) {
        decoder->DestoryQueue(queue);
    }
    stream_frame::DestroySelf(*this);
}

int MouseDecodeStreamBase::StartChain(MediaControl *channel, const char *noChannelText, const char *channelFailText)
{
    if (channel == nullptr) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "%s", noChannelText);
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "get mouse dec control failed.");
        return -1;
    }
    if (decoder->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "Mouse start failed, streamType %d, streamId %#x.", StreamType(),
                   StreamId());
        return -1;
    }
    if (channel->OnStart(this) != 0) {
        char text[128];
        std::snprintf(text, sizeof text, channelFailText, StreamType(), StreamId());
        STREAM_LOG(ERROR, "Start", kDecUnit, "%s", text);
        (void)Stop();
        return -1;
    }
    decoder->ActivateQueue(queue, true);
    RunStatusNotify(RUNNING);
    return 0;
}

void MouseDecodeStreamBase::StopChain(MediaControl *channel)
{
    if (channel != nullptr) {
        (void)channel->OnStop(this);
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    if (decoder != nullptr) {
        (void)decoder->OnStop(this);
        decoder->ActivateQueue(queue, false);
    }
    RunStatusNotify(STOP);
}

// ---- MouseDecStream ----

int MouseDecStream::CreateController()
{
    MediaControl *rtpControl = CreateControl(static_cast<int>(kMediaChannelRtp), 0u);
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDecUnit, "Rtp channel create failed, streamType %d, streamId %#x.",
                   StreamType(), StreamId());
        return -1;
    }
    Listen(*rtpControl);
    RtpInterface *rtp = RtpOf(rtpControl);
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDecUnit, "get rtp interface failed!");
        return -1;
    }
    rtp->SetDirection(kRtpRecv);
    rtp->SetChannelType(kVideoChannel);
    if (CreateControl(static_cast<int>(kMediaMouseDec), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDecUnit, "Mouse decoder create failed, streamType %d, streamId %#x.",
                   StreamType(), StreamId());
        return -1;
    }
    return 0;
}

int MouseDecStream::ConnectRtp2Decoder()
{
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "ConnectRtp2Decoder", kDecUnit, "get rtp control failed.");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectRtp2Decoder", kDecUnit, "get mouse dec control failed.");
        return -1;
    }
    if (decoder->CreateQueue(queue) != 0) {
        STREAM_LOG(ERROR, "ConnectRtp2Decoder", kDecUnit, "Create queue failed, streamType %d, streamId %#x.",
                   StreamType(), StreamId());
        return -1;
    }
    stream_frame::ConnectThroughChannel(*decoder, *rtpControl, queue);
    return 0;
}

int MouseDecStream::Start()
{
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    return StartChain(rtpControl, "get rtp control failed.", "Rtp start failed, streamType %d, streamId %#x.");
}

int MouseDecStream::Stop()
{
    StopChain(GetControl(static_cast<int>(kMediaChannelRtp)));
    return 0;
}

int MouseDecStream::Release()
{
    ReleaseAll();
    return 0;
}

std::string MouseDecStream::PrintStream()
{
    return stream_frame::PrintBlock("Mouse Decoder Stream",
                                    "streamId: %#-13x streamType: %#-13x queDec2Rtp: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), queue, RunStatusString().c_str());
}

// ---- MouseDataDecStream ----

int MouseDataDecStream::CreateController()
{
    if (CreateControl(static_cast<int>(kMediaT120Channel), kT120ChannelDevice) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDataUnit, "T120 channel create failed, streamType %d, streamId %#x.",
                   StreamType(), StreamId());
        return -1;
    }
    Media *t120 = IMedia::GetMedia(static_cast<int>(kMediaT120Channel));
    if (t120 != nullptr) {
        t120Observer.Listen(*t120, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    }
    if (CreateControl(static_cast<int>(kMediaMouseDec), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDataUnit, "Mouse decoder create failed, streamType %d, streamId %#x.",
                   StreamType(), StreamId());
        return -1;
    }
    return 0;
}

int MouseDataDecStream::ConnectT1202Decoder()
{
    MediaControl *t120 = GetControl(static_cast<int>(kMediaT120Channel));
    if (t120 == nullptr) {
        STREAM_LOG(ERROR, "ConnectT1202Decoder", kDataUnit, "get t120 control failed.");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectT1202Decoder", kDataUnit, "get mouse dec control failed.");
        return -1;
    }
    if (decoder->CreateQueue(queue) != 0) {
        STREAM_LOG(ERROR, "ConnectT1202Decoder", kDataUnit, "Create queue failed, streamType %d, streamId %#x.",
                   StreamType(), StreamId());
        return -1;
    }
    std::vector<std::pair<unsigned, unsigned>> pairs{{queue, kT120QueueDepth}};
    t120->ConnectQueue(pairs, *decoder);
    std::vector<unsigned> queues{queue};
    decoder->ConnectQueue(queues, *t120);
    return 0;
}

int MouseDataDecStream::ConnectQueue(MediaControl &videoDecoder)
{
    if (ConnectT1202Decoder() != 0) {
        STREAM_LOG(ERROR, "ConnectQueue", kDataUnit, "Connect t120 to decoder failed.");
        return -1;
    }
    if (ConnectMouse2Decoder(videoDecoder) != 0) {
        STREAM_LOG(ERROR, "ConnectQueue", kDataUnit, "Connect mouse to previous stream failed.");
        return -1;
    }
    return 0;
}

int MouseDataDecStream::Start()
{
    MediaControl *t120 = GetControl(static_cast<int>(kMediaT120Channel));
    return StartChain(t120, "get t120 control failed.", "t120 start failed, streamType %d, streamId %#x.");
}

int MouseDataDecStream::Stop()
{
    StopChain(GetControl(static_cast<int>(kMediaT120Channel)));
    return 0;
}

int MouseDataDecStream::Release()
{
    ReleaseAll();
    return 0;
}

std::string MouseDataDecStream::PrintStream()
{
    return stream_frame::PrintBlock("Mouse Decoder Stream",
                                    "streamId: %#-13x streamType: %#-13x t1202DecQueue: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), queue, RunStatusString().c_str());
}
