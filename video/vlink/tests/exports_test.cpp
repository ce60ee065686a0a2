// The interface as the engine sees it: the built library opened by name, its exported names, the
// fixed answers, the tables' getters; and the boundary functions driven through the linked objects.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "camera_capture_node.h"
#include "engine_link.h"
#include "osv_graphic_buffer.h"
#include "vid_params_provider.h"
#include "vyra_video_vlink_preview_node.h"
#include "virtual_camera_node.h"
#include "virtual_decoder_node.h"
#include "virtual_encoder_node.h"
#include "vlink_test_support.h"
#include "vyra_test_elf_exports.h"
#include "vyra_test_paths.h"
#include "vyra_user32.h"
#include "vyra_video_vlink.h"

namespace {

// The first two tests open the built library with dlopen and reach its functions by name; the
// later ones call the linked functions directly. Those later tests judge a call by its result, by
// the log lines a VlinkLogCapture collected, and by what it left in outputs, nodes or containers.
// Nodes are found by number and containers by name in registries that outlive a single test, so a
// test that fills them also empties them. Outputs are preset to odd values, so that a refused call
// that writes anyway is noticed.
const char *const kExportedNames[] = {
    "VyraVideoVlinkInit", "VyraVideoSetTraceLevel", "VyraVideoRegisterTraceCallBack",
    "VyraVideoGetCreateNodeFuncMap", "VyraVideoGetBindNodeFuncMap", "VyraVideoGetUnBindNodeFuncMap",
    "VyraVideoGetDestroyNodeFuncMap", "VyraVideoGetUpdateNodeFuncMap", "VyraVideoGetDumpNodeFuncMap",
    "VyraVideoGetSnapshotFuncMap", "VyraVideoGetDataContainer", "VyraVideoReleaseDataContainer",
    "VyraVideoReleaseVEncFrame", "VyraVideoReportEncError", "VyraVideoReceiveVDecFrame",
    "VyraVideoVlinkFreezeLastFrame", "VyraVideoSetCapResolution", "VyraVideoVlinkAddFilterWindow",
    "VyraVideoVlinkDeleteFilterWindow", "VyraVideoVlinkSnapShot", "VyraVideoMouseSetParam", "VyraVideoMouseStart",
    "VyraVideoMouseStop", "VyraVideoShowMouse", "VyraVideoHideMouse", "VyraVideoVlinkOverlayParamCreate",
    "VyraVideoVlinkOverlayParamDestroy", "VyraVideoVlinkOverlayParamEnable", "VyraVideoVlinkOverlayParamSet",
    "VyraVideoSetWinReportCb", "VyraVideoVlinkVoStopRender", "VyraVideoVlinkVoSetDefaultImage",
    "VyraVideoInitTermType", "VyraVideoRegisterTimerHandler", "VyraVideoSetDecAntiJitterStatus",
    "VyraVideoFindFreeVoChnId", "VyraVideoSetVoDisplayMode", "VyraVideoSetSrEnableInAdapt", "VyraVideoEnableVoDev",
    "VyraVideoSetMouseDisplay", "VyraVideoUploadLocalMouse", "VyraVideoSetCropRect", "VyraVideoGetCropRect",
    "VyraVideoSetEptzMove", "VyraVideoSetEptzMoveSpeed", "VyraVideoReplaceViPort", "VyraVideoOverlayCfgProc",
    "VyraVideoVlinkGetQueHandle", "VyraVideoVlinkSetAnnotationStatus", "VyraVideoVlinkSetAppPositionParam",
    "VyraVideoRegistVlinkOverlayCallBack", "VyraVideoPrintOverlayCacheInfo", "VyraVideoSetDispParam",
    "VyraVideoKeepWindow", "VyraVideoSetColorSpace", "VyraVideoRenderCreate", "VyraVideoRenderFrame",
    "VyraVideoRenderStop", "VyraVideoRenderDelete", "VyraVideoRenderSetParams",
};

const char *const kAbsentNames[] = {
    "VyraVideoGetVIMatchVGSVPSSNode", "VyraVideoVirtualInReceiveBuffer", "VyraVideoReleaseVirtualInFrame",
    "VyraVideoReleaseOutputFrame", "VyraVideoFindOneFreeVpssChnIdByVpssGrp", "VyraVideoSetVoDevDisMode",
    "VyraVideoSetHdmiPlayParam", "VyraVideoInitAndroidObjects", "VyraVideoInitAndroidService",
    "VyraVideoAndroidMediaProjection", "VyraVideoInitJni",
};

// Owns one dlopen reference for the length of a scope. Opening can fail, so a test asserts that
// get() is non-null before it uses Sym.
class VlinkLibraryHandle {
public:
    // RTLD_NOW binds every undefined function at load, so an unresolved one fails the open here
    // and not at some later call. RTLD_LOCAL keeps the library's names out of the global scope.
    VlinkLibraryHandle() : m_handle(dlopen(VLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~VlinkLibraryHandle()
    {
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    void *get() const { return m_handle; }
    // F is the whole function pointer type and has to match the exported function's signature,
    // since dlsym knows only the name and a mismatch would go unnoticed until the call. A name
    // that isn't found gives a null pointer.
    template <typename F>
    F Sym(const char *name) const
    {
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }

private:
    void *m_handle;
};

} // namespace

TEST(VlinkExports, TheLibraryExportsItsInterfaceAndNotTheEnginesOtherNames)
{
    // A name added or removed fails the build until the number is changed too. A repeated name
    // would pass here, but the set below would then shrink to 59 and no longer equal 60 exports.
    static_assert(sizeof(kExportedNames) / sizeof(kExportedNames[0]) == 60, "the interface has 60 names");
    // Exactly these, under their plain names: nothing else of the library's own starts with the
    // interface's prefix, and none of them is a mangled C++ name.
    const std::set<std::string> expected(std::begin(kExportedNames), std::end(kExportedNames));
    EXPECT_EQ(vyra::test::DefinedDynamicNames(VLINK_LIBRARY, "VyraVideo"), expected);
    {
        // The inner scope closes the handle before the RTLD_NOLOAD probe that follows; with the
        // handle still open, that probe would find the library loaded.
        VlinkLibraryHandle lib;
        ASSERT_NE(lib.get(), nullptr) << dlerror();
        for (const char *name : kExportedNames) {
            EXPECT_NE(dlsym(lib.get(), name), nullptr) << name;
        }
        // dlsym on a handle also searches the libraries this one depends on, so these names must
        // not come in through a dependency either.
        for (const char *name : kAbsentNames) {
            EXPECT_EQ(dlsym(lib.get(), name), nullptr) << name;
        }
    }
    // Closed again, the library is gone, its pool's workers with it.
    EXPECT_EQ(dlopen(VLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(VlinkExports, FixedResultFunctionsAnswerTheirValuesAndWriteNothing)
{
    VlinkLibraryHandle lib;
    ASSERT_NE(lib.get(), nullptr) << dlerror();
    // The calls are lambdas without captures, which is what lets them be stored as plain function
    // pointers; the open library therefore reaches them as a parameter.
    struct Case {
        const char *name;
        int (*call)(const VlinkLibraryHandle &);
        int expected;
    };
    static const Case kCases[] = {
        {"VyraVideoInitTermType", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned)>("VyraVideoInitTermType")(201); }, 0},
        {"VyraVideoRegisterTimerHandler", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(void *)>("VyraVideoRegisterTimerHandler")(nullptr); }, 0},
        {"VyraVideoSetDecAntiJitterStatus", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, unsigned)>("VyraVideoSetDecAntiJitterStatus")(1, 1); }, 0},
        {"VyraVideoFindFreeVoChnId", [](const VlinkLibraryHandle &l) {
             // The output is preset to 0xAB. If the function changes it, the lambda answers -100,
             // which no row expects, so an unwanted write shows up as a wrong result. This is also
             // the one row whose fixed answer is 1 and not 0.
             unsigned id = 0xAB;
             int r = l.Sym<int (*)(unsigned, unsigned *)>("VyraVideoFindFreeVoChnId")(0, &id);
             return id == 0xAB ? r : -100;
         }, 1},
        {"VyraVideoSetVoDisplayMode", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(uint32_t, unsigned)>("VyraVideoSetVoDisplayMode")(1, 0); }, 0},
        {"VyraVideoSetSrEnableInAdapt", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(bool)>("VyraVideoSetSrEnableInAdapt")(true); }, 0},
        {"VyraVideoEnableVoDev", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, void *)>("VyraVideoEnableVoDev")(0, nullptr); }, 0},
        {"VyraVideoSetMouseDisplay", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned)>("VyraVideoSetMouseDisplay")(1); }, 0},
        {"VyraVideoUploadLocalMouse", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, unsigned)>("VyraVideoUploadLocalMouse")(1, 1); }, 0},
        {"VyraVideoSetCropRect", [](const VlinkLibraryHandle &l) {
             tagVyraVideoRect rect{1, 2, 3, 4, 5};
             return l.Sym<int (*)(unsigned, tagVyraVideoRect *)>("VyraVideoSetCropRect")(0, &rect);
         }, 0},
        {"VyraVideoGetCropRect", [](const VlinkLibraryHandle &l) {
             // The rectangle starts as all nines, and a change to x or reserved turns the answer
             // into -100.
             tagVyraVideoRect rect{9, 9, 9, 9, 9};
             int r = l.Sym<int (*)(unsigned, tagVyraVideoRect *)>("VyraVideoGetCropRect")(0, &rect);
             return rect.x == 9 && rect.reserved == 9 ? r : -100;
         }, 0},
        {"VyraVideoSetEptzMove", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, uint32_t)>("VyraVideoSetEptzMove")(0, 2); }, 0},
        {"VyraVideoSetEptzMoveSpeed", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, int)>("VyraVideoSetEptzMoveSpeed")(0, 2); }, 0},
        {"VyraVideoReplaceViPort", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, unsigned)>("VyraVideoReplaceViPort")(97, 98); }, 0},
        {"VyraVideoOverlayCfgProc", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, void *)>("VyraVideoOverlayCfgProc")(0, nullptr); }, 0},
        {"VyraVideoVlinkGetQueHandle", [](const VlinkLibraryHandle &l) {
             // The handle goes in by reference and must still be 77 afterwards for the real result
             // to be passed on.
             unsigned handle = 77;
             int r = l.Sym<int (*)(unsigned, unsigned &)>("VyraVideoVlinkGetQueHandle")(0, handle);
             return handle == 77 ? r : -100;
         }, 0},
        {"VyraVideoVlinkSetAnnotationStatus", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, int, bool)>("VyraVideoVlinkSetAnnotationStatus")(0, 1, true); }, 0},
        {"VyraVideoVlinkSetAppPositionParam", [](const VlinkLibraryHandle &l) {
             // The struct travels by value, so its real type has to stand in the function pointer
             // type: its size and layout decide how the arguments are passed.
             return l.Sym<int (*)(unsigned, tagVyraVideoAppPositionParam)>("VyraVideoVlinkSetAppPositionParam")(0, tagVyraVideoAppPositionParam{{1, 2, 3, 4}});
         }, 0},
        {"VyraVideoRegistVlinkOverlayCallBack", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(void *)>("VyraVideoRegistVlinkOverlayCallBack")(nullptr); }, 0},
        {"VyraVideoPrintOverlayCacheInfo", [](const VlinkLibraryHandle &l) {
             std::string info = "kept";
             int r = l.Sym<int (*)(std::string &)>("VyraVideoPrintOverlayCacheInfo")(info);
             return info == "kept" ? r : -100;
         }, 0},
        {"VyraVideoSetDispParam", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, unsigned, unsigned, unsigned)>("VyraVideoSetDispParam")(1, 2, 3, 4); }, 0},
        {"VyraVideoKeepWindow", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, void *)>("VyraVideoKeepWindow")(0, nullptr); }, 0},
        {"VyraVideoSetColorSpace", [](const VlinkLibraryHandle &l) { return l.Sym<int (*)(unsigned, unsigned)>("VyraVideoSetColorSpace")(0, 1); }, 0},
    };
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == 23, "23 functions answer a fixed result");
    for (const Case &c : kCases) {
        // Asserted before the call, because the lambda would otherwise jump through a null pointer
        // and end the whole run instead of failing one row.
        ASSERT_NE(dlsym(lib.get(), c.name), nullptr) << c.name;
        EXPECT_EQ(c.call(lib), c.expected) << c.name;
    }
}

TEST(VlinkExports, TableGettersAnswerCountsAndRefuseNullArguments)
{
    // The cast gives the getters one signature so that a single loop can drive them; the bind
    // getter, for one, is called below with its own typed table pointer.
    struct Case {
        int (*get)(void **, int *);
        int count;
    };
    const Case cases[] = {
        {reinterpret_cast<int (*)(void **, int *)>(VyraVideoGetCreateNodeFuncMap), 9},
        {reinterpret_cast<int (*)(void **, int *)>(VyraVideoGetBindNodeFuncMap), 12},
        {reinterpret_cast<int (*)(void **, int *)>(VyraVideoGetUnBindNodeFuncMap), 12},
        {reinterpret_cast<int (*)(void **, int *)>(VyraVideoGetDestroyNodeFuncMap), 9},
        {reinterpret_cast<int (*)(void **, int *)>(VyraVideoGetUpdateNodeFuncMap), 3},
        {reinterpret_cast<int (*)(void **, int *)>(VyraVideoGetDumpNodeFuncMap), 2},
        {reinterpret_cast<int (*)(void **, int *)>(VyraVideoGetSnapshotFuncMap), 0},
    };
    for (const Case &c : cases) {
        // Neither address 1 nor count -5 is a possible answer, so each refused call can be seen to
        // leave the argument it did get untouched.
        void *table = reinterpret_cast<void *>(uintptr_t{1});
        int count = -5;
        EXPECT_EQ(c.get(nullptr, &count), 1);
        EXPECT_EQ(count, -5);
        EXPECT_EQ(c.get(&table, nullptr), 1);
        EXPECT_EQ(table, reinterpret_cast<void *>(uintptr_t{1}));
        EXPECT_EQ(c.get(&table, &count), 0);
        EXPECT_EQ(count, c.count);
        // An empty table is still a success: the snapshot getter answers 0 with a null table and
        // count 0, while the getters with rows must give a non-null one.
        EXPECT_EQ(table == nullptr, c.count == 0);
    }
    tagVyraVideoBindNodeFun *bind = nullptr;
    int count = 0;
    ASSERT_EQ(VyraVideoGetBindNodeFuncMap(&bind, &count), 0);
    // The first and last of the 12 rows are pinned, so a change of the table's order at either end
    // is caught, which the count alone would miss.
    EXPECT_EQ(bind[0].childNodeType, VLINK_NODE_ENC);
    EXPECT_EQ(bind[0].parentNodeType, VLINK_NODE_CAMERA);
    EXPECT_EQ(bind[11].childNodeType, VLINK_NODE_ENC);
    EXPECT_EQ(bind[11].parentNodeType, VLINK_NODE_DEC);
}

namespace {
// The ready callback captures nothing and hands its results over through these variables.
// g_readyMutex guards the call count and the thread id; g_readyCond announces a change of them.
std::mutex g_readyMutex;
std::condition_variable g_readyCond;
int g_readyCalls = 0;
std::thread::id g_readyThread;
} // namespace

TEST(VlinkExports, InitAsksThePreloadQueryAndReportsBackgroundReadyFromItsOwnThread)
{
    VlinkLogCapture log;
    for (int answer : {0, 1}) {
        VlinkSeamSetPreloadHwEncRes(answer);
        // The factory's counter keeps running over the whole process, so only the difference is
        // compared: answer 0 must add no request, answer 1 exactly one.
        uint32_t before = g_paramsProviderFactory.InitRequests();
        {
            // Cleared before the init call, because the callback comes from another thread and may
            // run before VyraVideoVlinkInit returns. Clearing afterwards could wipe out that call
            // and leave the wait below without an end.
            std::lock_guard<std::mutex> lock(g_readyMutex);
            g_readyCalls = 0;
        }
        EXPECT_EQ(VyraVideoVlinkInit(0, 0, [] {
                      std::lock_guard<std::mutex> lock(g_readyMutex);
                      ++g_readyCalls;
                      g_readyThread = std::this_thread::get_id();
                      g_readyCond.notify_all();
                  }),
                  0);
        EXPECT_EQ(g_paramsProviderFactory.InitRequests() - before, static_cast<uint32_t>(answer));
        std::unique_lock<std::mutex> lock(g_readyMutex);
        // The predicate is tested before sleeping, so a callback that has already run isn't
        // missed, and a spurious wake-up doesn't end the wait. The lock is held again afterwards,
        // which covers the two reads that follow.
        g_readyCond.wait(lock, [] { return g_readyCalls > 0; });
        EXPECT_EQ(g_readyCalls, 1);
        EXPECT_NE(g_readyThread, std::this_thread::get_id());
    }
    // Leaves the setting at neither of the two tested answers, so that the 1 from the last round
    // doesn't carry over into later tests.
    VlinkSeamSetPreloadHwEncRes(-1);
    // One line for each of the two rounds: the answer to the preload query doesn't change whether
    // init succeeds.
    EXPECT_EQ(log.Count("VyraVideoVlinkInit OK"), 2u);
}

TEST(VlinkExports, DataContainersByNameAndHandle)
{
    VlinkLogCapture log;
    uintptr_t handle = VyraVideoGetDataContainer("Node[12]PresentParam");
    ASSERT_NE(handle, 0u);
    // The handle is a whole address: on this machine's heap it lies above 4 GiB, where a 32-bit
    // handle would lose it.
    EXPECT_GT(handle, uintptr_t{0xFFFFFFFFu});
    // Asking again under the same name gives the same container, not a second one.
    EXPECT_EQ(VyraVideoGetDataContainer("Node[12]PresentParam"), handle);
    // The engine writes through the handle, as it does after getting it.
    auto *container = reinterpret_cast<DataContainer *>(handle);
    EXPECT_EQ(container->SetDataByString<uint32_t>("imgNo", 5), 0);
    // Storing under an existing key with the same type replaces the value, so the read below finds
    // 6 and not 5.
    EXPECT_EQ(container->SetDataByString<uint32_t>("imgNo", 6), 0);
    EXPECT_EQ(container->SetDataByString<uint32_t>("portId", 1), 0);
    // This shared pointer is a second owner; it keeps the container alive after its name has been
    // released further down.
    std::shared_ptr<DataContainer> holder = DataContainer::GetInstance("Node[12]PresentParam");
    uint32_t value = 99;
    EXPECT_EQ(holder->GetDataByString<uint32_t>("imgNo", value), 0);
    EXPECT_EQ(value, 6u);
    value = 99;
    // A key that was never stored answers 1 and leaves the caller's variable alone, hence the
    // preset 99.
    EXPECT_EQ(holder->GetDataByString<uint32_t>("surfaceIdNum", value), 1);
    EXPECT_EQ(value, 99u);

    // An encoder error for engine node 12 reaches (the absent) encoder node 6.
    EXPECT_EQ(VyraVideoReportEncError(12, -3), 1);
    EXPECT_TRUE(log.Has("not find encoder Node! encId 12"));
    // The engine id picks the container name, here "Node[13]PresentParam". Nothing stored an imgNo
    // there, so the call fails one step earlier than for node 12, before any encoder is looked
    // for.
    EXPECT_EQ(VyraVideoReportEncError(13, -3), 1);
    EXPECT_TRUE(log.Has("[Node[13]PresentParam]GetDataByString imgNo failed!"));

    // The first release takes the name out of the registry; the second finds nothing under it,
    // answers 1 and logs that.
    EXPECT_EQ(VyraVideoReleaseDataContainer("Node[12]PresentParam"), 0);
    EXPECT_EQ(VyraVideoReleaseDataContainer("Node[12]PresentParam"), 1);
    EXPECT_TRUE(log.Has("Cannot release dataContainer[Node[12]PresentParam]"));
    // The holder still reads its container; the name now gives a new, empty one.
    EXPECT_EQ(holder->GetDataByString<uint32_t>("portId", value), 0);
    EXPECT_EQ(value, 1u);
    std::shared_ptr<DataContainer> fresh = DataContainer::GetInstance("Node[12]PresentParam");
    // The comparison of addresses means something only because holder still owns the old
    // container: its memory can't have been reused for the new one.
    EXPECT_NE(fresh.get(), holder.get());
    EXPECT_TRUE(fresh->m_data.empty());
    EXPECT_EQ(DataContainer::ReleaseInstance("Node[12]PresentParam"), 0);
    // The result is ignored on purpose of cleaning up only: whether the failed report above left a
    // container under this name doesn't matter here.
    DataContainer::ReleaseInstance("Node[13]PresentParam");
}

// A second value type, known to this test only, as a later engine might store.
template <>
struct JbxvAnyTypeId<uint64_t> {
    // A template must be specialised before its first use with that type, so this has to stay
    // above the test that stores uint64_t values.
    static constexpr uint32_t value = 0x7E570064u;
};

TEST(VlinkExports, ContainerValuesOfAnotherTypeAreRefused)
{
    VlinkLogCapture log;
    // storeWide counts only when storeImgNo is set; with storeImgNo false, no imgNo is stored at
    // all.
    struct Case {
        const char *name;
        bool storeWide; // "imgNo" stored as a 64-bit value instead of a 32-bit one
        bool storeImgNo;
        const char *line; // why VyraVideoReportEncError refused
    };
    // Row 31 stores the right type and fails only at the missing encoder. Row 32 stores imgNo with
    // the wrong type and row 33 not at all, and both must give the same kind of line: a wrong type
    // reads like a missing key.
    const Case cases[] = {
        {"Node[31]PresentParam", false, true, "not find encoder Node! encId 31"},
        {"Node[32]PresentParam", true, true, "[Node[32]PresentParam]GetDataByString imgNo failed!"},
        {"Node[33]PresentParam", false, false, "[Node[33]PresentParam]GetDataByString imgNo failed!"},
    };
    for (const Case &c : cases) {
        auto *container = reinterpret_cast<DataContainer *>(VyraVideoGetDataContainer(c.name));
        ASSERT_NE(container, nullptr);
        // Each container holds a portId, so in row 33 it is the missing key that makes the report
        // fail, not an empty container.
        EXPECT_EQ(container->SetDataByString<uint32_t>("portId", 2), 0);
        if (c.storeImgNo && c.storeWide) {
            EXPECT_EQ(container->SetDataByString<uint64_t>("imgNo", uint64_t{233}), 0);
            // A key keeps its type: a 32-bit value is refused over it, and read as one it is absent.
            EXPECT_EQ(container->SetDataByString<uint32_t>("imgNo", 233), 1);
            uint32_t value = 5;
            EXPECT_EQ(container->GetDataByString<uint32_t>("imgNo", value), 1);
            EXPECT_EQ(value, 5u);
        } else if (c.storeImgNo) {
            EXPECT_EQ(container->SetDataByString<uint32_t>("imgNo", 233), 0);
            // The refusal works in the other direction too. The 32-bit 233 stays in place, which
            // is why the report below gets as far as looking for an encoder.
            EXPECT_EQ(container->SetDataByString<uint64_t>("imgNo", uint64_t{233}), 1);
        }
        // Skips the five characters of "Node[" and lets atoi stop at the bracket:
        // "Node[31]PresentParam" gives 31. Name and id thus can't drift apart when rows are added.
        unsigned nodeId = static_cast<unsigned>(std::atoi(c.name + 5));
        EXPECT_EQ(VyraVideoReportEncError(nodeId, -1), 1) << c.name;
        // One log serves all rows; each expected line carries its own node number, so an earlier
        // row can't satisfy a later one.
        EXPECT_TRUE(log.Has(c.line)) << c.name;
        EXPECT_EQ(VyraVideoReleaseDataContainer(c.name), 0);
    }
}

TEST(VlinkExports, FilterWindowsAreExcludedFromCaptureWithOrWithoutAScreenNode)
{
    VlinkLogCapture log;
    // Two windows, so that the log line for index 1 and the loops below show that the call goes
    // past the first.
    unsigned windows[] = {0x2a00001, 0x2a00002};
    EXPECT_EQ(VyraVideoVlinkAddFilterWindow(97, 2, nullptr), 1);
    EXPECT_TRUE(log.Has("winHandle is nullptr, imgNo:97"));
    // No screen node 97: the windows are excluded all the same, the call answers 1.
    EXPECT_EQ(VyraVideoVlinkAddFilterWindow(97, 2, windows), 1);
    EXPECT_TRUE(log.Has("GetNodeByUnique fail, imgNo:97"));
    EXPECT_TRUE(log.Has("add winHandle[1] = 0x2a00002"));
    for (unsigned window : windows) {
        // The preset 0 is not the value expected, so a query that wrote nothing would fail the
        // comparison.
        uint32_t affinity = 0;
        ASSERT_EQ(GetWindowDisplayAffinity(window, &affinity), 1);
        EXPECT_EQ(affinity, WDA_EXCLUDEFROMCAPTURE);
    }
    EXPECT_EQ(VyraVideoVlinkDeleteFilterWindow(97, 2, nullptr), 1);
    // The answer is 1 again for want of a screen node, yet the exclusion must be lifted; otherwise
    // the windows would stay hidden from capture.
    EXPECT_EQ(VyraVideoVlinkDeleteFilterWindow(97, 2, windows), 1);
    for (unsigned window : windows) {
        // WDA_NONE is 0, so the preset has to be something else here; with 0 an unwritten result
        // would pass.
        uint32_t affinity = 0xFF;
        ASSERT_EQ(GetWindowDisplayAffinity(window, &affinity), 1);
        EXPECT_EQ(affinity, WDA_NONE);
    }
}

TEST(VlinkExports, SnapshotRefusesOtherFormatsAndFallsBackFromTheSecondScreen)
{
    VlinkLogCapture log;
    TagVyraVideoSnapshotStorage storage{};
    storage.format = 2;
    EXPECT_EQ(VyraVideoVlinkSnapShot(97, storage, 1), 1);
    EXPECT_TRUE(log.Has("snapshot: the format[2] is unsupported"));
    // Format 3 gets past the format check, so the next calls reach the capture itself.
    storage.format = 3;
    // Number 107 is tried as the second screen first, then falls back to the first way, which
    // fails as well because there is no node to capture from. Both steps leave a line, and the
    // answer is 1.
    EXPECT_EQ(VyraVideoVlinkSnapShot(107, storage, 1), 1);
    EXPECT_TRUE(log.Has("snapshot cast2 failed! change to snapshot cast1 !"));
    EXPECT_TRUE(log.Has("CapturePicture[107] failed!"));
    EXPECT_EQ(VyraVideoVlinkSnapShot(96, storage, 1), 1);
    // Still the single line from 107: number 96 doesn't go through the second-screen attempt.
    EXPECT_EQ(log.Count("snapshot cast2 failed!"), 1u);
}

TEST(VlinkExports, ReturnedFrameOfAGoneEncoderStillGivesItsReferenceBack)
{
    VlinkLogCapture log;
    EXPECT_EQ(VyraVideoReleaseVEncFrame(nullptr), 1);
    EXPECT_TRUE(log.Has("data is nullptr"));
    auto *buffer = new OsvGraphicBuffer(16, 16, VLINK_FORMAT_I420, false, false);
    // Two references are taken: the call gives one back, leaving the count at 1, and the test
    // drops the other itself before deleting the buffer.
    buffer->IncreaseRef();
    buffer->IncreaseRef();
    // calloc zeroes the fields not set below. The record is handed over with the call, and the
    // test neither reads nor frees it afterwards.
    auto *record = static_cast<VlinkEncFrameInfo *>(std::calloc(1, sizeof(VlinkEncFrameInfo)));
    record->imgNo = 230;
    record->enNodeType = 12;
    record->buffer = buffer;
    // The answer is 1 because no encoder node is found, but the reference must be dropped all the
    // same, or the buffer would never become free.
    EXPECT_EQ(VyraVideoReleaseVEncFrame(record), 1);
    EXPECT_TRUE(log.Has("VirtualEncoderNode is nullptr"));
    EXPECT_EQ(buffer->GetRefCount(), 1u);
    buffer->DecreaseRef();
    delete buffer;
}

namespace {
// Nodes of the kinds the per-node calls test for, but of another class than the call needs.
class ExportsCameraKindNode : public VideoVlinkNode {
public:
    // The class has a tag of its own but reports the camera kind, so it passes the test of the
    // kind and fails the lookup by class. That is what separates "CameraCaptureNode isn't exist!"
    // from "node isn't exist!".
    static constexpr uint32_t kTypeTag = 0x45584331u;
    explicit ExportsCameraKindNode(uint32_t id) : VideoVlinkNode(id, MPP_DEV_CAMERA) {}
};
// The same split for the virtual camera kind: the kind matches, the class doesn't.
class ExportsVirtualCameraKindNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x45584332u;
    explicit ExportsVirtualCameraKindNode(uint32_t id) : VideoVlinkNode(id, MPP_DEV_VIRTUAL_CAM) {}
};

// What a row wants to find under the image number. The two KindOnly values stand for nodes of the
// right kind but the wrong class.
enum class ExportsNodeKind { None, Camera, CameraKindOnly, Preview, VirtualCamera, VirtualCameraKindOnly, Decoder };

// Returns void because the ASSERT macros need it. A failed one leaves only this function, and the
// calling loop goes on with its row.
void ExportsMakeNode(ExportsNodeKind kind, uint32_t id)
{
    switch (kind) {
    case ExportsNodeKind::None:
        break;
    case ExportsNodeKind::Camera: {
        ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(id));
        // The camera starts at 640x480, so that the 1280x720 set by the resolution call can be
        // told from what was there before.
        tagCameraCaptureParams params{};
        params.uiWidth = 640;
        params.uiHeight = 480;
        params.uiFrameRate = 30;
        std::strcpy(params.deviceName, "cam");
        ASSERT_EQ(VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(id)->SetParam(params), 0);
        break;
    }
    case ExportsNodeKind::CameraKindOnly:
        ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<ExportsCameraKindNode>(id));
        break;
    case ExportsNodeKind::Preview:
        ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<VideoPreviewNode>(id));
        break;
    case ExportsNodeKind::VirtualCamera:
        ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<VirtualCameraNode>(id));
        break;
    case ExportsNodeKind::VirtualCameraKindOnly:
        ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<ExportsVirtualCameraKindNode>(id));
        break;
    case ExportsNodeKind::Decoder:
        ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<VirtualDecoderNode>(id));
        break;
    }
}
} // namespace

// The calls that act on one node: each finds its node by image number (or through the engine
// node id's container), acts only on the kind it is for, and refuses a node of another class.
TEST(VlinkExports, PerNodeCallsActOnlyOnTheirKindAndClass)
{
    // Being constexpr, these constants can be used in the lambdas below without a capture, so the
    // lambdas still convert to function pointers.
    constexpr uint32_t kImg = 140;  // the node's image number
    constexpr unsigned kEngineNode = 640;  // the engine's id for it, with kImg in its container
    struct Case {
        const char *name;
        ExportsNodeKind kind;
        int (*call)();
        int result;
        const char *line;  // nullptr: nothing expected
    };
    // For one call the rows go through the outcomes in turn. Setting the resolution answers 1
    // without a node, 0 with nothing done for a preview, 0 with a new size for a camera, and 1 for
    // a camera kind of another class.
    const Case cases[] = {
        {"resolution, no node", ExportsNodeKind::None, [] { return VyraVideoSetCapResolution(kImg, 1280, 720); }, 1,
         "node isn't exist! viPort[140]"},
        {"resolution, preview", ExportsNodeKind::Preview, [] { return VyraVideoSetCapResolution(kImg, 1280, 720); }, 0,
         nullptr},
        {"resolution, camera", ExportsNodeKind::Camera, [] { return VyraVideoSetCapResolution(kImg, 1280, 720); }, 0,
         "updataCapture resolution w:1280 h:720 vi:140"},
        {"resolution, camera kind of another class", ExportsNodeKind::CameraKindOnly,
         [] { return VyraVideoSetCapResolution(kImg, 1280, 720); }, 1, "CameraCaptureNode isn't exist! viPort[140]"},
        {"default image, no node", ExportsNodeKind::None,
         [] { return VyraVideoVlinkVoSetDefaultImage(kImg, 0, "/nonexistent.yuv"); }, 1,
         "node isn't exist! videoPort[140]"},
        {"default image, preview", ExportsNodeKind::Preview,
         [] { return VyraVideoVlinkVoSetDefaultImage(kImg, 0, "/nonexistent.yuv"); }, 0, nullptr},
        {"default image, virtual camera without a path", ExportsNodeKind::VirtualCamera,
         [] { return VyraVideoVlinkVoSetDefaultImage(kImg, 0, nullptr); }, 1, "fileName is nullptr"},
        {"default image, virtual camera kind of another class", ExportsNodeKind::VirtualCameraKindOnly,
         [] { return VyraVideoVlinkVoSetDefaultImage(kImg, 0, "/nonexistent.yuv"); }, 1,
         "virCamNode isn't exist! videoPort[140]"},
        {"stop render, preview", ExportsNodeKind::Preview, [] { return VyraVideoVlinkVoStopRender(kEngineNode, 3); }, 0,
         nullptr},
        {"stop render, camera", ExportsNodeKind::Camera, [] { return VyraVideoVlinkVoStopRender(kEngineNode, 3); }, 1,
         "not find OutputNode!"},
        {"stop render, engine node without a container value", ExportsNodeKind::Preview,
         [] { return VyraVideoVlinkVoStopRender(kEngineNode + 1, 3); }, 1,
         "[Node[641]PresentParam]GetDataByString imgNo failed!"},
        {"decoded picture, null", ExportsNodeKind::Decoder, [] { return VyraVideoReceiveVDecFrame(4, kImg, nullptr); },
         1, "null pData! portId[140], decId[4]."},
        {"decoded picture, preview", ExportsNodeKind::Preview,
         [] {
             // The picture is valid and names an existing node, so only the node's kind, a preview
             // and not a decoder, can be the reason for the refusal.
             tagOS_S_VIDEO_CODEC_IMG_INFO picture{};
             picture.imgNo = kImg;
             return VyraVideoReceiveVDecFrame(4, kImg, &picture);
         },
         1, nullptr},
        {"freeze, preview", ExportsNodeKind::Preview,
         [] {
             std::vector<VyraVideoDefreezeStrategy> strategies = {{1, 2}};
             return VyraVideoVlinkFreezeLastFrame(kImg, false, strategies);
         },
         1, "decnode of inEngNo:140 is null."},
    };
    // Ties engine node 640 to image number 140 for the stop-render rows. It is set once before the
    // loop, since the rows only read it; 641 is left without a value on purpose.
    auto *container = reinterpret_cast<DataContainer *>(VyraVideoGetDataContainer("Node[640]PresentParam"));
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->SetDataByString<uint32_t>("imgNo", kImg), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so that a line logged by an earlier row can't satisfy this
        // one.
        VlinkLogCapture log;
        ExportsMakeNode(c.kind, kImg);
        EXPECT_EQ(c.call(), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Has(c.line)) << c.line;
        }
        // Holds for one row only, the successful resolution change, where the new size must have
        // reached the camera's own parameters.
        if (c.kind == ExportsNodeKind::Camera && c.result == 0) {
            tagCameraCaptureParams params{};
            VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(kImg)->GetParam(params);
            EXPECT_EQ(params.uiWidth, 1280u);
            EXPECT_EQ(params.uiHeight, 720u);
        }
        if (c.kind != ExportsNodeKind::None) {
            // The rows share one image number, so each node has to go before the next row creates
            // its own under it.
            EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(kImg), 0);
        }
    }
    EXPECT_EQ(VyraVideoReleaseDataContainer("Node[640]PresentParam"), 0);
    VyraVideoReleaseDataContainer("Node[641]PresentParam");

    VlinkLogCapture log;
    EXPECT_EQ(VyraVideoSetWinReportCb(nullptr), 1);
    EXPECT_TRUE(log.Has("winReportCb is nullptr"));
    // The callback captures nothing, so it refers to no local of this test if it is kept after the
    // test has ended.
    EXPECT_EQ(VyraVideoSetWinReportCb([](VyraVideoDisplayWinInfo &) { return 0; }), 0);
}
