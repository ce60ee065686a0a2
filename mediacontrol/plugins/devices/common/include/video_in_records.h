// The JSON texts that describe a video-input port: the port description, plug and resolution
// records built from the video engine's port record (fed into PortInfo::UpdateDeviceInfo), and
// the device-information and notification records built from a registered port (answered to
// the server's device queries and broadcast as port events). A text field of the engine's
// record is read up to its first NUL and never beyond its field.
#ifndef VIDEO_IN_RECORDS_H
#define VIDEO_IN_RECORDS_H

#include <cstdint>
#include <string>

#include "media_device.h"
#include "vyra_video_interface.h"

namespace video_records {

// The port's colour space: the index of the first set flag of the four, 4 when none is set.
int ColorSpaceOf(const VyraVideoInPortInfo &record);

// {"videoPort", "linkState", "ptzfCap", "deviceName", "portLocation", "cameraId",
//  "isSupportExtendDisplay"}.
std::string InPlugInfo(const VyraVideoInPortInfo &record);
// The plug record with the format, colour space, camera, USB and TIF keys.
std::string InResolutionInfo(const VyraVideoInPortInfo &record);
// The resolution record with every other attribute of the port.
std::string InVideoInfo(const VyraVideoInPortInfo &record);

// Empty text without a port.
std::string InDeviceInfo(unsigned deviceId, const PortInfo *port);
std::string InPluginNotifyInfo(unsigned deviceId, const PortInfo *port);
std::string InResolutionNotifyInfo(unsigned deviceId, const PortInfo *port);

} // namespace video_records

#endif
