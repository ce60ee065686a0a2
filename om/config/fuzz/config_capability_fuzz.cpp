// The capability file on any text: a file that reads as sound sets exactly what it says (the
// database switch from "UseDB", the model from "InnerModel"); anything else is refused with
// its code and changes nothing.
#include "fuzz_support.h"
#include "vyra_config_capability.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ConfigLogSeamSetSink(config_fuzz::QuietLog);
    const std::string text(reinterpret_cast<const char *>(data), size);
    // A known state before each read.
    (void)ConfigParseCapabilityText("<ConfigCapability><UseDB>false</UseDB><InnerModel>before</InnerModel>"
                                    "</ConfigCapability>");
    const int ret = ConfigParseCapabilityText(text.c_str());
    // What a sound file says, read independently.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const bool parsed = doc.Parse(text.c_str()) == tinyxml2::XML_SUCCESS;
    const tinyxml2::XMLElement *root = parsed ? doc.RootElement() : nullptr;
    const bool sound = root != nullptr && std::strcmp(root->Name(), "ConfigCapability") == 0 &&
                       root->FirstChildElement("UseDB") != nullptr;
    if (sound != (ret == 0)) {
        std::fprintf(stderr, "capability text judged %d\n", ret);
        std::abort();
    }
    if (!sound) {
        if (ConfigUseDB() || ConfigProductModel() != "before") {
            std::fprintf(stderr, "a refused capability text changed the settings\n");
            std::abort();
        }
        return 0;
    }
    const char *use = root->FirstChildElement("UseDB")->GetText();
    if (ConfigUseDB() != (use != nullptr && std::strcmp(use, "true") == 0)) {
        std::fprintf(stderr, "UseDB not taken as written\n");
        std::abort();
    }
    const tinyxml2::XMLElement *model = root->FirstChildElement("InnerModel");
    if (model != nullptr) {
        const char *m = model->GetText();
        if (ConfigProductModel() != (m != nullptr ? m : "")) {
            std::fprintf(stderr, "InnerModel not taken as written\n");
            std::abort();
        }
    }
    return 0;
}
