/*
 * Runs the units in order through one OpenH264 decoder, so that later units can refer to pictures
 * decoded from earlier ones, and copies out the luma rows without their stride padding.
 */
#include "openh264_read.h"

#include <cstring>

#include <wels/codec_api.h>

namespace desk_test {

std::vector<std::vector<uint8_t>> OpenH264Lumas(const std::vector<std::vector<uint8_t>> &units, int w, int h, int *errors)
{
    // One slot per unit from the start keeps result i matched to unit i, even when units are
    // skipped or set-up fails.
    std::vector<std::vector<uint8_t>> lumas(units.size());
    *errors = 0;
    ISVCDecoder *dec = nullptr;
    if (WelsCreateDecoder(&dec) != 0 || dec == nullptr) {
        *errors = static_cast<int>(units.size());
        return lumas;
    }
    SDecodingParam dp;
    std::memset(&dp, 0, sizeof(dp));
    dp.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    if (dec->Initialize(&dp) != 0) {
        WelsDestroyDecoder(dec);
        *errors = static_cast<int>(units.size());
        return lumas;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i].empty()) {
            continue;
        }
        std::vector<uint8_t> unit(units[i]); // the decoder may write into its input
        uint8_t *planes[3] = {nullptr, nullptr, nullptr};
        SBufferInfo info;
        std::memset(&info, 0, sizeof(info));
        if (dec->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info) != 0) {
            ++*errors;
            continue;
        }
        // Accepted but without a picture, as with parameter sets alone: the slot stays empty and
        // the error count unchanged.
        if (info.iBufferStatus != 1 || planes[0] == nullptr) {
            continue;
        }
        const int stride = info.UsrData.sSystemBuffer.iStride[0];
        for (int r = 0; r < h; ++r) {
            // With w 16 and stride 80, row 2 is bytes 160 to 175; w and h must fit the decoded
            // picture.
            lumas[i].insert(lumas[i].end(), planes[0] + static_cast<size_t>(r) * stride, planes[0] + static_cast<size_t>(r) * stride + w);
        }
    }
    dec->Uninitialize();
    WelsDestroyDecoder(dec);
    return lumas;
}

} // namespace desk_test
