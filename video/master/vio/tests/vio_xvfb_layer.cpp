// The OS video layer started on the built capture graph library, and its node table read back.
#include "vio_xvfb_layer.h"

#include "osv_frame_callbacks.h"
#include "osv_node_table.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_startup.h"
#include "osv_util.h"
#include "osv_vlink_binding.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_os_config.h"

namespace vio_xvfb {
namespace {

void *OpenBuiltLibrary(const char *)
{
    return OsDLibraryOpen(VLINK_LIBRARY);
}

// The encoder engine's side: frames are taken and dropped (the test reads the graph, not them).
unsigned EncOut(unsigned, unsigned, unsigned, void *record)
{
    auto *frame = static_cast<VlinkEncFrameInfo *>(record);
    (void)OS_EncReleaseBuffer(frame->imgNo, frame);
    return 1;
}
unsigned EncCreate(unsigned, unsigned, unsigned)
{
    return 0;
}

}  // namespace

const char *StartLayer()
{
    static osv::VlinkLoader loader{OpenBuiltLibrary, OsDLibrarySym};
    osv::VlinkLoaderSeam().store(&loader);
    if (osv::GetSoHandle() == nullptr) {
        return "the capture graph library did not load";
    }
    OSV_InitialLogRecord();
    OsvStartupReset();
    PortConfig::Instance().Reset();
    VyraVideoCpuInfo cpu{};
    cpu.bIsMaster = 1u;
    VyraVideoVlinkSetCpuInfo(cpu);
    if (OS_InitVideoPort(1, 13) != 0) {
        return "OS_InitVideoPort failed";
    }
    if (OsvCheckInitStatus() != 1) {
        return "the library's initialisation failed";
    }
    // The engine registers after the layer's start-up emptied the block.
    if (OS_SetEncProcessBuffer(EncOut) != 0 || OS_SetEncCreate(EncCreate) != 0) {
        return "the encoder functions were refused";
    }
    return nullptr;
}

void StopLayer()
{
    OsvClearFrameCallbacks();
    OsvSetInitStatus(false);
    PortConfig::Instance().Reset();
}

unsigned NodeOfVi(uint32_t osPort)
{
    unsigned node = OSV_NODE_NUM;
    return OsvGetNodeIdxByVi(osPort, &node) == 0 ? node : ~0u;
}

unsigned NodeOfVo(uint32_t osPort)
{
    unsigned node = OSV_NODE_NUM;
    return OsvGetNodeIdxByVo(osPort, &node) == 0 ? node : ~0u;
}

std::vector<std::pair<unsigned, unsigned>> Parents(unsigned node)
{
    unsigned nodes[OSV_LINK_MAX] = {};
    unsigned sub[OSV_LINK_MAX] = {};
    unsigned count = 0u;
    std::vector<std::pair<unsigned, unsigned>> out;
    if (OsvQueryLinkNode(node, 0u, nodes, sub, &count) == 0) {
        for (unsigned i = 0; i < count; ++i) {
            out.emplace_back(nodes[i], sub[i]);
        }
    }
    return out;
}

bool NodeOpen(unsigned node)
{
    const OsvNodeProp *p = OsGetNodePropByIdx(node);
    return p != nullptr && p->bOpen != 0u;
}

}  // namespace vio_xvfb
