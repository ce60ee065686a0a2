// The HAL configuration reader fed with arbitrary files: the shared document parses or refuses
// each one, and walking whatever tree comes out (names, attributes, texts, number lists) never
// reads outside it.
#include <cstdint>
#include <string>

#include "aud_hal_xml.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

void Walk(AudXmlNode *node, int depth)
{
    for (; node != nullptr && depth < 64; node = AudioGetXmlNextNode(node)) {
        (void)AudioGetNodeName(node);
        (void)AudioGetNodeText(node);
        const char *rate = AudioGetNodeAttr(node, "rate");
        int32_t values[8] = {};
        AudioGetStrToInt(values, 8, rate, ",");
        float gains[4] = {};
        AudioGetStrToFloat(gains, 4, AudioGetNodeAttr(node, "gain"), ",");
        (void)AudsParseBoolStr(AudioGetNodeAttr(node, "enable"));
        Walk(AudioGetXmlChildNode(node), depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir tmp("audio_hal_xml_fuzz");
    static const std::string path = tmp.path() + "/hal.xml";
    if (!vyra::test::WriteBytes(path, data, size)) {
        return 0;
    }
    const AudXmlSharedHold hold;
    Walk(AudioParseXmlGetRoot(hold, path.c_str()), 0);
    return 0;
}
