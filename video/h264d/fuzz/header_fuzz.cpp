// A byte stream of NAL units as the decoder meets it: each unit goes to the decoder's own
// parser of its type (SPS, PPS, slice header over the parameter sets seen so far) and to the
// context-free parsers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder_fixture.h"
#include "qv264d_parse.h"

namespace {

void QuietLog(void *, int32_t, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Longer inputs are dropped whole, not cut short.
    if (size > 1 << 16) {
        return 0;
    }
    h264d_test::DecoderContext dec;
    std::vector<uint8_t> stream(data, data + size);
    const int32_t total = static_cast<int32_t>(stream.size());
    int32_t pos = 0;
    IQV264D_STREAM_INFO info{};
    std::vector<uint8_t> sps;
    int units = 0;
    // The count also rises for empty units, so a run of bare start codes ends after 64 rounds.
    while (pos < total && units++ < 64) {
        int32_t offset = 0, sc = 0;
        if (h264d::FindNalStartCode(stream.data() + pos, total - pos, &offset, &sc) == nullptr) {
            break;
        }
        // offset counts from pos and sc is the start code's length: pos 10, offset 2 and sc 3 put
        // the header byte at 15.
        const int32_t start = pos + offset + sc;
        int32_t next = 0, nextSc = 0;
        const bool more = h264d::FindNalStartCode(stream.data() + start, total - start, &next, &nextSc) != nullptr;
        const int32_t end = more ? start + next : total;
        // unit keeps its start code for the context-free parsers; nal begins at the header byte
        // for the decoder's own.
        std::vector<uint8_t> unit(stream.begin() + pos + offset, stream.begin() + end);
        std::vector<uint8_t> nal(stream.begin() + start, stream.begin() + end);
        pos = end;
        if (nal.empty()) {
            continue;
        }
        // The low five bits are nal_unit_type: 0x67 & 0x1F is 7, an SPS.
        switch (nal[0] & 0x1F) {
        case 7:
            dec.Sps(nal);
            // Kept because the context-free parser takes SPS and PPS in one call; a later SPS
            // replaces it.
            sps = unit;
            break;
        case 8:
            dec.Pps(nal);
            if (!sps.empty()) {
                IQV264D_DecodeSpsPps(sps.data(), static_cast<int32_t>(sps.size()), unit.data(),
                                     static_cast<int32_t>(unit.size()), &info, QuietLog);
            }
            break;
        case 1:
        case 5:
            if (nal.size() > 1) {
                dec.SliceHeader(nal);
            }
            break;
        default:
            break;
        }
        // The mask holds the stream's value within 0 to 15; it is 0 until info is filled.
        int32_t out[2];
        IQV264D_DecodeSliceHeader(unit.data(), static_cast<int32_t>(unit.size()),
                                  info.iLog2MaxFrameNumMinus4 & 15, out, QuietLog);
    }
    return 0;
}
