// The pointer images the library draws itself (a red laser dot and two arrow styles, each at 16,
// 32 and 64 pixels), prepared once and handed out as R, G, B, A bytes; the mouse functions of
// the ODM builds that show, hide and place those pointers through the OS adaptation hooks.
#ifndef VLINK_VIDEO_MOUSE_RESOURCE_H
#define VLINK_VIDEO_MOUSE_RESOURCE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

enum TagVideoMouseStyle : int {
    VIDEO_MOUSE_STYLE_WIN_ARROW = 252,
    VIDEO_MOUSE_STYLE_IOS_ARROW = 253,
    VIDEO_MOUSE_STYLE_RED_LASER = 255,
    VIDEO_MOUSE_STYLE_NONE = 256,  // the local pointer shows no image
};

enum TagVideoMouseLevel : int {
    VIDEO_MOUSE_LEVEL_16 = 16,
    VIDEO_MOUSE_LEVEL_32 = 32,
    VIDEO_MOUSE_LEVEL_64 = 64,
};

struct tagVideoMouseMemTable {
    TagVideoMouseStyle style;
    TagVideoMouseLevel level;
    const uint8_t *pixels;  // B, G, R, A, straight alpha
    uint32_t bytes;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;  // pixels a row
    uint32_t planes;
    uint8_t valid;
};

class VideoMouseResource {
public:
    static constexpr int kSourceSize = 32;

    VideoMouseResource() = default;
    virtual ~VideoMouseResource() = default;
    VideoMouseResource(const VideoMouseResource &) = delete;
    VideoMouseResource &operator=(const VideoMouseResource &) = delete;

    static VideoMouseResource &Instance();

    int Init();
    int InitRedLaser();
    int InitWinArrow();
    int InitIosArrow();
    static int BilinearInterpolation(const uint8_t *src, int srcWidth, int srcHeight, int srcStride, uint8_t *dst,
                                     int dstWidth, int dstHeight, int dstStride);
    static void ProcessMousePixels(const uint8_t *src, std::vector<uint8_t> &out, int width, int height,
                                   int pixelStep);
    const tagVideoMouseMemTable *GetMemery(TagVideoMouseStyle style, TagVideoMouseLevel level) const;
    const std::vector<uint8_t> &GetArgbPixels(int style, int size);
    bool Initialised() const { return inited_.load(); }

    // The 32 x 32 source image of a style, B, G, R, A with straight alpha (null for none).
    static const uint8_t *SourceImage(TagVideoMouseStyle style);

private:
    int InitStyle(TagVideoMouseStyle style, bool clearLastRowOf64);
    int Slot(TagVideoMouseStyle style) const;

    std::vector<tagVideoMouseMemTable> table_;
    std::mutex initMutex_;
    std::atomic<bool> inited_{false};
    std::vector<uint8_t> pixels_[3][3];  // by style slot and size 16, 32, 64
    uint8_t scaled16_[3][16 * 16 * 4] = {};
    uint8_t scaled64_[3][64 * 64 * 4] = {};
};

// The OS adaptation hooks the mouse functions call: they do nothing here and report 0. A table of
// others can be put in their place (null puts the do-nothing ones back).
struct VlinkOsAdaptMouseHooks {
    int (*mouseInit)();
    int (*setPointerIcon)(bool isLocal, bool hasImage, std::vector<uint8_t> &pixels, int width, int height,
                          int offsetX, int offsetY);
    int (*showMouse)(bool isLocal, unsigned mouseId, bool show);
    int (*setPointerPosition)(bool isLocal, int x, int y);
};
void VlinkOsAdaptSetMouseHooks(const VlinkOsAdaptMouseHooks *hooks);

int VlinkOsAdaptMouseInit();
int VlinkOsAdaptSetPointerIcon(bool isLocal, bool hasImage, std::vector<uint8_t> &pixels, int width, int height,
                               int offsetX, int offsetY);
int VlinkOsAdaptShowMouse(bool isLocal, unsigned mouseId, bool show);
int VlinkOsAdaptSetPointerPosition(bool isLocal, int x, int y);
int VlinkOsAdaptSetPointerRegion(int left, int top, int right, int bottom);

#endif
