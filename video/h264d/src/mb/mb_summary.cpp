// The 6-byte summary of each macroblock that a returned picture carries.
#include <cstring>

#include "mb/h264d_mb_layer.h"
#include "syntax/h264d_context.h"

namespace h264d {

void SaveMBstreamInfo(DecObj *ctx)
{
    const StorablePicture *pic = ctx->common->currentPic;
    const MbState &s = ctx->mb;
    if (pic == nullptr || pic->mbInfo == nullptr || s.cur == nullptr || s.mbAddr < 0 || s.mbAddr >= ctx->picMbCount) {
        return;
    }
    auto *entry = reinterpret_cast<IQV264D_MB_INFO *>(pic->mbInfo + static_cast<ptrdiff_t>(kMbInfoBytes) * s.mbAddr);
    entry->mbType = s.cur->mbType;
    if (s.cur->mbType == kMbI16x16) {
        entry->data[0] = static_cast<uint8_t>(s.i16PredMode);
        entry->data[1] = static_cast<uint8_t>(s.intraChromaPredMode);
    } else if (s.cur->mbType == kMbP16x16 || s.cur->mbType == kMbPSkip) {
        // x then y, each a signed 16-bit value in the machine's order.
        std::memcpy(entry->data, s.cur->mv[0], sizeof s.cur->mv[0]);
    }
}

}  // namespace h264d
