// The HDMI paths' Farrow step of the output library (its callbacks 9 and 10): the library hands
// each 8 ms block of an HDMI pair and gets back the addresses of the path's two work buffers.
// This engine carries no fractional-delay filter: the work buffers hold the block as it came,
// so the library's copy back leaves the audio unchanged. The step keeps the path's statistics:
// the echo canceller's delta T last seen and how long the one before it lasted.
#include <atomic>
#include <cstring>

#include "auds_ao_internal.h"

namespace audao {
namespace {

constexpr uint32_t kPaths = 2u;
constexpr uint32_t kWorkSamples = 768u;  // 1536 bytes
constexpr uint32_t kPeriodMs = 8u;

struct FarrowPath {
    int16_t left[kWorkSamples] = {};
    int16_t right[kWorkSamples] = {};
    std::atomic<uint32_t> out{0u};       // the delta T in force
    std::atomic<uint32_t> diffMs{0u};    // how long the previous one lasted
    uint32_t changedAt = 0u;             // the period of the last change
};

FarrowPath g_path[kPaths];

void Take(int16_t *work, const int16_t *in, uint32_t n)
{
    if (in != nullptr && in != work) {
        std::memmove(work, in, static_cast<size_t>(n) * sizeof(int16_t));
    }
}

}  // namespace

void ResetFarrow()
{
    for (FarrowPath &p : g_path) {
        std::memset(p.left, 0, sizeof(p.left));
        std::memset(p.right, 0, sizeof(p.right));
        p.out.store(0u);
        p.diffMs.store(0u);
        p.changedAt = 0u;
    }
}

}  // namespace audao

using namespace audao;

extern "C" int32_t AudAoInitFarrow(void)
{
    CtrlState &c = Info().ctrl;
    c.bEnableFarrow.store(1u, std::memory_order_relaxed);
    c.bStartHdmiCheck.store(0u, std::memory_order_relaxed);
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

extern "C" int32_t AudAoFarrowFilter(AoFarrowFilterParam *param, uint32_t path, uint32_t *sampleNum)
{
    if (path >= kPaths) {
        return static_cast<int32_t>(AUDAO_HAL_BAD_PARAM);
    }
    if (param == nullptr || param->leftOut == nullptr || param->rightOut == nullptr || sampleNum == nullptr) {
        return static_cast<int32_t>(AUDAO_HAL_NULL);
    }
    FarrowPath &p = g_path[path];
    const uint32_t n = param->leftNum < kWorkSamples ? param->leftNum : kWorkSamples;
    const uint32_t m = param->rightNum < kWorkSamples ? param->rightNum : kWorkSamples;
    Take(p.left, param->left, n);
    Take(p.right, param->right, m);
    *param->leftOut = p.left;
    *param->rightOut = p.right;
    const uint32_t now = Info().ctrl.maecDeltaT[2u * path].load(std::memory_order_relaxed);
    if (now != p.out.load(std::memory_order_relaxed)) {
        const uint32_t period = Info().ulAOProTimes.load(std::memory_order_relaxed);
        p.diffMs.store((period - p.changedAt) * kPeriodMs, std::memory_order_relaxed);
        p.out.store(now, std::memory_order_relaxed);
        p.changedAt = period;
    }
    // The library copies this many samples of each work buffer back into its block.
    *sampleNum = n < m ? n : m;
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

extern "C" uint32_t AudAoGetFarrowStats(uint32_t path, uint32_t *farrowOut, uint32_t *farrowDiffMs)
{
    if (path >= kPaths || farrowOut == nullptr || farrowDiffMs == nullptr) {
        return AUDAO_ERR_PARAM;
    }
    *farrowOut = g_path[path].out.load(std::memory_order_relaxed);
    *farrowDiffMs = g_path[path].diffMs.load(std::memory_order_relaxed);
    return 0u;
}
