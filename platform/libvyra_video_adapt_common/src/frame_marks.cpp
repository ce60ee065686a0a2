// Where the time of a picture on the send road goes: each stage notes when a picture passed it,
// and the latest notes of every stage are kept (a bounded ring each) for the programs that
// measure the road. A note costs one clock read and a short lock.
#include <array>
#include <cstdint>
#include <mutex>

#include "vyra_video_adapt_common.h"

namespace {

constexpr uint32_t kMarksKept = 1024;

struct StageRing {
    std::array<uint64_t, kMarksKept> us{};
    uint64_t written = 0;
};

std::mutex g_marksMutex;
std::array<StageRing, OSV_FRAME_STAGES> g_rings;

} // namespace

extern "C" {

void OsvFrameStageMark(uint32_t stage)
{
    if (stage >= OSV_FRAME_STAGES) {
        return;
    }
    const uint64_t now = OsVLinkGetTimestampUs();
    std::lock_guard<std::mutex> lock(g_marksMutex);
    StageRing &r = g_rings[stage];
    r.us[r.written % kMarksKept] = now;
    ++r.written;
}

uint32_t OsvFrameStageMarks(uint32_t stage, uint64_t *us, uint32_t max)
{
    if (stage >= OSV_FRAME_STAGES || us == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_marksMutex);
    const StageRing &r = g_rings[stage];
    uint64_t n = r.written < kMarksKept ? r.written : kMarksKept;
    if (n > max) {
        n = max;
    }
    for (uint64_t i = 0; i < n; ++i) {
        us[i] = r.us[(r.written - n + i) % kMarksKept];
    }
    return static_cast<uint32_t>(n);
}

} // extern "C"
