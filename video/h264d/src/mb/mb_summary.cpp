// The 6-byte summary of each macroblock that a returned picture carries.
#include <cstring>

#include "mb/h264d_mb_decode.h"

namespace h264d {

void SaveMBstreamInfo(DecObj *ctx)
{
    const StorablePicture *pic = ctx->common->currentPic;
    const MbState &s = ctx->mb;
    if (pic == nullptr || pic->mbInfo == nullptr || s.cur == nullptr || s.mbAddr < 0 || s.mbAddr >= ctx->picMbCount) {
        return;
    }
    WriteMbSummary(reinterpret_cast<IQV264D_MB_INFO *>(pic->mbInfo + static_cast<ptrdiff_t>(kMbInfoBytes) * s.mbAddr),
                   s);
}

}  // namespace h264d
