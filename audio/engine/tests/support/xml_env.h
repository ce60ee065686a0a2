// Reading one configuration file the way the engine does: the file is placed as
// "audio/vyraui_audiocfg.xml" below a fresh directory, the record is put back to its state at
// load, and the directory is handed to the reader.
#ifndef AUDIO_ENGINE_TESTS_XML_ENV_H
#define AUDIO_ENGINE_TESTS_XML_ENV_H

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audm_xml_internal.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace audtest {

inline int32_t ReadXmlText(const vyra::test::TempDir &dir, const std::string &text)
{
    (void)mkdir((dir / "audio").c_str(), 0700);
    if (!vyra::test::WriteBytes(dir / "audio/vyraui_audiocfg.xml", text.data(), text.size())) {
        return -2;
    }
    AudmXmlClear();
    return AudmReadXml(dir.path().c_str());
}

inline int32_t ReadXmlFile(const vyra::test::TempDir &dir, const std::string &path)
{
    return ReadXmlText(dir, vyra::test::ReadFile(path));
}

}  // namespace audtest

#endif
