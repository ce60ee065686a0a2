// The built plug-in as the engine opens it: the eleven names bound in the engine's order, nothing
// else exported beyond the plug-in's own two, the capability record byte for byte, and an unload
// right after a query while the hardware probe may still run.
#include <dirent.h>
#include <dlfcn.h>

#include <cstring>
#include <set>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vyra_test_elf_exports.h"
#include "vyra_test_paths.h"
#include "vyra_video_codec_plugin.h"

namespace {

const char *const kEngineOrder[] = {
    "VyraVideoCodecInit",      "VyraVideoCodecRegisterThreadPool", "VyraVideoGetCodecAbility",
    "VyraVideoCreateEncoder",  "VyraVideoDeleteEncoder",           "VyraVideoPauseEncoder",
    "VyraVideoUpdateEncParam", "VyraVideoEncOneImage",             "VyraVideoGetDotTrace",
    "VyraVideoSetDebugTrace",  "VyraVideoCodecSetCapReport",
};

// The engine's loader: every name in order, or the library is dropped.
bool EngineBinds(void *lib, const std::vector<std::string> &names, std::vector<void *> &out)
{
    out.clear();
    for (const std::string &n : names) {
        void *f = dlsym(lib, n.c_str());
        if (f == nullptr) {
            return false;
        }
        out.push_back(f);
    }
    return true;
}

TEST(H264HeExports, EngineBindsTheElevenNamesInOrderAndDropsOnAMissingOne)
{
    void *lib = dlopen(H264HE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    std::vector<std::string> names(std::begin(kEngineOrder), std::end(kEngineOrder));
    std::vector<void *> bound;
    ASSERT_TRUE(EngineBinds(lib, names, bound));
    EXPECT_EQ(std::set<void *>(bound.begin(), bound.end()).size(), 11u);
    names[3] = "VyraVideoCreatEncoder";
    EXPECT_FALSE(EngineBinds(lib, names, bound));
    EXPECT_NE(dlsym(lib, "g_codecThreadPool"), nullptr);
    EXPECT_NE(dlsym(lib, "myInvalidParameterHandler"), nullptr);

    auto reg = reinterpret_cast<VyraVideoCodecRegisterThreadPoolFunc>(dlsym(lib, "VyraVideoCodecRegisterThreadPool"));
    auto *pool = reinterpret_cast<JbxvThreadPool *>(0x1234);
    EXPECT_EQ(reg(pool), 0);
    EXPECT_EQ(*static_cast<JbxvThreadPool **>(dlsym(lib, "g_codecThreadPool")), pool);
    EXPECT_EQ(reg(nullptr), -1);
    auto dot = reinterpret_cast<VyraVideoGetDotTraceFunc>(dlsym(lib, "VyraVideoGetDotTrace"));
    auto dbg = reinterpret_cast<VyraVideoSetDebugTraceFunc>(dlsym(lib, "VyraVideoSetDebugTrace"));
    int out = 0;
    EXPECT_EQ(dot(0, &out), -1);
    EXPECT_EQ(dbg(0), 0);
    dlclose(lib);

    std::set<std::string> expected(std::begin(kEngineOrder), std::end(kEngineOrder));
    expected.insert({"g_codecThreadPool", "myInvalidParameterHandler"});
    EXPECT_EQ(vyra::test::DefinedDynamicNames(H264HE_LIBRARY), expected);
}

TEST(H264HeExports, CapabilityRecordByteForByteAndUnloadWhileProbing)
{
    // Bytes the plug-in leaves alone keep what the engine put there.
    constexpr uint8_t kUntouched = 0xEE;
    uint8_t want[76];
    std::memset(want, kUntouched, sizeof(want));
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(want + at, &v, 4); };
    want[0] = 0; // no probe has finished yet
    want[1] = 1;
    put32(4, 972000);
    put32(8, 3840);
    put32(12, 240);
    put32(16, 2160);
    put32(20, 180);
    put32(24, 12);
    want[28] = 1;
    put32(32, 2);
    put32(36, 1);
    put32(40, 0x8000);
    want[44] = 1;
    want[46] = 1;
    put32(52, 51);
    put32(56, 0);
    std::memset(want + 68, 1, 4);
    want[72] = 0;

    for (int round = 0; round < 3; ++round) {
        void *lib = dlopen(H264HE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto ability = reinterpret_cast<VyraVideoGetCodecAbilityFunc>(dlsym(lib, "VyraVideoGetCodecAbility"));
        VyraVideoCodecAbility a;
        std::memset(&a, kUntouched, sizeof(a));
        ASSERT_EQ(ability(&a), 0);
        EXPECT_EQ(std::memcmp(&a, want, sizeof(want)), 0);
        EXPECT_EQ(ability(nullptr), -1);
        // The probe the query started may still run: the plug-in stays mapped for it, so the
        // unload neither waits for it nor leaves it running on unmapped code.
        dlclose(lib);
        Dl_info info{};
        EXPECT_NE(dladdr(reinterpret_cast<void *>(ability), &info), 0);
    }
}

} // namespace

namespace {

// A capability query starts a detached hardware probe (also in the copies of the plug-in the
// tests open), which runs inside the oneVPL runtime; a process that exits under it crashes in the
// runtime's teardown. Before the program ends, wait for every probe thread to have ended.
class ProbeThreadsEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        for (int i = 0; i < 20000 && ProbeThreads() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(ProbeThreads(), 0u) << "hardware probes still running at the end of the program";
    }

private:
    static size_t ProbeThreads()
    {
        size_t n = 0;
        if (DIR *d = opendir("/proc/self/task")) {
            while (dirent *e = readdir(d)) {
                if (e->d_name[0] == '.') {
                    continue;
                }
                std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                n += name == "HardCodecProbe" ? 1 : 0;
            }
            closedir(d);
        }
        return n;
    }
};

const auto *const g_probeThreadsEnd = ::testing::AddGlobalTestEnvironment(new ProbeThreadsEnd);

} // namespace
