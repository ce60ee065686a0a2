#include "content_road.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A desktop picture looks like a camera's when this share of its macroblocks changed...
constexpr double kCameraChangedShare = 0.6;
// ...and fewer than this share of those were found again by a vector (a scroll, a dragged
// window, a still frame's flat areas): a film has its flat areas too, a page moved has almost
// nothing else.
constexpr double kCameraFoundShare = 0.5;
// A camera-road picture looks like a screen's when less than this share of it changed (a
// paused film, a film in a window, a page).
constexpr double kScreenChangedShare = 0.3;
// A picture that asks for the road the stream is on takes this many off the count: a few odd
// pictures (a scene with a still background) do not start the second again, a screen that
// keeps changing in places does.
constexpr int kContrary = 4;

} // namespace

void ContentRoad::SetFrameRate(double frameRate)
{
    m_needed = std::max(1, static_cast<int>(std::lround(frameRate > 0.0 ? frameRate : 30.0)));
}

bool ContentRoad::Count(bool alike)
{
    m_run = alike ? m_run + 1 : std::max(0, m_run - kContrary);
    if (m_run < m_needed) {
        return false;
    }
    m_run = 0;
    return true;
}

bool ContentRoad::DesktopPicture(uint32_t macroblocks, uint32_t changed, uint32_t found)
{
    const bool camera = macroblocks != 0 && static_cast<double>(changed) >= kCameraChangedShare * macroblocks &&
                        static_cast<double>(found) < kCameraFoundShare * changed;
    return Count(camera);
}

bool ContentRoad::CameraPicture(uint32_t blocks, uint32_t changed)
{
    return Count(blocks != 0 && static_cast<double>(changed) < kScreenChangedShare * blocks);
}

namespace {

// Whether 16 samples differ, in two 8-byte loads a side.
inline bool Differ16(const uint8_t *a, const uint8_t *b)
{
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) != 0;
}

} // namespace

// On the camera road every picture is scanned and nearly every block differs: a block already
// known changed is not compared again in its later rows, and each row not known equal is kept
// with one copy (a compare and a copy call per 16 samples took 76 us of a 960x540 picture).
uint32_t BlockChanges::Scan(const uint8_t *luma, size_t stride, uint32_t width, uint32_t height)
{
    const uint32_t columns = (width + 15) / 16, rows = (height + 15) / 16;
    const bool fresh = width != m_width || height != m_height || m_last.size() != static_cast<size_t>(width) * height;
    if (fresh) {
        m_last.assign(static_cast<size_t>(width) * height, 0);
        m_width = width;
        m_height = height;
    }
    std::vector<uint8_t> &changedColumn = m_columns;
    changedColumn.resize(columns);
    const uint32_t whole = width / 16; // columns of a full 16 samples
    uint32_t changed = 0;
    for (uint32_t by = 0; by < rows; ++by) {
        std::fill(changedColumn.begin(), changedColumn.end(), fresh ? 1 : 0);
        uint32_t known = fresh ? columns : 0; // blocks of this row known changed
        const uint32_t endRow = std::min(height, (by + 1) * 16);
        for (uint32_t y = by * 16; y < endRow; ++y) {
            const uint8_t *src = luma + y * stride;
            uint8_t *kept = m_last.data() + static_cast<size_t>(y) * width;
            bool copy = known == columns;
            for (uint32_t bx = 0; bx < columns && known < columns; ++bx) {
                if (changedColumn[bx] != 0) {
                    copy = true; // not compared: this row's samples of it may differ too
                    continue;
                }
                const uint32_t x = bx * 16;
                const bool differs =
                    bx < whole ? Differ16(src + x, kept + x) : std::memcmp(src + x, kept + x, width - x) != 0;
                if (differs) {
                    changedColumn[bx] = 1;
                    ++known;
                    copy = true;
                }
            }
            if (copy) {
                std::memcpy(kept, src, width);
            }
        }
        changed += known;
    }
    return changed;
}
