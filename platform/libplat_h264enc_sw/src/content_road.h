// Which road of the library's encoder codes a single-layer stream. The desktop encoder is made
// for a screen: most of it stays, what moves is moved whole, and below 720p one thread codes it.
// Camera pictures (a camera stream, a film played full screen in a share) change everywhere and
// every macroblock is searched and coded: there the same encoder runs on slice threads from
// 640x360 on, so that a moving picture is coded at least as fast as the fastest encoders code it.
// A stream starts on the screen's road and moves when a second of its pictures looked like a
// camera's, and back when a second of them changed in places only. A move that changes the
// threads starts the encoder afresh with an IDR picture.
#ifndef CONTENT_ROAD_H
#define CONTENT_ROAD_H

#include <cstddef>
#include <cstdint>
#include <vector>

class ContentRoad {
public:
    // The stream's frame rate (30 until told): a second is that many pictures from now on.
    void SetFrameRate(double frameRate);
    // One P picture of the desktop encoder: its macroblocks, those that changed since the last
    // picture and of these the ones found again by a vector. True when the stream should move to
    // the camera road now.
    bool DesktopPicture(uint32_t macroblocks, uint32_t changed, uint32_t found);
    // One picture coded on the camera road: its 16x16 blocks and those that changed since the
    // last. True when the stream should move back to the desktop encoder now.
    bool CameraPicture(uint32_t blocks, uint32_t changed);

private:
    bool Count(bool alike);
    int m_needed = 30; // pictures in a second
    int m_run = 0;     // the leaky count of pictures that ask for the other road
};

// The 16x16 luma blocks of a picture that differ from the last picture passed in; the first
// picture (or one of another shape) has every block changed. Keeps a copy of the luma plane.
class BlockChanges {
public:
    uint32_t Scan(const uint8_t *luma, size_t stride, uint32_t width, uint32_t height);
    static uint32_t BlocksOf(uint32_t width, uint32_t height) { return ((width + 15) / 16) * ((height + 15) / 16); }

private:
    std::vector<uint8_t> m_last;
    std::vector<uint8_t> m_columns; // of the row of blocks being scanned: 1 where one changed
    uint32_t m_width = 0, m_height = 0;
};

#endif
