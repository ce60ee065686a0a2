// The decoded-picture functions of the interface. The decoder output node is not in the graph
// yet: pictures are refused with 1 as for a decoder input that does not exist.
#include "vlink_log.h"
#include "vyra_video_vlink.h"

extern "C" {

int VyraVideoReceiveVDecFrame(unsigned decId, unsigned imgNo, void *imgInfo)
{
    if (imgInfo == nullptr) {
        VLINK_ERR("null pData! portId[%d], decId[%d].", static_cast<int>(imgNo), static_cast<int>(decId));
        return 1;
    }
    VLINK_TRACE(VLINK_TRACE_WRN, "Node[%d] is not existed!", static_cast<int>(imgNo));
    return 1;
}

int VyraVideoVlinkFreezeLastFrame(unsigned inEngNo, bool reserved, std::vector<VyraVideoDefreezeStrategy> &strategies)
{
    (void)reserved;
    (void)strategies;
    VLINK_ERR("decnode of inEngNo:%u is null.", inEngNo);
    return 1;
}

} // extern "C"
