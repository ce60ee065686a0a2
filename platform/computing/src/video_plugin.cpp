// The video plug-in: one person mask follower a worker.
#include <new>

#include "person_mask.h"
#include "vyra_computing_video_plugin.h"

namespace {

struct Worker {
    uint32_t width;
    uint32_t height;
    vyra::matting::PersonMask mask;
};

constexpr uint32_t kMaxSide = 4096;

} // namespace

extern "C" {

void *VyraComputingPluginCreate(const char *modelPath, uint32_t width, uint32_t height)
{
    (void)modelPath; // no trained model: the classical mask needs none
    if (width < 16 || height < 16 || width > kMaxSide || height > kMaxSide) {
        return nullptr;
    }
    return new (std::nothrow) Worker{width, height, vyra::matting::PersonMask()};
}

int VyraComputingPluginRun(void *worker, const uint8_t *bgr, float *mask)
{
    auto *w = static_cast<Worker *>(worker);
    if (w == nullptr) {
        return 1;
    }
    return w->mask.Process(bgr, static_cast<int>(w->width), static_cast<int>(w->height), mask) ? 0 : 1;
}

void VyraComputingPluginDestroy(void *worker) { delete static_cast<Worker *>(worker); }

} // extern "C"
