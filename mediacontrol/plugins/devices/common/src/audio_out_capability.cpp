// The audio output devices of the engine, as the output ports' device information needs them.
#include <memory>
#include <vector>

#include "media_logger.h"
#include "video_out_records.h"
#include "video_records_text.h"
#include "vyra_audio_api.h"

namespace video_records {
namespace {

// The audio service describes at most this many output devices in one reply.
constexpr uint32_t kMaxOutputDevices = 25;
constexpr int kNoAudioDevice = 255;

// Filled on first use and whenever it is empty; each plug-in library holds its own.
std::vector<VyraAudioOutDevCaps> &Devices()
{
    static auto *devices = new std::vector<VyraAudioOutDevCaps>();
    return *devices;
}

bool FillDevices(std::vector<VyraAudioOutDevCaps> &devices)
{
    uint32_t count = 0;
    if (VyraAudioGetOutputDevNums(&count) != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "GetSupportAudioState", "MediaDeviceOut", __LINE__,
                              "VyraAudioGetOutputDevNums error");
        return false;
    }
    if (count > kMaxOutputDevices) {
        MediaLogger::LogPrint(MediaLogger::WARN, "GetSupportAudioState", "MediaDeviceOut", __LINE__,
                              "output device count %u above %u, the rest ignored", count, kMaxOutputDevices);
        count = kMaxOutputDevices;
    }
    devices.assign(count, VyraAudioOutDevCaps{});
    if (count == 0) {
        return true;
    }
    if (VyraAudioGetOutputDevCaps(count, reinterpret_cast<uint8_t *>(devices.data())) != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "GetSupportAudioState", "MediaDeviceOut", __LINE__,
                              "VyraAudioGetOutputDevCaps error");
        devices.clear();
        return false;
    }
    return true;
}

} // namespace

void AddSupportAudioState(const std::string &deviceName, MediaJson &json)
{
    std::vector<VyraAudioOutDevCaps> &devices = Devices();
    if (devices.empty() && !FillDevices(devices)) {
        return;
    }
    for (const VyraAudioOutDevCaps &device : devices) {
        if (FieldText(device.name) != deviceName) {
            continue;
        }
        json["supportAudioId"] = MediaJson(static_cast<int>(device.portId));
        json["supportAudio"] = MediaJson(1);
        uint32_t subs = device.subDevNum < VYRA_AUDIO_SUB_DEV_NUM ? device.subDevNum : VYRA_AUDIO_SUB_DEV_NUM;
        if (subs != 0) {
            MediaJson &list = json["subDevice"];
            for (uint32_t i = 0; i < subs; ++i) {
                list.Append(MediaJson(device.subDevIds[i]));
            }
        }
        return;
    }
    json["supportAudioId"] = MediaJson(kNoAudioDevice);
    json["supportAudio"] = MediaJson(0);
}

} // namespace video_records
