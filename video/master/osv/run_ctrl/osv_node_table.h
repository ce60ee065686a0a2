// The layer's node table: one property record per layer node number 0..966, with the node's kind,
// name, the run-control counters and its links, each recorded twice (as a parent entry of the child
// and a child entry of the parent) with the sub-picture index it serves.
#ifndef OSV_NODE_TABLE_H
#define OSV_NODE_TABLE_H

#include <cstddef>
#include <cstdint>

#define OSV_NODE_NUM 967u      // node numbers 0..966; 967 means "no node"
#define OSV_LINK_MAX 40u       // parent and child entries per node
#define OSV_NODE_NAME_LEN 32u  // names hold at most 30 characters
#define OSV_NODE_TYPE_NONE 36u // a node of no kind
#define OSV_NODE_TYPE_BINDABLE 25u // only types below this are bound, unbound or destroyed

struct OsvLinkEntry {
    uint32_t ulNode;
    uint32_t ulSubIdx;
    uint32_t bValid;
};

// What creation, update and the configuration pass record of a node's picture.
struct OsvNodePortProp {
    uint32_t ulScanWord; // bInterlace and bPsf
    uint32_t enPixel;
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t ulFrameRate;
    uint32_t ulSrcImg;  // reset 999
    uint32_t ulViPort;  // reset 999
    uint32_t ulVoPort;  // reset 58
    int32_t lLayer;     // reset -1
    uint32_t ulSubLayer;
    uint32_t aulDstRect[4]; // reset 0
    uint32_t ulFormat;
    uint32_t bFreeze;
    uint32_t enColorDepth;
    uint32_t enColorSpace;
    uint32_t enColorGamut;
    uint32_t enDynamicRange;
    uint32_t aulZero[2];
    uint32_t aulSubBytes[4];
};

struct OsvNodeProp {
    uint32_t bOpen;
    uint32_t openNum;
    uint32_t closeNum;
    uint32_t ulUpdateNum;
    uint32_t childBindNum;
    uint32_t childUnBindNum;
    uint32_t parentBindNum;
    uint32_t parentUnBindNum;
    uint32_t bLink;
    uint32_t parentNum;
    uint32_t childNum;
    OsvLinkEntry astParent[OSV_LINK_MAX];
    OsvLinkEntry astChild[OSV_LINK_MAX];
    uint32_t enNodeType;
    char szName[OSV_NODE_NAME_LEN];
    OsvNodePortProp stCurProp;
    OsvNodePortProp stPrevProp;
    uint32_t ulImgNo;
    uint8_t aucTestPic[208];
    uint32_t aulExtra[3];
    uint32_t ulLastWord;
};
static_assert(offsetof(OsvNodeProp, astParent) == 44, "link entries after the counters");
static_assert(offsetof(OsvNodeProp, enNodeType) == 44 + 2 * OSV_LINK_MAX * 12, "type after the links");

// Clears the table and applies the name table; the layer's start-up runs it once.
void OsvInitNodeTable();
// The record of node, or null for 967 and above.
OsvNodeProp *OsGetNodePropByIdx(unsigned node);
// direction 0: the valid parent entries; 1: the valid child entries. Arrays of 40.
int OsvQueryLinkNode(unsigned node, unsigned direction, unsigned *nodes, unsigned *subIdx, unsigned *count);
int OsvLinkCombNode(unsigned parent, unsigned node, unsigned subIdx);
int OsvDelCombLink(unsigned parent, unsigned node, unsigned subIdx);
int VideoVlinkDirectDelNode(unsigned node);

#endif
