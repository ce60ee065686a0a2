// The voice-processing section readers on arbitrary sections: the input is placed inside the
// engine file's root, so the fuzzer spends its time inside apa, mixstrategy, eqparam, aoAns,
// aoAnsEq, sdlocn, beamform, fence and aimix rather than on the root.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "audm_xml_apa.h"
#include "audm_xml_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text = "<audiocfg>";
    text.append(reinterpret_cast<const char *>(data), size);
    text += "</audiocfg>";
    AudXmlDoc *doc = AudioCreateXmlDocument();
    if (doc == nullptr) {
        return 0;
    }
    if (doc->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS) {
        (void)AudmReadXmlRoot(doc->RootElement());
        // The accessors over what was read.
        AudmEqGainMap map{};
        for (uint32_t i = 0; i < AudmEqGetSetNum(); ++i) {
            AudmEqGetGainMap(i, &map);
        }
        const AudmApaCfg *apa = AudmGetApaCfg();
        volatile int32_t sum = 0;
        for (uint32_t i = 0; i < apa->itemCount; ++i) {
            sum = sum + apa->items[i].echoID + apa->items[i].gaintype;
        }
    }
    AudioDeleteXmlDocument(doc);
    AudmXmlClear();
    return 0;
}
