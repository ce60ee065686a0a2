// The server's observers of single device, codec and channel media: each turns what its media
// reports into media events for the subscribers. One object of each class lives for the whole
// process; the listening functions attach them to their media, and the plug-ins raise their
// operations only on observers of the matching kind.
#ifndef MEDIA_SERVER_OBSERVERS_H
#define MEDIA_SERVER_OBSERVERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media_absent_interfaces.h"
#include "media_json.h"
#include "media_server.h"
#include "media_device_notify.h"
#include "mic_notify.h"
#include "speaker_notify.h"

// The SPEAKER_MODE_CHANGE record (one speaker mode entry, also the entry of the speaker mode
// list answer) and the DIAGNOSE_STATUS record, little-endian.
constexpr size_t kSpeakerModeEntryLen = 536;
constexpr size_t kSpeakerModeNameLen = 512;
constexpr size_t kDiagnoseRecordLen = 8;

class MicNotifyImpl : public MicNotify {
public:
    MicNotifyImpl() { kind = kMicKind; }
    void OnInputVolume(const std::vector<uint32_t> &levels) override;
    // A plug text of the microphone.
    void OnAudioAbnormal(uint32_t unused, const std::string &text) override;
    // The availability of a microphone.
    void OnControlStatus(uint32_t deviceId, uint32_t state) override;
    void OnMuteStateChange(uint32_t unused, uint32_t muted) override;
    // An audio business text.
    void OnMicEvent(const std::string &text) override;
    void OnPortStateChange(uint32_t deviceId, uint32_t plugStatus, uint32_t inUse, const std::string &name) override;
    void OnDefaultDeviceChange(uint32_t type, uint32_t deviceId) override;
};

class SpeakerNotifyImpl : public SpeakerNotify {
public:
    SpeakerNotifyImpl() { kind = kSpeakerKind; }
    void OnOutputVolume(const std::vector<uint32_t> &values) override;
    void OnDiagnoseStatusChange(int32_t type, uint8_t status) override;
    // An audio business text.
    void OnSpeakerEvent(const std::string &text) override;
    void OnMuteStateChange(uint32_t unused, int32_t state) override;
    void OnPortStateChange(uint32_t deviceId, uint32_t plugStatus, uint32_t inUse, const std::string &name) override;
    void OnDefaultDeviceChange(int32_t type, uint32_t deviceId) override;
    void OnSpeakerModeChange(const SpeakerModeInfo &mode) override;
    // A speaker data text.
    void OnOutGainChange(const std::string &text) override;
    // The audio side of the service has started.
    void OnAudioServerReady() override;
};

class UvacManagerNotifyImpl : public UvacManagerNotify {
public:
    UvacManagerNotifyImpl() { kind = kUvacKind; }
    void UvacByomEventNotify(uint32_t deviceId, uint32_t type, uint8_t data) override;
};

class MediaDeviceNotifyImpl : public MediaDeviceNotify {
public:
    void OnDevPlugin(IMedia *media, uint32_t port, uint32_t linkState) override;
    void OnDevResolution(IMedia *media, uint32_t port, const MediaResolution &format, uint32_t fps) override;
    void OnSourceChange(IMedia *media, uint32_t a, uint32_t b) override;
    void OnLayoutEvent(int32_t type, const std::string &text) override;
    void OnAvailability(IMedia *media, uint32_t deviceId, int32_t state) override;
    void OnMuteChange(uint32_t a, uint32_t b, uint8_t state) override;
    void OnLayoutStreamOperation(const std::string &text) override;
    void OnRecvErrorEvent(uint32_t deviceId, uint32_t reason) override;
    void OnRecvPortEvent(const std::string &text) override;
    void OnVideoCapbilityUpdateEvent(uint32_t value) override;
    void OnInnerCameratEvent(const std::string &text) override;
    void OnPortUpdateEvent(uint32_t type) override;
    void OnErrorInfo(uint32_t code, const std::string &message) override;
    void OnDecDisplayAbnormal(uint32_t channelId) override;
};

// Publishes json as styled text, or text, with its terminator; when format is given the text
// is logged first (info, one %s) under the source and function.
void MediaNotifyJson(VyraMediaEvent event, const MediaJson &json, const char *source = nullptr,
                     const char *function = nullptr, const char *format = nullptr);
// The same for a text, logged after it went out when format is given.
void MediaNotifyText(VyraMediaEvent event, const std::string &text, const char *source = nullptr,
                     const char *function = nullptr, const char *format = nullptr);

// The process's observers, made when the library is loaded.
MicNotifyImpl &MediaMicObserver();
SpeakerNotifyImpl &MediaSpeakerObserver();
UvacManagerNotifyImpl &MediaUvacObserver();
MediaDeviceNotifyImpl &MediaDeviceObserver();

// Writes the speaker mode entry of mode into out (kSpeakerModeEntryLen bytes); false,
// with out zeroed, when the name does not fit its field with its terminator.
bool MediaSpeakerModeRecord(const SpeakerModeInfo &mode, uint8_t *out);
// False when a surface-display layout in the left-right mode holds a cell as wide as the
// whole screen, which that mode cannot show.
bool CheckLRModeWidthIsVaild(const std::string &text);

// Summaries of the LAYOUT_CHANGE and CONTENT_UPDATE layouts for the event history.
std::string PrintLayoutChangeParams(const char *data, uint32_t length);
std::string PrintContentUpdateParams(const char *data, uint32_t length);

#endif
