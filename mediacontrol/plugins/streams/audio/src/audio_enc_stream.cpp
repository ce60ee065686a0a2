#include <cstring>
#include <mutex>
#include <vector>

#include "audio_streams.h"
#include "media_absent_interfaces.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "mic_manager_interface.h"
#include "rtp_channel_interface.h"
#include "stream_frame.h"
#include "vyra_audio_api.h"

namespace {

const char *const kUnit = "AudioEncStream";
const char *const kLineInRemoteOut = "AUDIO.LINEIN_REMOTEOUT";
const char *const kLineInType = "AUDIO.LINEIN_TYPE";

constexpr int kRtpSend = 1;
constexpr int kAudioChannel = 0;
// The audio service's input-device capability record, and the device type of a built-in
// microphone in its first word.
constexpr size_t kInputDevCapSize = 17068;
constexpr uint32_t kInnerMicType = 5;
constexpr uint32_t kInnerMicLimitMs = 2000;

MicManagerInterface *MicInterface()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMic));
    return media != nullptr ? static_cast<MicManagerInterface *>(media->Interfaces()) : nullptr;
}

RtpInterface *RtpOf(MediaControl *control)
{
    return control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
}

} // namespace

AudioEncStream::AudioEncStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId)
{
    MediaConfigAddValueListener(kLineInRemoteOut, *this);
    MediaConfigAddValueListener(kLineInType, *this);
}

AudioEncStream::~AudioEncStream()
{
    // The listener's callback uses this stream's members: off every key before they go.
    MediaConfigRemoveListener(*this);
}

int AudioEncStream::CreateController(unsigned deviceId)
{
    if (CreateControl(static_cast<int>(kDeviceMic), deviceId) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "create mic control failed!");
        return -1;
    }
    MediaControl *encoder = CreateControl(static_cast<int>(kMediaAudioEnc), 0);
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "create enc control failed!");
        return -1;
    }
    MediaControl *rtp = CreateControl(static_cast<int>(kAudioRtpChannel), 0);
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "create rtp control failed!");
        return -1;
    }
    RtpInterface *rtpInterface = RtpOf(rtp);
    if (rtpInterface == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "rtpControl is not RtpInterface.");
        return -1;
    }
    rtpInterface->SetDirection(kRtpSend);
    rtpInterface->SetChannelType(kAudioChannel);
    if (ConnectRtp2Enc() != 0) {
        STREAM_LOG(INFO, "CreateController", kUnit, "audio enc stream connect failed!");
        return -1;
    }
    static_cast<RtpChannelNotify &>(*this).Listen(*rtp);
    static_cast<AudioEncoderNotify &>(*this).Listen(*encoder);
    Media *videoSource = IMedia::GetMedia(static_cast<int>(kAudioVideoSource));
    if (videoSource != nullptr) {
        MediaNotify::Listen(*videoSource, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    }
    return 0;
}

int AudioEncStream::ConnectRtp2Enc()
{
    MediaControl *rtp = GetControl(static_cast<int>(kAudioRtpChannel));
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "ConnectRtp2Enc", kUnit, "get rtp control failed.");
        return -1;
    }
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectRtp2Enc", kUnit, "get audio enc control failed.");
        return -1;
    }
    if (queEnc2Rtp == 0) {
        // A size of 0 (the capability absent) lets the channel choose its default.
        int r = rtp->CreateQueue(static_cast<unsigned>(MediaGetCapability("audio_enc_data_queue_num")), queEnc2Rtp);
        if (r == 0) {
            r = rtp->CreateQueue(static_cast<unsigned>(MediaGetCapability("audio_enc_ctrl_queue_num")), queEnc2Rtcp);
        }
        if (r != 0) {
            STREAM_LOG(ERROR, "ConnectRtp2Enc", kUnit, "audio enc create que failed:%d!", r);
            return -1;
        }
    }
    std::vector<unsigned> queues{queEnc2Rtp};
    RtpInterface *rtpInterface = RtpOf(rtp);
    if (rtpInterface != nullptr) {
        queues.push_back(rtpInterface->GetBufferPoolQueue());
    }
    queues.push_back(queEnc2Rtcp);
    encoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *encoder);
    return 0;
}

int AudioEncStream::Start()
{
    MediaControl *mic = GetInput();
    if (mic == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get mic control failed.");
        return -1;
    }
    int r = mic->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "mic start audio failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    MediaControl *rtp = GetControl(static_cast<int>(kAudioRtpChannel));
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get rtp control failed.");
        return -1;
    }
    r = rtp->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "audio enc start rtp failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    rtp->ActivateQueue(queEnc2Rtp, true);
    rtp->ActivateQueue(queEnc2Rtcp, true);
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get audio enc control failed.");
        return -1;
    }
    r = encoder->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "audio enc start audio failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    MicInfo info;
    MicManagerInterface *micInterface = MicInterface();
    if (micInterface != nullptr) {
        (void)micInterface->GetMicrophoneInfo(mic->GetDeviceId(), info);
    }
    if (info.name != "Corvalink") {
        EnableSource(kDeviceMic, true);
        EnableSource(kAudioVideoSource, true);
        EnableLineInMic(IsLineInToRemote());
    }
    EnableCorvalink(true);
    AudioStreamWakeUp();
    RunStatusNotify(RUNNING);
    return 0;
}

void AudioEncStream::Suspend()
{
    EnableSource(kDeviceMic, false);
    EnableSource(kAudioVideoSource, false);
    EnableLineInMic(false);
    EnableCorvalink(false);
    RunStatusNotify(SUSPEND);
}

int AudioEncStream::Stop()
{
    MediaControl *mic = GetInput();
    if (mic != nullptr) {
        (void)mic->OnStop(this);
    }
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    if (encoder != nullptr) {
        (void)encoder->OnStop(this);
    }
    MediaControl *rtp = GetControl(static_cast<int>(kAudioRtpChannel));
    if (rtp != nullptr) {
        (void)rtp->OnStop(this);
        rtp->ActivateQueue(queEnc2Rtp, false);
        rtp->ActivateQueue(queEnc2Rtcp, false);
    }
    EnableSource(kDeviceMic, false);
    EnableSource(kAudioVideoSource, false);
    EnableLineInMic(false);
    EnableCorvalink(false);
    RunStatusNotify(STOP);
    return 0;
}

int AudioEncStream::Release()
{
    MediaControl *rtp = GetControl(static_cast<int>(kAudioRtpChannel));
    if (rtp != nullptr) {
        rtp->DestoryQueue(queEnc2Rtp);
        rtp->DestoryQueue(queEnc2Rtcp);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

bool AudioEncStream::ChangeInput(int32_t port, bool on)
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    auto *codec = encoder != nullptr ? static_cast<AudioCodecInterface *>(encoder->Interfaces()) : nullptr;
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "EnableSource", kUnit, "get audio enc control failed.");
        return false;
    }
    const uint32_t source = static_cast<uint32_t>(port);
    return (on ? codec->AddSource(source) : codec->DelSource(source)) == 0;
}

void AudioEncStream::EnableSource(unsigned sourceDeviceId, bool on)
{
    if (sourceDeviceId == kAudioVideoSource && IsInnerMicExisted()) {
        return;
    }
    // Passed on as it is, also when no port was found (-1).
    const int32_t port = GetAudioChannelId(sourceDeviceId);
    if (ChangeInput(port, on)) {
        return;
    }
    STREAM_LOG(ERROR, "EnableAudioStream", kUnit, "enable audioIn[%#x][%u] failed, sourceDeviceId[%#x]",
               static_cast<unsigned>(port), on ? 1u : 0u, sourceDeviceId);
}

int AudioEncStream::GetAudioChannelId(unsigned sourceDeviceId)
{
    MicManagerInterface *mic = MicInterface();
    if (mic == nullptr) {
        STREAM_LOG(ERROR, "GetAudioChannelId", kUnit, "micInterface nullpoint");
        return -1;
    }
    if (sourceDeviceId == kAudioVideoSource) {
        Media *media = IMedia::GetMedia(static_cast<int>(kAudioVideoSource));
        auto *videoSource = media != nullptr ? static_cast<VideoSourceInterface *>(media->Interfaces()) : nullptr;
        if (videoSource == nullptr) {
            STREAM_LOG(ERROR, "GetAudioChannelId", kUnit, "viSrcInterface nullpoint");
            return -1;
        }
        PortInfo *current = videoSource->GetCurSourceInfo();
        if (current != nullptr) {
            return mic->GetPortIdByName(current->GetDeviceName());
        }
    } else if (sourceDeviceId == kAudioScreenIn) {
        return mic->GetPortIdByName("Corvalink");
    } else if (sourceDeviceId == kDeviceMic) {
        return mic->GetPortIdByName("AUTOMIC");
    }
    PortInfo *port = IMediaDevice::GetDeviceInfo(sourceDeviceId);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "GetAudioChannelId", kUnit, "no such deviceId[%#x]", sourceDeviceId);
        return -1;
    }
    return mic->GetPortIdByName(port->GetDeviceName());
}

void AudioEncStream::EnableLineInMic(bool on)
{
    // The exchange keeps the configuration thread and the request thread from both acting
    // on one change.
    if (lineInEnabled.exchange(on) == on) {
        return;
    }
    MicManagerInterface *mic = MicInterface();
    if (mic == nullptr) {
        STREAM_LOG(ERROR, "EnableLineInMic", kUnit, "micInterface nullpoint");
        return;
    }
    int32_t port = mic->GetPortIdByName("LINE IN");
    if (port != -1 && !ChangeInput(port, on)) {
        STREAM_LOG(ERROR, "EnableLineInMic", kUnit, "connect LineInmic failed! LineInmic port = %#x.",
                   static_cast<unsigned>(port));
    }
    port = mic->GetPortIdByName("RCA");
    if (port != -1 && !ChangeInput(port, on)) {
        STREAM_LOG(ERROR, "EnableLineInMic", kUnit, "connect rcaMic failed! rcaMic port = %#x.",
                   static_cast<unsigned>(port));
    }
}

bool AudioEncStream::IsLineInToRemote()
{
    return MediaConfigGetIntValue(kLineInRemoteOut) == 1 && MediaConfigGetIntValue(kLineInType) != 1 &&
           static_cast<uint32_t>(StreamType()) == kStreamAudEnc;
}

void AudioEncStream::EnableCorvalink(bool on)
{
    MicManagerInterface *mic = MicInterface();
    if (mic == nullptr) {
        STREAM_LOG(ERROR, "EnableCorvalink", kUnit, "micInterface nullpoint");
        return;
    }
    int32_t port = -1;
    if (on) {
        MediaControl *source = GetInput();
        if (source == nullptr) {
            STREAM_LOG(ERROR, "EnableCorvalink", kUnit, "source nullpoint");
            return;
        }
        port = mic->GetVirtualMicPortId(source->GetDeviceId());
        corvalinkPort.store(port);
    } else {
        port = corvalinkPort.load();
    }
    if (port != -1 && !ChangeInput(port, on)) {
        STREAM_LOG(ERROR, "EnableCorvalink", kUnit, "connect corvalink failed! port = %#x.",
                   static_cast<unsigned>(port));
    }
    if (!on) {
        corvalinkPort.store(-1);
    }
}

bool AudioEncStream::IsInnerMicExisted()
{
    InvokeNote note(__FILE__, "IsInnerMicExisted", __LINE__, kInnerMicLimitMs);
    uint32_t count = 0;
    if (VyraAudioGetInputDevNums(&count) != 0) {
        STREAM_LOG(ERROR, "IsInnerMicExisted", kUnit, "VyraAudioGetInputDevNums error");
        return false;
    }
    if (count == 0) {
        return false;
    }
    std::vector<uint8_t> records(static_cast<size_t>(count) * kInputDevCapSize, 0);
    if (VyraAudioGetInputDevCaps(count, records.data()) != 0) {
        STREAM_LOG(ERROR, "IsInnerMicExisted", kUnit, "VyraAudioGetInputDevCaps error");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0;
        std::memcpy(&type, records.data() + static_cast<size_t>(i) * kInputDevCapSize, sizeof type);
        if (type == kInnerMicType) {
            return true;
        }
    }
    return false;
}

void AudioEncStream::OnSourceChange(IMedia *media, uint32_t oldDeviceId, uint32_t newDeviceId)
{
    if (oldDeviceId == newDeviceId || media == nullptr || static_cast<uint32_t>(media->Type()) != kAudioVideoSource ||
        IsInnerMicExisted() || stream_frame::RunStatusOf(*this) != RUNNING) {
        STREAM_LOG(INFO, "OnSourceChange", kUnit, "no need to change main audio stream.");
        return;
    }
    EnableSource(oldDeviceId, false);
    EnableSource(newDeviceId, true);
    EnableLineInMic(IsLineInToRemote());
}

void AudioEncStream::OnValueChange(std::string key, std::string)
{
    if (key == kLineInType || key == kLineInRemoteOut) {
        EnableLineInMic(IsLineInToRemote());
    }
}

void AudioEncStream::RecvAdjustFec(MediaControl &, const void *fecInfo)
{
    MediaControl *encoder = GetController(static_cast<int>(kMediaAudioEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "RecvAdjustFec", kUnit, "control is nullptr");
        return;
    }
    auto *codec = static_cast<AudioCodecInterface *>(encoder->Interfaces());
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "RecvAdjustFec", kUnit, "inter is nullptr");
        return;
    }
    uint32_t record[7] = {0, 0, 0, 0, 0, 0, 0};
    std::memcpy(record, fecInfo, 2 * sizeof(uint32_t));
    // The encoder's interface takes the record's first word, the receiver's loss figure.
    float loss = 0;
    std::memcpy(&loss, &record[0], sizeof loss);
    codec->SetRemotePktLost(loss);
}

void AudioEncStream::RecvBandwidthNotify(MediaControl &, int32_t bandwidth)
{
    const std::vector<StreamFlowInfo> flows{{0, static_cast<uint32_t>(bandwidth), ""}};
    stream_frame::TellObservers(*this, [this, &flows](StreamNotify &observer) { observer.FlowRequest(*this, flows); });
}

std::string AudioEncStream::PrintStream()
{
    return stream_frame::PrintBlock("Audio Encoder Stream",
                                    "streamId: %#-13x streamType: %#-13x queEnc2Rtp: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), queEnc2Rtp,
                                    RunStatusString().c_str());
}
