// The kinds of extension buffer a deep copy may carry, and the holder's error log.
#include "ext_buf_holder.h"

#include <vpl/mfxsurfacepool.h>

#include "codec_log.h"

namespace {

// Lists the buffer kinds ExtBufHolder may copy and provides its lookup, id text and logging
// helpers. The copy is a flat memcpy, so pointers inside a buffer, such as pthis in mfxExtBRC,
// stay shared with the source.
const mfxU32 kCopyable[] = {
    MFX_EXTBUFF_CODING_OPTION2,  MFX_EXTBUFF_CODING_OPTION3,     MFX_EXTBUFF_BRC,
    MFX_EXTBUFF_ALLOCATION_HINTS, MFX_EXTBUFF_AV1_TILE_PARAM,    MFX_EXTBUFF_HEVC_PARAM,
    MFX_EXTBUFF_CODING_OPTION,   MFX_EXTBUFF_VP9_PARAM,          MFX_EXTBUFF_AV1_BITSTREAM_PARAM,
    MFX_EXTBUFF_AV1_RESOLUTION_PARAM, MFX_EXTBUFF_DEC_VIDEO_PROCESSING,
};

} // namespace

bool ExtBufCopyAllowed(mfxU32 id)
{
    for (mfxU32 k : kCopyable) {
        if (k == id) {
            return true;
        }
    }
    return false;
}

std::string ExtBufIdText(mfxU32 id)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // The lowest byte comes first: 0x504F4443 yields 43, 44, 4F, 50, which reads CDOP.
        s[static_cast<size_t>(i)] = static_cast<char>((id >> (8 * i)) & 0xFF);
    }
    return s;
}

mfxExtBuffer *JbxGetExtBuffer(mfxExtBuffer **list, mfxU32 count, mfxU32 id)
{
    if (list == nullptr) {
        return nullptr;
    }
    for (mfxU32 i = 0; i < count; ++i) {
        // Null entries are skipped, and the result still belongs to the list's owner.
        if (list[i] != nullptr && list[i]->BufferId == id) {
            return list[i];
        }
    }
    return nullptr;
}

void ExtBufLogError(const char *what, const char *message, int status)
{
    CODEC_ERR("%s failed: %s (%d)", what, message, status);
}
