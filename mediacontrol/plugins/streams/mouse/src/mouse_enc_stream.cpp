#include <mutex>

#include "media_capability.h"
#include "media_json.h"
#include "mouse_codec_interface.h"
#include "mouse_streams.h"
#include "rtp_channel_interface.h"
#include "stream_frame.h"

namespace {

const char *const kUnit = "MouseEncStream";

constexpr int kRtpSend = 1;
constexpr int kAuxChannel = 2;

RtpInterface *RtpOf(MediaControl *control)
{
    return control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
}

} // namespace

int MouseEncParseCommand(const std::string &text, unsigned streamId, bool &hasEnable, bool &enable)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        STREAM_LOG(ERROR, "SetParameters", kUnit, "GetJsonValue failed, streamId %#x.", streamId);
        return -1;
    }
    if (!json.IsMember("cmd") || json["cmd"].AsString() != "showEncMouse") {
        STREAM_LOG(ERROR, "SetParameters", kUnit, "Input paramJson is error!");
        return -1;
    }
    hasEnable = json.IsMember("enable");
    enable = hasEnable && json["enable"].AsBool();
    return 0;
}

int MouseEncStream::CreateController()
{
    if (CreateControl(static_cast<int>(kMediaMouseEnc), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "mouse enc create failed, streamId %#x.", StreamId());
        return -1;
    }
    MediaControl *rtpControl = CreateControl(static_cast<int>(kMediaChannelRtp), 0u);
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Rtp channel create failed, streamId %#x.", StreamId());
        return -1;
    }
    Listen(*rtpControl);
    RtpInterface *rtp = RtpOf(rtpControl);
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "get rtp interface failed!");
        return -1;
    }
    rtp->SetDirection(kRtpSend);
    rtp->SetChannelType(kAuxChannel);
    return 0;
}

int MouseEncStream::ConnectEncoder2Trans()
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaMouseEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectEncoder2Trans", kUnit, "get mouse enc control failed.");
        return -1;
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "ConnectEncoder2Trans", kUnit, "get rtp control failed.");
        return -1;
    }
    const int size = MediaGetCapability("mouse_enc_data_queue_num");
    if (rtpControl->CreateQueue(static_cast<unsigned>(size), queEnc2Trans) != 0) {
        STREAM_LOG(ERROR, "ConnectEncoder2Trans", kUnit, "Create queue failed, streamId %#x.", StreamId());
        return -1;
    }
    stream_frame::ConnectThroughChannel(*encoder, *rtpControl, queEnc2Trans);
    return 0;
}

int MouseEncStream::Start()
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaMouseEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get mouse enc control failed.");
        return -1;
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get trans control failed.");
        return -1;
    }
    if (encoder->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "Mouse start failed, streamId %#x.", StreamId());
        return -1;
    }
    if (rtpControl->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "trans start failed, streamId %#x.", StreamId());
        (void)Stop();
        return -1;
    }
    encoder->ActivateQueue(queEnc2Trans, true);
    RunStatusNotify(RUNNING);
    return 0;
}

int MouseEncStream::Stop()
{
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl != nullptr) {
        (void)rtpControl->OnStop(this);
    }
    MediaControl *encoder = GetControl(static_cast<int>(kMediaMouseEnc));
    if (encoder != nullptr) {
        (void)encoder->OnStop(this);
        encoder->ActivateQueue(queEnc2Trans, false);
    }
    RunStatusNotify(STOP);
    return 0;
}

int MouseEncStream::Release()
{
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl != nullptr && queEnc2Trans != 0) {
        rtpControl->DestoryQueue(queEnc2Trans);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

int MouseEncStream::SetParameters(Parameters &params)
{
    bool hasEnable = false;
    bool enable = false;
    if (MouseEncParseCommand(params.GetOctValue(), StreamId(), hasEnable, enable) != 0) {
        return -1;
    }
    return ShowEncMouse(hasEnable, enable);
}

int MouseEncStream::ShowEncMouse(bool hasEnable, bool enable)
{
    STREAM_LOG(ERROR, "ShowEncMouse", kUnit, "Call ShowEncMouse.");
    MediaControl *encoder = GetControl(static_cast<int>(kMediaMouseEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "ShowEncMouse", kUnit, "Get controller from stream failed, streamId %#x.", StreamId());
        return -1;
    }
    if (!hasEnable) {
        return 0;
    }
    auto *codec = static_cast<MouseCodecInterface *>(encoder->Interfaces());
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "ShowEncMouse", kUnit, "get MouseCodecInterface failed!");
        return -1;
    }
    return codec->ShowMouse(enable);
}

std::string MouseEncStream::PrintStream()
{
    return stream_frame::PrintBlock("Mouse Encoder Stream",
                                    "streamId: %#-13x streamType: %#-13x queEnc2Trans: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), queEnc2Trans,
                                    RunStatusString().c_str());
}
