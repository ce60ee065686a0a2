// What the camera tests share: a capturer that the test drives (counting its starts and stops,
// delivering frames the test gives it on the test's thread), colour bars in I420, and PSNR.
#ifndef CAMERA_TEST_SUPPORT_H
#define CAMERA_TEST_SUPPORT_H

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <cstdio>

#include <jpeglib.h>

#include "dev_capture_proxy.h"

class CountingCapturer : public IDevCaptureProxy {
public:
    struct Counts {
        std::atomic<int> starts{0};
        std::atomic<int> stops{0};
        std::atomic<int> destroyed{0};
        std::atomic<uint32_t> lastWidth{0};
        std::atomic<uint32_t> lastHeight{0};
        std::mutex lock;
        std::function<int(_JBX_V_FRAME &)> callback;
    };
    explicit CountingCapturer(Counts &counts) : m_counts(counts) {}
    ~CountingCapturer() override { m_counts.destroyed.fetch_add(1); }
    int Init(std::string cameraId) override
    {
        m_id = std::move(cameraId);
        return 0;
    }
    int CaptureStart(tagCameraCaptureParams *params) override
    {
        m_counts.starts.fetch_add(1);
        m_counts.lastWidth.store(params->uiWidth);
        m_counts.lastHeight.store(params->uiHeight);
        return 0;
    }
    int CaptureStop() override
    {
        m_counts.stops.fetch_add(1);
        return 0;
    }
    void SetCaptureCallback(std::function<int(_JBX_V_FRAME &)> callback) override
    {
        std::lock_guard<std::mutex> g(m_counts.lock);
        m_counts.callback = std::move(callback);
    }

private:
    Counts &m_counts;
    std::string m_id;
};

// Delivers one frame as the capturer's thread would: the manager's callback, 1 when none.
inline int DeliverFrame(CountingCapturer::Counts &counts, _JBX_V_FRAME frame)
{
    std::function<int(_JBX_V_FRAME &)> cb;
    {
        std::lock_guard<std::mutex> g(counts.lock);
        cb = counts.callback;
    }
    return cb ? cb(frame) : 1;
}

// Eight vertical bars in 16-pixel columns, I420 of w x h.
inline std::vector<uint8_t> ColourBars(uint32_t w, uint32_t h)
{
    static const uint8_t y[8] = {235, 210, 170, 145, 106, 81, 41, 16};
    static const uint8_t u[8] = {128, 16, 166, 54, 202, 90, 240, 128};
    static const uint8_t v[8] = {128, 146, 16, 34, 222, 240, 110, 128};
    std::vector<uint8_t> p(w * h * 3 / 2);
    for (uint32_t r = 0; r < h; ++r) {
        for (uint32_t c = 0; c < w; ++c) {
            p[r * w + c] = y[(c / 16) % 8];
        }
    }
    uint8_t *pu = p.data() + w * h;
    uint8_t *pv = pu + w * h / 4;
    for (uint32_t r = 0; r < h / 2; ++r) {
        for (uint32_t c = 0; c < w / 2; ++c) {
            pu[r * (w / 2) + c] = u[(c / 8) % 8];
            pv[r * (w / 2) + c] = v[(c / 8) % 8];
        }
    }
    return p;
}

inline double Psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(a[i]) - b[i];
        se += d * d;
    }
    if (se == 0) {
        return 1000;
    }
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

// A baseline JPEG of an I420 picture taken as its YCbCr planes as they are (raw data in, 4:2:0),
// so a decoder gives the planes back up to the DCT's rounding. w a multiple of 16, h even.
inline std::vector<uint8_t> I420ToRawJpeg(const std::vector<uint8_t> &i420, uint32_t w, uint32_t h, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_YCbCr);
    c.raw_data_in = TRUE;
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    c.comp_info[1].h_samp_factor = 1;
    c.comp_info[1].v_samp_factor = 1;
    c.comp_info[2].h_samp_factor = 1;
    c.comp_info[2].v_samp_factor = 1;
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    const uint8_t *planes[3] = {i420.data(), i420.data() + w * h, i420.data() + w * h * 5 / 4};
    const uint32_t strides[3] = {w, w / 2, w / 2};
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[3][16];
        for (int comp = 0; comp < 3; ++comp) {
            uint32_t lines = comp == 0 ? 16 : 8;
            uint32_t first = comp == 0 ? c.next_scanline : c.next_scanline / 2;
            uint32_t last = (comp == 0 ? h : h / 2) - 1; // the bottom block row repeats the last line
            for (uint32_t r = 0; r < lines; ++r) {
                rows[comp][r] = const_cast<JSAMPROW>(planes[comp] + std::min(first + r, last) * strides[comp]);
            }
        }
        JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
        jpeg_write_raw_data(&c, arrays, 16);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    std::free(mem);
    return out;
}

// Waits for a state another thread makes, checking it every millisecond; false after 30 s.
template <typename Pred>
bool WaitUntil(Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#endif
