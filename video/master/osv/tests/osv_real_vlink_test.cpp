// The binders and the run control against this system's own capture graph library: which names
// it exports, the shapes of its node tables, the dispatch refusals that follow from them, and a
// data container handed across as a full-width address.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "jbxv_data_container.h"
#include "osv_node_table.h"
#include "osv_run_ctrl.h"
#include "osv_util.h"
#include "osv_vlink_binding.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"

namespace {

// Loads the built graph library through a substitute loader, then drives the OsvVlink binders and
// the Vlink run-control calls against it. The suite resolves the library handle once, while the
// loader seam points at the substitute, and then puts the default loader back. Each test starts
// from a fresh log and node table, because some tests overwrite node types and open flags. The
// expected sets record what this library offers, so a change to its exports or tables has to be
// matched here.
void *OpenBuiltLibrary(const char *fileName)
{
    // Checks the file name the loader asks for, then opens the test build's path instead of
    // searching for that name.
    EXPECT_STREQ(fileName, "libvyra_video_vlink.so");
    return OsDLibraryOpen(VLINK_LIBRARY);
}

class OsvRealVlinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static because the seam keeps the address of this object, which therefore has to outlive
        // the function.
        static osv::VlinkLoader loader{OpenBuiltLibrary, OsDLibrarySym};
        osv::VlinkLoaderSeam().store(&loader);
        // The handle must be requested before the default loader is restored below, or the
        // substitute would not be the one to open the library.
        ASSERT_NE(osv::GetSoHandle(), nullptr) << OsDLibraryError();
        osv::VlinkLoaderSeam().store(&osv::DefaultVlinkLoader());
    }
    void SetUp() override
    {
        OSV_InitialLogRecord();
        OsvInitNodeTable();
    }
};

TEST_F(OsvRealVlinkTest, FiftyFiveNamesResolveElevenDoNot)
{
    // These 11 names and the 55 that resolve make up the 66 binders counted below.
    const std::set<std::string> absent = {
        "VyraVideoInitAndroidObjects", "VyraVideoAndroidMediaProjection", "VyraVideoFindOneFreeVpssChnIdByVpssGrp",
        "VyraVideoGetVIMatchVGSVPSSNode", "VyraVideoInitAndroidService", "VyraVideoInitJni",
        "VyraVideoReleaseOutputFrame", "VyraVideoReleaseVirtualInFrame", "VyraVideoSetHdmiPlayParam",
        "VyraVideoSetVoDevDisMode", "VyraVideoVirtualInReceiveBuffer"};
    unsigned resolved = 0;
    unsigned total = 0;
// Expands once per entry of the included binder list. Both branches check the name against the
// absent set, so a newly exported name fails the test just as a lost one does.
#define OSV_VLINK_BINDER(name)                                                                  \
    ++total;                                                                                    \
    if (OsvVlink::name.Resolve() != nullptr) {                                                  \
        ++resolved;                                                                             \
        EXPECT_EQ(absent.count(#name), 0u) << #name << " is not in the library";                \
    } else {                                                                                    \
        EXPECT_EQ(absent.count(#name), 1u) << #name << " is missing from the library";          \
    }
// The function type plays no part in resolving a name, so typed entries are counted like the
// others.
#define OSV_VLINK_BINDER_TYPED(name, type) OSV_VLINK_BINDER(name)
#include "osv_vlink_binders.inc"
#undef OSV_VLINK_BINDER
#undef OSV_VLINK_BINDER_TYPED
    EXPECT_EQ(total, 66u);
    EXPECT_EQ(resolved, 55u);
    // Calling a binder whose name is not exported returns this code instead of jumping through a
    // null pointer.
    EXPECT_EQ(OsvVlink::VyraVideoInitJni(0), VYRA_VIDEO_OS_NOT_BOUND);
}

TEST_F(OsvRealVlinkTest, NodeTableShapes)
{
    tagVyraVideoCreateNodeFun *create = nullptr;
    tagVyraVideoDestroyNodeFun *destroy = nullptr;
    tagVyraVideoUpdateNodeFun *update = nullptr;
    tagVyraVideoBindNodeFun *bind = nullptr;
    tagVyraVideoUnBindNodeFun *unbind = nullptr;
    tagVyraVideoDumpNodeFun *dump = nullptr;
    int nCreate = 0, nDestroy = 0, nUpdate = 0, nBind = 0, nUnbind = 0, nDump = 0;
    // Each getter hands back a table pointer and its entry count. These are assertions because the
    // loops below index the tables with those values.
    ASSERT_EQ(OsvVlink::VyraVideoGetCreateNodeFuncMap(&create, &nCreate), 0);
    ASSERT_EQ(OsvVlink::VyraVideoGetDestroyNodeFuncMap(&destroy, &nDestroy), 0);
    ASSERT_EQ(OsvVlink::VyraVideoGetUpdateNodeFuncMap(&update, &nUpdate), 0);
    ASSERT_EQ(OsvVlink::VyraVideoGetBindNodeFuncMap(&bind, &nBind), 0);
    ASSERT_EQ(OsvVlink::VyraVideoGetUnBindNodeFuncMap(&unbind, &nUnbind), 0);
    ASSERT_EQ(OsvVlink::VyraVideoGetDumpNodeFuncMap(&dump, &nDump), 0);
    // Sets make the comparison independent of table order; a duplicate entry would not show.
    std::set<uint32_t> createTypes;
    for (int i = 0; i < nCreate; ++i) createTypes.insert(create[i].nodeType);
    std::set<uint32_t> destroyTypes;
    for (int i = 0; i < nDestroy; ++i) destroyTypes.insert(destroy[i].nodeType);
    std::set<uint32_t> updateTypes;
    for (int i = 0; i < nUpdate; ++i) updateTypes.insert(update[i].nodeType);
    std::set<std::pair<uint32_t, uint32_t>> bindPairs;
    for (int i = 0; i < nBind; ++i) bindPairs.insert({bind[i].childNodeType, bind[i].parentNodeType});
    std::set<std::pair<uint32_t, uint32_t>> unbindPairs;
    for (int i = 0; i < nUnbind; ++i) unbindPairs.insert({unbind[i].childNodeType, unbind[i].parentNodeType});
    // These are graph types, not layer types: the encoder is layer type 12 in the node table but
    // graph type 10 here. In the pairs the child type comes first, so {10, 0} is an encoder under
    // a camera.
    const std::set<uint32_t> nine = {10, 29, 0, 3, 2, 7, 13, 4, 5};
    const std::set<std::pair<uint32_t, uint32_t>> twelve = {{10, 0}, {13, 0}, {29, 3}, {29, 2}, {10, 2}, {13, 2},
                                                            {10, 7}, {10, 5}, {13, 3}, {10, 4}, {13, 4}, {10, 3}};
    EXPECT_EQ(createTypes, nine);
    EXPECT_EQ(destroyTypes, nine);
    EXPECT_EQ(updateTypes, (std::set<uint32_t>{10, 3, 13}));
    EXPECT_EQ(bindPairs, twelve);
    EXPECT_EQ(unbindPairs, twelve);
    EXPECT_EQ(nDump, 2);
}

TEST_F(OsvRealVlinkTest, RefusalsThatFollowFromTheTables)
{
    char param[64] = {};
    struct Row {
        unsigned node; // of a layer type the library has no creator for
        uint32_t type;
    };
    // The outside, virtual and plain output nodes have no graph node in this library.
    for (const Row &row : {Row{62, 1}, Row{101, 7}, Row{160, 21}, Row{126, 8}}) {
        // The type is written by hand so that each row is fixed whatever the table holds. Types 1,
        // 7 and 21 convert to graph types 1, 27 and 17, none of them among the nine creators, and
        // 8 has no graph type.
        OsGetNodePropByIdx(row.node)->enNodeType = row.type;
        EXPECT_EQ(VlinkCreateNode(row.node, param), 1) << row.type;
        EXPECT_EQ(OsGetNodePropByIdx(row.node)->bOpen, 0u);
    }
    // The camera has no updater; a closed node is not destroyed; a decoder is never bound
    // under an encoder.
    OsGetNodePropByIdx(0)->bOpen = 1;
    EXPECT_EQ(VlinkUpdateNode(0, param), 1);
    OsGetNodePropByIdx(0)->bOpen = 0;
    EXPECT_EQ(VlinkDestroyNode(0), 0);
    // The child is the first argument. This asks for the pair {3, 10}, while the table holds just
    // the reverse, {10, 3}.
    EXPECT_EQ(VlinkBindNode(27, 127), 1);
}

TEST_F(OsvRealVlinkTest, DataContainerCrossesAtFullWidth)
{
    // Kept as uintptr_t because the value is turned back into a pointer; a 32-bit integer would
    // cut a 64-bit address.
    uintptr_t handle = OsvVlink::VyraVideoGetDataContainer("Node[126]PresentParam");
    ASSERT_NE(handle, 0u);
    auto *container = reinterpret_cast<DataContainer *>(handle);
    EXPECT_EQ(container->SetDataByString("imgNo", 3u), 0);
    // Setting an existing key again succeeds and replaces the value, so the read below gives 4 and
    // not 3.
    EXPECT_EQ(container->SetDataByString("imgNo", 4u), 0);
    unsigned imgNo = 0;
    EXPECT_EQ(container->GetDataByString("imgNo", imgNo), 0);
    EXPECT_EQ(imgNo, 4u);
    // Asking again under the same name returns the same container, not a new one.
    EXPECT_EQ(OsvVlink::VyraVideoGetDataContainer("Node[126]PresentParam"), handle);
    EXPECT_EQ(OsvVlink::VyraVideoReleaseDataContainer("Node[126]PresentParam"), 0);
}

TEST_F(OsvRealVlinkTest, TraceLevelAndSinks)
{
    EXPECT_EQ(VlinkDebugSetTraceLevel(3), 0);
    EXPECT_NE(VlinkDebugSetTraceLevel(9), 0);
    VlinkRegisterOSVLinkTraceCallBack();
    // A null callback is refused with a nonzero result.
    EXPECT_NE(OsvVlink::VyraVideoRegisterTraceCallBack(VYRA_VIDEO_LOG_TYPE_VLINK, nullptr), 0);
}

} // namespace
