#include <vector>

#include "audio_streams.h"
#include "mic_manager_interface.h"
#include "speaker_manager_interface.h"
#include "stream_frame.h"

namespace {

const char *const kEncUnit = "AudioEncTransferStream";
const char *const kDecUnit = "AudioDecTransferStream";

// The transfer device's two numbers for the encoded audio it takes and the audio it gives.
constexpr unsigned kEncQueueFirst = 125;
constexpr unsigned kEncQueueSecond = 1;
constexpr unsigned kDecQueueFirst = 3;
constexpr unsigned kDecQueueSecond = 10;

AudioCodecInterface *CodecOf(MediaControl *control)
{
    return control != nullptr ? static_cast<AudioCodecInterface *>(control->Interfaces()) : nullptr;
}

template <typename Interface>
Interface *MediaInterfaceOf(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? static_cast<Interface *>(media->Interfaces()) : nullptr;
}

// Both directions of a codec and the transfer device share the one queue.
void ConnectThroughQueue(MediaControl &codec, MediaControl &transfer, unsigned queue)
{
    std::vector<unsigned> queues{queue};
    codec.ConnectQueue(queues, transfer);
    transfer.ConnectQueue(queues, codec);
}

} // namespace

// ---- AudioEncTransferStream ----

int AudioEncTransferStream::CreateController(unsigned deviceId)
{
    if (CreateControl(static_cast<int>(kDeviceMic), deviceId) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kEncUnit, "create mic control failed!");
        return -1;
    }
    if (CreateControl(static_cast<int>(kMediaAudioEnc), 0) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kEncUnit, "create enc control failed!");
        return -1;
    }
    if (CreateControl(static_cast<int>(kAudioTransferDevice), 0) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kEncUnit, "transfer device create failed.");
        return -1;
    }
    if (ConnectEnc2Transfer() != 0) {
        STREAM_LOG(ERROR, "CreateController", kEncUnit, "enc to transfer failed.");
        return -1;
    }
    micDeviceId = deviceId;
    STREAM_LOG(INFO, "CreateController", kEncUnit, "CreateController successful.");
    return 0;
}

int AudioEncTransferStream::ConnectEnc2Transfer()
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectEnc2Transfer", kEncUnit, "get enc control failed.");
        return -1;
    }
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer == nullptr) {
        STREAM_LOG(ERROR, "ConnectEnc2Transfer", kEncUnit, "get transfer control failed.");
        return -1;
    }
    if (transfer->CreateQueue(kEncQueueFirst, kEncQueueSecond, transferQueue) != 0) {
        STREAM_LOG(ERROR, "ConnectEnc2Transfer", kEncUnit, "create transfer queue failed.");
        return -1;
    }
    ConnectThroughQueue(*encoder, *transfer, transferQueue);
    return 0;
}

int AudioEncTransferStream::ConnectInput2Enc(unsigned deviceId, bool on)
{
    auto *mic = MediaInterfaceOf<MicManagerInterface>(kDeviceMic);
    if (mic == nullptr) {
        STREAM_LOG(ERROR, "ConnectInput2Enc", kEncUnit, "micInterface is null.");
        return -1;
    }
    MicInfo info;
    if (mic->GetMicrophoneInfo(deviceId, info) != 0) {
        STREAM_LOG(ERROR, "ConnectInput2Enc", kEncUnit, "get micinfo failed.");
        return -1;
    }
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectInput2Enc", kEncUnit, "get enc control failed.");
        return -1;
    }
    AudioCodecInterface *codec = CodecOf(encoder);
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "ConnectInput2Enc", kEncUnit, "get encInterface failed.");
        return -1;
    }
    if ((on ? codec->AddSource(info.portId) : codec->DelSource(info.portId)) != 0) {
        STREAM_LOG(ERROR, "ConnectInput2Enc", kEncUnit, "connect[%d] failed.", on ? 1 : 0);
        return -1;
    }
    return 0;
}

int AudioEncTransferStream::Start()
{
    MediaControl *mic = GetInput();
    if (mic == nullptr) {
        STREAM_LOG(ERROR, "Start", kEncUnit, "get mic control failed.");
        return -1;
    }
    int r = mic->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kEncUnit, "mic start audio failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer == nullptr) {
        STREAM_LOG(ERROR, "Start", kEncUnit, "get transfer control failed.");
        return -1;
    }
    r = transfer->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kEncUnit, "audio enc start transfer failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    transfer->ActivateQueue(transferQueue, true);
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    if (encoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kEncUnit, "get audio enc control failed.");
        return -1;
    }
    r = encoder->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kEncUnit, "audio enc start audio failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    if (ConnectInput2Enc(micDeviceId, true) != 0) {
        STREAM_LOG(ERROR, "Start", kEncUnit, "input to enc failed.");
        return -1;
    }
    RunStatusNotify(RUNNING);
    return 0;
}

int AudioEncTransferStream::Stop()
{
    MediaControl *mic = GetInput();
    if (mic != nullptr) {
        (void)mic->OnStop(this);
    }
    MediaControl *encoder = GetControl(static_cast<int>(kMediaAudioEnc));
    if (encoder != nullptr) {
        (void)encoder->OnStop(this);
    }
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer != nullptr) {
        (void)transfer->OnStop(this);
        transfer->ActivateQueue(transferQueue, false);
    }
    if (ConnectInput2Enc(micDeviceId, false) != 0) {
        STREAM_LOG(ERROR, "Stop", kEncUnit, "stop input failed.");
    }
    RunStatusNotify(STOP);
    return 0;
}

int AudioEncTransferStream::Release()
{
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer != nullptr) {
        (void)transfer->OnStop(this);
        transfer->DestoryQueue(transferQueue);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

std::string AudioEncTransferStream::PrintStream()
{
    return stream_frame::PrintBlock("Audio Encoder Transfer Stream", "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), RunStatusString().c_str());
}

// ---- AudioDecTransferStream ----

int AudioDecTransferStream::CreateController(unsigned deviceId)
{
    if (CreateControl(static_cast<int>(kAudioTransferDevice), 0) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDecUnit, "transfer device create failed.");
        return -1;
    }
    if (CreateControl(static_cast<int>(kMediaAudioDec), 0) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDecUnit, "audio dec create failed.");
        return -1;
    }
    if (CreateControl(static_cast<int>(kDeviceSpeaker), deviceId) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kDecUnit, "speaker create failed.");
        return -1;
    }
    speakerDeviceId = deviceId;
    if (ConnectDec2Transfer() != 0) {
        STREAM_LOG(ERROR, "CreateController", kDecUnit, "connect dec 2 trans failed!.");
        return -1;
    }
    GetControl(static_cast<int>(kAudioTransferDevice))->ActivateQueue(transferQueue, true);
    STREAM_LOG(INFO, "CreateController", kDecUnit, "CreateController successful.");
    return 0;
}

int AudioDecTransferStream::ConnectDec2Transfer()
{
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer == nullptr) {
        STREAM_LOG(ERROR, "ConnectDec2Transfer", kDecUnit, "get rtp transfer failed!");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectDec2Transfer", kDecUnit, "get dec control failed!");
        return -1;
    }
    if (transfer->CreateQueue(kDecQueueFirst, kDecQueueSecond, transferQueue) != 0) {
        STREAM_LOG(ERROR, "ConnectDec2Transfer", kDecUnit, "create transfer queue failed.");
        return -1;
    }
    ConnectThroughQueue(*decoder, *transfer, transferQueue);
    return 0;
}

int AudioDecTransferStream::ConnectDec2Output(unsigned deviceId, bool on)
{
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(kDeviceSpeaker);
    if (speaker == nullptr) {
        STREAM_LOG(ERROR, "ConnectDec2Output", kDecUnit, "get speaker interface failed!");
        return -1;
    }
    SpeakerInfo info;
    if (speaker->GetSpeakerInfo(deviceId, info) != 0) {
        STREAM_LOG(ERROR, "ConnectDec2Output", kDecUnit, "get speaker info failed!");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectDec2Output", kDecUnit, "get dec control failed!");
        return -1;
    }
    AudioCodecInterface *codec = CodecOf(decoder);
    if (codec == nullptr) {
        STREAM_LOG(ERROR, "ConnectDec2Output", kDecUnit, "get decInterface failed.");
        return -1;
    }
    const int r = on ? codec->AddSource(info.audioPortId) : codec->DelSource(info.audioPortId);
    if (r != 0) {
        STREAM_LOG(ERROR, "ConnectDec2Output", kDecUnit, "connect[%d] spk source failed", on ? 1 : 0);
        return r;
    }
    STREAM_LOG(INFO, "ConnectDec2Output", kDecUnit, "connect[%d] spk source success", on ? 1 : 0);
    return 0;
}

int AudioDecTransferStream::Start()
{
    MediaControl *speaker = GetControl(static_cast<int>(kDeviceSpeaker));
    if (speaker == nullptr) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "get speaker control failed.");
        return -1;
    }
    int r = speaker->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "speaker start failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "get dec control failed.");
        return -1;
    }
    r = decoder->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "dec start failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    if (ConnectDec2Output(speakerDeviceId, true) != 0) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "dec to output failed.");
        return -1;
    }
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer == nullptr) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "get transfer control failed.");
        return -1;
    }
    r = transfer->OnStart(this);
    if (r != 0) {
        STREAM_LOG(ERROR, "Start", kDecUnit, "transfer start failed:%#x!", static_cast<unsigned>(r));
        return -1;
    }
    RunStatusNotify(RUNNING);
    return 0;
}

int AudioDecTransferStream::Stop()
{
    MediaControl *speaker = GetControl(static_cast<int>(kDeviceSpeaker));
    if (speaker != nullptr) {
        (void)speaker->OnStop(this);
    }
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer != nullptr) {
        (void)transfer->OnStop(this);
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaAudioDec));
    if (decoder != nullptr) {
        (void)decoder->OnStop(this);
    }
    if (ConnectDec2Output(speakerDeviceId, false) != 0) {
        STREAM_LOG(ERROR, "Stop", kDecUnit, "stop output failed.");
    }
    RunStatusNotify(STOP);
    return 0;
}

int AudioDecTransferStream::Release()
{
    MediaControl *transfer = GetControl(static_cast<int>(kAudioTransferDevice));
    if (transfer != nullptr) {
        transfer->ActivateQueue(transferQueue, false);
        (void)transfer->OnStop(this);
        transfer->DestoryQueue(transferQueue);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

std::string AudioDecTransferStream::PrintStream()
{
    return stream_frame::PrintBlock("Audio Decoder Transfer Stream", "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), RunStatusString().c_str());
}
