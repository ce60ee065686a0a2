// Stand-in for the codec control's page detection of the auxiliary streams (answering 0) until
// issue 192 (the codec debug switches) builds it and this file goes. The camera configuration
// it also stood in for is the service's own now (video/master/camcfg/).
#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"

int JBXV_CodecSetAuxPageDetect(uint32_t on)
{
    NeighbourCall c = MakeNeighbourCall("JBXV_CodecSetAuxPageDetect", on);
    return NeighbourAnswer(c, 0);
}
