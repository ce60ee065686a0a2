// The seven node function tables, their counts, and the entries behind them.
#ifndef VLINK_NODE_FUNC_MAPS_H
#define VLINK_NODE_FUNC_MAPS_H

#include "vlink_records.h"

struct VencDevInfo;

struct VlinkFuncMaps {
    tagVyraVideoCreateNodeFun *create;
    int createCount;
    tagVyraVideoBindNodeFun *bind;
    int bindCount;
    tagVyraVideoUnBindNodeFun *unbind;
    int unbindCount;
    tagVyraVideoDestroyNodeFun *destroy;
    int destroyCount;
    tagVyraVideoUpdateNodeFun *update;
    int updateCount;
    tagVyraVideoDumpNodeFun *dump;
    int dumpCount;
    tagVyraVideoSnapshotNodeFun *snapshot;
    int snapshotCount;
};

const VlinkFuncMaps &VlinkGetFuncMaps();

// The encoder input's record from the engine's block and the node's image number (the caller
// zeroes info first): 0.
int ConvertVencInfo(unsigned imgNo, VencDevInfo &info, const tagVyraVideoVEncParam &param);

// Create and update entries: (engine node id, the engine's tagVyraVideoComponentParam).
int VlinkCreateVENC(unsigned nodeId, void *compParam);
int VlinkCreateVirCam(unsigned nodeId, void *compParam);
int VlinkCreateCameraIn(unsigned nodeId, void *compParam);
int VlinkCreateVdec(unsigned nodeId, void *compParam);
int VlinkCreateTest(unsigned nodeId, void *compParam);
int VlinkCreateScreenIn(unsigned nodeId, void *compParam);
int VlinkCreateVoChn(unsigned nodeId, void *compParam);
int VlinkCreateThirdPartyCapture(unsigned nodeId, void *compParam);
int VlinkCreateAppCapture(unsigned nodeId, void *compParam);
int VlinkUpdateVENC(unsigned nodeId, void *compParam);
int VlinkUpdateVdec(unsigned nodeId, void *compParam);
int VlinkUpdateVoChn(unsigned nodeId, void *compParam);

#endif
