// Run control of the render graph through the binders of the capture graph library.
#include "osv_run_ctrl.h"

#include <cstring>
#include <functional>

#include "osv_log.h"
#include "osv_node_table.h"
#include "osv_vlink_binding.h"
#include "vyra_video_device_info.h"
#include "vyra_video_os_config.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr const char *kModuleSource = "os_vid_run_ctrl";

struct TypePair {
    uint32_t layer;
    uint32_t graph;
};
constexpr TypePair kTypePairs[] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 4},   {7, 27},  {9, 7},   {12, 10},
    {13, 11}, {16, 13}, {15, 18}, {20, 16}, {21, 17}, {33, 24}, {34, 25}, {35, 26}, {23, 28}, {24, 29},
};
static_assert(sizeof(kTypePairs) / sizeof(kTypePairs[0]) == 20, "20 pairs");

// The library fills a table pointer and a count; a negative count is taken as empty.
template <typename Entry>
int TableSize(const Entry *table, int count)
{
    return table == nullptr || count < 0 ? 0 : count;
}

} // namespace

uint32_t OsvConvertNodeType(uint32_t layerType)
{
    for (const TypePair &p : kTypePairs) {
        if (p.layer == layerType) {
            return p.graph;
        }
    }
    return OSV_GRAPH_TYPE_NONE;
}

int VideoVlinkInit()
{
    int ret = OsvVlink::VyraVideoVlinkInit(0, 0, [] { NotifyMainControlIsBgReadyCb(); });
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "failed!");
        return ret;
    }
    OSV_DLOG("VLink_Init Success!");
    return 0;
}

void VlinkRegisterOSVLinkTraceCallBack()
{
    struct Sink {
        TagVyraVideoLogType type;
        void *fn;
        const char *failure;
    };
    const Sink sinks[] = {
        {VYRA_VIDEO_LOG_TYPE_VLINK, reinterpret_cast<void *>(&OSV_VLinkTracePrint),
         "VyraVideoRegisterTraceCallBack[trace] failed!"},
        {VYRA_VIDEO_LOG_TYPE_NODE, reinterpret_cast<void *>(&OSV_VLinkLogOut), "VyraVideoRegisterTraceCallBack[log] failed!"},
        {VYRA_VIDEO_LOG_TYPE_CAMERA, reinterpret_cast<void *>(&OSV_VLinkDebugOut),
         "VyraVideoRegisterTraceCallBack[debug] failed!"},
    };
    for (const Sink &s : sinks) {
        if (OsvVlink::VyraVideoRegisterTraceCallBack(s.type, s.fn) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "%s", s.failure);
        }
    }
}

int VlinkDebugSetTraceLevel(uint32_t level)
{
    int ret = OsvVlink::VyraVideoSetTraceLevel(static_cast<unsigned char>(level));
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoSetTraceLevel failed!");
    }
    return ret;
}

int VlinkCreateNode(unsigned node, void *param)
{
    if (param == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "data null!");
        return 1;
    }
    if (node >= OSV_NODE_NUM) {
        OSV_TRACE(OSV_TRACE_ERROR, "node[%u] oversize!", node);
        return 1;
    }
    OsvNodeProp *p = OsGetNodePropByIdx(node);
    if (p == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! node[%u]", node);
        return 1;
    }
    if (p->bOpen != 0) {
        OSV_TRACE(OSV_TRACE_INFO, "%s already created.", p->szName);
        OSV_DLOG("%s already created.", p->szName);
        return 0;
    }
    uint32_t graphType = OsvConvertNodeType(p->enNodeType);
    OSV_TRACE(OSV_TRACE_INFO, "node=%d nodeType=%d", static_cast<int>(node), static_cast<int>(graphType));
    tagVyraVideoCreateNodeFun *table = nullptr;
    int count = 0;
    int ret = OsvVlink::VyraVideoGetCreateNodeFuncMap(&table, &count);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "createNodeMap error");
        return ret;
    }
    for (int i = 0; i < TableSize(table, count); ++i) {
        OSV_TRACE(OSV_TRACE_INFO, "createNodeMap[%d].nodeType=%d nodeType=%d", i, static_cast<int>(table[i].nodeType),
                  static_cast<int>(graphType));
        if (table[i].nodeType != graphType || table[i].func == nullptr) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "CreateNode [%s] node[%u] nodeType[%d] begin", p->szName, node, static_cast<int>(graphType));
        uint32_t start = OsvGetTimestampMs();
        if (table[i].func(node, param) != 0) {
            OSV_MODULE_LOG(kModuleSource, 2, "CreateNodeFunc[%s] fail", p->szName);
            return 1;
        }
        p->bOpen = 1;
        ++p->openNum;
        uint32_t now = OsvGetTimestampMs();
        OSV_TRACE(OSV_TRACE_INFO, "CreateNode [%s] success, openNum[%u] timestampMs[%u] diffTimeMs[%u]", p->szName,
                  p->openNum, now, now - start);
        return 0;
    }
    OSV_MODULE_LOG(kModuleSource, 1, "node[%u]: found none CreatNodeFunc!", node);
    return 1;
}

int VlinkUpdateNode(unsigned node, void *param)
{
    if (param == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null data!");
        return 1;
    }
    if (node >= OSV_NODE_NUM) {
        OSV_TRACE(OSV_TRACE_ERROR, "node[%d] oversize!", static_cast<int>(node));
        return 1;
    }
    OsvNodeProp *p = OsGetNodePropByIdx(node);
    if (p == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! node[%u]", node);
        return 1;
    }
    if (p->bOpen == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "update node[%s] not opended!", p->szName);
        return 1;
    }
    uint32_t graphType = OsvConvertNodeType(p->enNodeType);
    tagVyraVideoUpdateNodeFun *table = nullptr;
    int count = 0;
    int ret = OsvVlink::VyraVideoGetUpdateNodeFuncMap(&table, &count);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "updateNodeMap error");
        return ret;
    }
    for (int i = 0; i < TableSize(table, count); ++i) {
        if (table[i].nodeType != graphType || table[i].func == nullptr) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "update [%s] node[%u] enNodeType[%d] begin", p->szName, node,
                  static_cast<int>(p->enNodeType));
        uint32_t start = OsvGetTimestampMs();
        if (table[i].func(node, param) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "UpdateNodeFunc [%s] failed!", p->szName);
            return 1;
        }
        ++p->ulUpdateNum;
        uint32_t now = OsvGetTimestampMs();
        OSV_TRACE(OSV_TRACE_INFO, "UpdateNode [%s] success, ulUpdateNum[%u], timestampMs[%u], diffTimeMs[%u].", p->szName,
                  p->ulUpdateNum, now, now - start);
        return 0;
    }
    OSV_TRACE(OSV_TRACE_ERROR, "node[%u]: found none UpdateNodeFunc! enNodeType[%d].", node, static_cast<int>(p->enNodeType));
    return 1;
}

int VlinkDestroyNode(unsigned node)
{
    if (node >= OSV_NODE_NUM) {
        OSV_TRACE(OSV_TRACE_ERROR, "Destroy node[%u] fail, input param is null!", node);
        return 1;
    }
    OsvNodeProp *p = OsGetNodePropByIdx(node);
    if (p == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! node[%u]", node);
        return 1;
    }
    if (p->bOpen == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "%s current not running!", p->szName);
        return 0;
    }
    uint32_t graphType = OsvConvertNodeType(p->enNodeType);
    tagVyraVideoDestroyNodeFun *table = nullptr;
    int count = 0;
    int ret = OsvVlink::VyraVideoGetDestroyNodeFuncMap(&table, &count);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "createNodeMap error");
        return ret;
    }
    for (int i = 0; i < TableSize(table, count); ++i) {
        if (table[i].nodeType != graphType || table[i].func == nullptr) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "DestroyNode[%s] begin", p->szName);
        uint32_t start = OsvGetTimestampMs();
        if (table[i].func(node) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "DestroyNodeFunc nodeName[%s] fail", p->szName);
            return 1;
        }
        p->bOpen = 0;
        ++p->closeNum;
        uint32_t now = OsvGetTimestampMs();
        OSV_TRACE(OSV_TRACE_INFO, "DestroyNode [%s] success, closeNum[%u] timestampMs[%u] diffTimeMs[%u]", p->szName,
                  p->closeNum, now, now - start);
        return 0;
    }
    OSV_MODULE_LOG(kModuleSource, 1, "do not found destroy function node[%u] nodeType[%d]", node,
                   static_cast<int>(graphType));
    return 1;
}

int VlinkBindNode(unsigned child, unsigned parent)
{
    if (child >= OSV_NODE_NUM || parent >= OSV_NODE_NUM) {
        OSV_TRACE(OSV_TRACE_ERROR, "bind:invalid node! childNode = %u, parentNode = %u.", child, parent);
        return 1;
    }
    OsvNodeProp *c = OsGetNodePropByIdx(child);
    OsvNodeProp *p = OsGetNodePropByIdx(parent);
    if (c == nullptr || p == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "bind:null parm!");
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "childNode=%d parentNode=%d", static_cast<int>(child), static_cast<int>(parent));
    OSV_DLOG("childNode=%d parentNode=%d", static_cast<int>(child), static_cast<int>(parent));
    OSV_TRACE(OSV_TRACE_INFO, "Child: Node[%u],Type[%d]; Parent:Node[%u],Type[%d].", child, static_cast<int>(c->enNodeType),
              parent, static_cast<int>(p->enNodeType));
    OSV_DLOG("Child: Node[%u],Type[%d]; Parent:Node[%u],Type[%d].", child, static_cast<int>(c->enNodeType), parent,
             static_cast<int>(p->enNodeType));
    OSV_MODULE_LOG(kModuleSource, 3, "Child: Node[%u],Type[%d]; Parent:Node[%u],Type[%d].", child,
                   static_cast<int>(c->enNodeType), parent, static_cast<int>(p->enNodeType));
    uint32_t childType = OsvConvertNodeType(c->enNodeType);
    uint32_t parentType = OsvConvertNodeType(p->enNodeType);
    tagVyraVideoBindNodeFun *table = nullptr;
    int count = 0;
    int ret = OsvVlink::VyraVideoGetBindNodeFuncMap(&table, &count);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "bindNodeMap error");
        return ret;
    }
    for (int i = 0; i < TableSize(table, count); ++i) {
        if (table[i].childNodeType != childType || table[i].parentNodeType != parentType || table[i].func == nullptr) {
            continue;
        }
        OSV_DLOG("BindNode [%s]-->[%s] begin.", c->szName, p->szName);
        OSV_MODULE_LOG(kModuleSource, 3, "BindNode [%s]-->[%s] begin.", c->szName, p->szName);
        uint32_t start = OsvGetTimestampMs();
        if (table[i].func(child, parent) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "BindNodeFunc failed: [%s]-->[%s] fail", c->szName, p->szName);
            return 1;
        }
        ++c->childBindNum;
        ++p->parentBindNum;
        uint32_t diff = OsvGetTimestampMs() - start;
        OSV_DLOG("BindNode [%s]-->[%s] success, child-parent bindNum[%u-%u], diffTimeMs[%u].", c->szName, p->szName,
                 c->childBindNum, p->parentBindNum, diff);
        OSV_MODULE_LOG(kModuleSource, 3, "BindNode [%s]-->[%s] success, child-parent bindNum[%u-%u], diffTimeMs[%u].",
                       c->szName, p->szName, c->childBindNum, p->parentBindNum, diff);
        return 0;
    }
    return 1;
}

int VlinkUnBindNode(unsigned child, unsigned parent)
{
    if (child >= OSV_NODE_NUM || parent >= OSV_NODE_NUM) {
        OSV_TRACE(OSV_TRACE_ERROR, "unbind:invalid node! childNode = %u, parentNode = %u.", child, parent);
        return 1;
    }
    OsvNodeProp *c = OsGetNodePropByIdx(child);
    OsvNodeProp *p = OsGetNodePropByIdx(parent);
    if (c == nullptr || p == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "unbind:null param!");
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "unbind: Child: Node[%u],Type[%u]; Parent:Node[%u],Type[%u].", child, c->enNodeType, parent,
              p->enNodeType);
    uint32_t childType = OsvConvertNodeType(c->enNodeType);
    uint32_t parentType = OsvConvertNodeType(p->enNodeType);
    tagVyraVideoUnBindNodeFun *table = nullptr;
    int count = 0;
    int ret = OsvVlink::VyraVideoGetUnBindNodeFuncMap(&table, &count);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "UnbindNodeMap error");
        return ret;
    }
    for (int i = 0; i < TableSize(table, count); ++i) {
        if (table[i].childNodeType != childType || table[i].parentNodeType != parentType || table[i].func == nullptr) {
            continue;
        }
        OSV_DLOG("UnBindNode [%s]-->[%s] begin.", c->szName, p->szName);
        uint32_t start = OsvGetTimestampMs();
        if (table[i].func(child, parent) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "UnBindNodeFunc failed: [%s]-->[%s] fail", c->szName, p->szName);
            return 1;
        }
        ++c->childUnBindNum;
        ++p->parentUnBindNum;
        OSV_DLOG("UnBindNode [%s]-->[%s] success, child-parent unBindNum[%u-%u], diffTimeMs[%u].", c->szName, p->szName,
                 c->childUnBindNum, p->parentUnBindNum, OsvGetTimestampMs() - start);
        return 0;
    }
    return 1;
}

int OSV_DumpNode(unsigned videoPort, uint32_t layerNodeType, char *buffer, unsigned length)
{
    (void)length;
    if (buffer == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "input null!");
        return 1;
    }
    uint32_t graphType = OsvConvertNodeType(layerNodeType);
    tagVyraVideoDumpNodeFun *table = nullptr;
    int count = 0;
    int ret = OsvVlink::VyraVideoGetDumpNodeFuncMap(&table, &count);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoGetDumpNodeFuncMap failed!");
        return ret;
    }
    if (table == nullptr) {
        return 1;
    }
    for (int i = 0; i < TableSize(table, count); ++i) {
        if (table[i].nodeType != graphType || table[i].func == nullptr) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "videoPort=%d, nodeType=%d", static_cast<int>(videoPort), static_cast<int>(layerNodeType));
        // The library's dump functions write their own text and take no arguments.
        if (table[i].func() != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "OSV_DumpNode videoPort[%d] fail", static_cast<int>(videoPort));
            OSV_DLOG("OSV_DumpNode videoPort[%d] fail", static_cast<int>(videoPort));
            return 1;
        }
        OSV_TRACE(OSV_TRACE_INFO, "OSV_DumpNode videoPort[%d] success", static_cast<int>(videoPort));
        return 0;
    }
    OSV_TRACE(OSV_TRACE_DEBUG, "videoPort[%d]: found none OSV_DumpNode!", static_cast<int>(videoPort));
    return 1;
}

int OSV_Snapshot(unsigned viPort, uint32_t *request, unsigned number)
{
    if (request == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "input null!");
        return 1;
    }
    if (number < 1 || number > 200) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid ulNumber[%d]!", static_cast<int>(number));
        return 1;
    }
    uint32_t words[15] = {};
    for (unsigned i = 0; i < 4; ++i) {
        words[i] = request[i + 1];
    }
    for (unsigned i = 6; i <= 8; ++i) {
        words[i] = request[i + 1];
    }
    words[10] = request[0];
    for (unsigned i = 11; i <= 14; ++i) {
        words[i] = request[i - 1];
    }
    TagVyraVideoSnapshotStorage record{};
    static_assert(sizeof(record) == sizeof(words), "fifteen words");
    memcpy(&record, words, sizeof(record));
    if (OsvVlink::VyraVideoVlinkSnapShot(viPort, record, number) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SnapshotNodeFunc failed!");
        request[5] = 0;
        return 1;
    }
    return 0;
}

int VlinkChangeCameraStatus(unsigned viPort, unsigned enableOpen)
{
    unsigned replacement = enableOpen != 0 ? 0u : 18u;
    OSV_TRACE(OSV_TRACE_INFO, "VlinkChangeCameraStatus: viPort[%u] dstViPort[%u]", viPort, replacement);
    int ret = OsvVlink::VyraVideoReplaceViPort(viPort, replacement);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkChangeCameraStatus failed! viPort[%u], enableOpen [%u]", viPort, enableOpen);
    }
    return ret;
}

int VlinkReleaseEncFrame(void *frame)
{
    if (frame == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "data null!");
        return 1;
    }
    // The record is the library's from here on: nothing below reads it.
    int ret = OsvVlink::VyraVideoReleaseVEncFrame(frame);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoReleaseVEncFrame failed!");
    }
    return ret;
}

int VlinkReceiveDecFrame(unsigned node, unsigned imgNo, void *frame)
{
    if (frame == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "data null!");
        return 1;
    }
    return OsvVlink::VyraVideoReceiveVDecFrame(node - OSV_DEC_NODE_BASE, imgNo, frame);
}

int VlinkSetDecAntiJitterSwitch(unsigned decoder, unsigned status)
{
    int ret = OsvVlink::VyraVideoSetDecAntiJitterStatus(decoder, status);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoSetDecAntiJitterStatus failed!");
    }
    return ret;
}

int VlinkReportEncError(unsigned encPort, int error)
{
    unsigned node = 0u;
    if (OsvGetNodeIdxByVo(encPort, &node) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetNodeIdxByVo failed! encPort[%u].", encPort);
        return 1;
    }
    int ret = OsvVlink::VyraVideoReportEncError(node, error);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_ReportEncError failed! encPort[%u]", encPort);
    }
    return ret;
}

void OSV_VLinkTracePrint(int logType, char *text)
{
    (void)logType;
    if (text == nullptr) {
        return;
    }
    // The library's lines begin with a line break; only characters that are there are
    // overwritten, so a short text keeps its end.
    for (unsigned i = 0; i < 2 && text[i] != '\0'; ++i) {
        text[i] = ' ';
    }
    char timeAndTid[64];
    JBXV_GetLogTimeAndTid(timeAndTid, sizeof(timeAndTid));
    VyraVideoLogSshTracePrintf("[%s] %s\r\n", timeAndTid, text);
}

void OSV_VLinkLogOut(int logType, char *text)
{
    (void)logType;
    if (text != nullptr) {
        OSV_DebugLog("OSV_VLinkLogOut", __LINE__, "%s", text);
    }
}

void OSV_VLinkDebugOut(int level, char *text)
{
    if (level < 1 || level > 4 || text == nullptr) {
        return;
    }
    JBXV_Trace(JBXV_GetVideoTracLevel(), static_cast<uint32_t>(level), "JBXV", "OSV_VLinkDebugOut", __LINE__, "%s", text);
}

// Runs on the library thread that finished loading the background resources.
void NotifyMainControlIsBgReadyCb()
{
    OSV_MODULE_LOG(kModuleSource, 1, "NotifyMainControlIsBgReadyCb enter");
    TagJbxvSmsg request{};
    request.ulWithData = 1;
    request.ulBuffType = 1;
    request.usMsgID = OSV_MSG_BG_READY;
    request.usSubMsgID = 0;
    const uint32_t cpu = JBXV_GetLocalCpuId();
    if (JBXV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, request) != 0) {
        OSV_MODULE_LOG(kModuleSource, 1, "NotifyMainControlIsBgReadyCb JBXV_SendMsg fail!");
    }
}
