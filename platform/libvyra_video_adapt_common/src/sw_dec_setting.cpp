// The software decoder's use-delay setting, read from the video configuration folder.
#include <tinyxml2.h>

#include <cstdio>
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

bool AdaptSwDecUseDelayFromXml(const char *text, size_t length)
{
    tinyxml2::XMLDocument doc;
    if (text == nullptr || doc.Parse(text, length) != tinyxml2::XML_SUCCESS) {
        ADAPT_WARN("sw decoder use delay: the terminal file does not parse, off");
        return false;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    const tinyxml2::XMLElement *key = root != nullptr ? root->FirstChildElement(kUseDelayKey) : nullptr;
    if (key == nullptr) {
        return false; // not set: pictures go out as soon as they are decoded
    }
    const char *value = key->GetText();
    if (value != nullptr && std::strcmp(value, "1") == 0) {
        ADAPT_INFO("sw decoder use delay on");
        return true;
    }
    if (value == nullptr || std::strcmp(value, "0") != 0) {
        ADAPT_WARN("sw decoder use delay: \"%.16s\" is neither 0 nor 1, off", value != nullptr ? value : "");
    }
    return false;
}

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
    // The terminal file is a few hundred bytes; anything past the bound is not a terminal file.
    constexpr long kMaxFile = 64 * 1024;
    FILE *f = std::fopen(path.c_str(), "rbe");
    if (f == nullptr) {
        ADAPT_WARN("sw decoder use delay: %s not read, off", path.c_str());
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= static_cast<size_t>(kMaxFile)) {
        text.append(chunk, n);
    }
    std::fclose(f);
    if (text.size() > static_cast<size_t>(kMaxFile)) {
        ADAPT_WARN("sw decoder use delay: %s is too long, off", path.c_str());
        return false;
    }
    return AdaptSwDecUseDelayFromXml(text.data(), text.size());
}

} // extern "C"
