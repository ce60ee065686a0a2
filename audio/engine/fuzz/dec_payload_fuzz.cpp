// Received payloads fed to the decoder manager for every codec row built here, over the
// engine's real codec libraries: byte 0 picks the decoder, bit 0 of byte 1 marks the packet
// lost, the rest is the payload. Nothing may read or write outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acm_decoder.h"
#include "acm_resample.h"
#include "audm_dynlib.h"
#include "fuzz_codec_dir.h"

namespace {

struct Config {
    uint32_t protocol;
    uint32_t rate;
    uint32_t track;
    uint32_t frameLen;
    uint32_t bitrate;
    uint32_t plc;
    uint32_t winType;
};

const Config kConfigs[] = {
    {0, 0, 1, 160, 64, 1, 0},  {1, 0, 1, 160, 64, 0, 0},  {2, 1, 1, 320, 48, 0, 0}, {3, 1, 1, 320, 56, 0, 0},
    {4, 1, 1, 320, 64, 0, 0},  {8, 0, 1, 160, 8, 1, 0},   {17, 5, 1, 960, 64, 1, 0}, {17, 3, 2, 640, 24, 0, 0},
    {9, 5, 1, 480, 64, 1, 1},  {9, 5, 2, 512, 64, 0, 0},  {18, 5, 2, 480, 64, 0, 0}, {18, 5, 2, 480, 64, 1, 0},
};
constexpr size_t kCount = sizeof(kConfigs) / sizeof(kConfigs[0]);

void *Alloc(size_t n, const char *, uint32_t)
{
    return std::malloc(n);
}
void Release(void *p, const char *, uint32_t)
{
    std::free(p);
}
void Quiet(const char *, ...) {}

// Made on the first input and deleted at exit, with the libraries unloaded.
std::vector<void *> &Decoders()
{
    static std::vector<void *> *decoders = [] {
        const std::string dir = FuzzCodecDir();
        // The raw PCM row's resampler takes the engine's allocator, as the capture task gives it.
        (void)AcmSrc_RegMemFunc(Alloc, Release, Quiet);
        for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_g722.so", "libvyra_codec_g729.so",
                                "libvyra_codec_opus.so", "libvyra_codec_aacld.so"}) {
            if (AudmDynLibLoadCodec(dir.c_str(), lib) != 0) {
                std::abort();
            }
        }
        auto *made = new std::vector<void *>;
        for (const Config &c : kConfigs) {
            AcmDecPara p;
            std::memset(&p, 0, sizeof(p));
            p.ulFrameLen = c.frameLen;
            p.enAllocMemMode = ACM_MEM_AUTO;
            p.pfMalloc = Alloc;
            p.pfFree = Release;
            p.stDecInfo.enProtocol = c.protocol;
            p.stDecInfo.enSampleRate = c.rate;
            p.stDecInfo.enTrack = c.track;
            p.stDecInfo.enBitrate = c.bitrate;
            p.stDecInfo.bEnablePlc = c.plc;
            p.stDecInfo.fPackTimeLen = 20.0f;
            p.stDecInfo.ulSubFrameNum = 1;
            p.stDecInfo.enWinType = c.winType;
            int32_t err = 0;
            void *h = AcmDec_Create(&p, &err);
            if (h == nullptr) {
                std::abort();
            }
            made->push_back(h);
        }
        std::atexit([] {
            for (void *d : Decoders()) {
                AcmDec_Delete(d);
            }
            delete &Decoders();
            AudmDynLibUnloadAll();
        });
        return made;
    }();
    return *decoders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    void *h = Decoders()[data[0] % kCount];
    // The payload in a buffer of exactly its size, so that a read past it is seen.
    std::vector<uint8_t> payload(data + 2, data + size);
    // The largest decode: 120 ms of stereo at 48 kHz.
    std::vector<int16_t> out(5760 * 2);
    uint32_t samples = 0;
    AcmDecLostInfo lost{static_cast<uint32_t>(data[1] & 1u), 0};
    (void)AcmDec_Process(h, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()),
                         out.data(), &samples, &lost);
    if (samples > out.size()) {
        std::abort();
    }
    return 0;
}
