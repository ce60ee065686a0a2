#include <memory>
#include <mutex>

#include "audio_streams.h"
#include "media_system_event.h"
#include "rtp_channel_interface.h"
#include "speaker_manager_interface.h"
#include "stream_frame.h"

namespace {

const char *const kUnit = "AudioDecStream";

constexpr int kRtpRecv = 2;
constexpr int kAudioChannel = 0;

RtpInterface *RtpOf(MediaControl *control)
{
    return control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
}

} // namespace

void AudioStreamWakeUp()
{
    tagVyraOmDevmPwrState state{};
    if (MediaDevmLowPwrGetCurState(&state) == 0 && state.state == 0) {
        (void)MediaDevmLowPwrWakeup();
    }
}

int AudioDecStream::CreateController()
{
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    MediaControl *rtp = CreateControl(static_cast<int>(kAudioRtpChannel), 0);
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "rtp channel create failed.");
        return -1;
    }
    RtpInterface *rtpInterface = RtpOf(rtp);
    if (rtpInterface == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "get rtp interface failed.");
        return -1;
    }
    rtpInterface->SetDirection(kRtpRecv);
    rtpInterface->SetChannelType(kAudioChannel);
    if (CreateControl(static_cast<int>(kMediaAudioDec), 0) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Audio dec create failed.");
        return -1;
    }
    if (CreateControl(static_cast<int>(kDeviceSpeaker), kAudioSpeakerDevice) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "speaker create failed.");
        return -1;
    }
    return 0;
}

int AudioDecStream::ConnectControllers()
{
    MediaControl *rtp = GetControl(static_cast<int>(kAudioRtpChannel));
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "ConnectControllers", kUnit, "audio dec stream connect, get rtp control failed!");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectControllers", kUnit, "audio dec stream connect, get dec control failed!");
        return -1;
    }
    if (queDec2Rtp == kAudioQueueNotCreated) {
        if (decoder->CreateQueue(queDec2Rtp) != 0 || decoder->CreateQueue(queDec2Rtcp) != 0) {
            STREAM_LOG(ERROR, "ConnectControllers", kUnit, "create que failed.");
            return -1;
        }
    }
    // The decoder needs the packet queue, the channel's buffer pool and the control queue.
    std::vector<unsigned> queues{queDec2Rtp};
    RtpInterface *rtpInterface = RtpOf(rtp);
    if (rtpInterface != nullptr) {
        queues.push_back(rtpInterface->GetBufferPoolQueue());
    }
    queues.push_back(queDec2Rtcp);
    decoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *decoder);
    return 0;
}

int AudioDecStream::Start()
{
    MediaControl *rtp = GetControl(static_cast<int>(kAudioRtpChannel));
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "rtpControl is null, failed!");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "decControl is null, failed!");
        return -1;
    }
    if (rtp->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "rtp start failed!");
        return -1;
    }
    if (decoder->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "dec start failed!");
        (void)rtp->OnStop(this);
        return -1;
    }
    MediaControl *speaker = GetOutput();
    if (speaker == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get speaker control failed.");
        return -1;
    }
    const int r = speaker->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "speaker start audio failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    decoder->ActivateQueue(queDec2Rtp, true);
    decoder->ActivateQueue(queDec2Rtcp, true);
    if (static_cast<uint32_t>(StreamType()) == kStreamAudRaw) {
        AudioStreamWakeUp();
    }
    ProcessSubmix(RUNNING);
    NotifyPresentation(0);
    RunStatusNotify(RUNNING);
    return 0;
}

void AudioDecStream::Suspend()
{
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder != nullptr) {
        (void)decoder->OnSuspend(this);
    }
    RunStatusNotify(SUSPEND);
}

int AudioDecStream::Stop()
{
    NotifyPresentation(1);
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder != nullptr) {
        (void)decoder->OnStop(this);
        decoder->ActivateQueue(queDec2Rtp, false);
        decoder->ActivateQueue(queDec2Rtcp, false);
    }
    MediaControl *rtp = GetControl(static_cast<int>(kAudioRtpChannel));
    if (rtp != nullptr) {
        (void)rtp->OnStop(this);
    }
    MediaControl *speaker = GetOutput();
    if (speaker != nullptr) {
        (void)speaker->OnStop(this);
    }
    ProcessSubmix(STOP);
    RunStatusNotify(STOP);
    return 0;
}

int AudioDecStream::Release()
{
    NotifyPresentation(1);
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder != nullptr) {
        decoder->DestoryQueue(queDec2Rtp);
        decoder->DestoryQueue(queDec2Rtcp);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

void AudioDecStream::NotifyPresentation(int event)
{
    if (static_cast<uint32_t>(StreamType()) != kStreamAudRaw) {
        MediaLogger::TracePrint(MediaLogger::ERROR, "NotifyPresentation", kUnit, __LINE__, "type %#x isn't audio raw",
                                static_cast<unsigned>(StreamType()));
        return;
    }
    const auto kind = static_cast<EventType>(event);
    for (MediaStream *stream : IMediaStream::GetStream(static_cast<int>(kStreamPresentationEnc))) {
        if (stream == nullptr) {
            STREAM_LOG(ERROR, "NotifyPresentation", kUnit, "Get presentation stream error");
            continue;
        }
        stream->OnMediaStreamEvent(*this, kind);
    }
    for (MediaStream *stream : IMediaStream::GetStream(static_cast<int>(kStreamPresentationDataEnc))) {
        if (stream == nullptr) {
            STREAM_LOG(ERROR, "NotifyPresentation", kUnit, "Get data presentation stream error");
            continue;
        }
        stream->OnMediaStreamEvent(*this, kind);
    }
}

void AudioDecStream::ProcessSubmix(State state)
{
    if (static_cast<uint32_t>(StreamType()) != kStreamAudDec) {
        return;
    }
    MediaControl *rtp = GetController(static_cast<int>(kAudioRtpChannel));
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "ProcessSubmix", kUnit, "Get rtp from stream failed");
        return;
    }
    RtpInterface *rtpInterface = RtpOf(rtp);
    if (rtpInterface == nullptr) {
        STREAM_LOG(ERROR, "ProcessSubmix", kUnit, "get rtpInterface failed!");
        return;
    }
    std::unique_ptr<RtpParametersImpl> params = rtpInterface->CreateRtpParam();
    if (params == nullptr) {
        STREAM_LOG(ERROR, "ProcessSubmix", kUnit, "get rtp param failed:%#x!", 0xFFFFFFFFu);
        return;
    }
    const int r = rtpInterface->GetRtpParam(*params);
    if (r != 0) {
        STREAM_LOG(ERROR, "ProcessSubmix", kUnit, "get rtp param failed:%#x!", static_cast<unsigned>(r));
        return;
    }
    if (state == RUNNING && params->userContextId == 0) {
        SwitchSubmixDevice(true);
    }
}

void AudioDecStream::SwitchSubmixDevice(bool on)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
    if (media == nullptr) {
        STREAM_LOG(ERROR, "SwitchSubmixDevice", kUnit, "Speaker media is null!");
        return;
    }
    auto *speaker = static_cast<SpeakerManagerInterface *>(media->Interfaces());
    if (speaker == nullptr) {
        STREAM_LOG(ERROR, "SwitchSubmixDevice", kUnit, "interface is null!");
        return;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "SwitchSubmixDevice", kUnit, "get dec control failed!");
        return;
    }
    auto *codec = static_cast<AudioCodecInterface *>(decoder->Interfaces());
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "SwitchSubmixDevice", kUnit, "get audioInter control failed!");
        return;
    }
    speaker->SwitchSubmixSource(codec->GetChannelId(), on);
}

std::string AudioDecStream::PrintStream()
{
    return stream_frame::PrintBlock("Audio Decoder Stream",
                                    "streamId: %#-13x streamType: %#-13x queDec2Rtp: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), queDec2Rtp,
                                    RunStatusString().c_str());
}
