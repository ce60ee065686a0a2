// The JSON texts that describe a video-output port: the port description, plug and resolution
// records built from the video engine's output port record, and the notifications built from a
// registered port.
#ifndef VIDEO_OUT_RECORDS_H
#define VIDEO_OUT_RECORDS_H

#include <cstdint>
#include <string>

#include "media_device.h"
#include "media_json.h"
#include "vyra_video_interface.h"

namespace video_records {

// The secondary display's show-policy bits of video ports 1 and 2 from the capabilities
// "secondary_show_local_main" (1), "secondary_show_remote_main" (2) and "secondary_show_aux" (4).
uint32_t OutDisplayCap(uint32_t videoPort);

// {"linkState", "videoPort"} for a plugged port, else the resolution record.
std::string OutPlugInfo(const VyraVideoOutPortInfo &record);
// Port, link state, current format, the engine's format list and control parameters.
std::string OutResolutionInfo(const VyraVideoOutPortInfo &record);
// The resolution record with every other attribute of the port.
std::string OutVideoInfo(const VyraVideoOutPortInfo &record);

// Whether the display of an output port also plays sound: the first audio output device, in the
// engine's order, named exactly deviceName gives "supportAudioId", "supportAudio" 1 and its
// sub-device ids in "subDevice"; none gives 255 and 0. The engine's device list is asked once and
// kept for the library's life; when asking fails no key is added and the next call asks again.
void AddSupportAudioState(const std::string &deviceName, MediaJson &json);

// Empty text without a port. The resolution notification logs "info is null " then.
std::string OutDeviceInfo(unsigned deviceId, const PortInfo *port);
std::string OutPluginNotifyInfo(unsigned deviceId, const PortInfo *port);
std::string OutResolutionNotifyInfo(unsigned deviceId, const PortInfo *port);

} // namespace video_records

#endif
