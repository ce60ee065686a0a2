// The readers of the three configuration files on any document: the first byte picks the
// reader, the rest is the XML text.
#include <tinyxml2.h>

#include <string>

#include "cert_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char *>(data + 1), size - 1u) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    cert::CertXml &xml = cert::CertXml::Instance();
    xml.ResetConfiguration();
    switch (data[0] % 3u) {
        case 0:
            (void)xml.ReadCapability(doc);
            break;
        case 1:
            (void)xml.ReadConfig(doc);
            break;
        default:
            (void)xml.ReadAutoSwitch(doc);
            break;
    }
    return 0;
}
