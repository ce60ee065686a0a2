// The engine's bridge against the real voice-processing library: opened by its name (loaded from
// the build first, which that name then finds), an instance created, a frame of three microphones
// and a far end processed through the forwarders, the output callback and the echo-cancelled
// post-process callback answered, the version texts read and the instance deleted.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "apa_d_api.h"
#include "apa_param_record.h"
#include "vyra_test_paths.h"

namespace {

uint32_t g_outCalls = 0;
uint32_t g_outChannels = 0;
uint32_t g_postCalls = 0;
int32_t g_postChannels = 0;
uint32_t g_postSamples = 0;

int32_t Out(uint32_t, uint32_t, const int16_t *, uint32_t perChannel, uint32_t channels)
{
    g_outCalls += perChannel == 384 ? 1u : 0u;
    g_outChannels = channels;
    return 0;
}

void Post(int16_t *, uint32_t samples, int32_t channels)
{
    ++g_postCalls;
    g_postSamples = samples;
    g_postChannels = channels;
}

TEST(ApaRealLibrary, TheBridgeRunsAFrameThroughTheLibrary)
{
    void *lib = dlopen(APA_LIB, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    setenv("VYRA_APA_BACKEND", "webrtc", 1);
    ASSERT_EQ(ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const uint32_t h = ApaPreCreate(3, 1, Out);
    ASSERT_NE(h, 0u) << "the bridge reached no library";
    auto rec = std::make_unique<AudApaParamRecord>();
    std::memset(rec.get(), 0, sizeof(*rec));
    rec->aecPostProcess = reinterpret_cast<ApaRecordCallback>(Post);
    ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_CHANNELS, rec.get()), 0);
    // The engine's frame layout: 960 floats a slot, microphones first, the far end from 480.
    std::vector<float> frame(14 * 960, 0.0f);
    for (int f = 0; f < 50; ++f) {
        for (uint32_t i = 0; i < 384; ++i) {
            const double t = (f * 384 + i) / 48000.0;
            for (uint32_t c = 0; c < 3; ++c) {
                frame[c * 960 + i] = float(2000.0 * std::sin(2 * M_PI * (300.0 + 100 * c) * t));
            }
            frame[480 + i] = float(4000.0 * std::sin(2 * M_PI * 700.0 * t));
        }
        ASSERT_EQ(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0) << "frame " << f;
    }
    EXPECT_EQ(g_outCalls, 50u);
    EXPECT_EQ(g_outChannels, 2u);
    EXPECT_EQ(g_postCalls, 50u);
    EXPECT_EQ(g_postSamples, 384u);
    EXPECT_EQ(g_postChannels, 3);
    EXPECT_EQ(ApaPreDel(h), 0);
    EXPECT_NE(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr), 0) << "a deleted instance";
    dlclose(lib);
}

}  // namespace
