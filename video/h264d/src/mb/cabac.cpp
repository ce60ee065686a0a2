// CABAC macroblock layer (not yet decoded: slices are refused).
#include "mb/h264d_mb_decode.h"

namespace h264d {

uint32_t StartDecodingCabacSlice(DecObj *ctx)
{
    ctx->logFxn(ctx->userData, 0, "StartDecodingCabacSlice : cabac is not supported!\n");
    return IQV264D_ERR_SYNTAX;
}

uint32_t CabacDecodeMb(DecObj *)
{
    return IQV264D_ERR_SYNTAX;
}

int32_t CabacDecodeTerminate(DecObj *)
{
    return 1;
}

}  // namespace h264d
