// A codec plug-in of the tests. Compile definitions choose which exports exist:
// CODEC_TEST_ENC / CODEC_TEST_DEC give the encoder / decoder set, CODEC_TEST_NO_<name> leaves
// one export out. Every call is counted; VcodecTestCalls() reports the counts. Results can be
// scripted per call kind, the last record of each kind is kept, the ability names the number
// in the library's file name ("..._<n>.so"), and a decoder calls its callbacks from threads of
// its own, which its delete joins.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "vyra_video_codec_plugin.h"

#define CODEC_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Call { kInit, kPool, kAbility, kCapReport, kCreEnc, kDelEnc, kPauseEnc, kUpdateEnc, kEncImage, kCreDec,
            kDelDec, kPauseDec, kUpdateDec, kDecStream, kRelease, kDot, kDebug, kCallNum };
std::atomic<int> g_calls[kCallNum];
std::atomic<int> g_results[kCallNum];
std::atomic<bool> g_threadRuns{false};
[[maybe_unused]] std::atomic<bool> g_stopPictures{false};
[[maybe_unused]] std::atomic<int> g_pictures{0};
// Set: a decode makes no callbacks (the intake tests count only what the service sends).
[[maybe_unused]] std::atomic<bool> g_quietDecode{false};
[[maybe_unused]] std::atomic<long> g_streamBytes{0};
std::mutex g_lastLock;
VyraVideoEncAdaptInfo g_lastEnc;
VyraVideoDecAdaptInfo g_lastDec;
std::mutex g_workersLock;
// Joined by the delete; what a caller left running is joined before the library goes away.
struct DecWorkers {
    std::vector<std::thread> threads;
    ~DecWorkers()
    {
        for (std::thread &t : threads) {
            t.join();
        }
    }
};
DecWorkers g_decWorkers;

int Count(Call c)
{
    g_calls[c].fetch_add(1);
    return g_results[c].load();
}

// The number before ".so" in this library's file name; -1 when there is none.
int OwnNumber()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&OwnNumber), &info) == 0 || info.dli_fname == nullptr) {
        return -1;
    }
    const char *end = std::strstr(info.dli_fname, ".so");
    const char *p = end;
    while (p != nullptr && p > info.dli_fname && p[-1] >= '0' && p[-1] <= '9') {
        --p;
    }
    return p == nullptr || p == end ? -1 : std::atoi(p);
}

[[maybe_unused]] void KeepEnc(const VyraVideoEncAdaptInfo *enc)
{
    if (enc != nullptr) {
        std::lock_guard<std::mutex> g(g_lastLock);
        g_lastEnc = *enc;
    }
}

[[maybe_unused]] void KeepDec(const VyraVideoDecAdaptInfo *dec)
{
    if (dec != nullptr) {
        std::lock_guard<std::mutex> g(g_lastLock);
        g_lastDec = *dec;
    }
}

// One decoded frame per stream byte: finished reports (every fourth an I-frame), an error
// report for every third, and a statistics report at the end.
[[maybe_unused]] void DecodeOnThread(VyraVideoCodecDecCallback cb, unsigned channel, int frames)
{
    for (int i = 0; i < frames; ++i) {
        if (cb.reportDecFinish != nullptr) {
            (void)cb.reportDecFinish(channel, i % 4 == 0 ? 2 : 0, i % 5 != 0);
        }
        if (cb.decNotify != nullptr && i % 3 == 0) {
            (void)cb.decNotify(channel, 10);
        }
    }
    if (cb.reportDecInfo != nullptr) {
        const VyraVideoDecStatInfo stats{static_cast<uint32_t>(frames), 1u, static_cast<uint32_t>(frames) - 1u, 1u, 1u,
                                         1u, 0u, 0u, 0u};
        (void)cb.reportDecInfo(channel, &stats);
    }
}

[[maybe_unused]] void JoinDecWorkers()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(g_workersLock);
        workers.swap(g_decWorkers.threads);
    }
    for (std::thread &t : workers) {
        t.join();
    }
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

// The result the next calls of kind <index> answer.
CODEC_TEST_EXPORT void VcodecTestSetResult(int index, int value)
{
    if (index >= 0 && index < kCallNum) {
        g_results[index].store(value);
    }
}

CODEC_TEST_EXPORT void VcodecTestLastEnc(VyraVideoEncAdaptInfo *out)
{
    std::lock_guard<std::mutex> g(g_lastLock);
    *out = g_lastEnc;
}

CODEC_TEST_EXPORT void VcodecTestLastDec(VyraVideoDecAdaptInfo *out)
{
    std::lock_guard<std::mutex> g(g_lastLock);
    *out = g_lastDec;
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
        ability->minWidth = static_cast<uint32_t>(OwnNumber());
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
std::atomic<int> g_debugLevel{-1};
CODEC_TEST_EXPORT int VyraVideoSetDebugTrace(int level)
{
    g_debugLevel.store(level);
    return Count(kDebug);
}
// The level of the last trace-level call (-1 before the first).
CODEC_TEST_EXPORT int VcodecTestLastDebugLevel()
{
    return g_debugLevel.load();
}

#ifdef CODEC_TEST_ENC
CODEC_TEST_EXPORT int VyraVideoCreateEncoder(VyraVideoEncAdaptInfo *enc)
{
    if (enc != nullptr && g_results[kCreEnc].load() == 0) {
        enc->encHandle = enc; // any non-null handle
    }
    KeepEnc(enc);
    return Count(kCreEnc);
}
void JoinEncWorkers();
// Once it returns, no output of this encoder comes any more.
CODEC_TEST_EXPORT int VyraVideoDeleteEncoder(VyraVideoEncAdaptInfo *enc)
{
    JoinEncWorkers();
    KeepEnc(enc);
    return Count(kDelEnc);
}
CODEC_TEST_EXPORT int VyraVideoPauseEncoder(VyraVideoEncAdaptInfo *enc)
{
    KeepEnc(enc);
    return Count(kPauseEnc);
}
CODEC_TEST_EXPORT int VyraVideoUpdateEncParam(VyraVideoEncAdaptInfo *enc)
{
    KeepEnc(enc);
    return Count(kUpdateEnc);
}
#ifndef CODEC_TEST_NO_ENC_IMAGE
// Outputs of the next encodes come from threads of their own (P-frames of a few bytes), which
// the delete joins, as a hardware encoder's output thread would.
std::atomic<int> g_emitOutputs{0};
std::mutex g_encWorkersLock;
DecWorkers g_encWorkers;

CODEC_TEST_EXPORT void VcodecTestEmitOutputs(int perImage)
{
    g_emitOutputs.store(perImage);
}

void EmitOnThread(VyraVideoEncDataOutFunc out, int channel, int n)
{
    uint8_t p[6] = {0, 0, 0, 1, 0x41, 0x01};
    for (int i = 0; i < n; ++i) {
        VyraVideoCodecEncStreamInfo info{};
        info.pStmBuffer = p;
        info.stmBuffSize = sizeof p;
        info.eFrameType = 0u;
        (void)out(channel, &info, 0);
    }
}

CODEC_TEST_EXPORT int VyraVideoEncOneImage(VyraVideoEncAdaptInfo *enc, tagVyraVideoCodecImgInfo *)
{
    KeepEnc(enc);
    int n = g_emitOutputs.load();
    if (enc != nullptr && n > 0 && enc->encParam.encCallback.encDataOutProcess != nullptr) {
        std::lock_guard<std::mutex> g(g_encWorkersLock);
        g_encWorkers.threads.emplace_back(EmitOnThread, enc->encParam.encCallback.encDataOutProcess,
                                          static_cast<int>(enc->encParam.channel), n);
    }
    return Count(kEncImage);
}

void JoinEncWorkers()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(g_encWorkersLock);
        workers.swap(g_encWorkers.threads);
    }
    for (std::thread &t : workers) {
        t.join();
    }
}
#else
void JoinEncWorkers() {}
#endif
#endif

#ifdef CODEC_TEST_DEC
CODEC_TEST_EXPORT int VyraVideoCreateDecoder(VyraVideoDecAdaptInfo *dec)
{
    KeepDec(dec);
    return Count(kCreDec);
}
// Once it returns, no callback of this plug-in runs any more.
CODEC_TEST_EXPORT int VyraVideoDeleteDecoder(VyraVideoDecAdaptInfo *dec)
{
    g_stopPictures.store(true);
    JoinDecWorkers();
    g_stopPictures.store(false);
    KeepDec(dec);
    return Count(kDelDec);
}
CODEC_TEST_EXPORT int VyraVideoPauseDecoder(VyraVideoDecAdaptInfo *dec)
{
    KeepDec(dec);
    return Count(kPauseDec);
}
CODEC_TEST_EXPORT int VyraVideoUpdateDecParam(VyraVideoDecAdaptInfo *dec)
{
    KeepDec(dec);
    return Count(kUpdateDec);
}
CODEC_TEST_EXPORT int VyraVideoDecOneStream(VyraVideoDecAdaptInfo *dec, const uint8_t *, int length)
{
    KeepDec(dec);
    if (length > 0) {
        g_streamBytes.fetch_add(length);
    }
    if (!g_quietDecode.load() && dec != nullptr && length > 0 && dec->decParam.decCallback.reportDecFinish != nullptr) {
        std::lock_guard<std::mutex> g(g_workersLock);
        g_decWorkers.threads.emplace_back(DecodeOnThread, dec->decParam.decCallback, dec->decParam.channel, length);
    }
    return Count(kDecStream);
}
// Starts a thread that hands pictures of width x height to the output callback of the last
// decoder created or fed, until a delete stops and joins it.
CODEC_TEST_EXPORT void VcodecTestStartPictures(uint32_t width, uint32_t height)
{
    VyraVideoDecAdaptInfo dec;
    {
        std::lock_guard<std::mutex> g(g_lastLock);
        dec = g_lastDec;
    }
    std::lock_guard<std::mutex> g(g_workersLock);
    g_decWorkers.threads.emplace_back([dec, width, height] {
        while (!g_stopPictures.load()) {
            tagOS_S_VIDEO_CODEC_IMG_INFO frame{};
            VyraVideoDecImgNotice img{};
            img.picture = &frame;
            img.width = width;
            img.height = height;
            if (dec.decParam.decCallback.decDataOutProcess != nullptr) {
                (void)dec.decParam.decCallback.decDataOutProcess(static_cast<int>(dec.decParam.channel), &img);
            }
            g_pictures.fetch_add(1);
            std::this_thread::yield();
        }
    });
}
CODEC_TEST_EXPORT int VcodecTestPictures()
{
    return g_pictures.load();
}
CODEC_TEST_EXPORT void VcodecTestQuietDecode(int quiet)
{
    g_quietDecode.store(quiet != 0);
}
// The stream bytes all decode calls were given.
CODEC_TEST_EXPORT long VcodecTestStreamBytes()
{
    return g_streamBytes.load();
}
#ifndef CODEC_TEST_NO_RELEASE
CODEC_TEST_EXPORT uint8_t VyraVideoRelaseDecBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *)
{
    return static_cast<uint8_t>(Count(kRelease));
}
#endif
#endif
