// The engine as the audio service gets it: opened by name, binding its calls by symbol, exporting
// the engine API and nothing else, and looking for its codec libraries beside itself.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <set>
#include <string>

#include "vyra_test_elf_exports.h"
#include "vyra_test_paths.h"

// The C linkage must match the definition, which is built as C, or the name would not resolve at
// link time.
extern "C" size_t AudEngineHeadersCheckedInC(void);

namespace {

TEST(EngineLibrary, SharedHeadersAreCHeaders)
{
    EXPECT_GT(AudEngineHeadersCheckedInC(), 0u);
}

TEST(EngineLibrary, ExportsTheEngineApiOnly)
{
    // This is an upper bound: a name outside the set fails the test, but a listed name may be
    // absent. Only the four names checked further down must be exported.
    const std::set<std::string> allowed = {
        "VyraSetAudioResource", "VyraAudioInit",  "IAEStreamOpen",           "IAEStreamClose",
        "IsIAEStreamInit",      "IAEStreamWrite", "IAEStreamRead",           "IAEOnStramWriteCallback",
        "IAEOnStramReadCallback", "IAESubscribe", "IAESetLogger",            "IAEControl",
        "IAEDebug",             "IAEOnDebug",     "IAEOnEvent",              "IAEOnLog",
        "AudioDebugSend",       "IAESendSimpMsgToAudmCtrl"};
    std::set<std::string> names = vyra::test::DefinedDynamicNames(AUDIO_ENGINE_LIBRARY);
    for (const std::string &n : names) {
        EXPECT_EQ(allowed.count(n), 1u) << n << " is exported";
    }
    for (const char *n : {"VyraSetAudioResource", "VyraAudioInit", "IAESetLogger", "IAEOnLog"}) {
        EXPECT_EQ(names.count(n), 1u) << n << " is not exported";
    }
}

TEST(EngineLibrary, OpenedByNameWithItsEntryPoints)
{
    // RTLD_NOW resolves the function symbols at once, so an unresolved one fails here rather than
    // at its first call. RTLD_LOCAL keeps the names out of the global scope.
    void *lib = dlopen(AUDIO_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *n : {"VyraSetAudioResource", "VyraAudioInit", "IAESetLogger", "IAEOnLog"}) {
        EXPECT_NE(dlsym(lib, n), nullptr) << n;
    }
    EXPECT_EQ(dlsym(lib, "AudmReadXml"), nullptr) << "the engine's inner calls stay inside";
    EXPECT_EQ(dlsym(lib, "AudmLog"), nullptr);
    // RUNPATH: the codec libraries are found beside the engine.
    link_map *map = nullptr;
    ASSERT_EQ(dlinfo(lib, RTLD_DI_LINKMAP, &map), 0);
    std::string runpath;
    const char *strtab = nullptr;
    // The string table is found in a pass of its own, since the RUNPATH entry is only an offset
    // into it and the order of the entries is not fixed.
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) {
            strtab = reinterpret_cast<const char *>(d->d_un.d_ptr);
        }
    }
    ASSERT_NE(strtab, nullptr);
    bool hasRpath = false;
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_RUNPATH) {
            runpath = strtab + d->d_un.d_val;
        }
        hasRpath = hasRpath || d->d_tag == DT_RPATH;
    }
    // Searching backwards from position 0 is a starts-with test. The entry holds $ORIGIN
    // unexpanded; the loader puts the library's directory in its place.
    EXPECT_EQ(runpath.rfind("$ORIGIN", 0), 0u) << runpath;
    // The loader searches RPATH before LD_LIBRARY_PATH but RUNPATH after it, so only RUNPATH lets
    // the environment point elsewhere.
    EXPECT_FALSE(hasRpath) << "RUNPATH, not RPATH";
    EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
