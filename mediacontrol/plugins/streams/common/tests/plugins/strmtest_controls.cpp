// The stand-in device and codec plug-in of the video stream plug-in's server tests (see
// strmtest_controls.h).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "audio_codec_interface.h"
#include "display_control_interface.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_device_notify.h"
#include "media_module.h"
#include "media_json.h"
#include "media_stream.h"
#include "mic_manager_interface.h"
#include "mouse_codec_interface.h"
#include "mouse_manager_interface.h"
#include "speaker_manager_interface.h"
#include "video_capture_interface.h"
#include "video_capture_notify.h"
#include "virtual_image_interface.h"
#include "strmtest_controls.h"
#include "video_codec_interface.h"
#include "video_codec_notify.h"
#include "vyra_os_queue.h"

namespace {
// Declared ahead because FromString below notes into the script before its definition. Unnamed
// namespaces of one source file are the same namespace, so this is the function defined further
// down.
StrmTestScript &Script();
} // namespace

// The video codec plug-in implements its parameter set; these copies serve this test plug-in
// only, and note the text a set is read from.
VideoCodecParameters::~VideoCodecParameters() = default;
MediaBitSet VideoCodecParameters::Compare(Parameters &other)
{
    return Parameters::Compare(other);
}
// Copies nothing: the target keeps the values it had.
void VideoCodecParameters::CopyTo(Parameters &) const {}
std::string VideoCodecParameters::ToString()
{
    return "";
}
int VideoCodecParameters::ToJson(MediaJson &)
{
    return 0;
}
// The text is noted and not parsed, so the fields stay as they were and the result is 0 for any
// text.
int VideoCodecParameters::FromString(const std::string &text)
{
    Script().Note("FromString " + text);
    return 0;
}

// The mouse codec plug-in's parameter set, the same way: the region read from the JSON text.
MouseCodecParameters::~MouseCodecParameters() = default;
// Gives the same set whatever the other side holds, so equal and different regions are not told
// apart.
MediaBitSet MouseCodecParameters::Compare(Parameters &)
{
    return MediaBitSet(1);
}
void MouseCodecParameters::CopyTo(Parameters &other) const
{
    // The cast is unchecked: the caller must pass a MouseCodecParameters.
    auto &to = static_cast<MouseCodecParameters &>(other);
    to.x = x;
    to.y = y;
    to.width = width;
    to.height = height;
}
int MouseCodecParameters::FromJson(const std::string &text)
{
    MediaJson json;
    // Text that does not parse leaves the earlier region untouched, since the fields are written
    // after this check.
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    x = json["x"].AsInt();
    y = json["y"].AsInt();
    width = json["width"].AsInt();
    height = json["height"].AsInt();
    return 0;
}

namespace {

StrmTestScript &Script()
{
    // Created on first use and never deleted, so a control destroyed late in the process can still
    // note into it. Its content is reset by each load, while its address stays the same.
    static StrmTestScript *script = new StrmTestScript(); // lives past every reload
    return *script;
}

std::string Hex(uint32_t value)
{
    char text[16];
    // The # flag adds 0x to nonzero values only: 0x1030001 gives "0x1030001", but 0 gives plain
    // "0". Ten characters and the terminating zero are the longest result, which fits in 16.
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

constexpr uint32_t kRtp = 0x3000000;

// The status of the stream's RTP channel when a control is called ("-" without one).
std::string RtpState(MediaStream *stream)
{
    // A null stream and a stream without that control both end up as "-", so callers need not
    // check first.
    MediaControl *rtp = stream != nullptr ? stream->GetControl(static_cast<int>(kRtp)) : nullptr;
    return rtp != nullptr ? std::to_string(static_cast<int>(rtp->ControlStatus())) : "-";
}

// A control that notes every call of the stream chain under its name.
std::atomic<uint32_t> g_nextDecQueue{kStrmTestFirstDecQueue};

// Base of the controls in this plug-in. A call is noted as the control's name, the method and its
// arguments, and a step can be made to fail under the key of name and method, for example "encoder
// OnStart". Tests compare these texts, so changing a name or a blank changes what they see.
class NotingControl : public MediaControl {
public:
    NotingControl(IMedia &media, std::string name) : MediaControl(media, 8), name_(std::move(name)) {}

    int OnStart(MediaStream *stream) override
    {
        // Noted before the failure check, so a start that the script refuses still appears in the
        // notes; the status moves to running only on success.
        Script().Note(name_ + " OnStart " + Hex(GetDeviceId()) + " rtp=" + RtpState(stream));
        if (Script().Fails(name_ + " OnStart")) {
            return -1;
        }
        SetStatus(CONTROL_RUNNING);
        return 0;
    }
    int OnStop(MediaStream *stream) override
    {
        // The RTP status in the note lets a test see whether the channel was still running when
        // this control was stopped.
        Script().Note(name_ + " OnStop " + Hex(GetDeviceId()) + " rtp=" + RtpState(stream));
        SetStatus(CONTROL_STOPPED);
        return 0;
    }
    int OnCreate() override
    {
        // Neither outcome is noted here. A refused creation shows through the result and through
        // the status that was not set.
        if (Script().Fails(name_ + " OnCreate")) {
            return -1;
        }
        SetStatus(CONTROL_CREATED);
        return 0;
    }
    void OnDestroy() override { Script().Note(name_ + " OnDestroy " + Hex(GetDeviceId())); }
    // What follows the method name is whatever the parameters print; a VideoCodecParameters from
    // this plug-in prints nothing, so the note then ends after the blank.
    void SetParam(Parameters &params) override { Script().Note(name_ + " SetParam " + params.ToString()); }
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override
    {
        // Lists the queues in the order given. An empty list yields just the name and the peer,
        // which is shown here by media type, while DisconnectQueue shows it by device id.
        std::string text = name_ + " ConnectQueue";
        for (unsigned q : queues) {
            text += " " + Hex(q);
        }
        Script().Note(text + " peer=" + Hex(static_cast<uint32_t>(peer.MediaType())));
    }
    void DisconnectQueue(unsigned queueId, MediaControl &peer) override
    {
        Script().Note(name_ + " DisconnectQueue " + Hex(queueId) + " peer=" + Hex(peer.GetDeviceId()));
    }
    // A real queue is switched as a codec switches its own: the media process writes only into
    // an active one.
    void ActivateQueue(unsigned queueId, bool active) override
    {
        Script().Note(name_ + " ActivateQueue " + Hex(queueId) + " " + (active ? "1" : "0"));
        // Ids taken from the counter name no shared memory queue, so they must not reach the OS
        // call.
        if (OwnsRealQueue(queueId)) {
            (void)OsShmAdvancedActivateQueue(queueId, active ? 1 : 0);
        }
    }
    void DestoryQueue(unsigned queueId) override
    {
        Script().Note(name_ + " DestoryQueue " + Hex(queueId));
        // Held over the erase and the destruction, so two callers cannot both destroy the same
        // queue.
        std::lock_guard<std::mutex> guard(realLock_);
        // The erase decides who owns the id: an id from the counter, or one already destroyed, is
        // noted and nothing more happens.
        if (realQueues_.erase(queueId) != 0) {
            (void)OsShmAdvancedDestroyQueue(queueId, "strmtest");
        }
    }
    int CreateQueue(unsigned &queueId) override;
    // The transfer device's queue: its two numbers noted.
    int CreateQueue(unsigned first, unsigned second, unsigned &queueId) override
    {
        if (Script().Fails(name_ + " CreateQueue")) {
            return -1;
        }
        // One atomic counter serves all controls, so two of them never receive the same number
        // from it, even on different threads, short of a wrap of 32 bits.
        queueId = g_nextDecQueue.fetch_add(1);
        Script().Note(name_ + " CreateQueue " + std::to_string(first) + "," + std::to_string(second) + " " +
                      Hex(queueId));
        return 0;
    }
    // Noted without a change of status, so a suspended control keeps the status it had.
    void OnSuspend(MediaStream *) override { Script().Note(name_ + " OnSuspend " + Hex(GetDeviceId())); }
    std::string Print() override { return name_ + " block\r\n"; }

protected:
    // Takes realLock_ itself. The mutex is not recursive, so a caller must not hold it already.
    bool OwnsRealQueue(unsigned queueId)
    {
        std::lock_guard<std::mutex> guard(realLock_);
        return realQueues_.count(queueId) != 0;
    }
    std::string name_;
    std::mutex realLock_;
    // Ids of the shared memory queues this control created and has not destroyed, guarded by
    // realLock_.
    std::set<unsigned> realQueues_;
};

int NotingControl::CreateQueue(unsigned &queueId)
{
    if (Script().Fails(name_ + " CreateQueue")) {
        // The id is overwritten on this failure, so a caller that goes on with it in spite of the
        // -1 shows up in later notes as 0xdead.
        queueId = 0xdead;
        return -1;
    }
    bool real = false;
    {
        // The switch is copied in a block of its own, so the script's lock is free again before
        // the queue is created and the note is written.
        std::lock_guard<std::mutex> guard(Script().lock);
        real = Script().realQueues;
    }
    if (real) {
        // Value-initialised, so the fields not set below are zero.
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = 8;
        uint32_t id = 0;
        // A refusal by the OS layer returns -1 without a note and leaves queueId as the caller had
        // it.
        if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
            return -1;
        }
        queueId = id;
        // The id is recorded because ActivateQueue and DestoryQueue look it up here. The guard
        // ends with this branch, before the note.
        std::lock_guard<std::mutex> guard(realLock_);
        realQueues_.insert(id);
    } else {
        queueId = g_nextDecQueue.fetch_add(1);
    }
    Script().Note(name_ + " CreateQueue " + Hex(queueId));
    return 0;
}

// The video encoder or decoder: the codec interface's calls noted.
class CodecControl : public NotingControl, public VideoCodecInterface {
public:
    CodecControl(IMedia &media, const char *name) : NotingControl(media, name) {}
    // The cast must come before the conversion to void *: the codec interface is a second base at
    // another address than the control, and the receiver casts the bare pointer straight back to
    // the interface.
    void *Interfaces() override { return static_cast<VideoCodecInterface *>(this); }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<VideoCodecParameters>(); }
    // Fills the two bit rates from the script and flags exactly those as set. The script's result
    // is returned after the filling, so a failing result still comes with filled fields.
    int UpdateFromVideoCodec(Parameters &out) override
    {
        auto &params = static_cast<VideoCodecParameters &>(out);
        std::lock_guard<std::mutex> guard(Script().lock);
        params.originBitRate = Script().originBitRate;
        params.bitRate = Script().bitRate;
        params.Set(VideoCodecCapability::kBitRate);
        params.Set(VideoCodecCapability::kOriginBitRate);
        return Script().fillResult;
    }
    int SetCodecParam(Parameters &in) override
    {
        auto &params = static_cast<VideoCodecParameters &>(in);
        std::string bits;
        // Collects the set flags as a list, for example "3,5" when bits 3 and 5 are set, or
        // nothing when none is. This has to run before the probe below, which sets a bit itself.
        for (int bit = 0; bit < 64; ++bit) {
            if (params.IsSet(bit)) {
                bits += (bits.empty() ? "" : ",") + std::to_string(bit);
            }
        }
        bool beyond = false;
        // Probes how large the flag set is: if bit 34 reads back after being set, there is room
        // for at least 35 bits. The probe works on the caller's own object and leaves bit 34
        // clear.
        params.Set(34);
        beyond = params.IsSet(34);
        params.Clear(34);
        Script().Note(name_ + " SetCodecParam bitRate=" + std::to_string(params.bitRate) + " flags=" + bits +
                      (beyond ? " size>=35" : " size<35"));
        return 0;
    }
    void GetDecodeResolution(VideoResolution &) override {}
    int UpdateRealFromVideoCodec(Parameters &) override { return 0; }
    int ReconnectVideoCodec(MediaControl &) override { return 0; }
    // The encoder's stream number 11, the decoder's engine number 22.
    uint32_t GetEngineNo() override { return name_ == "encoder" ? 11 : 22; }
    bool IsVideoLoop() override { return false; }
    void FocreKeyFrame() override { Script().Note(name_ + " FocreKeyFrame"); }
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    int ConnectCodec(MediaControl &source) override
    {
        Script().Note(name_ + " ConnectCodec " + Hex(source.GetDeviceId()));
        return 0;
    }
    int SetMediaPictureMode(bool) override { return 0; }
    // An array parameter is really a pointer, so the length is not checked: the caller must supply
    // two words.
    void SetRemotePktLost(const uint32_t fecInfo[2]) override
    {
        Script().Note(name_ + " SetRemotePktLost " + Hex(fecInfo[0]) + " " + Hex(fecInfo[1]));
    }
    int SetVideoLoop(uint32_t peer, bool enable) override
    {
        Script().Note(name_ + " SetVideoLoop " + std::to_string(peer) + " " + (enable ? "1" : "0"));
        return 0;
    }
    void ClearParams() override {}
    void RecvAuxAnnoCapReady() override {}
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    void SetVirtualCodec() override {}
    void SwitchPayload(int32_t) override {}
    int GetChrDecStatistics(VideoDecoderChrStatistics &) override { return 0; }
    int GetChrEncStatistics(VideoEncoderChrStatistics &) override { return 0; }
};

// Each observer of subject (a media or a control) that is a Notify, told on the calling thread
// as the engine's events are; the list is copied so that one may leave or join during the calls.
template <typename Notify, typename Subject, typename Call>
void TellObservers(Subject &subject, Call call)
{
    // The lambda returns by value, so the copy is complete before its guard releases the subject's
    // mutex.
    auto copy = [&subject] {
        std::lock_guard<std::recursive_mutex> guard(subject.SubjectMutex());
        return subject.GetObservers();
    }();
    // Runs without the mutex, so a callee may lock it or detach itself. What was copied are
    // pointers: an observer has to stay alive until the loop has passed it, even if it left the
    // list meanwhile.
    for (auto *observer : copy) {
        // A subject has observers of several kinds in one list; those that do not implement Notify
        // give null here and are passed over.
        auto *notify = dynamic_cast<Notify *>(observer);
        if (notify != nullptr) {
            call(*notify);
        }
    }
}

// Reached through a function pointer in the script that the load sets, which lets a test raise the
// event at a moment of its choosing.
void DecoderStatus(MediaControl &decoder, bool decoding)
{
    TellObservers<VideoDecoderNotify>(decoder, [&](VideoDecoderNotify &n) { n.RecvDecoderStatus(decoder, decoding); });
}

void DecoderFrameRequest(MediaControl &decoder)
{
    TellObservers<VideoDecoderNotify>(decoder, [&](VideoDecoderNotify &n) { n.RecvDecoderframeRequest(decoder); });
}

// The audio encoder or decoder: the inputs it mixes and the outputs it plays on noted.
class AudioCodecControl : public NotingControl, public AudioCodecInterface {
public:
    AudioCodecControl(IMedia &media, const char *name) : NotingControl(media, name) {}
    void *Interfaces() override { return static_cast<AudioCodecInterface *>(this); }
    int SetCodecParam(Parameters &) override { return 0; }
    int UpdateFromAudioCodec(Parameters &) override { return 0; }
    int UpdateRealFromAudioCodec(Parameters &) override { return 0; }
    int SendDtmf(const std::vector<char> &, const uint32_t &, const uint32_t &) override { return 0; }
    // Encoder and decoder return the same channel number, so a note or check on it cannot tell the
    // two apart.
    uint32_t GetChannelId() override { return kStrmTestAudioDecChannel; }
    int AddSource(uint32_t source) override
    {
        // Noted even when the script then refuses the call; a test can thus tell a refused source
        // from one that was never offered.
        Script().Note(name_ + " AddSource " + Hex(source));
        return Script().Fails(name_ + " AddSource") ? -1 : 0;
    }
    int DelSource(uint32_t source) override
    {
        Script().Note(name_ + " DelSource " + Hex(source));
        return Script().Fails(name_ + " DelSource") ? -1 : 0;
    }
    void DisconnectAllSource() override {}
    void ConnectAllSource() override {}
    // Gives no parameter set, unlike the video and mouse controls; a caller has to expect null.
    std::unique_ptr<Parameters> CreateParam() override { return nullptr; }
    void SetRemotePktLost(const float &loss) override
    {
        uint32_t word = 0;
        // Notes the bit pattern of the float, so a test compares exactly and without rounding: 0.5
        // becomes 0x3f000000. memcpy is the defined way to read one type's bytes as another.
        std::memcpy(&word, &loss, sizeof word);
        Script().Note(name_ + " SetRemotePktLost " + Hex(word));
    }
    int GetChrDecStatistics(AudioDecoderChrStatistics &) override { return 0; }
    int GetChrEncStatistics(AudioEncoderChrStatistics &) override { return 0; }
};

void AudioBandwidth(MediaControl &encoder, int32_t bandwidth)
{
    TellObservers<AudioEncoderNotify>(encoder,
                                      [&](AudioEncoderNotify &n) { n.RecvBandwidthNotify(encoder, bandwidth); });
}

class AudioCodecMedia : public Media {
public:
    // name_ keeps the pointer and not the text, so the string must outlive the media; Make passes
    // literals.
    AudioCodecMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name), name_(name) {}
    // The requested id is ignored. Running out of memory gives null instead of an exception, and a
    // control made here is given back through DestoryControl, which deletes it.
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) AudioCodecControl(*this, name_); }
    void DestoryControl(MediaControl &control) override { delete &control; }

private:
    const char *name_;
};

// The microphone media: names and ports from the script.
class MicMedia : public Media, public MicManagerInterface {
public:
    MicMedia() : Media(static_cast<int>(kDeviceMic), "strmtest_mic") {}
    void *Interfaces() override { return static_cast<MicManagerInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) NotingControl(*this, "mic"); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int GetMicrophoneInfo(uint32_t deviceId, MicInfo &info) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // Two lookups in a row: the device id gives the name, the name gives the port. An unknown
        // device returns -1 with info untouched, while a known name without a port still succeeds
        // with port 0.
        auto it = Script().micNames.find(deviceId);
        if (it == Script().micNames.end()) {
            return -1;
        }
        info.name = it->second;
        auto port = Script().micPorts.find(it->second);
        info.portId = port != Script().micPorts.end() ? static_cast<uint32_t>(port->second) : 0;
        return 0;
    }
    // Here a missing name is -1, where GetMicrophoneInfo reports port 0 for a name without a port.
    int32_t GetPortIdByName(const std::string &name) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        auto it = Script().micPorts.find(name);
        return it != Script().micPorts.end() ? it->second : -1;
    }
    int32_t GetVirtualMicPortId(uint32_t deviceId) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        auto it = Script().virtualMicPorts.find(deviceId);
        return it != Script().virtualMicPorts.end() ? it->second : -1;
    }
    void GetDeviceIds(std::vector<uint32_t> &) override {}
    std::string SerializeInfo(uint32_t) override { return ""; }
    bool IsMicMute() override { return false; }
    int SetMicMute(uint32_t, uint8_t) override { return 0; }
    int SetVolume(uint32_t) override { return 0; }
    int LocalLoop(uint32_t) override { return 0; }
    void NotifyEvent(uint32_t, const void *) override {}
    void RecvAudPortState(uint32_t, const void *) override {}
    void RecvMuteDetection(uint32_t, const void *) override {}
    void RecvHowling(uint32_t, const void *) override {}
    void BusinessNotifyEvent(uint32_t, const void *) override {}
    void AcousticBaffleNotify(uint32_t, const void *) override {}
    void OnCallStatusChange(uint32_t) override {}
    uint32_t GetAudioSupportCap(uint32_t) override { return 0; }
    // The state is an uint8_t, which to_string promotes to int, so 1 is noted as the digit "1" and
    // not as a character.
    int SwitchSonnex(uint32_t requestingType, uint32_t deviceId, uint8_t state) override
    {
        Script().Note("mic SwitchSonnex " + Hex(requestingType) + " " + Hex(deviceId) + " " + std::to_string(state));
        return 0;
    }
    int EnableDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(const std::string &, uint8_t) override { return 0; }
    int SelectMic(uint32_t) override { return 0; }
    int32_t GetSelectedDeviceId() override { return -1; }
    std::vector<MicInfo> GetMicInfoByType(uint32_t) override { return {}; }
    void RefreshAudioCapbility(uint32_t, uint8_t) override {}
    void SetProjectionCode(const std::string &) override {}
    void AudioProjectionFindNotify(uint32_t, const char *) override {}
    void ReloadMicInfo() override {}
    int SetAudioCallback(uint32_t, uint32_t, uint32_t, uint32_t, MicAudioCallback) override { return 0; }
    void ConnectToAndroid(const std::string &, uint8_t) override {}
    int SetEnableWakeRecord(uint32_t, uint32_t) override { return 0; }
    void WakeUpEventNotify(uint32_t, const void *) override {}
};

// The speaker media: output ports from the script, the locally played channels noted.
class SpeakerMedia : public Media, public SpeakerManagerInterface {
public:
    SpeakerMedia() : Media(static_cast<int>(kDeviceSpeaker), "strmtest_speaker") {}
    void *Interfaces() override { return static_cast<SpeakerManagerInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) NotingControl(*this, "speaker"); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    // Only the port id is written; the other fields of info keep what the caller put there.
    int32_t GetSpeakerInfo(uint32_t deviceId, SpeakerInfo &info) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        auto it = Script().speakerPorts.find(deviceId);
        if (it == Script().speakerPorts.end()) {
            return -1;
        }
        info.audioPortId = it->second;
        return 0;
    }
    // The interface wants a reference, so an empty member stands behind it; a local map would be
    // gone on return.
    const std::map<uint32_t, SpeakerInfo> &GetSpeakerInfoMap() override { return infos_; }
    void GetSpeakerIds(std::vector<uint32_t> &) override {}
    std::string SerializeInfo(uint32_t) override { return ""; }
    int32_t PlayCompound(int32_t, int32_t, const std::string &) override { return 0; }
    int32_t StopCompound() override { return 0; }
    int32_t SetSpeakerMute(uint32_t, bool, bool) override { return 0; }
    int32_t SetVolume(int32_t, uint32_t) override { return 0; }
    int32_t SetAudioAuxEnable(int32_t, int32_t, int32_t) override { return 0; }
    void RecvAudPortState(uint32_t, const AudPortState &) override {}
    void OnAudioEvent(uint32_t, const void *) override {}
    int32_t GetDiagnoseStatus() override { return 0; }
    int32_t OnAudioEngineConnect(const AudLinkInfo &) override { return 0; }
    int32_t GetPortIdByName(const std::string &) override { return -1; }
    void LoadAudio() override {}
    int32_t EnableDevice(uint32_t, bool) override { return 0; }
    int32_t ActivateDevice(uint32_t, bool) override { return 0; }
    int32_t SelectSpeaker(uint32_t) override { return 0; }
    int32_t GetSelectedDeviceId() override { return -1; }
    void SwitchSubmixSources(const std::set<uint32_t> &, bool) override {}
    // The single-source call is the one that gets noted; the variant for a whole set above leaves
    // no trace.
    void SwitchSubmixSource(uint32_t id, bool on) override
    {
        Script().Note("speaker SwitchSubmixSource " + Hex(id) + " " + (on ? "1" : "0"));
    }
    int32_t GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &) override { return 0; }
    int32_t SetSpeakeOutputMode(int32_t, int32_t) override { return 0; }
    void OnAudioServerStart() override {}
    int32_t GetChrStatistics(AudioDevParam &) override { return 0; }

private:
    std::map<uint32_t, SpeakerInfo> infos_;
};

// The video source media: two ports ("HDMI1", "HDMI2"), the current one from the script.
class VideoSourceMedia : public MediaDevice, public VideoSourceInterface {
public:
    VideoSourceMedia() : MediaDevice(static_cast<int>(kDeviceVideoSource), "source")
    {
        // The ports exist from construction on, before the media is registered, so whoever finds
        // the media also finds both ports with their names.
        AddDevicePort(kStrmTestVideoSourcePort1)->UpdateDeviceInfo("{\"deviceName\": \"HDMI1\"}");
        AddDevicePort(kStrmTestVideoSourcePort2)->UpdateDeviceInfo("{\"deviceName\": \"HDMI2\"}");
    }
    void *Interfaces() override { return static_cast<VideoSourceInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) NotingControl(*this, "source"); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int OnLogicLinkStateChange(int) override { return 0; }
    int VideoSourceUpdate(uint32_t) override { return 0; }
    // A current source of 0 means none and gives null. The id is copied under the lock, and the
    // device lookup happens after the lock is released.
    PortInfo *GetCurSourceInfo() override
    {
        uint32_t current = 0;
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            current = Script().currentSource;
        }
        return current != 0 ? IMediaDevice::GetDeviceInfo(current) : nullptr;
    }
};

void SourceChange(uint32_t oldDeviceId, uint32_t newDeviceId)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(kDeviceVideoSource));
    // Without a registered video source the event is dropped silently, for example after the
    // unload of that type.
    if (media == nullptr) {
        return;
    }
    // The observers here are those of the media, not of one of its controls.
    TellObservers<MediaDeviceNotify>(
        *media, [&](MediaDeviceNotify &n) { n.OnSourceChange(media, oldDeviceId, newDeviceId); });
}

// A capture input's control: its status stays 0 while the script says it waits for a
// resolution; stills and sizes through its capture interface.
class CaptureControl : public NotingControl, public IVideoCapture {
public:
    // Unlike the other medias of this plug-in, the capture media passes the device id on, and the
    // control keeps it for OnCreate.
    CaptureControl(IMedia &media, const char *name, uint32_t deviceId)
        : NotingControl(media, name), deviceId_(deviceId)
    {
    }
    void *Interfaces() override { return static_cast<IVideoCapture *>(this); }
    // Opened (and created again by a restart) in status 0 while the script says the input waits.
    int OnCreate() override
    {
        bool waiting = false;
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            waiting = Script().waitingInputs.count(deviceId_) != 0;
            // The entry is used up by one creation. When the control is created again it becomes
            // CONTROL_CREATED, unless the script has listed the device again in the meantime.
            Script().waitingInputs.erase(deviceId_);
        }
        Script().Note(name_ + " OnCreate " + Hex(deviceId_) + (waiting ? " waiting" : ""));
        if (!waiting) {
            SetStatus(CONTROL_CREATED);
        }
        return 0;
    }
    uint32_t GetCaptureId() override { return 0; }
    uint32_t GetCapturePort() override { return 0; }
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    // The overload with a format is the one that is noted and can fail. A 640x360 request on queue
    // 0x20 with format 1 reads "hdmi Snapshot 0x20 640x360 0,0 format 1" when the reserved words
    // are zero.
    int Snapshot(uint32_t queue, const SnapshotFormat &format) override
    {
        Script().Note(name_ + " Snapshot " + Hex(queue) + " " + std::to_string(format.width) + "x" +
                      std::to_string(format.height) + " " + std::to_string(format.reserved[0]) + "," +
                      std::to_string(format.reserved[1]) + " format " + std::to_string(format.format));
        return Script().Fails(name_ + " Snapshot") ? -1 : 0;
    }
    int FullSnapshot(uint32_t, uint32_t) override { return 0; }
    // Asks the script on each call, so a test can give or take away the resolution while the
    // control runs. Width and height are looked up separately, each under its own lock.
    uint32_t GetWidth() override { return Resolved() ? 1920 : 0; }
    uint32_t GetHeight() override { return Resolved() ? 1080 : 0; }
    void OnUpdateSource() override {}
    int SetColorSpace(uint32_t) override { return 0; }
    uint32_t GetColorSpace() override { return 0; }
    int SelectViPort(uint32_t) override { return 0; }
    // Refuses and leaves both ids unwritten, while the other overlay calls report success without
    // doing anything.
    int CreateOverlayQueue(unsigned &, unsigned &, unsigned) override { return -1; }
    int SetOverlayVirtualBackgroundParam(unsigned, const char *) override { return 0; }
    int SetOverlayWatermarkParam(unsigned, const char *) override { return 0; }
    int SetOverlaySiteNameParam(unsigned, const char *, bool) override { return 0; }
    int DestoryOverlayQueue(unsigned) override { return 0; }
    int EnableOverlayQueue(unsigned, bool) override { return 0; }
    void FreezeOverlayQueue(bool) override {}
    void UpdateParamWithConfig() override {}
    int SetCameraQueueid(uint32_t) override { return 0; }
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    int SetAdaptMode(uint32_t) override { return 0; }
    int SetCaptureResolution(uint32_t, uint32_t) override { return 0; }
    int GetChrStatistics(VideoCaptureChrStatistics &) override { return 0; }
    int SetOverlayBannerParam(unsigned, const MediaJson &) override { return 0; }

private:
    uint32_t deviceId_;
    // The script lists the inputs that have no resolution, so a device that is not listed counts
    // as resolved.
    bool Resolved()
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().noResolution.count(GetDeviceId()) == 0;
    }
};

// A capture input with one linked port.
class CaptureMedia : public MediaDevice {
public:
    CaptureMedia(uint32_t type, uint32_t port, const char *name, const char *deviceName, uint32_t videoPort)
        : MediaDevice(static_cast<int>(type), name), name_(name)
    {
        PortInfo *info = AddDevicePort(port);
        // Builds JSON by hand, for example {"deviceName": "HDMI IN", "videoPort": 3}. The name is
        // inserted as it is, so it must not contain a quote or a backslash.
        info->UpdateDeviceInfo(std::string("{\"deviceName\": \"") + deviceName + "\", \"videoPort\": " +
                               std::to_string(videoPort) + "}");
        // The link is up from the start; a test need not plug the input in first.
        info->SetLinkState(PortInfo::LINK_UP);
    }
    MediaControl *CreateControl(unsigned deviceId) override
    {
        return new (std::nothrow) CaptureControl(*this, name_, deviceId);
    }
    void DestoryControl(MediaControl &control) override { delete &control; }

private:
    const char *name_;
};

void CaptureUpdate(uint32_t deviceId, unsigned updateType)
{
    // The upper 16 bits of a device id are its media type: 0x1030001 gives 0x1030000.
    Media *media = Media::GetRegisterMedia(static_cast<int>(deviceId & 0xFFFF0000u));
    if (media == nullptr) {
        return;
    }
    // Several controls may be open on one device; the observers of each are told, with that
    // control as the source. With no open control nothing happens.
    for (IMediaControl *control : media->GetControllerByDeviceId(deviceId)) {
        // The list holds the interface type. The downcast relies on the controls of these medias
        // being derived from MediaControl.
        auto *capture = static_cast<MediaControl *>(control);
        TellObservers<VideoCaptureNotify>(
            *capture, [&](VideoCaptureNotify &n) { n.RecvUpdateSource(*capture, updateType); });
    }
}

void DevicePlugin(uint32_t deviceId, uint32_t state)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(deviceId & 0xFFFF0000u));
    if (media == nullptr) {
        return;
    }
    // A plug event belongs to the device, so it goes to the media's observers and arrives even
    // when no control is open.
    TellObservers<MediaDeviceNotify>(*media, [&](MediaDeviceNotify &n) { n.OnDevPlugin(media, deviceId, state); });
}

// The virtual input: its control 0 shows the picture requested, for the device it stands for.
class VirtualInControl : public NotingControl, public IVirtualImage {
public:
    VirtualInControl(IMedia &media) : NotingControl(media, "virtualin") {}
    void *Interfaces() override { return static_cast<IVirtualImage *>(this); }
    uint32_t GetSourceDeviceId() override { return source_; }
    // Kept as well as noted, so GetSourceDeviceId returns the latest id; before the first call it
    // returns 0.
    void SetSourceDeviceId(uint32_t id) override
    {
        source_ = id;
        Script().Note("virtualin SetSourceDeviceId " + Hex(id));
    }
    int32_t GetImageType() override { return 0; }
    int SetVirtualImage(const VirtualImageRequest &) override { return 0; }
    MediaControl *GetSource() override { return nullptr; }

private:
    uint32_t source_ = 0;
};

class VirtualInMedia : public Media, public IVirtualImageManager {
public:
    VirtualInMedia() : Media(static_cast<int>(kDeviceVirtualIn), "virtualin") {}
    void *Interfaces() override { return static_cast<IVirtualImageManager *>(this); }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) VirtualInControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    // The note carries the image type alone; which control was passed cannot be seen from it.
    int SetVirtualImage(MediaControl *, VirtualImageRequest &request) override
    {
        Script().Note("virtualin SetVirtualImage " + std::to_string(request.imageType));
        return 0;
    }
    std::vector<uint32_t> GetStreamsBySourceDeviceId(uint32_t) override { return {}; }
    MediaControl *GetVirtualControl(int32_t) override { return nullptr; }
    int32_t GetImageTypeByDeviceId(uint32_t) override { return 9; }
    int VerifyImage(const char *, const VyraVideoImageRequirement &) override { return 0; }
};

// A presentation encode stream: notes the events other streams send it.
class PresentationStream : public MediaStream {
public:
    PresentationStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    // The group deletes this very object inside the call, so nothing may touch a member
    // afterwards. If the group is no longer registered, the stream stays alive and the result is
    // still 0.
    int Release() override
    {
        MediaStreamGroup *group = MediaStreamGroup::GetGroup(StreamType());
        if (group != nullptr) {
            group->DestoryStream(StreamId());
        }
        return 0;
    }
    // The note names the receiver by stream type and the sender by its full id, so a test can
    // check which of the two presentation types was told.
    void OnMediaStreamEvent(MediaStream &stream, EventType event) override
    {
        Script().Note("presentation " + Hex(static_cast<uint32_t>(StreamType())) + " event " +
                      std::to_string(static_cast<int>(event)) + " from " + Hex(stream.StreamId()));
    }
};

class PresentationGroup : public MediaStreamGroup {
public:
    PresentationGroup(int type) : MediaStreamGroup(type, 4) {}
    MediaStream *CreateStream() override
    {
        // An id of 0 means that the group, limited to four streams, has none to give, and the
        // caller gets null.
        const unsigned id = GenerateId();
        return id != 0 ? new (std::nothrow) PresentationStream(*this, id) : nullptr;
    }
    void DestoryStream(unsigned streamId) override
    {
        MediaStream *stream = GetStream(streamId);
        // delete accepts null, so no check is needed here for a stream that was not found.
        delete stream;
    }
};

// Unload compares against entries 0 and 1 by index, so a third type here needs a third comparison
// there.
const uint32_t kPresentationTypes[] = {0x4030000, 0x4050000};

class CodecMedia : public Media {
public:
    CodecMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name), name_(name) {}
    // The name decides more than the notes: GetEngineNo answers 11 for "encoder" and 22 for any
    // other name.
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) CodecControl(*this, name_); }
    void DestoryControl(MediaControl &control) override { delete &control; }

private:
    const char *name_;
};

class SourceMedia : public Media {
public:
    // With the default name, controls of different source types write alike notes, and
    // VideoSourceMedia uses "source" too. The device id in the note is what separates them.
    explicit SourceMedia(uint32_t type, const char *name = "source") : Media(static_cast<int>(type), name), name_(name)
    {
    }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) NotingControl(*this, name_); }
    void DestoryControl(MediaControl &control) override { delete &control; }

private:
    const char *name_;
};

// A mouse encoder or decoder: its capture region, the pointer shown, the video decoder it
// draws over.
class MouseControl : public NotingControl, public MouseCodecInterface {
public:
    MouseControl(IMedia &media, const char *name) : NotingControl(media, name) {}
    void *Interfaces() override { return static_cast<MouseCodecInterface *>(this); }
    uint32_t GetEngineNo() override { return 0; }
    int ConnectCodec(IMediaControl *videoDecoder) override
    {
        // A null decoder is accepted and noted as "0", so disconnecting can be told from
        // connecting.
        Script().Note(name_ + " ConnectCodec " + Hex(videoDecoder != nullptr ? videoDecoder->MediaType() : 0));
        return Script().Fails(name_ + " ConnectCodec") ? -1 : 0;
    }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<MouseCodecParameters>(); }
    MouseCaptureRegion GetCaptureRegion() override { return region_; }
    int SetCodecParam(Parameters &params) override
    {
        auto &mouse = static_cast<MouseCodecParameters &>(params);
        // The region is stored before the script is asked for a failure, so GetCaptureRegion
        // returns the new values even after a refused call.
        region_ = {mouse.x, mouse.y, mouse.width, mouse.height};
        Script().Note(name_ + " SetCodecParam " + std::to_string(mouse.x) + "," + std::to_string(mouse.y) + "," +
                      std::to_string(mouse.width) + "," + std::to_string(mouse.height));
        return Script().Fails(name_ + " SetCodecParam") ? -1 : 0;
    }
    int ShowMouse(bool enable) override
    {
        Script().Note(name_ + " ShowMouse " + (enable ? "1" : "0"));
        return 0;
    }

private:
    MouseCaptureRegion region_{0, 0, 0, 0};
};

class MouseMedia : public Media, public MouseManagerInterface {
public:
    MouseMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name), name_(name) {}
    void *Interfaces() override { return static_cast<MouseManagerInterface *>(this); }
    // The name goes on to each control, so the notes of a control and of its media begin alike;
    // StopLocalMouse below notes under the media's copy.
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) MouseControl(*this, name_); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int EnableLocalMouse() override { return 0; }
    int DisableLocalMouse() override { return 0; }
    int CloseLocalMouse() override { return 0; }
    int StartLocalMouse() override { return 0; }
    int StopLocalMouse() override
    {
        Script().Note(std::string(name_) + " StopLocalMouse");
        return 0;
    }

private:
    const char *name_;
};

// A display control: view parameters by id, submitted on request.
class DisplayControl : public NotingControl, public IDisplayControl {
public:
    DisplayControl(IMedia &media, const char *name) : NotingControl(media, name) {}
    void *Interfaces() override { return static_cast<IDisplayControl *>(this); }
    uint32_t RequestParamId() override
    {
        // Incremented before use, so the first id is 1 and 0 is not handed out short of a wrap.
        // Each control counts for itself: the ids of two displays overlap, and the name in the
        // note tells them apart.
        const uint32_t id = ++lastId_;
        valid_.insert(id);
        Script().Note(name_ + " RequestParamId " + std::to_string(id));
        return id;
    }
    bool IsParamIdValid(uint32_t paramId) override { return valid_.count(paramId) != 0; }
    // The id is not checked against valid_; a test sees in the note which one was used. A scripted
    // failure is reported after noting and storing.
    int SetParam(uint32_t paramId, const DisplayViewParam &view) override
    {
        Script().Note(name_ + " SetParam " + std::to_string(paramId) + " display=" + std::to_string(view.display) +
                      " placeholder=" + std::to_string(view.showVirtualWhenStopped) + " type=" + Hex(view.type) +
                      " id=" + Hex(view.id) + " priority=" + std::to_string(view.priority) +
                      " surface=" + std::to_string(view.surface));
        {
            // The mode goes into the script instead of the note. The block releases the lock
            // before the script is asked for a failure.
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().lastViewMode = view.mode;
        }
        return Script().Fails(name_ + " SetParam") ? -1 : 0;
    }
    const DisplayViewParam *GetParam(uint32_t) override { return nullptr; }
    void FreeParamId(uint32_t paramId) override
    {
        // Erasing an id that is not in the set does nothing, yet the call is noted. A freed id is
        // not given out again, because lastId_ keeps counting.
        valid_.erase(paramId);
        Script().Note(name_ + " FreeParamId " + std::to_string(paramId));
    }
    int SubmitDisplay() override
    {
        Script().Note(name_ + " SubmitDisplay");
        // Fails with 5 and not with -1, so a test can tell whether a caller passes the display's
        // own result on or replaces it.
        return Script().Fails(name_ + " SubmitDisplay") ? 5 : 0;
    }
    int FreezeDisplay(bool) override { return 0; }
    int ClearDisplay() override { return 0; }
    int ClearDisplay(uint32_t) override { return 0; }
    int SetFormat(const DisplayFormat &) override { return 0; }
    int SetScaleMode(uint32_t) override { return 0; }
    int GetCurrentFormat(DisplayFormat &) override { return 0; }
    uint32_t GetEngine() override { return 0; }
    uint32_t GetPhyPort() override { return 0; }
    uint64_t GetVirtualFormat() override { return 0; }
    void SetIsSupportMemc(bool) override {}
    // Follows the script, so a test can switch it while the control is open; the overload with an
    // argument answers false regardless.
    bool IsSupportMemc() override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().memc;
    }
    void EnableHalfScreen(bool) override {}
    void EnableByomSr(bool) override {}
    bool IsSupportMemc(uint32_t) override { return false; }

private:
    uint32_t lastId_ = 0;
    std::set<uint32_t> valid_;
};

// The screen: one output port with video port 0, whose display control the plug-in opens.
class ScreenMedia : public MediaDevice {
public:
    ScreenMedia() : MediaDevice(static_cast<int>(kDeviceScreen), "strmtest_screen")
    {
        // Set up before the load opens this port's display control, which needs the port to exist.
        PortInfo *port = AddDevicePort(kStrmTestScreenPort);
        port->SetIsOutput(true);
        port->UpdateDeviceInfo("{\"videoPort\": 0}");
    }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) DisplayControl(*this, "display"); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// The display device: its first control "layout", its second "layout0", which the plug-in
// gives the control id 0.
class DisplayMedia : public Media {
public:
    DisplayMedia() : Media(static_cast<int>(kDeviceDisplay), "strmtest_display") {}
    MediaControl *CreateControl(unsigned) override
    {
        // Works only because a new control joins the list after this function returns: the list is
        // empty for the first control and not for the second. Opening them in another order, or
        // closing the first before the second is made, would change the names.
        return new (std::nothrow) DisplayControl(*this, GetController().empty() ? "layout" : "layout0");
    }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kStrmTestScriptType), "strmtest_script") {}
    // Hands out the script itself as a bare pointer. This is how a test reaches it through the
    // media registry, and it has to cast back to exactly StrmTestScript.
    void *Interfaces() override { return &Script(); }
};

// Query and load both walk this table in order, so a type added here is announced and registered
// alike. Without a case in Make it becomes a plain SourceMedia.
const uint32_t kTypes[] = {kStrmTestScriptType, 0x1010000,      0x10b0000,      0x1170000,     0x1190000,
                           kMediaVideoEnc,      kMediaVideoDec, kDeviceScreen,  kDeviceDisplay, kMediaMouseEnc,
                           kMediaMouseDec,      0x1140000,      0x1130000,      0x11a0000,      kMediaAudioEnc,
                           kMediaAudioDec,      kDeviceMic,     kDeviceSpeaker, 0x1030000,      0x1090000,
                           0x10a0000};

// Never returns null: plain new throws when memory runs out, and the default covers types without
// a case. The load relies on this when it dereferences the result.
Media *Make(uint32_t type)
{
    switch (type) {
    case kStrmTestScriptType: return new ScriptMedia();
    case kMediaVideoEnc: return new CodecMedia(type, "encoder");
    case kMediaVideoDec: return new CodecMedia(type, "decoder");
    case kDeviceScreen: return new ScreenMedia();
    case kDeviceDisplay: return new DisplayMedia();
    case kMediaAudioEnc: return new AudioCodecMedia(type, "audioenc");
    case kMediaAudioDec: return new AudioCodecMedia(type, "audiodec");
    case kDeviceMic: return new MicMedia();
    case kDeviceSpeaker: return new SpeakerMedia();
    case kDeviceVideoSource: return new VideoSourceMedia();
    case kMediaMouseEnc: return new MouseMedia(type, "mouseenc");
    case kMediaMouseDec: return new MouseMedia(type, "mousedec");
    case 0x1140000: return new SourceMedia(type, "transfer");
    case 0x1130000: return new VirtualInMedia();
    // The last argument becomes the videoPort in the port's JSON, 3, 4 and 6 for the three capture
    // inputs.
    case 0x1030000: return new CaptureMedia(type, kStrmTestHdmiPort, "hdmi", "HDMI IN", 3);
    case 0x1090000: return new CaptureMedia(type, kStrmTestTypeCPort, "typec", "TYPE-C", 4);
    case 0x10a0000: return new CaptureMedia(type, kStrmTestOpsPort, "ops", "OPS", 6);
    case 0x11a0000: return new SourceMedia(type, "camout");
    default: return new SourceMedia(type);
    }
}

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    // Appends without clearing what the caller's list already holds, and creates nothing.
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
    for (uint32_t type : kPresentationTypes) {
        types->push_back(type);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    // The script outlives a reload, so notes and settings from an earlier load are dropped before
    // anything new is registered. A test has to make its settings after the load, not before.
    Script().Reset();
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // Queue ids come from the counter until a test asks for real queues.
        Script().realQueues = false;
    }
    // The event functions sit in an unnamed namespace and cannot be linked to from outside; these
    // pointers are the way for a test to call them.
    Script().decoderStatus = DecoderStatus;
    Script().decoderFrameRequest = DecoderFrameRequest;
    Script().audioBandwidth = AudioBandwidth;
    Script().sourceChange = SourceChange;
    Script().captureUpdate = CaptureUpdate;
    Script().devicePlugin = DevicePlugin;
    // One parameter object, built from the queue server's name, serves the registration of each
    // media.
    Parameters params(info->queueServerName);
    for (uint32_t type : kTypes) {
        Media *media = Make(type);
        Media::RegisterMedia(*media, params);
        info->registeredTypes.push_back(type);
    }
    for (uint32_t type : kPresentationTypes) {
        auto *group = new PresentationGroup(static_cast<int>(type));
        // A refused group, for example when the type is already taken, still belongs to this
        // function: it is deleted and its type is not reported, so the remaining types go on.
        if (MediaStreamGroup::RegisterGroup(*group) != 0) {
            delete group;
            continue;
        }
        info->registeredTypes.push_back(type);
    }
    // The screen's output port and the display device each have their display control open.
    (void)Media::GetRegisterMedia(static_cast<int>(kDeviceScreen))->OpenControlById(kStrmTestScreenPort);
    // The displays are opened after the loops, because the lookup finds a media only once it is
    // registered.
    Media *display = Media::GetRegisterMedia(static_cast<int>(kDeviceDisplay));
    (void)display->OpenControlById(kDeviceDisplay | 1u);
    // The second opening of the same device id makes the control named "layout0", which is then
    // renumbered to 0. The first one has to exist already, since the names depend on that order.
    display->OpenControlById(kDeviceDisplay | 1u)->SetControlId(0);
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(type));
    // The group registry is shared by the whole process, so finding a group is not enough: the
    // type must also be one of this plug-in's two. Anything else is looked up as a media.
    if (group != nullptr && (type == kPresentationTypes[0] || type == kPresentationTypes[1])) {
        group->Shutdown();
        return;
    }
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr) {
        // The load opened controls on these two types itself, so they are closed here before their
        // media shuts down.
        if (type == kDeviceScreen || type == kDeviceDisplay) {
            for (IMediaControl *control : media->GetController()) {
                media->CloseControl(*control);
            }
        }
        // Reached once per type, and a type that is no longer registered is passed over, so a
        // repeated unload does nothing.
        media->Shutdown();
    }
}
