// The software decoder's use-delay setting, read from the video configuration folder.
#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "adapt_internal.h"
#include "vyra_om_cust_util.h"

namespace {

// The video service's configuration folder below the process's configuration directory, and the
// file of the terminal's own choices in it.
constexpr char kVideoFolder[] = "/video/";
constexpr char kTerminalFile[] = "vyra_video_terminal_info.xml";
constexpr char kUseDelayKey[] = "sw_dec_use_delay";

} // namespace

extern "C" {

bool XmlAdaptIsSwDecUseDelay(void)
{
    const char *base = VyraOmCustUtilGetCfgPath(0u);
    if (base == nullptr || base[0] == '\0') {
        ADAPT_WARN("sw decoder use delay: no configuration directory, off");
        return false;
    }
    std::string path(base);
    if (path.back() == '/') {
        path.pop_back();
    }
    path += kVideoFolder;
    path += kTerminalFile;
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        ADAPT_WARN("sw decoder use delay: %s not read, off", path.c_str());
        return false;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    const tinyxml2::XMLElement *key = root != nullptr ? root->FirstChildElement(kUseDelayKey) : nullptr;
    if (key == nullptr) {
        return false; // not set: pictures go out as soon as they are decoded
    }
    const char *text = key->GetText();
    if (text != nullptr && std::strcmp(text, "1") == 0) {
        ADAPT_INFO("sw decoder use delay on");
        return true;
    }
    if (text == nullptr || std::strcmp(text, "0") != 0) {
        ADAPT_WARN("sw decoder use delay: \"%s\" is neither 0 nor 1, off", text != nullptr ? text : "");
    }
    return false;
}

} // extern "C"
