// The "maecinfo" loader on arbitrary files. The first input byte picks how many apa items the
// configuration has (1..3); the rest is the file. The loader must take a file of exactly that
// many coefficient images and ignore every other, without reading past what it was given.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audm_xml_apa.h"
#include "audm_xml_internal.h"
#include "auds_apa_coef.h"
#include "vyra_test_temp_dir.h"

namespace {

bool WriteFile(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const std::string dir = [] {
        std::string d = vyra::test::MakeTempDir("maecinfo_fuzz");
        static std::string removeAtExit;
        removeAtExit = d;
        std::atexit([] { vyra::test::RemoveTree(removeAtExit); });
        return d;
    }();
    if (dir.empty()) {
        return 0;
    }
    const unsigned items = 1u + data[0] % 3u;
    std::string xml = "<audiocfg><apa>";
    for (unsigned i = 0; i < items; ++i) {
        xml += "<item echoID=\"MIC01\"/>";
    }
    xml += "</apa></audiocfg>";
    (void)mkdir((dir + "/audio").c_str(), 0700);
    if (!WriteFile(dir + "/audio/vyraui_audiocfg.xml", xml.data(), xml.size()) ||
        !WriteFile(dir + "/maecinfo", data + 1, size - 1)) {
        return 0;
    }
    AudmXmlClear();
    if (AudmReadXml(dir.c_str()) == 0) {
        (void)AudReadApaParams();
    }
    AudmXmlClear();
    return 0;
}
