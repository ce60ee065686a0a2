// Picture files into I420: BMP (our own parser), JPEG (libjpeg, jpeg_codec.cpp) and raw I420.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "yuv_private.h"

#include "adapt_internal.h"

namespace {

// Turns picture files into newly allocated I420 pictures. BMP files are read whole, unpacked into
// top-down B, G, R rows and converted by Trans2Yuv; JPEG files are read whole and passed to
// AdaptDecodeJpeg; raw files are copied as they are, with the size given by the caller. The
// functions return 0 on success and 1 on failure, and a successful result belongs to the caller,
// who frees it with delete[]. Sizes taken from a file are checked against its length before pixels
// are read.
constexpr size_t kBmpFileHeader = 14;
constexpr size_t kBmpInfoHeader = 40;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// bytes 24, 0 give 24.
uint16_t Le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift; a top byte of 128 or more shifted by 24 as an
// int would not fit.
uint32_t Le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Lets unique_ptr close the file on every return path. It is not called for null, so a failed
// fopen needs no special case.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// The whole file, at most kAdaptMaxPictureFile bytes.
bool ReadWholeFile(const char *path, std::unique_ptr<uint8_t[]> *data, size_t *size)
{
    if (path == nullptr) {
        ADAPT_ERR("picture file path is null");
        return false;
    }
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path, "rb"));
    struct stat st;
    // The check is made on the opened file, not on the path, so it describes what is read below.
    // Directories and devices are refused.
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        ADAPT_ERR("cannot open picture file %s", path);
        return false;
    }
    if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kAdaptMaxPictureFile) {
        ADAPT_ERR("picture file %s has %lld bytes", path, static_cast<long long>(st.st_size));
        return false;
    }
    size_t n = static_cast<size_t>(st.st_size);
    data->reset(new (std::nothrow) uint8_t[n]);
    // A short read, for instance of a file that shrank after fstat, counts as failure and the
    // partial data is dropped.
    if (!*data || std::fread(data->get(), 1, n, f.get()) != n) {
        ADAPT_ERR("cannot read picture file %s", path);
        data->reset();
        return false;
    }
    *size = n;
    return true;
}

// Clears *yuv as well, so a failure after this point leaves the caller with null.
bool OutputsValid(uint8_t **yuv, uint32_t *width, uint32_t *height)
{
    if (yuv == nullptr || width == nullptr || height == nullptr) {
        ADAPT_ERR("picture reader: null result place");
        return false;
    }
    *yuv = nullptr;
    return true;
}

} // namespace

// Unpacks a 24- or 32-bit uncompressed BMP into top-down rows of width * 3 bytes without padding.
// The caller frees *bgr with delete[].
int AdaptParseBmp(const uint8_t *data, size_t size, uint8_t **bgr, uint32_t *width, uint32_t *height)
{
    *bgr = nullptr;
    if (data == nullptr || size < kBmpFileHeader + kBmpInfoHeader || data[0] != 'B' || data[1] != 'M') {
        ADAPT_ERR("BMP: no BMP header");
        return 1;
    }
    // The pixel offset is in the 14-byte file header; the fields from byte 14 on belong to the
    // info header.
    uint32_t offBits = Le32(data + 10);
    uint32_t infoSize = Le32(data + 14);
    int32_t w = static_cast<int32_t>(Le32(data + 18));
    int32_t h = static_cast<int32_t>(Le32(data + 22));
    uint16_t planes = Le16(data + 26);
    uint16_t bits = Le16(data + 28);
    uint32_t compression = Le32(data + 30);
    // The size test above guarantees at least 54 bytes, so size - kBmpFileHeader cannot wrap.
    if (infoSize < kBmpInfoHeader || infoSize > size - kBmpFileHeader || planes != 1 || (bits != 24 && bits != 32)) {
        ADAPT_ERR("BMP: header size[%u] planes[%u] bits[%u] not supported", infoSize, planes, bits);
        return 1;
    }
    // Uncompressed pixels only; 32-bit pictures may name the standard B, G, R masks.
    bool masksOk = compression == 0;
    // The three masks are read right after the 40-byte header, at bytes 54 to 65, so the file
    // needs at least 66 bytes.
    if (compression == 3 && bits == 32 && kBmpFileHeader + kBmpInfoHeader + 12 <= size) {
        const uint8_t *m = data + kBmpFileHeader + kBmpInfoHeader;
        masksOk = Le32(m) == 0x00FF0000u && Le32(m + 4) == 0x0000FF00u && Le32(m + 8) == 0x000000FFu;
    }
    if (!masksOk) {
        ADAPT_ERR("BMP: compression[%u] not supported", compression);
        return 1;
    }
    // A positive height means that the file stores the bottom row first; a negative one means top
    // row first.
    bool bottomUp = h > 0;
    uint32_t uw = static_cast<uint32_t>(w);
    // Negated as unsigned, so even INT32_MIN causes no signed overflow before it is refused below.
    // A height of -480 gives 480.
    uint32_t uh = bottomUp ? static_cast<uint32_t>(h) : 0u - static_cast<uint32_t>(h);
    if (w <= 0 || h == 0 || h == INT32_MIN || uw > OsvGraphicBuffer::kMaxSide || uh > OsvGraphicBuffer::kMaxSide) {
        ADAPT_ERR("BMP: size [%d x %d] not supported", w, h);
        return 1;
    }
    // BMP rows are padded to a multiple of 4 bytes. At 24 bits and a width of 5: (120 + 31) / 32 *
    // 4 = 16 bytes, of which 15 are pixels.
    size_t rowBytes = (static_cast<size_t>(uw) * bits + 31) / 32 * 4;
    // The order matters: offBits must be known not to exceed size before size - offBits is
    // computed, or the difference would wrap to a huge value.
    if (offBits < kBmpFileHeader + infoSize || offBits > size || rowBytes * uh > size - offBits) {
        ADAPT_ERR("BMP: pixels at %u (%zu bytes) exceed the file of %zu bytes", offBits, rowBytes * uh, size);
        return 1;
    }
    size_t outRow = static_cast<size_t>(uw) * 3;
    uint8_t *out = new (std::nothrow) uint8_t[outRow * uh];
    if (out == nullptr) {
        ADAPT_ERR("BMP: no memory for [%u x %u]", uw, uh);
        return 1;
    }
    const uint8_t *pixels = data + offBits;
    for (uint32_t r = 0; r < uh; ++r) {
        // For three bottom-up rows, output rows 0, 1, 2 come from file rows 2, 1, 0.
        const uint8_t *src = pixels + rowBytes * (bottomUp ? uh - 1 - r : r);
        uint8_t *dst = out + outRow * r;
        if (bits == 24) {
            std::memcpy(dst, src, outRow);
        } else {
            // Drops the fourth byte of each pixel and keeps B, G, R.
            for (uint32_t x = 0; x < uw; ++x) {
                dst[3 * x] = src[4 * x];
                dst[3 * x + 1] = src[4 * x + 1];
                dst[3 * x + 2] = src[4 * x + 2];
            }
        }
    }
    *bgr = out;
    *width = uw;
    *height = uh;
    return 0;
}

extern "C" {

// Converts packed rows of width * 3 bytes, with no padding, into one new I420 buffer. The bgr flag
// gives the byte order of the source.
int Trans2Yuv(const uint8_t *rgb, uint32_t width, uint32_t height, uint8_t **yuv, bool bgr)
{
    AdaptPlaneLayout layout;
    if (yuv == nullptr) {
        return 1;
    }
    *yuv = nullptr;
    if (rgb == nullptr || !AdaptLayout(VLINK_FORMAT_I420, width, height, &layout)) {
        ADAPT_ERR("Trans2Yuv: invalid picture [%u x %u]", width, height);
        return 1;
    }
    uint8_t *out = new (std::nothrow) uint8_t[layout.bytes];
    if (out == nullptr) {
        ADAPT_ERR("Trans2Yuv: no memory for [%u x %u]", width, height);
        return 1;
    }
    int stride = static_cast<int>(width * 3);
    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    int su = static_cast<int>(layout.stride[1]);
    // libyuv's names refer to memory order: RGB24 is stored as B, G, R and RAW as R, G, B.
    // Swapping them would exchange red and blue.
    int ret = bgr ? libyuv::VyraYuv_RGB24ToI420(rgb, stride, out, w, out + layout.offset[1], su, out + layout.offset[2], su, w, h)
                  : libyuv::VyraYuv_RAWToI420(rgb, stride, out, w, out + layout.offset[1], su, out + layout.offset[2], su, w, h);
    if (ret != 0) {
        delete[] out;
        ADAPT_ERR("Trans2Yuv: conversion failed[%d]", ret);
        return 1;
    }
    *yuv = out;
    return 0;
}

int Transbmp2Yuv(const char *path, uint8_t **yuv, uint32_t *width, uint32_t *height)
{
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    // The result places are checked first, so *yuv is already null if reading the file fails.
    if (!OutputsValid(yuv, width, height) || !ReadWholeFile(path, &data, &size)) {
        return 1;
    }
    uint8_t *bgr = nullptr;
    uint32_t w = 0;
    uint32_t h = 0;
    if (AdaptParseBmp(data.get(), size, &bgr, &w, &h) != 0) {
        return 1;
    }
    int ret = Trans2Yuv(bgr, w, h, yuv, true);
    // Freed before ret is examined, so the intermediate picture goes on both outcomes.
    delete[] bgr;
    if (ret != 0) {
        return 1;
    }
    *width = w;
    *height = h;
    return 0;
}

int TransMjpg2Yuv(const char *path, uint8_t **yuv, uint32_t *width, uint32_t *height)
{
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    if (!OutputsValid(yuv, width, height) || !ReadWholeFile(path, &data, &size)) {
        return 1;
    }
    return AdaptDecodeJpeg(data.get(), size, yuv, width, height);
}

// Raw files carry no header, so the caller must know the size. A longer file is accepted, but only
// its first picture is read.
int TransDat2Yuv(const char *path, uint8_t **yuv, uint32_t width, uint32_t height)
{
    AdaptPlaneLayout layout;
    if (yuv == nullptr) {
        return 1;
    }
    *yuv = nullptr;
    if (path == nullptr || !AdaptLayout(VLINK_FORMAT_I420, width, height, &layout)) {
        ADAPT_ERR("TransDat2Yuv: invalid picture [%u x %u]", width, height);
        return 1;
    }
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path, "rb"));
    struct stat st;
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        ADAPT_ERR("TransDat2Yuv: cannot open %s", path);
        return 1;
    }
    // The file must hold a whole picture of the size asked for.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) < layout.bytes) {
        ADAPT_ERR("TransDat2Yuv: %s holds %lld bytes, [%u x %u] needs %zu", path, static_cast<long long>(st.st_size),
                  width, height, layout.bytes);
        return 1;
    }
    uint8_t *out = new (std::nothrow) uint8_t[layout.bytes];
    // Handles a failed allocation and a short read together; delete[] on null does nothing.
    if (out == nullptr || std::fread(out, 1, layout.bytes, f.get()) != layout.bytes) {
        delete[] out;
        ADAPT_ERR("TransDat2Yuv: cannot read %s", path);
        return 1;
    }
    *yuv = out;
    return 0;
}

} // extern "C"
