/*
 * Walks a stream access unit by access unit and drives the decoder's per-picture steps. Run splits
 * each access unit into NAL units and sends them by type to the parameter-set parsers or to Slice.
 * Slice completes the pending picture before it begins another, and Complete stores that picture
 * and asks for output. pictureAu_ and open_ carry the pending picture between calls; the first
 * non-zero code is kept while the walk goes on.
 */
#include "tools/stream_walker.h"

namespace h264d_test {

void StreamWalker::Run(const Stream &stream)
{
    for (size_t a = 0; a < stream.accessUnits.size(); a++) {
        // The last access unit has no successor, so it runs to the end of the bytes.
        const size_t end = a + 1 < stream.accessUnits.size() ? stream.accessUnits[a + 1] : stream.bytes.size();
        for (std::vector<uint8_t> &nal :
             SplitNalUnits(stream.bytes.data() + stream.accessUnits[a], end - stream.accessUnits[a])) {
            const int type = nal[0] & 0x1F;
            uint32_t code = 0;
            if (type == 7) {
                code = dec.Sps(nal);
            } else if (type == 8) {
                code = dec.Pps(nal);
            } else if (type == 1 || type == 5) {
                code = Slice(nal, static_cast<int>(a));
            } else if (onUnit) {
                onUnit(nal, static_cast<int>(a));
            }
            // Parameter sets are reported only once accepted; slices report themselves from inside
            // Slice.
            if (type == 7 || type == 8) {
                if (onUnit && code == 0) {
                    onUnit(nal, static_cast<int>(a));
                }
            }
            if (code != 0 && walk.firstRefusal == 0) {
                walk.firstRefusal = code;
            }
        }
    }
    // No later slice will complete the last picture, so it is done here.
    Complete(pictureAu_);
}

uint32_t StreamWalker::Slice(const std::vector<uint8_t> &nal, int au)
{
    h264d::DecObj *ctx = dec.ctx();
    if (ctx->common->flush) {
        Output(pictureAu_);
    }
    // pictureAu_ starts at -1, so the first slice of access unit 0 counts as a start.
    const bool starts = pictureAu_ != au;
    if (starts) {
        Complete(pictureAu_);
    }
    uint32_t code = dec.SliceHeader(nal);
    if (code != 0) {
        return code;
    }
    walk.slices++;
    if (starts) {
        if (ctx->common->nal.nalUnitType == 5) {
            ctx->common->prevRefFrameNum = 0;
            ctx->common->lastFrameNum = 0;
        }
        code = h264d::NewPicture(ctx);
        if (code != 0) {
            return code;
        }
        pictureAu_ = au;
        open_ = true;
    }
    h264d::ref_list_init(ctx);
    if (onUnit) {
        onUnit(nal, au);
    }
    return h264d::reorder_list(ctx);
}

void StreamWalker::Complete(int au)
{
    if (!open_) {
        return;
    }
    // Cleared before storing, so a refused picture is not stored again.
    open_ = false;
    h264d::DecObj *ctx = dec.ctx();
    const uint32_t code = h264d::StorePicInDpb(ctx, ctx->common);
    if (code != 0) {
        walk.firstRefusal = walk.firstRefusal ? walk.firstRefusal : code;
        return;
    }
    h264d::EndOfPicture(ctx);
    walk.pictures++;
    Output(au);
}

void StreamWalker::Output(int au)
{
    int32_t index = 0, unreferenced = 0;
    h264d::StorablePicture *pic = nullptr;
    if (h264d::GetDecodeOutput(dec.ctx(), &index, &unreferenced, &pic) == 0) {
        walk.returnedAccessUnits.push_back(au);
    }
}

}  // namespace h264d_test
