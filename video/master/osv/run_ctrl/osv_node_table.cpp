// The node table, its names and the link operations that keep both ends of a link in step with
// the library's bindings.
#include "osv_node_table.h"

#include <cstdio>
#include <cstring>

#include "osv_log.h"
#include "osv_run_ctrl.h"

namespace {

OsvNodeProp g_nodeProps[OSV_NODE_NUM];

struct NameRow {
    unsigned first;
    unsigned afterLast;
    const char *name;
    unsigned type;
};

// Applied in order: a later row renames what an earlier one named.
constexpr NameRow kNameRows[] = {
    {0, 16, "VI", 0},           {17, 26, "TEST", 2},         {60, 61, "MOUSE", 2},
    {27, 59, "DEC", 3},         {62, 65, "DATA_AUX_IN", 4},  {66, 70, "SCREEN_IN", 5},
    {71, 72, "ESHARE_IN", 6},   {101, 113, "VIRTUAL_IN", 7}, {112, 115, "CAST_IN", 9},
    {85, 101, "AIR_AUX_IN", 3}, {184, 194, "VGS", 33},       {195, 323, "VPSS_GRP", 34},
    {324, 836, "VPSS_CHN", 35}, {117, 123, "LOCAL_OUT", 14}, {124, 125, "MSC_OUT", 15},
    {126, 142, "ENC", 12},      {143, 153, "UVC", 13},       {154, 156, "DATA_AUX_OUT", 17},
    {157, 159, "WEB_CAP", 20},  {160, 165, "AI_OUT", 21},    {166, 169, "EQUIP_OUT", 22},
    {837, 901, "VO_0_CHN", 16}, {902, 966, "VO_1_CHN", 16},  {170, 181, "VIRTUAL_OUT", 23},
    {182, 184, "VIRTUAL_CAM", 24},
};
static_assert(sizeof(kNameRows) / sizeof(kNameRows[0]) == 25, "25 rows");

constexpr unsigned kVpssChnType = 35;
constexpr size_t kNameLimit = 31;

void ResetEntry(OsvLinkEntry &e)
{
    e = OsvLinkEntry{OSV_NODE_NUM, 0, 0};
}

bool Bindable(const OsvNodeProp &a, const OsvNodeProp &b)
{
    if (a.enNodeType >= OSV_NODE_TYPE_BINDABLE) {
        OSV_TRACE(OSV_TRACE_ERROR, "Error Type[%d]", static_cast<int>(a.enNodeType));
        return false;
    }
    if (b.enNodeType >= OSV_NODE_TYPE_BINDABLE) {
        OSV_TRACE(OSV_TRACE_ERROR, "Error Type[%d]", static_cast<int>(b.enNodeType));
        return false;
    }
    return true;
}

OsvLinkEntry *FindValid(OsvLinkEntry *list, unsigned node)
{
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        if (list[i].bValid == 1 && list[i].ulNode == node) {
            return &list[i];
        }
    }
    return nullptr;
}

OsvLinkEntry *FindValid(OsvLinkEntry *list, unsigned node, unsigned subIdx)
{
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        if (list[i].bValid == 1 && list[i].ulNode == node && list[i].ulSubIdx == subIdx) {
            return &list[i];
        }
    }
    return nullptr;
}

OsvLinkEntry *FindFree(OsvLinkEntry *list)
{
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        if (list[i].bValid == 0) {
            return &list[i];
        }
    }
    return nullptr;
}

int OsvAddParent(OsvNodeProp &child, OsvNodeProp &parentProp, unsigned parent, unsigned node, unsigned subIdx)
{
    if (FindValid(child.astParent, parent) != nullptr) {
        return 0;
    }
    OsvLinkEntry *entry = FindFree(child.astParent);
    if (entry == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "[%s] no find  Parent [%s]", child.szName, parentProp.szName);
        return 1;
    }
    if (!Bindable(child, parentProp)) {
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "chilNode=%d parentNode=%d", static_cast<int>(node), static_cast<int>(parent));
    if (VlinkBindNode(node, parent) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkBindNode failed! childNode[%d], parentNode[%d].", static_cast<int>(node),
                  static_cast<int>(parent));
        return 1;
    }
    *entry = OsvLinkEntry{parent, subIdx, 1};
    child.bLink = 1;
    OSV_TRACE(OSV_TRACE_INFO, "[%s] <-- [%s] [%u <-- %u]", child.szName, parentProp.szName, node, parent);
    ++child.parentNum;
    return 0;
}

int OsvAddChild(OsvNodeProp &parentProp, OsvNodeProp &child, unsigned parent, unsigned node, unsigned subIdx)
{
    if (FindValid(parentProp.astChild, node) != nullptr) {
        return 0;
    }
    OsvLinkEntry *entry = FindFree(parentProp.astChild);
    if (entry == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "[%s] no find  child [%s]", parentProp.szName, child.szName);
        return 1;
    }
    *entry = OsvLinkEntry{node, subIdx, 1};
    OSV_DLOG("[%s] -> [%s] [%u -> %u].", parentProp.szName, child.szName, parent, node);
    parentProp.bLink = 1;
    ++parentProp.childNum;
    return 0;
}

void ResetPortProp(OsvNodePortProp &p)
{
    p.ulWidth = 0;
    p.ulHeight = 0;
    p.ulSrcImg = 999;
    p.ulViPort = 999;
    p.ulVoPort = 58;
    p.lLayer = -1;
    memset(p.aulDstRect, 0, sizeof(p.aulDstRect));
}

} // namespace

void OsvInitNodeTable()
{
    memset(g_nodeProps, 0, sizeof(g_nodeProps));
    for (OsvNodeProp &p : g_nodeProps) {
        p.enNodeType = OSV_NODE_TYPE_NONE;
    }
    for (const NameRow &row : kNameRows) {
        for (unsigned node = row.first; node < row.afterLast && node < OSV_NODE_NUM; ++node) {
            unsigned k = node - row.first;
            OsvNodeProp &p = g_nodeProps[node];
            int n = row.type == kVpssChnType ? snprintf(p.szName, kNameLimit, "VPSS_GRP_%u_%s_%u", k / 4, row.name, k % 4)
                                             : snprintf(p.szName, kNameLimit, "%s_%u", row.name, k);
            if (n < 0 || static_cast<size_t>(n) >= kNameLimit) {
                OSV_DLOG("snprintf_s failed.");
            }
            p.enNodeType = row.type;
        }
    }
}

OsvNodeProp *OsGetNodePropByIdx(unsigned node)
{
    return node < OSV_NODE_NUM ? &g_nodeProps[node] : nullptr;
}

int OsvQueryLinkNode(unsigned node, unsigned direction, unsigned *nodes, unsigned *subIdx, unsigned *count)
{
    if (node >= OSV_NODE_NUM || direction > 1 || nodes == nullptr || subIdx == nullptr || count == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "Param ERR");
        return 1;
    }
    const OsvLinkEntry *list = direction == 0 ? g_nodeProps[node].astParent : g_nodeProps[node].astChild;
    unsigned n = 0;
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        if (list[i].bValid == 1) {
            nodes[n] = list[i].ulNode;
            subIdx[n] = list[i].ulSubIdx;
            ++n;
        }
    }
    *count = n;
    return 0;
}

int OsvLinkCombNode(unsigned parent, unsigned node, unsigned subIdx)
{
    if (parent >= OSV_NODE_NUM || node >= OSV_NODE_NUM || subIdx >= OSV_LINK_MAX) {
        OSV_TRACE(OSV_TRACE_ERROR, "Param ERR node[%u] parent[%u] subIdx[%u]", node, parent, subIdx);
        return 1;
    }
    OsvNodeProp &child = g_nodeProps[node];
    OsvNodeProp &parentProp = g_nodeProps[parent];
    if (OsvAddParent(child, parentProp, parent, node, subIdx) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "BindNode failed! node[%u] parent[%u] subIdx[%u]", node, parent, subIdx);
        return 1;
    }
    return OsvAddChild(parentProp, child, parent, node, subIdx);
}

int OsvDelCombLink(unsigned parent, unsigned node, unsigned subIdx)
{
    if (parent >= OSV_NODE_NUM || node >= OSV_NODE_NUM || subIdx >= OSV_LINK_MAX) {
        OSV_TRACE(OSV_TRACE_ERROR, "Param err node[%u] parent[%u] subIdx[%u]", node, parent, subIdx);
        return 1;
    }
    OsvNodeProp &child = g_nodeProps[node];
    OsvNodeProp &parentProp = g_nodeProps[parent];
    OsvLinkEntry *asParent = FindValid(child.astParent, parent, subIdx);
    if (asParent == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "[%s] no find  Parent [%s]", child.szName, parentProp.szName);
    } else {
        OSV_DLOG("UnBind [%s] -x-> [%s] [%u -x-> %u] begin", child.szName, parentProp.szName, node, parent);
        if (!Bindable(child, parentProp) || VlinkUnBindNode(node, parent) != 0) {
            if (child.enNodeType < OSV_NODE_TYPE_BINDABLE && parentProp.enNodeType < OSV_NODE_TYPE_BINDABLE) {
                OSV_TRACE(OSV_TRACE_ERROR, "VlinkUnBindNode failed! childNode[%u], parentNode[%u].", node, parent);
            }
            OSV_TRACE(OSV_TRACE_ERROR, "UnBindNode failed! node[%u] parent[%u] subIdx[%u]", node, parent, subIdx);
            return 1;
        }
        OSV_DLOG("UnBind [%s] -x-> [%s] [%u -x-> %u] end", child.szName, parentProp.szName, node, parent);
        OSV_TRACE(OSV_TRACE_INFO, "[%s][%u] DelParent [%s][%u]", child.szName, node, parentProp.szName, parent);
        ResetEntry(*asParent);
        if (child.parentNum > 0) {
            --child.parentNum;
        }
    }
    OsvLinkEntry *asChild = FindValid(parentProp.astChild, node, subIdx);
    if (asChild == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "[%s] no find  child [%s]", parentProp.szName, child.szName);
        return 0;
    }
    OSV_TRACE(OSV_TRACE_INFO, "node[%u].subIdx[%u]: child[%u] bOpen[%u].", parent, subIdx, node, child.bOpen);
    ResetEntry(*asChild);
    if (parentProp.childNum > 0) {
        --parentProp.childNum;
    }
    return 0;
}

int VideoVlinkDirectDelNode(unsigned node)
{
    OSV_TRACE(OSV_TRACE_INFO, "DirectDelNode node[%u] begin.", node);
    OsvNodeProp *p = OsGetNodePropByIdx(node);
    if (p == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! node[%d]", static_cast<int>(node));
        return 1;
    }
    if (p->enNodeType >= OSV_NODE_TYPE_BINDABLE) {
        OSV_TRACE(OSV_TRACE_ERROR, "Error Type[%d]", static_cast<int>(p->enNodeType));
        return 1;
    }
    if (VlinkDestroyNode(node) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV DestroyNode node[%u], name[%s] failed!", node, p->szName);
        return 1;
    }
    p->bOpen = 0;
    p->bLink = 0;
    p->parentNum = 0;
    p->childNum = 0;
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        ResetEntry(p->astParent[i]);
        ResetEntry(p->astChild[i]);
    }
    ResetPortProp(p->stCurProp);
    ResetPortProp(p->stPrevProp);
    memset(p->aulExtra, 0, sizeof(p->aulExtra));
    p->ulLastWord = 0;
    OSV_TRACE(OSV_TRACE_INFO, "DirectDelNode node[%u] end ok.", node);
    return 0;
}
