// LED wall parameters from the LED capability file, read afresh at every request.
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>

#include "device_info_internal.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"
#include "vyra_video_led.h"

namespace {

// Finds one monitor in the LED capability file and hands its parameters back to the caller.
// GetLedParam drives the work: it builds the path, loads the document, has ParseXmlNode pick the
// device element that matches the monitor, and turns that element's children into parameters, with
// ParseLedResolution reading the sizes below them. The document is a local of that call, so the
// element pointers passed between the steps are valid only until it returns.
const char *AttrOrEmpty(const tinyxml2::XMLElement *e, const char *name)
{
    const char *v = e->Attribute(name);
    return v != nullptr ? v : "";
}

}  // namespace

// Writes up to four bytes as upper-case hex in memory order, so {0x4C, 0x2D} becomes "4C2D";
// further bytes are ignored. A null source leaves `out` as it was, while a count of 0 makes it
// empty.
void ParseLedXml::Uint8ConvertToString(const uint8_t *bytes, uint32_t count, std::string &out)
{
    if (bytes == nullptr) {
        VM_LOG_ERR("src is nullptr!");
        return;
    }
    // Four bytes give eight digits, and the ninth place holds the terminator.
    char text[9] = {};
    uint32_t n = count < 4u ? count : 4u;
    for (uint32_t i = 0u; i < n; ++i) {
        if (std::snprintf(text + 2u * i, sizeof text - 2u * i, "%02X", bytes[i]) != 2) {
            VM_LOG_ERR("snprintf_s failed!");
            return;
        }
    }
    out = text;
}

int ParseLedXml::LoadConfigFile(const std::string &path, tinyxml2::XMLDocument &doc)
{
    return LoadVideoXmlPath(path.c_str(), doc, true);
}

// Returns the first child of the root whose three attributes all match exactly, case included, so
// the file's ids must use upper-case hex. A missing attribute compares as an empty string. The
// element returned belongs to the caller's document.
const tinyxml2::XMLElement *ParseLedXml::ParseXmlNode(const VideoVoMonitorInfo &monitor,
                                                      const tinyxml2::XMLElement *root)
{
    // The EDID name need not end within its 15 bytes.
    std::string ledName(monitor.monitorName, strnlen(monitor.monitorName, VIDEO_LED_MONITOR_NAME_LEN));
    VM_LOG_INFO("ParseXmlNode ledName:%s", ledName.c_str());
    std::string manufacturer;
    std::string product;
    Uint8ConvertToString(monitor.manufacturerId, 2u, manufacturer);
    Uint8ConvertToString(monitor.productCode, 2u, product);
    for (const tinyxml2::XMLElement *dev = root->FirstChildElement(); dev != nullptr; dev = dev->NextSiblingElement()) {
        if (ledName == AttrOrEmpty(dev, "name") && manufacturer == AttrOrEmpty(dev, "manufacturerName") &&
            product == AttrOrEmpty(dev, "productCode")) {
            VM_LOG_INFO("GetLedParam name[%s]", ledName.c_str());
            return dev;
        }
    }
    return nullptr;
}

// Appends one single-entry list for `first` and for each later sibling. Children "4k", an unknown
// name and "1080p" append 3840 x 2160, 3840 x 2160 and 1920 x 1080.
void ParseLedXml::ParseLedResolution(std::vector<std::vector<LedResolution>> &resolutions,
                                     const tinyxml2::XMLElement *first)
{
    // An element naming no known resolution keeps the size of the element before it; the first
    // element of a call has none to keep and records 0 x 0.
    LedResolution size{0u, 0u};
    for (const tinyxml2::XMLElement *e = first; e != nullptr; e = e->NextSiblingElement()) {
        const char *res = e->Attribute("resolution");
        if (res != nullptr && std::strcmp(res, "4k") == 0) {
            size = {3840u, 2160u};
        } else if (res != nullptr && std::strcmp(res, "1080p") == 0) {
            size = {1920u, 1080u};
        }
        resolutions.push_back(std::vector<LedResolution>{size});
    }
}

bool ParseLedXml::GetLedParam(const VideoVoMonitorInfo &monitor, std::vector<LedParamInfo> &params,
                              std::vector<std::vector<LedResolution>> &resolutions)
{
    char path[VIDEO_CONFIG_PATH_LEN];
    if (JBXV_XmlGetFullPath(GetVideoConfigPath().c_str(), VIDEO_LED_CAP_FILE, path, sizeof path) != 0) {
        VM_LOG_ERR("Can not get correct path!");
        return false;
    }
    tinyxml2::XMLDocument doc;
    if (LoadConfigFile(path, doc) != 0) {
        VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "ret", 1u, 0u);
        return false;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "root");
        VM_LOG_ERR("%s is NULL!", "root");
        return false;
    }
    const tinyxml2::XMLElement *device = ParseXmlNode(monitor, root);
    if (device == nullptr) {
        VM_LOG_ERR("not found such led device");
        return false;
    }
    // Cleared only once the device is found, so the failures above leave both of the caller's
    // lists untouched. `params` is not cleared but added to.
    resolutions.clear();
    size_t before = params.size();
    for (const tinyxml2::XMLElement *p = device->FirstChildElement(); p != nullptr; p = p->NextSiblingElement()) {
        LedParamInfo info;
        info.paramName = AttrOrEmpty(p, "name");
        info.option = AttrOrEmpty(p, "option");
        info.defaultValue = p->IntAttribute("default", 0);
        const tinyxml2::XMLElement *firstRes = p->FirstChildElement();
        // The outer list counts resolution elements, not parameters: a parameter with two adds two
        // entries, one with none adds nothing.
        if (firstRes != nullptr) {
            ParseLedResolution(resolutions, firstRes);
        }
        params.push_back(std::move(info));
    }
    // The list may hold parameters of earlier calls: only this device's own count.
    if (params.size() == before) {
        VM_LOG_ERR("led device, param error");
        return false;
    }
    VM_LOG_INFO("get led device success");
    return true;
}
