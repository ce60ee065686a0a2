// Copies of a root rectangle: through a shared-memory image while the server allows it, else
// XGetImage; pixels of another layout (a 16-bit screen) are turned into 32-bit B, G, R, x.
#include "session.h"

#include <X11/Xlib-xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

namespace vyra::screencap {
namespace {

// Position of the lowest set bit and the width of the mask, to scale a channel to 8 bits.
void MaskShape(unsigned long mask, int *shift, int *bits)
{
    *shift = 0;
    *bits = 0;
    if (mask == 0) {
        return;
    }
    while ((mask & 1UL) == 0) {
        mask >>= 1;
        ++*shift;
    }
    while ((mask & 1UL) != 0) {
        mask >>= 1;
        ++*bits;
    }
}

uint8_t Channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0) {
        return 0;
    }
    const unsigned long max = (1UL << bits) - 1;
    const unsigned long value = (pixel >> shift) & max;
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

// Any true-colour image into the session's 32-bit buffer.
int ConvertImage(VyraScrSession *session, XImage *image, uint8_t **pixels, int32_t *stride)
{
    if (image->red_mask == 0 || image->green_mask == 0 || image->blue_mask == 0) {
        Log(1, "screen of %d bits per pixel without colour masks", image->bits_per_pixel);
        return VYRA_SCR_ERR_FORMAT;
    }
    int rs, rb, gs, gb, bs, bb;
    MaskShape(image->red_mask, &rs, &rb);
    MaskShape(image->green_mask, &gs, &gb);
    MaskShape(image->blue_mask, &bs, &bb);
    const size_t rowBytes = static_cast<size_t>(image->width) * 4;
    session->converted.resize(rowBytes * static_cast<size_t>(image->height));
    for (int y = 0; y < image->height; ++y) {
        uint8_t *out = session->converted.data() + rowBytes * static_cast<size_t>(y);
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out[4 * x] = Channel(p, bs, bb);
            out[4 * x + 1] = Channel(p, gs, gb);
            out[4 * x + 2] = Channel(p, rs, rb);
            out[4 * x + 3] = 0xFF;
        }
    }
    *pixels = session->converted.data();
    *stride = static_cast<int32_t>(rowBytes);
    return VYRA_SCR_OK;
}

void DetachShm(VyraScrSession *session)
{
    if (session->shmAttached && !session->gone.load()) {
        XShmDetach(session->display, &session->shm);
        XSync(session->display, False);
    }
    session->shmAttached = false;
    if (session->shmImage != nullptr) {
        session->shmImage->data = nullptr;
        XDestroyImage(session->shmImage);
        session->shmImage = nullptr;
    }
    if (session->shm.shmaddr != nullptr && session->shm.shmaddr != reinterpret_cast<char *>(-1)) {
        shmdt(session->shm.shmaddr);
    }
    session->shm = XShmSegmentInfo{};
}

// A shared image of width x height, or false (then the session copies without shared memory).
bool PrepareShm(VyraScrSession *session, int width, int height)
{
    if (session->shmImage != nullptr && session->shmImage->width == width && session->shmImage->height == height) {
        return true;
    }
    DetachShm(session);
    Display *d = session->display;
    const int screen = DefaultScreen(d);
    XImage *image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                                    ZPixmap, nullptr, &session->shm, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (image == nullptr) {
        return false;
    }
    session->shmImage = image;
    if (!IsBgrx(image)) {
        DetachShm(session);
        return false;
    }
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    session->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (session->shm.shmid < 0) {
        DetachShm(session);
        return false;
    }
    session->shm.shmaddr = static_cast<char *>(shmat(session->shm.shmid, nullptr, 0));
    // The segment goes away with its last attachment; marked now, nothing is left behind by a
    // process that ends without closing its session.
    shmctl(session->shm.shmid, IPC_RMID, nullptr);
    if (session->shm.shmaddr == reinterpret_cast<char *>(-1)) {
        session->shm.shmaddr = nullptr;
        DetachShm(session);
        return false;
    }
    image->data = session->shm.shmaddr;
    session->shm.readOnly = False;
    ClearError(session);
    XShmAttach(d, &session->shm);
    if (SyncResult(session) != VYRA_SCR_OK) {
        // A server on another machine, or one that may not read our segment.
        DetachShm(session);
        session->shmAvailable = false;
        Log(2, "shared memory refused by the X server, copying without it");
        return false;
    }
    session->shmAttached = true;
    return true;
}

// The fake screen's rectangle, copied: what the caller draws into it stays out of the screen.
int FakeCopy(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t **pixels,
             int32_t *stride)
{
    if (x < 0 || y < 0 || x > session->fakeWidth - width || y > session->fakeHeight - height) {
        return VYRA_SCR_ERR_X;
    }
    const size_t screenRow = static_cast<size_t>(session->fakeWidth) * 4;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    session->converted.resize(rowBytes * static_cast<size_t>(height));
    for (int32_t j = 0; j < height; ++j) {
        memcpy(session->converted.data() + rowBytes * j,
               session->fakeScreen.data() + screenRow * static_cast<size_t>(y + j) + static_cast<size_t>(x) * 4,
               rowBytes);
    }
    *pixels = session->converted.data();
    *stride = static_cast<int32_t>(rowBytes);
    return VYRA_SCR_OK;
}

}  // namespace

void BgraToBgr24RowPlain(const uint8_t *in, uint8_t *out, int32_t width)
{
    int32_t x = 0;
    // Four pixels at a time, straight from registers: 12 bytes out of 16 in.
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
        uint64_t p01;
        uint64_t p23;
        memcpy(&p01, in, 8);
        memcpy(&p23, in + 8, 8);
        const uint64_t lo = (p01 & 0xFFFFFFu) | ((p01 >> 8) & 0xFFFFFF000000u) | (p23 << 48);
        const uint32_t hi = static_cast<uint32_t>(((p23 >> 16) & 0xFFu) | ((p23 >> 24) & 0xFFFFFF00u));
        memcpy(out, &lo, 8);
        memcpy(out + 8, &hi, 4);
    }
    for (; x < width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

__attribute__((target("ssse3"))) void BgraToBgr24RowSsse3(const uint8_t *in, uint8_t *out, int32_t width)
{
    // Each 16-byte load of four pixels packs into its low 12 bytes; four of them make three stores.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16, in += 64, out += 48) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16)), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 32)), pack);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 48)), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    BgraToBgr24RowPlain(in, out, width - x);
}

__attribute__((target("ssse3"))) void BgraToBgr24RowSsse3Stream(const uint8_t *in, uint8_t *out, int32_t width)
{
    // As above, but the packed rows go straight to memory: the frame is read next by another
    // thread's conversion, long after this core's caches would have had to write it back, and a
    // store that skips the cache does not first read the line it overwrites.
    if ((reinterpret_cast<uintptr_t>(out) & 15u) != 0) {
        BgraToBgr24RowSsse3(in, out, width);
        return;
    }
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16, in += 64, out += 48) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16)), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 32)), pack);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 48)), pack);
        _mm_stream_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_stream_si128(reinterpret_cast<__m128i *>(out + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_stream_si128(reinterpret_cast<__m128i *>(out + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    BgraToBgr24RowPlain(in, out, width - x);
}

RowPass ChosenRowPass()
{
    static const RowPass pass = __builtin_cpu_supports("ssse3") ? BgraToBgr24RowSsse3Stream : BgraToBgr24RowPlain;
    return pass;
}

namespace {

void BottomUpRows(RowPass pass, const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride,
                  int32_t width, int32_t height, int32_t first, int32_t rows)
{
    for (int32_t y = first; y < first + rows; ++y) {
        pass(src + static_cast<ptrdiff_t>(y) * srcStride, dst + static_cast<ptrdiff_t>(height - 1 - y) * dstStride,
             width);
    }
}

// Rows per band of a pipelined copy: eight bands for a 1080-row monitor, so that the server's
// copy of the next band and the conversion of this one overlap for most of the frame, while a
// loaded machine pays only a few wake-ups for the answers. The last band's conversion follows
// the server's last copy and is the one that adds to the frame's time: it comes in four smaller
// bands.
constexpr int32_t kBandRows = 135;
constexpr int32_t kTailBands = 4;
constexpr int32_t kMaxBands = 32768 / kBandRows + kTailBands;

struct Band {
    int32_t first;
    int32_t rows;
};

int32_t LayBands(int32_t height, Band *bands)
{
    int32_t count = 0;
    int32_t first = 0;
    while (height - first > kBandRows) {
        bands[count++] = {first, kBandRows};
        first += kBandRows;
    }
    const int32_t tail = height - first;
    const int32_t step = (tail + kTailBands - 1) / kTailBands;
    for (; first < height; first += step) {
        bands[count++] = {first, std::min(step, height - first)};
    }
    return count;
}

// The shared-memory copy asked for band by band over the connection's XCB side, all requests
// sent before the first answer is awaited, each band handed on as soon as it has arrived. With
// `checkMonitors` the server's monitor list is asked for ahead of the bands: when it is not the
// one kept, the bands are taken and dropped and VYRA_SCR_CHANGED returned.
int CopyBands(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t *dst,
              int32_t dstStride, VyraScrBandFn band, void *user, bool checkMonitors)
{
    xcb_connection_t *c = XGetXCBConnection(session->display);
    const int32_t stride = session->shmImage->bytes_per_line;
    Band bands[kMaxBands];
    const int32_t count = LayBands(height, bands);
    xcb_randr_get_monitors_cookie_t monitorsCookie{};
    if (checkMonitors) {
        monitorsCookie = xcb_randr_get_monitors(c, static_cast<xcb_window_t>(session->root), 1);
    }
    xcb_shm_get_image_cookie_t cookies[kMaxBands];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t first = bands[i].first;
        const int32_t rows = bands[i].rows;
        cookies[i] = xcb_shm_get_image(c, static_cast<xcb_drawable_t>(session->root), static_cast<int16_t>(x),
                                       static_cast<int16_t>(y + first), static_cast<uint16_t>(width),
                                       static_cast<uint16_t>(rows), 0xFFFFFFFFu, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                       static_cast<xcb_shm_seg_t>(session->shm.shmseg),
                                       static_cast<uint32_t>(first) * static_cast<uint32_t>(stride));
    }
    xcb_flush(c);
    const RowPass pass = ChosenRowPass();
    uint8_t *pixels = reinterpret_cast<uint8_t *>(session->shmImage->data);
    int rc = VYRA_SCR_OK;
    if (checkMonitors) {
        xcb_generic_error_t *error = nullptr;
        xcb_randr_get_monitors_reply_t *monitors = xcb_randr_get_monitors_reply(c, monitorsCookie, &error);
        if (monitors == nullptr || error != nullptr || !SameMonitorLayout(session, monitors)) {
            rc = VYRA_SCR_CHANGED;
        }
        free(monitors);
        free(error);
    }
    for (int32_t i = 0; i < count; ++i) {
        // Every answer is taken, also after a failure, so that none is left queued on the connection.
        xcb_generic_error_t *error = nullptr;
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(c, cookies[i], &error);
        if (reply == nullptr || error != nullptr) {
            if (rc == VYRA_SCR_OK) {
                rc = VYRA_SCR_ERR_X;
                if (error != nullptr) {
                    session->lastError.store(error->error_code);
                }
            }
        }
        free(reply);
        free(error);
        if (rc != VYRA_SCR_OK) {
            continue;
        }
        const int32_t first = bands[i].first;
        const int32_t rows = bands[i].rows;
        uint8_t *bandPixels = pixels + static_cast<ptrdiff_t>(first) * stride;
        if (band != nullptr) {
            band(user, bandPixels, stride, first, rows);
        }
        BottomUpRows(pass, pixels, stride, dst, dstStride, width, height, first, rows);
    }
    _mm_sfence();
    if (xcb_connection_has_error(c) != 0) {
        // Xlib learns of the loss through its own handlers, which end only this session.
        XSync(session->display, False);
        session->gone.store(true);
        return VYRA_SCR_ERR_GONE;
    }
    return rc;
}

int BottomUpArgs(const VyraScrSession *session, int32_t width, int32_t height, const uint8_t *dst, int32_t dstStride)
{
    const int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (dst == nullptr || width <= 0 || height <= 0 || width > 32768 || height > 32768 || dstStride < width * 3) {
        return VYRA_SCR_ERR_PARAM;
    }
    return VYRA_SCR_OK;
}

}  // namespace

bool IsBgrx(const XImage *image)
{
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
           image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

void ReleaseImages(VyraScrSession *session)
{
    DetachShm(session);
    if (session->plainImage != nullptr) {
        XDestroyImage(session->plainImage);
        session->plainImage = nullptr;
    }
}

}  // namespace vyra::screencap

using namespace vyra::screencap;

extern "C" {

int VyraScrCopy(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height,
                uint8_t **pixels, int32_t *stride, int32_t *shared)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (pixels == nullptr || stride == nullptr || width <= 0 || height <= 0 || width > 32768 || height > 32768) {
        return VYRA_SCR_ERR_PARAM;
    }
    if (shared != nullptr) {
        *shared = 0;
    }
    if (session->fake) {
        return FakeCopy(session, x, y, width, height, pixels, stride);
    }
    if (session->plainImage != nullptr) {
        XDestroyImage(session->plainImage);
        session->plainImage = nullptr;
    }
    if (session->shmAvailable && session->shmAllowed && PrepareShm(session, width, height)) {
        ClearError(session);
        if (XShmGetImage(session->display, session->root, session->shmImage, x, y, AllPlanes) == True) {
            *pixels = reinterpret_cast<uint8_t *>(session->shmImage->data);
            *stride = session->shmImage->bytes_per_line;
            if (shared != nullptr) {
                *shared = 1;
            }
            return VYRA_SCR_OK;
        }
        return session->gone.load() ? VYRA_SCR_ERR_GONE : VYRA_SCR_ERR_X;
    }
    ClearError(session);
    XImage *image = XGetImage(session->display, session->root, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return session->gone.load() ? VYRA_SCR_ERR_GONE : VYRA_SCR_ERR_X;
    }
    session->plainImage = image;
    if (IsBgrx(image)) {
        *pixels = reinterpret_cast<uint8_t *>(image->data);
        *stride = image->bytes_per_line;
        return VYRA_SCR_OK;
    }
    return ConvertImage(session, image, pixels, stride);
}

void VyraScrBgraToBgr24BottomUp(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride,
                                int32_t width, int32_t height)
{
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0) {
        return;
    }
    BottomUpRows(ChosenRowPass(), src, srcStride, dst, dstStride, width, height, 0, height);
    _mm_sfence();
}

int VyraScrCopyBottomUp(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t *dst,
                        int32_t dstStride, VyraScrBandFn band, void *user)
{
    int rc = BottomUpArgs(session, width, height, dst, dstStride);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (!session->fake && session->plainImage != nullptr) {
        XDestroyImage(session->plainImage);
        session->plainImage = nullptr;
    }
    if (!session->fake && session->shmAvailable && session->shmAllowed && PrepareShm(session, width, height)) {
        return CopyBands(session, x, y, width, height, dst, dstStride, band, user, false);
    }
    // Without shared memory the whole rectangle comes in one answer.
    uint8_t *pixels = nullptr;
    int32_t stride = 0;
    rc = VyraScrCopy(session, x, y, width, height, &pixels, &stride, nullptr);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (band != nullptr) {
        band(user, pixels, stride, 0, height);
    }
    VyraScrBgraToBgr24BottomUp(pixels, stride, dst, dstStride, width, height);
    return VYRA_SCR_OK;
}

int VyraScrCopyBottomUpChecked(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height,
                               uint8_t *dst, int32_t dstStride, VyraScrBandFn band, void *user)
{
    int rc = BottomUpArgs(session, width, height, dst, dstStride);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (session->fake || !session->randrNotices) {
        return VYRA_SCR_CHANGED;
    }
    // A notice read now already tells that the list must be asked for again.
    TakeRandrNotices(session);
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    if (!session->monitorsValid || !session->shmAvailable || !session->shmAllowed) {
        return VYRA_SCR_CHANGED;
    }
    if (session->plainImage != nullptr) {
        XDestroyImage(session->plainImage);
        session->plainImage = nullptr;
    }
    if (!PrepareShm(session, width, height)) {
        return VYRA_SCR_CHANGED;
    }
    return CopyBands(session, x, y, width, height, dst, dstStride, band, user, true);
}

}  // extern "C"
