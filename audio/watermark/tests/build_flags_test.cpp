// The library built as shipped, without optimisation, and for this machine's every instruction
// (fused multiply-add where it has them) must turn the same audio into the same bytes: a detector
// elsewhere relies on the arithmetic being exactly the one written.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <random>
#include <string>
#include <vector>

#include "fftw_transform.h"
#include "soundseal.h"
#include "vyra_test_paths.h"

namespace {

// Entry points of one loaded build. Calls go through these pointers, so the same test code drives
// each library in turn.
struct FlatInterface {
    void *handle = nullptr;
    int (*registerFft)(const FftMethods *) = nullptr;
    CAWM_ConfigHandle *(*createConfig)() = nullptr;
    void (*deleteConfig)(CAWM_ConfigHandle *) = nullptr;
    int (*setLengy)(CAWM_ConfigHandle *, int32_t) = nullptr;
    int (*setDelta)(CAWM_ConfigHandle *, double) = nullptr;
    CAWM_WaterMarkHandle *(*createWaterMark)(int *, const int *, int, CAWM_ConfigHandle *) = nullptr;
    void (*deleteWaterMark)(CAWM_WaterMarkHandle *) = nullptr;
    int (*embed)(CAWM_WaterMarkHandle *, int16_t *, CAWM_ConfigHandle *) = nullptr;
};

template <typename F>
void Bind(void *handle, const char *name, F *out)
{
    *out = reinterpret_cast<F>(dlsym(handle, name));
    // A fatal assertion leaves just this function; Open carries on with the next name, and the
    // test itself has to ask whether anything failed.
    ASSERT_NE(*out, nullptr) << name;
}

void Open(const char *path, FlatInterface *f)
{
    // The builds export the same names. RTLD_LOCAL keeps one library's symbols from being used to
    // resolve another's, and RTLD_NOW brings unresolved functions out here instead of in mid-test.
    f->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(f->handle, nullptr) << dlerror();
    Bind(f->handle, "CAWM_RegisterFFTMethod", &f->registerFft);
    Bind(f->handle, "CAWM_CreateConfig", &f->createConfig);
    Bind(f->handle, "CAWM_DeleteConfig", &f->deleteConfig);
    Bind(f->handle, "Config_SetLengy", &f->setLengy);
    Bind(f->handle, "Config_SetDelta", &f->setDelta);
    Bind(f->handle, "CAWM_CreateWaterMark", &f->createWaterMark);
    Bind(f->handle, "CAWM_DeleteWaterMark", &f->deleteWaterMark);
    Bind(f->handle, "CAWM_Embed", &f->embed);
}

std::vector<int16_t> Audio()
{
    // The fixed seed makes each call return the same 300 blocks of 480 samples, so every build
    // gets identical input.
    std::mt19937 gen(99);
    std::normal_distribution<double> d(0.0, 6000.0);
    std::vector<int16_t> v(480 * 300);
    for (int16_t &s : v) {
        // The clamp comes before the cast because a normal distribution has no bounds and an
        // out-of-range conversion is undefined.
        s = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, d(gen))));
    }
    return v;
}

// Runs the whole signal through one library with a new config and mark. It returns a value, so it
// can use EXPECT but not ASSERT; hence the explicit null test in the loop.
std::vector<int16_t> Embedded(const FlatInterface &f, soundseal_test::FftwTransform &fft, double delta)
{
    FftMethods methods = fft.Methods();
    EXPECT_EQ(f.registerFft(&methods), 0);
    CAWM_ConfigHandle *config = f.createConfig();
    EXPECT_EQ(f.setLengy(config, 480), 0);
    EXPECT_EQ(f.setDelta(config, delta), 0);
    std::vector<int> bits(24);
    for (size_t i = 0; i < bits.size(); ++i) {
        // Lowest bit first: the final F1 of the constant gives 1, 0, 0, 0, 1, 1, 1, 1.
        bits[i] = static_cast<int>((0xA5C3F1u >> i) & 1u);
    }
    int rv = -1;
    CAWM_WaterMarkHandle *wm = f.createWaterMark(&rv, bits.data(), 24, config);
    EXPECT_NE(wm, nullptr);
    std::vector<int16_t> audio = Audio();
    for (size_t at = 0; wm != nullptr && at < audio.size(); at += 480) {
        EXPECT_EQ(f.embed(wm, audio.data() + at, config), 0);
    }
    f.deleteWaterMark(wm);
    f.deleteConfig(config);
    return audio;
}

TEST(SoundSealBuildFlags, EveryBuildGivesTheSameBytes)
{
    soundseal_test::FftwTransform fft;
    // The frame length that a lengy of 480 brings with it, 20 x 480.
    fft.SetSize(9600);
    const char *paths[] = {SOUNDSEAL_LIBRARY, SOUNDSEAL_VARIANT_O0, SOUNDSEAL_VARIANT_O2NATIVE};
    FlatInterface libs[3];
    for (int i = 0; i < 3; ++i) {
        Open(paths[i], &libs[i]);
        // Assertions that fail inside Open do not end this test by themselves, and calling a null
        // pointer would crash it.
        if (HasFatalFailure()) {
            return;
        }
    }
    const std::vector<int16_t> input = Audio();
    // At 1.0 the factor 1 - s is exactly zero; 0.37 has no exact binary form, so its products
    // exercise rounding.
    for (double delta : {1.0, 0.37}) {
        SCOPED_TRACE("delta " + std::to_string(delta));
        const std::vector<int16_t> shipped = Embedded(libs[0], fft, delta);
        // Without this, libraries that left the audio alone would pass the comparison too.
        EXPECT_NE(shipped, input);
        for (int i = 1; i < 3; ++i) {
            const std::vector<int16_t> other = Embedded(libs[i], fft, delta);
            // Counting gives a single failure message per build instead of up to 144000.
            size_t differ = 0;
            for (size_t k = 0; k < shipped.size(); ++k) {
                differ += shipped[k] != other[k] ? 1 : 0;
            }
            EXPECT_EQ(differ, 0u) << paths[i];
        }
    }
    // Closed last, since the function pointers are dead once their library is unloaded.
    for (FlatInterface &f : libs) {
        dlclose(f.handle);
    }
}

}  // namespace
