// The shared library defines its interface and nothing else: the flat functions, the log sink
// and the AWM classes and functions.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <string>

#include "vyra_test_elf_exports.h"
#include "vyra_test_paths.h"

namespace {

std::string Demangled(const std::string &name)
{
    int status = 0;
    char *text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string out = status == 0 && text != nullptr ? text : name;
    std::free(text);
    return out;
}

TEST(SoundSealExports, OnlyTheInterfaceIsDefined)
{
    const std::set<std::string> names = vyra::test::DefinedDynamicNames(SOUNDSEAL_LIBRARY);
    ASSERT_FALSE(names.empty());
    const std::set<std::string> flat = {
        "CAWM_CreateConfig", "CAWM_DeleteConfig", "CAWM_CreateWaterMark", "CAWM_DeleteWaterMark",
        "CAWM_Embed", "CAWM_RegisterFFTMethod", "SetBasicRelyCallbacks",
        "Config_SetLengthTpl", "Config_SetSampleRate", "Config_SetLengthPN", "Config_SetDelta",
        "Config_SetDeltaTpl", "Config_SetXZ", "Config_SetPreAudioCount", "Config_SetLengy",
        "Config_SetExtendLengy", "Config_SetSingleThread", "Config_SetTrustRate", "Config_SetFrequencyDomain"};
    std::set<std::string> c;
    std::set<std::string> objects;
    for (const std::string &n : names) {
        if (n.rfind("_Z", 0) == 0) {
            const std::string d = Demangled(n);
            EXPECT_NE(d.find("AWM::"), std::string::npos) << d;
            EXPECT_EQ(d.find("AWM::Mark"), std::string::npos) << d;
            objects.insert(d);
        } else {
            c.insert(n);
        }
    }
    EXPECT_EQ(c, flat);
    for (const char *want : {"AWM::CreateConfig()", "AWM::DeleteConfig(AWM::Config*)", "AWM::Embed(AWM::WaterMark const*, short*, AWM::Config*)",
                             "AWM::DeleteEmbedWatermark(AWM::WaterMark*)", "vtable for AWM::InterConfig"}) {
        EXPECT_EQ(objects.count(want), 1u) << want;
    }
}

}  // namespace
