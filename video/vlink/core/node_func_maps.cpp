// The seven node function tables the engine asks for, keyed by node type. The entries' work
// (creating, linking, updating and destroying nodes) comes with the link builders; until then
// each entry refuses with 1 and a log line, so the engine's calls fail cleanly.
#include "node_func_maps.h"

#include "vlink_log.h"

namespace {

int NotBuiltCreate(unsigned nodeId, void *compParam)
{
    (void)compParam;
    VLINK_ERR("node function of nodeId[%u] not available", nodeId);
    return 1;
}

int NotBuiltBind(unsigned childNodeId, unsigned parentNodeId)
{
    VLINK_ERR("link of nodeId[%u] to nodeId[%u] not available", childNodeId, parentNodeId);
    return 1;
}

int NotBuiltDestroy(unsigned nodeId)
{
    VLINK_ERR("node function of nodeId[%u] not available", nodeId);
    return 1;
}

int NotBuiltDump(void)
{
    return 1;
}

tagVyraVideoCreateNodeFun g_createTable[] = {
    {VLINK_NODE_ENC, NotBuiltCreate},        {VLINK_NODE_VIRTUAL_CAM, NotBuiltCreate},
    {VLINK_NODE_CAMERA, NotBuiltCreate},     {VLINK_NODE_DEC, NotBuiltCreate},
    {VLINK_NODE_TEST, NotBuiltCreate},       {VLINK_NODE_SCREEN, NotBuiltCreate},
    {VLINK_NODE_PREVIEW, NotBuiltCreate},    {VLINK_NODE_THIRD_PARTY, NotBuiltCreate},
    {VLINK_NODE_APP_WINDOW, NotBuiltCreate},
};

#define VLINK_LINK_PAIRS(fn)                                                                           \
    {VLINK_NODE_ENC, VLINK_NODE_CAMERA, fn}, {VLINK_NODE_PREVIEW, VLINK_NODE_CAMERA, fn},              \
        {VLINK_NODE_VIRTUAL_CAM, VLINK_NODE_DEC, fn}, {VLINK_NODE_VIRTUAL_CAM, VLINK_NODE_TEST, fn},   \
        {VLINK_NODE_ENC, VLINK_NODE_TEST, fn}, {VLINK_NODE_PREVIEW, VLINK_NODE_TEST, fn},              \
        {VLINK_NODE_ENC, VLINK_NODE_SCREEN, fn}, {VLINK_NODE_ENC, VLINK_NODE_APP_WINDOW, fn},          \
        {VLINK_NODE_PREVIEW, VLINK_NODE_DEC, fn}, {VLINK_NODE_ENC, VLINK_NODE_THIRD_PARTY, fn},        \
        {VLINK_NODE_PREVIEW, VLINK_NODE_THIRD_PARTY, fn}, {VLINK_NODE_ENC, VLINK_NODE_DEC, fn}

tagVyraVideoBindNodeFun g_bindTable[] = {VLINK_LINK_PAIRS(NotBuiltBind)};
tagVyraVideoUnBindNodeFun g_unbindTable[] = {VLINK_LINK_PAIRS(NotBuiltBind)};

tagVyraVideoDestroyNodeFun g_destroyTable[] = {
    {VLINK_NODE_ENC, NotBuiltDestroy},     {VLINK_NODE_VIRTUAL_CAM, NotBuiltDestroy},
    {VLINK_NODE_CAMERA, NotBuiltDestroy},  {VLINK_NODE_DEC, NotBuiltDestroy},
    {VLINK_NODE_TEST, NotBuiltDestroy},    {VLINK_NODE_PREVIEW, NotBuiltDestroy},
    {VLINK_NODE_SCREEN, NotBuiltDestroy},  {VLINK_NODE_THIRD_PARTY, NotBuiltDestroy},
    {VLINK_NODE_APP_WINDOW, NotBuiltDestroy},
};

tagVyraVideoUpdateNodeFun g_updateTable[] = {
    {VLINK_NODE_ENC, NotBuiltCreate},
    {VLINK_NODE_DEC, NotBuiltCreate},
    {VLINK_NODE_PREVIEW, NotBuiltCreate},
};

tagVyraVideoDumpNodeFun g_dumpTable[] = {
    {VLINK_NODE_ENC, NotBuiltDump},
    {VLINK_NODE_DEC, NotBuiltDump},
};

template <typename T, size_t N>
constexpr int CountOf(T (&)[N])
{
    return static_cast<int>(N);
}

} // namespace

const VlinkFuncMaps &VlinkGetFuncMaps()
{
    static const VlinkFuncMaps maps = {
        g_createTable, CountOf(g_createTable), g_bindTable,   CountOf(g_bindTable),
        g_unbindTable, CountOf(g_unbindTable), g_destroyTable, CountOf(g_destroyTable),
        g_updateTable, CountOf(g_updateTable), g_dumpTable,   CountOf(g_dumpTable),
        nullptr,       0,
    };
    return maps;
}
