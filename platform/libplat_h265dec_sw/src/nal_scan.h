// Annex B framing for the H.265 decoder: where the NAL units of a buffer lie.
#ifndef PLAT_H265DEC_NAL_SCAN_H
#define PLAT_H265DEC_NAL_SCAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One NAL unit without its start code and without the zero bytes that stand before the next one.
struct H265NalSpan {
    size_t offset;
    size_t length;
};

// The units behind each 00 00 01 of the buffer (a leading zero byte belongs to the code). A
// buffer that does not begin with a start code is one unit as it stands.
inline std::vector<H265NalSpan> H265ScanUnits(const uint8_t *data, size_t length)
{
    std::vector<H265NalSpan> spans;
    auto codeAt = [&](size_t i) { return i + 3 <= length && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1; };
    size_t first = 0;
    while (first < length && data[first] == 0) {
        ++first;
    }
    if (first < 2 || first >= length || data[first] != 1) {
        if (length > 0) {
            spans.push_back(H265NalSpan{0, length});
        }
        return spans;
    }
    size_t start = first + 1;
    while (start <= length) {
        size_t next = start;
        while (next < length && !codeAt(next)) {
            ++next;
        }
        size_t end = next;
        while (end > start && data[end - 1] == 0) {
            --end;
        }
        if (end > start) {
            spans.push_back(H265NalSpan{start, end - start});
        }
        if (next >= length) {
            break;
        }
        start = next + 3;
    }
    return spans;
}

#endif
