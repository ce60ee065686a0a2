// The forwarders to the outside voice-processing library against libraries built for the test:
// absent, whole, and without one entry point. The library is opened once per process, so each
// case runs in a fresh copy of this program (exec, not fork: the loader reads its search path
// at start) with LD_LIBRARY_PATH naming the directory that holds the variant.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apa_d_api.h"
#include "apa_test_lib.h"
#include "vyra_test_elf_exports.h"
#include "vyra_test_exec.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

std::atomic<int> g_apaOpens{0};

}  // namespace

// Counts the opens of the voice library that this process makes (the bridge's open goes through
// the OS layer's loader to here), then hands the call to the real dlopen.
extern "C" void *dlopen(const char *file, int mode) noexcept
{
    using DlopenFn = void *(*)(const char *, int);
    static DlopenFn real = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
    if (file != nullptr && std::strstr(file, "libvyra_audiocore_APA_D") != nullptr && (mode & RTLD_NOLOAD) == 0) {
        g_apaOpens.fetch_add(1);
    }
    return real(file, mode);
}

namespace {

constexpr const char *kChildEnv = "APA_BRIDGE_CHILD";

bool InChild()
{
    return std::getenv(kChildEnv) != nullptr;
}

// Runs ApaBridgeChild.<name> in a fresh copy of this program that finds the voice library in
// libDir only.
void RunChild(const std::string &name, const std::string &libDir)
{
    const char *old = std::getenv("LD_LIBRARY_PATH");
    std::string path = libDir + (old != nullptr && old[0] != '\0' ? std::string(":") + old : std::string());
    int status = -1;
    std::string out = vyra::test::RunCapturingOutput(
        {"/proc/self/exe", "--gtest_filter=ApaBridgeChild." + name},
        vyra::test::EnvironmentWith({std::string(kChildEnv) + "=1", "LD_LIBRARY_PATH=" + path}), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The test hooks of the loaded test library (null when it is not loaded).
template <typename Fn>
Fn Hook(const char *name)
{
    return audtest::ApaHook<Fn>(name);
}

unsigned VoidCalls(const char *name)
{
    auto fn = Hook<unsigned (*)(const char *)>("ApaTestVoidCalls");
    return fn == nullptr ? 0 : fn(name);
}

// One row per forwarder: its fallback, and what the whole test library answers (a void entry
// point is seen through the library's call counter instead).
struct Row {
    const char *name;
    bool isVoid;
    double fallback;
    bool inLibrary; // the whole test library provides it
    double libValue;
    std::function<double()> call;
};

float g_floats[64];
const char *g_versions[APA_D_VERSION_NUM];

std::vector<Row> Rows()
{
    const double C = APA_D_FALLBACK_CREATE, F = APA_D_FALLBACK_FAIL;
    void *p = g_floats;
    float *f = g_floats;
    return {
        {"ApaComInit", false, F, true, 0, [] { return ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"ApaStatusReset", true, 0, true, 0, [] { ApaStatusReset(nullptr); return 0.0; }},
        {"ApaRegXpuCallBack", true, 0, true, 0, [] { ApaRegXpuCallBack(nullptr); return 0.0; }},
        {"ApaPreCreate", false, C, true, 7, [] { return ApaPreCreate(2, 1, nullptr); }},
        {"ApaPreControl", false, F, true, 0, [] { return ApaPreControl(7, APA_CMD_SET_LEVEL, nullptr); }},
        {"ApaPreProcessLen", false, F, true, 0, [f] { return ApaPreProcessLen(7, f, 480, 14, nullptr); }},
        {"ApaThreadPreProcess", false, F, true, 0, [p] { return ApaThreadPreProcess(7, p, 1, nullptr); }},
        {"ApaPreProcess", false, F, true, 0, [p] { return ApaPreProcess(7, p, 4, 0); }},
        {"ApaPreDel", false, F, true, 0, [] { return ApaPreDel(7); }},
        {"ApaGetVersion", false, F, true, 0, [] { return ApaGetVersion(g_versions); }},
        {"ApaComDebugLogOpen", true, 0, true, 0, [] { ApaComDebugLogOpen("/nonexistent"); return 0.0; }},
        {"ApaComDebugLogClose", true, 0, true, 0, [] { ApaComDebugLogClose(); return 0.0; }},
        {"ApaComDebugLogValid", false, 0, true, 1, [] { return ApaComDebugLogValid(); }},
        {"ApaComDebugLogInt16Ap", true, 0, true, 0,
         [] { int16_t s[4] = {}; ApaComDebugLogInt16Ap(s, 4, "outbuf_%u.pcm", 3u); return 0.0; }},
        {"HpCreate", false, C, true, 7, [] { return HpCreate(0); }},
        {"HpProc", false, F, true, 0, [f] { return HpProc(7, f, f + 8, 8); }},
        {"HpDel", true, 0, true, 0, [] { HpDel(7); return 0.0; }},
        {"FsShifCreate", false, C, true, 7, [] { return FsShifCreate(); }},
        {"FsShifProcess", true, 0, true, 0, [f] { FsShifProcess(7, 0.5f, f); return 0.0; }},
        {"FsShifDel", true, 0, true, 0, [] { FsShifDel(7); return 0.0; }},
        {"AuxCreate", false, C, true, 7, [] { return AuxCreate(1, 2); }},
        {"AuxControl", false, F, true, 0, [] { uint32_t w = 1; return AuxControl(7, 1, &w); }},
        {"AuxProcess", false, F, true, 0, [p, f] { return AuxProcess(7, p, 1, p, f); }},
        {"AuxDel", false, F, true, 0, [] { return AuxDel(7); }},
        {"CreateDetectFs", false, C, true, 7, [] { return CreateDetectFs(); }},
        {"DetectFsProcess", false, APA_D_FALLBACK_DETECT_FS, true, 12.5, [p] { return DetectFsProcess(7, p, p); }},
        {"DelDetectFs", true, 0, true, 0, [] { DelDetectFs(7); return 0.0; }},
        {"McseCreate", false, C, true, 7, [] { return McseCreate("a", "b", "c", 4, 2); }},
        {"McseControl", false, F, true, 0, [p] { return McseControl(7, 5, p); }},
        {"McseProcess", false, F, true, 0, [p] { return McseProcess(7, p, p); }},
        {"McseSlaveProcess", false, F, true, 0, [p] { return McseSlaveProcess(7, p, p); }},
        {"CircleFenceCreate", false, C, true, 7, [] { return CircleFenceCreate("a", "b", "c", "d"); }},
        {"CircleFenceControl", false, F, true, 0, [p] { return CircleFenceControl(7, 3, p); }},
        {"CircleFenceProcess", false, F, true, 0, [p] { return CircleFenceProcess(7, p, p); }},
        {"FenceTCreate", false, C, true, 7, [] { return FenceTCreate("a", "b", "c", "d"); }},
        {"FenceTControl", false, F, true, 0, [p] { return FenceTControl(7, 3, p); }},
        {"FenceTProcess", false, F, true, 0, [p] { return FenceTProcess(7, p, p); }},
        {"BFCreate", false, C, true, 7, [] { return BFCreate(18, 2, 0); }},
        {"BFProcess", false, F, true, 0, [f] { return BFProcess(7, f, 2); }},
        {"ApaFloatMulA", true, 0, true, 0, [f] { ApaFloatMulA(f, 2.0f, f, 4); return 0.0; }},
        {"ThreeBandAnalysis", true, 0, true, 0, [f, p] { ThreeBandAnalysis(f, f, p, 8); return 0.0; }},
        // Entry points no engine code calls: the test library does not provide them.
        {"ApaComInitEx", false, F, false, 0,
         [] { return ApaComInitEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0); }},
        {"ApaComDeInit", false, F, false, 0, [] { return ApaComDeInit(); }},
        {"HpControl", false, F, false, 0, [p] { return HpControl(7, 1, p); }},
        {"ApaFwCreate", false, C, false, 0, [] { return ApaFwCreate(); }},
        {"ApaFwDel", false, F, false, 0, [] { return ApaFwDel(7); }},
        {"ApaFwProcess", false, F, false, 0, [p] { return ApaFwProcess(7, p, p); }},
        {"ApaFwSetDeltaTs", false, F, false, 0, [] { return ApaFwSetDeltaTs(7, 1); }},
        {"FsCreate", false, C, false, 0, [] { return FsCreate(); }},
        {"FsDel", true, 0, false, 0, [] { FsDel(7); return 0.0; }},
        {"FsProcess", false, F, false, 0, [f] { return FsProcess(7, f, 4); }},
        {"DetectFsControl", false, F, false, 0, [p] { return DetectFsControl(7, 1, p); }},
        {"McseHandleCreate", false, C, false, 0, [] { return McseHandleCreate(); }},
        {"McseDel", false, F, false, 0, [] { return McseDel(7); }},
        {"FenceTDel", true, 0, false, 0, [] { FenceTDel(7); return 0.0; }},
        {"CircleFenceDel", true, 0, false, 0, [] { CircleFenceDel(7); return 0.0; }},
        {"BFDel", true, 0, false, 0, [] { BFDel(7); return 0.0; }},
        {"ApaComDebugLogFloatAp", true, 0, false, 0,
         [f] { ApaComDebugLogFloatAp(f, 4, "x_%d.pcm", 1); return 0.0; }},
    };
}

// Every row against a loaded library; missing names the one entry point it lacks.
void CheckRowsWithLibrary(const char *missing)
{
    for (const Row &row : Rows()) {
        const bool present = row.inLibrary && (missing == nullptr || std::strcmp(row.name, missing) != 0);
        if (row.isVoid) {
            const unsigned before = VoidCalls(row.name);
            (void)row.call();
            EXPECT_EQ(VoidCalls(row.name), before + (present ? 1u : 0u)) << row.name;
        } else {
            EXPECT_EQ(row.call(), present ? row.libValue : row.fallback) << row.name;
        }
    }
}

// --- Run in a fresh process each (see RunChild) ---

TEST(ApaBridgeChild, Absent)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child";
    }
    const char *dir = std::getenv("APA_LIB_INSTALL_DIR");
    ASSERT_NE(dir, nullptr);
    // Only part of the table first, so that the rest are first calls after the install below.
    std::vector<Row> rows = Rows();
    const size_t firstPart = rows.size() / 2;
    for (size_t i = 0; i < firstPart; ++i) {
        EXPECT_EQ(rows[i].call(), rows[i].isVoid ? 0.0 : rows[i].fallback) << rows[i].name;
    }
    EXPECT_EQ(ApaPreCreate(2, 1, nullptr), 0u);
    EXPECT_EQ(ApaPreControl(0, APA_CMD_GET_AEC_STATUS, nullptr), 1);
    EXPECT_EQ(DetectFsProcess(0, nullptr, nullptr), 10000.0f);
    EXPECT_EQ(ApaComDebugLogValid(), 0u);

    // The library installed now, where the loader would find it, is not picked up.
    {
        std::ifstream src(std::getenv("APA_LIB_WHOLE"), std::ios::binary);
        std::ofstream dst(std::string(dir) + "/" + APA_D_LIBRARY_FILE, std::ios::binary);
        dst << src.rdbuf();
    }
    for (size_t i = firstPart; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].call(), rows[i].isVoid ? 0.0 : rows[i].fallback) << rows[i].name;
    }
    EXPECT_EQ(HpCreate(0), 0u);
    EXPECT_EQ(g_apaOpens.load(), 1);
    // ... although it loads (the loader does find it now).
    void *lib = dlopen(APA_D_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    if (lib != nullptr) {
        dlclose(lib);
    }
}

TEST(ApaBridgeChild, Whole)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child";
    }
    CheckRowsWithLibrary(nullptr);
    EXPECT_EQ(g_apaOpens.load(), 1);
    auto loads = Hook<int (*)()>("ApaTestLoadCount");
    ASSERT_NE(loads, nullptr);
    EXPECT_EQ(loads(), 1);
    // The dump name formatted by the library from the engine's arguments.
    int16_t s[2] = {};
    ApaComDebugLogInt16Ap(s, 2, "Ref_%u_%s.pcm", 5u, "x");
    EXPECT_STREQ(Hook<const char *(*)()>("ApaTestLastDump")(), "Ref_5_x.pcm");
}

TEST(ApaBridgeChild, OneMissing)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child";
    }
    CheckRowsWithLibrary("HpProc");
}

// Floats cross as floats: the bits the library receives are the bits the engine passed, for
// values whose integer reading would differ (a fraction, a negative, a subnormal, a NaN payload).
TEST(ApaBridgeChild, FloatsBitForBit)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child";
    }
    auto lastBits = Hook<uint32_t (*)()>("ApaTestLastFloatBits");
    float samples[8] = {};
    (void)FsShifCreate();
    lastBits = Hook<uint32_t (*)()>("ApaTestLastFloatBits");
    ASSERT_NE(lastBits, nullptr);
    for (uint32_t bits : {0x3f8ccccdu, 0xbd23d70au, 0x00000001u, 0x7fc12345u, 0x3c23d70au}) {
        float shift;
        std::memcpy(&shift, &bits, sizeof(shift));
        FsShifProcess(7, shift, samples);
        EXPECT_EQ(lastBits(), bits);
    }
    float src[4] = {1.0f, -2.0f, 0.25f, 3.0f}, dst[4] = {};
    ApaFloatMulA(dst, 0.015625f, src, 4);
    EXPECT_EQ(lastBits(), 0x3c800000u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dst[i], src[i] * 0.015625f);
    }
    EXPECT_EQ(DetectFsProcess(7, samples, samples), 12.5f);
}

// Eight threads call eight different forwarders for the first time at once: the library is
// opened once and every call reaches it.
TEST(ApaBridgeChild, FirstCallsRace)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child";
    }
    const std::vector<std::function<bool()>> calls = {
        [] { return ApaPreCreate(1, 1, nullptr) == 7u; },
        [] { return HpCreate(0) == 7u; },
        [] { return FsShifCreate() == 7u; },
        [] { return AuxCreate(1, 1) == 7u; },
        [] { return CreateDetectFs() == 7u; },
        [] { return BFCreate(2, 1, 0) == 7u; },
        [] { return ApaComDebugLogValid() == 1u; },
        [] { return DetectFsProcess(7, nullptr, nullptr) == 12.5f; },
    };
    std::mutex mu;
    std::condition_variable cv;
    int ready = 0;
    bool go = false;
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (const auto &call : calls) {
        threads.emplace_back([&, call] {
            {
                std::unique_lock<std::mutex> lock(mu);
                ++ready;
                cv.notify_all();
                cv.wait(lock, [&] { return go; });
            }
            if (call()) {
                ok.fetch_add(1);
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return ready == static_cast<int>(calls.size()); });
        go = true;
        cv.notify_all();
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(ok.load(), static_cast<int>(calls.size()));
    EXPECT_EQ(g_apaOpens.load(), 1);
    EXPECT_EQ(Hook<int (*)()>("ApaTestLoadCount")(), 1);
}

// The engine loaded RTLD_GLOBAL, as a host may load it: it exports none of the forwarders'
// names, so the library's own internal call (ApaPreCreate calls its ApaPreControl) stays in
// the library instead of recursing through a forwarder.
TEST(ApaBridgeChild, EngineLoadedGlobal)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child";
    }
    void *engine = dlopen(std::getenv("APA_ENGINE_LIBRARY"), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(engine, nullptr) << dlerror();
    for (const Row &row : Rows()) {
        EXPECT_EQ(dlsym(engine, row.name), nullptr) << row.name;
        EXPECT_EQ(dlsym(RTLD_DEFAULT, row.name), nullptr) << row.name;
    }
    EXPECT_EQ(ApaPreCreate(2, 1, nullptr), 7u);
    EXPECT_EQ(Hook<unsigned (*)()>("ApaTestInternalCalls")(), 1u);
}

// --- The cases as CTest runs them ---

class ApaBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (InChild()) {
            GTEST_SKIP() << "the parent's cases";
        }
    }
};

TEST_F(ApaBridge, AbsentLibraryGivesEveryFallbackAndIsNeverRetried)
{
    vyra::test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    setenv("APA_LIB_INSTALL_DIR", dir.path().c_str(), 1);
    setenv("APA_LIB_WHOLE", (std::string(APA_TEST_LIB_WHOLE) + "/" + APA_D_LIBRARY_FILE).c_str(), 1);
    RunChild("Absent", dir.path());
}

TEST_F(ApaBridge, WholeLibraryAnswersEveryRow)
{
    RunChild("Whole", APA_TEST_LIB_WHOLE);
}

TEST_F(ApaBridge, OneMissingEntryFallsBackAlone)
{
    RunChild("OneMissing", APA_TEST_LIB_NO_HPPROC);
}

TEST_F(ApaBridge, FloatArgumentsArriveBitForBit)
{
    RunChild("FloatsBitForBit", APA_TEST_LIB_WHOLE);
}

TEST_F(ApaBridge, ConcurrentFirstCallsOpenTheLibraryOnce)
{
    RunChild("FirstCallsRace", APA_TEST_LIB_WHOLE);
}

TEST_F(ApaBridge, EngineLoadedGlobalCausesNoRecursion)
{
    setenv("APA_ENGINE_LIBRARY", AUDIO_ENGINE_LIBRARY, 1);
    RunChild("EngineLoadedGlobal", APA_TEST_LIB_WHOLE);
}

// The engine library's dynamic symbol table holds none of the forwarders' names.
TEST_F(ApaBridge, EngineExportsNoForwarder)
{
    const std::set<std::string> names = vyra::test::DefinedDynamicNames(AUDIO_ENGINE_LIBRARY);
    ASSERT_FALSE(names.empty());
    for (const Row &row : Rows()) {
        EXPECT_EQ(names.count(row.name), 0u) << row.name;
    }
}

}  // namespace
