// The seven node function tables and their counts.
#ifndef VLINK_NODE_FUNC_MAPS_H
#define VLINK_NODE_FUNC_MAPS_H

#include "vlink_records.h"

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

#endif
