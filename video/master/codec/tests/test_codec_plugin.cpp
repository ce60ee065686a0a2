// A codec plug-in of the tests. Compile definitions choose which exports exist:
// CODEC_TEST_ENC / CODEC_TEST_DEC give the encoder / decoder set, CODEC_TEST_NO_<name> leaves
// one export out. Every call is counted; VcodecTestCalls() reports the counts.
#include <atomic>
#include <cstring>
#include <thread>

#include "vyra_video_codec_plugin.h"

#define CODEC_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Call { kInit, kPool, kAbility, kCapReport, kCreEnc, kDelEnc, kPauseEnc, kUpdateEnc, kEncImage, kCreDec,
            kDelDec, kPauseDec, kUpdateDec, kDecStream, kRelease, kDot, kDebug, kCallNum };
std::atomic<int> g_calls[kCallNum];
std::atomic<bool> g_threadRuns{false};

int Count(Call c)
{
    g_calls[c].fetch_add(1);
    return 0;
}

// A plug-in worker that never ends: it runs this library's code until the process is gone.
void Worker()
{
    g_threadRuns.store(true);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_calls[kDot].fetch_add(0);
    }
}

}  // namespace

// The calls made of kind <index>; index -1 resets the counts.
CODEC_TEST_EXPORT int VcodecTestCalls(int index)
{
    if (index < 0) {
        for (auto &c : g_calls) {
            c.store(0);
        }
        return 0;
    }
    return index < kCallNum ? g_calls[index].load() : -1;
}

CODEC_TEST_EXPORT int VcodecTestThreadRuns()
{
    return g_threadRuns.load() ? 1 : 0;
}

// hwCodecType 77 starts the plug-in worker.
CODEC_TEST_EXPORT int VyraVideoCodecInit(int, uint32_t *, int hwCodecType)
{
    if (hwCodecType == 77) {
        std::thread(Worker).detach();
    }
    return Count(kInit);
}
#ifndef CODEC_TEST_NO_POOL
CODEC_TEST_EXPORT int VyraVideoCodecRegisterThreadPool(JbxvThreadPool *)
{
    return Count(kPool);
}
#endif
CODEC_TEST_EXPORT int VyraVideoGetCodecAbility(VyraVideoCodecAbility *ability)
{
    if (ability != nullptr) {
        ability->supported = 1;
        ability->maxWidth = 3840;
    }
    return Count(kAbility);
}
CODEC_TEST_EXPORT int VyraVideoCodecSetCapReport(VyraVideoCapReportFunc)
{
    return Count(kCapReport);
}
CODEC_TEST_EXPORT int VyraVideoGetDotTrace(int, int *out)
{
    if (out != nullptr) {
        *out = 0;
    }
    return Count(kDot);
}
CODEC_TEST_EXPORT int VyraVideoSetDebugTrace(int)
{
    return Count(kDebug);
}

#ifdef CODEC_TEST_ENC
CODEC_TEST_EXPORT int VyraVideoCreateEncoder(VyraVideoEncAdaptInfo *)
{
    return Count(kCreEnc);
}
CODEC_TEST_EXPORT int VyraVideoDeleteEncoder(VyraVideoEncAdaptInfo *)
{
    return Count(kDelEnc);
}
CODEC_TEST_EXPORT int VyraVideoPauseEncoder(VyraVideoEncAdaptInfo *)
{
    return Count(kPauseEnc);
}
CODEC_TEST_EXPORT int VyraVideoUpdateEncParam(VyraVideoEncAdaptInfo *)
{
    return Count(kUpdateEnc);
}
#ifndef CODEC_TEST_NO_ENC_IMAGE
CODEC_TEST_EXPORT int VyraVideoEncOneImage(VyraVideoEncAdaptInfo *, tagVyraVideoCodecImgInfo *)
{
    return Count(kEncImage);
}
#endif
#endif

#ifdef CODEC_TEST_DEC
CODEC_TEST_EXPORT int VyraVideoCreateDecoder(VyraVideoDecAdaptInfo *)
{
    return Count(kCreDec);
}
CODEC_TEST_EXPORT int VyraVideoDeleteDecoder(VyraVideoDecAdaptInfo *)
{
    return Count(kDelDec);
}
CODEC_TEST_EXPORT int VyraVideoPauseDecoder(VyraVideoDecAdaptInfo *)
{
    return Count(kPauseDec);
}
CODEC_TEST_EXPORT int VyraVideoUpdateDecParam(VyraVideoDecAdaptInfo *)
{
    return Count(kUpdateDec);
}
CODEC_TEST_EXPORT int VyraVideoDecOneStream(VyraVideoDecAdaptInfo *, const uint8_t *, int)
{
    return Count(kDecStream);
}
#ifndef CODEC_TEST_NO_RELEASE
CODEC_TEST_EXPORT uint8_t VyraVideoRelaseDecBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *)
{
    return static_cast<uint8_t>(Count(kRelease));
}
#endif
#endif
