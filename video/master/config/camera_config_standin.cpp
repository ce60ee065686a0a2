// Stand-in for the camera configuration store until issue 190 (camera configuration) builds it
// and replaces this file: the other video items of the store (answering 0).
#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"

int VideoConfigGetMainSrcPort(uint32_t *port)
{
    uint32_t v = 0u;
    if (port == nullptr || VyraVideoStringGet("Mediactrl.Vi.mainStreamSrc", &v, 1u) != 0) {
        return 1;
    }
    *port = v;
    return 0;
}

int JBXV_CodecSetAuxPageDetect(uint32_t on)
{
    NeighbourCall c = MakeNeighbourCall("JBXV_CodecSetAuxPageDetect", on);
    return NeighbourAnswer(c, 0);
}

void VyraVideoSetInnerCamCorrectionParam()
{
    NeighbourNotice(__func__);
}

void SetTpConfig()
{
    NeighbourNotice(__func__);
}


