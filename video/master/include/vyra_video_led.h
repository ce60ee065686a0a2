/*
 * LED wall parameters: whether the display an output port reports is a known LED device, and
 * which control parameters and resolutions it offers, read afresh from
 * "vyra_video_led_cap.xml" in the video configuration directory at every request.
 */
#ifndef VYRA_VIDEO_LED_H
#define VYRA_VIDEO_LED_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libvyra_video_master_export.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

#define VIDEO_LED_MONITOR_NAME_LEN 15u

/* The display identity from the EDID. */
struct VideoVoMonitorInfo {
    char monitorName[VIDEO_LED_MONITOR_NAME_LEN]; /* zero-terminated when shorter */
    uint8_t manufacturerId[2];
    uint8_t productCode[2];
};
static_assert(offsetof(VideoVoMonitorInfo, manufacturerId) == 15, "manufacturerId offset");
static_assert(offsetof(VideoVoMonitorInfo, productCode) == 17, "productCode offset");
static_assert(sizeof(VideoVoMonitorInfo) == 19, "VideoVoMonitorInfo size");

struct LedResolution {
    uint32_t width;
    uint32_t height;
};

/* One control parameter of an LED device. */
struct LedParamInfo {
    std::string paramName;
    std::string option;
    int32_t defaultValue = 0;
    std::vector<std::vector<LedResolution>> resolutions; /* left empty by the parser */
};

/* Parameter names the service knows. */
#define VIDEO_LED_PARAM_BRIGHTNESS "Brightness"
#define VIDEO_LED_PARAM_VOLUME "Volume"
#define VIDEO_LED_PARAM_LAYOUT_MODE "LayoutMode"
#define VIDEO_LED_PARAM_HUE "Hue"

class VYRA_VIDEO_MASTER_API ParseLedXml {
public:
    /* True for a known LED device with at least one parameter: its parameters are appended to
     * params (never cleared) and resolutions is cleared and refilled once a device matched. */
    bool GetLedParam(const VideoVoMonitorInfo &monitor, std::vector<LedParamInfo> &params,
                     std::vector<std::vector<LedResolution>> &resolutions);
    int LoadConfigFile(const std::string &path, tinyxml2::XMLDocument &doc);
    const tinyxml2::XMLElement *ParseXmlNode(const VideoVoMonitorInfo &monitor, const tinyxml2::XMLElement *root);
    void ParseLedResolution(std::vector<std::vector<LedResolution>> &resolutions, const tinyxml2::XMLElement *first);
    void Uint8ConvertToString(const uint8_t *bytes, uint32_t count, std::string &out);
};

#endif /* VYRA_VIDEO_LED_H */
