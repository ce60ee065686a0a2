// JPEG pictures over libjpeg: decoding a file's bytes into I420, encoding I420 frames.
//
// libjpeg reports errors by longjmp: the functions below keep only plain locals across the
// jump and free what they allocated on the error path themselves.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include "yuv_private.h"

#include "adapt_internal.h"

namespace {

// Pictures the reader takes: 4K and a little more.
constexpr uint64_t kMaxJpegPixels = 4096ull * 4096ull;

// Error manager handed to libjpeg, extended with the place to jump back to. The manager must stay
// the first member: OnJpegError gets only its address and casts that to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Stands in for libjpeg's default error_exit, which ends the process. libjpeg does not expect this
// handler to return, so it logs and jumps to the setjmp of the running function.
[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    ADAPT_ERR("JPEG: %s", text);
    std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

// A corrupt-data warning ends the decode: a truncated or damaged file is a failure, not a
// picture padded with grey.
void OnJpegMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are the corrupt-data warnings; zero and above are trace messages, ignored
    // here. Only the decoder installs this handler.
    if (level < 0) {
        OnJpegError(cinfo);
    }
}

} // namespace

// Returns 0 with an I420 picture in *yuv that the caller frees with delete[], or 1 with *yuv null.
// Width and height are written only on success.
int AdaptDecodeJpeg(const uint8_t *data, size_t size, uint8_t **yuv, uint32_t *width, uint32_t *height)
{
    *yuv = nullptr;
    if (data == nullptr || size < 4 || size > kAdaptMaxPictureFile) {
        ADAPT_ERR("JPEG: no picture bytes");
        return 1;
    }
    jpeg_decompress_struct cinfo;
    JpegError err;
    // The pointers themselves are volatile because they change after setjmp and are read after the
    // jump. Without it their values there would be indeterminate, and the cleanup could free a
    // wrong address.
    uint8_t *volatile out = nullptr;
    uint8_t *volatile rows = nullptr;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.emit_message = OnJpegMessage;
    // Set before the first libjpeg call that can fail, since an error without a valid jump target
    // would be undefined behaviour. A nonzero result means that an error handler came back here.
    if (setjmp(err.jump) != 0) {
        delete[] out;
        delete[] rows;
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    (void)jpeg_read_header(&cinfo, TRUE);
    // Must follow jpeg_read_header, which sets a default output colour space of its own. B, G, R
    // byte order is what libyuv calls RGB24.
    cinfo.out_color_space = JCS_EXT_BGR;
    AdaptPlaneLayout layout;
    // The header's size is checked before anything is allocated for it: 5000 x 4000 is 20,000,000
    // pixels, above the limit of 16,777,216, and is refused.
    if (static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxJpegPixels ||
        !AdaptLayout(VLINK_FORMAT_I420, cinfo.image_width, cinfo.image_height, &layout)) {
        ADAPT_ERR("JPEG: size [%u x %u] not supported", cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    (void)jpeg_start_decompress(&cinfo);
    uint32_t w = cinfo.output_width;
    uint32_t h = cinfo.output_height;
    // The layout was computed from the header's size, so the decoded size must match it, with
    // three bytes per pixel, or the writes below would not fit the buffers.
    if (w != cinfo.image_width || h != cinfo.image_height || cinfo.output_components != 3) {
        ADAPT_ERR("JPEG: unexpected output [%u x %u x %d]", w, h, cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    // The nothrow form gives null instead of an exception, so the cleanup below also destroys the
    // libjpeg object.
    out = new (std::nothrow) uint8_t[layout.bytes];
    rows = new (std::nothrow) uint8_t[static_cast<size_t>(w) * 3 * 2];
    if (out == nullptr || rows == nullptr) {
        ADAPT_ERR("JPEG: no memory for [%u x %u]", w, h);
        delete[] out;
        delete[] rows;
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    // Two rows at a time: one row of each chroma plane per pair.
    int rowStride = static_cast<int>(w * 3);
    int su = static_cast<int>(layout.stride[1]);
    // jpeg_read_scanlines advances output_scanline, which drives the loop. For a height of 5, r is
    // 0, 2 and 4 and n is 2, 2 and 1, so r is even and r / 2 is the chroma row: 0, 1, 2.
    while (cinfo.output_scanline < h) {
        uint32_t r = cinfo.output_scanline;
        uint32_t n = h - r >= 2 ? 2 : 1;
        for (uint32_t i = 0; i < n; ++i) {
            JSAMPROW row = rows + static_cast<size_t>(rowStride) * i;
            // Anything but one row is a failure, so an unfilled row is not converted.
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
                ADAPT_ERR("JPEG: row %u missing", r + i);
                delete[] out;
                delete[] rows;
                jpeg_destroy_decompress(&cinfo);
                return 1;
            }
        }
        size_t cr = r / 2;
        (void)libyuv::VyraYuv_RGB24ToI420(rows, rowStride, out + static_cast<size_t>(r) * w, static_cast<int>(w),
                                  out + layout.offset[1] + cr * layout.stride[1], su,
                                  out + layout.offset[2] + cr * layout.stride[2], su, static_cast<int>(w),
                                  static_cast<int>(n));
    }
    (void)jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    delete[] rows;
    *yuv = out;
    *width = w;
    *height = h;
    return 0;
}

// Returns the JPEG's size in bytes, or -1. The picture is first built in memory owned here, so dst
// is not written unless the whole result fits.
extern "C" int I420ToJPEG(OsvGraphicBuffer *src, int quality, OsvGraphicBuffer *dst)
{
    OsvGraphicBufferInfo si;
    OsvGraphicBufferAddr sa;
    if (src == nullptr || dst == nullptr || dst->GetData() == nullptr || quality < 1 || quality > 100) {
        ADAPT_ERR("I420ToJPEG: invalid arguments (quality %d)", quality);
        return -1;
    }
    (void)src->GetImageInfo(si);
    // Chroma rows round up for odd widths: a width of 5 needs chroma strides of at least 3.
    if (src->GetImageAddr(sa) != 0 || si.format != VLINK_FORMAT_I420 || si.width == 0 || si.height == 0 ||
        si.width > OsvGraphicBuffer::kMaxSide || si.height > OsvGraphicBuffer::kMaxSide ||
        sa.addr[1] == nullptr || sa.addr[2] == nullptr || si.stride[0] < si.width ||
        si.stride[1] < (si.width + 1) / 2 || si.stride[2] < (si.width + 1) / 2) {
        ADAPT_ERR("I420ToJPEG: source is not an I420 picture");
        return -1;
    }
    OsvGraphicBufferInfo di;
    (void)dst->GetImageInfo(di);
    // A capacity of zero falls back to the size in the buffer's image info.
    size_t cap = dst->GetCapacity() != 0 ? dst->GetCapacity() : di.size;

    jpeg_compress_struct cinfo;
    JpegError err;
    // libjpeg writes the output's address and size through these (kept in memory, so they
    // survive the jump).
    unsigned char *memOut = nullptr;
    unsigned long memSize = 0;
    uint8_t *volatile rows = nullptr;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(memOut);
        delete[] rows;
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &memOut, &memSize);
    cinfo.image_width = si.width;
    cinfo.image_height = si.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    // jpeg_set_defaults derives its settings from in_color_space, so that is set first. The
    // quality comes after, as the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    rows = new (std::nothrow) uint8_t[static_cast<size_t>(si.width) * 3 * 2];
    if (rows == nullptr) {
        jpeg_destroy_compress(&cinfo);
        std::free(memOut);
        return -1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    int rowStride = static_cast<int>(si.width * 3);
    // jpeg_write_scanlines advances next_scanline. Rows go in pairs as in the decoder, with a
    // single last row when the height is odd.
    while (cinfo.next_scanline < cinfo.image_height) {
        uint32_t r = cinfo.next_scanline;
        uint32_t n = si.height - r >= 2 ? 2 : 1;
        size_t cr = r / 2;
        (void)libyuv::VyraYuv_I420ToRGB24(sa.addr[0] + static_cast<size_t>(r) * si.stride[0], static_cast<int>(si.stride[0]),
                                  sa.addr[1] + cr * si.stride[1], static_cast<int>(si.stride[1]),
                                  sa.addr[2] + cr * si.stride[2], static_cast<int>(si.stride[2]), rows, rowStride,
                                  static_cast<int>(si.width), static_cast<int>(n));
        for (uint32_t i = 0; i < n; ++i) {
            JSAMPROW row = rows + static_cast<size_t>(rowStride) * i;
            (void)jpeg_write_scanlines(&cinfo, &row, 1);
        }
    }
    // Finishing flushes the remaining data and stores the final address and size in memOut and
    // memSize, so neither is read earlier.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    delete[] rows;
    int ret = -1;
    // The size must fit the destination and also the int that is returned.
    if (memSize <= cap && memSize <= 0x7FFFFFFFul) {
        std::memcpy(dst->GetData(), memOut, memSize);
        ret = static_cast<int>(memSize);
    } else {
        ADAPT_ERR("I420ToJPEG: %lu bytes do not fit in %zu", memSize, cap);
    }
    // libjpeg allocated this buffer with malloc, hence free and not delete[]. It goes whether or
    // not the copy took place.
    std::free(memOut);
    return ret;
}
