// The engine XML reader on arbitrary documents: every section reader walks whatever tree the
// parser makes of the input.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>

#include "audm_xml_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AudXmlDoc *doc = AudioCreateXmlDocument();
    if (doc == nullptr) {
        return 0;
    }
    if (doc->Parse(reinterpret_cast<const char *>(data), size) == tinyxml2::XML_SUCCESS) {
        (void)AudmReadXmlRoot(doc->RootElement());
    }
    AudioDeleteXmlDocument(doc);
    AudmXmlClear();
    return 0;
}
