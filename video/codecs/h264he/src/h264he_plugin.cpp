// What the hardware H.264 encoder adds to the plug-in frame: its codec type, its encoders, the
// capability answer after a hardware probe and the platform hooks.
#include "h264he_plugin.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "codec_clock.h"
#include "codec_log.h"
#include "enc_os_adapt.h"
#include "hardware_encoder.h"

namespace {

constexpr uint32_t kProbeDelayMs = 10;

std::atomic<uint8_t> g_hardCodecChecked{0};
std::atomic<uint8_t> g_hardCodecSupported{0};
// One probe at a time: queries made while one runs answer 0 and start none.
std::atomic<bool> g_probing{false};
// Never destroyed: the detached probe may still signal while the process runs its exit handlers.
// Made in the library's own storage, which goes with the library when it is unloaded.
template <typename T>
T &Undestroyed()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static T *object = new (storage) T();
    return *object;
}
std::mutex &g_probeMutex = Undestroyed<std::mutex>();
std::condition_variable &g_probeDone = Undestroyed<std::condition_variable>();
std::atomic<H264HeProbeFunc> g_probeSeam{nullptr};
std::atomic<H264HeEncoderFactory> g_factorySeam{nullptr};

void HardCodecProbeThread()
{
    (void)pthread_setname_np(pthread_self(), "HardCodecProbe");
    CodecClockGet().sleepMs(kProbeDelayMs);
    CODEC_INFO("Check hard codec begin");
    H264HeProbeFunc probe = g_probeSeam.load();
    unsigned type = static_cast<unsigned>(EncPluginAdaptEncType());
    bool supported = probe != nullptr ? probe(type) : IsOsSupportHardCodec(type);
    CODEC_INFO("Check hard codec end");
    if (supported) {
        VyraVideoCapReportFunc report = EncPluginCapReport();
        if (report != nullptr) {
            report(0);
        } else {
            CODEC_ERR("g_codecCapReportCallback is nullptr!");
        }
    } else {
        CODEC_WARN("not support hard encode!");
    }
    // The answer before the finished flag: a query that sees the flag reads the answer.
    g_hardCodecSupported.store(supported ? 1 : 0);
    g_hardCodecChecked.store(1);
    std::lock_guard<std::mutex> lock(g_probeMutex);
    g_probing.store(false);
    g_probeDone.notify_all();
}

// The probe thread is detached and may still run when the engine unloads the plug-in; joining
// it at unload could deadlock (the unload holds the loader's lock the probe needs to open the
// dispatcher). So before the first probe starts the plug-in pins itself in memory: no probe code
// ever runs on an unmapped library.
void PinPlugin()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&PinPlugin), &info) != 0 && info.dli_fname != nullptr) {
            // The handle is never closed: that is the pin.
            if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) {
                CODEC_WARN("pin of the plug-in failed");
            }
        }
    });
}

void StartProbe()
{
    PinPlugin();
    std::thread(HardCodecProbeThread).detach();
}

uint8_t ProbeAnswer()
{
    if (!IsNeedCheckHardInSyncThread()) {
        return IsOsSupportHardCodec(static_cast<unsigned>(EncPluginAdaptEncType())) ? 1 : 0;
    }
    if (g_hardCodecChecked.load() != 0) {
        return g_hardCodecSupported.load();
    }
    bool idle = false;
    if (g_probing.compare_exchange_strong(idle, true)) {
        try {
            StartProbe();
        } catch (...) {
            g_probing.store(false);
            throw;
        }
    }
    return 0;
}

std::shared_ptr<BaseEncoder> MakeEncoder(uint32_t deviceId, uint32_t channel)
{
    H264HeEncoderFactory factory = g_factorySeam.load();
    if (factory != nullptr) {
        return factory(deviceId, channel);
    }
    return std::make_shared<HardwareEncoder>(deviceId, channel);
}

bool WidthAlign(uint32_t align)
{
    return IsHardEncImageWidthAlign(align);
}

bool RotationFix(VyraVideoEncAdaptInfo &info, tagVyraVideoCodecImgInfo *image, int &code)
{
    return VyraVideoEncRotationFixByImage(info, image, code);
}

const EncPluginOps kOps = {VYRA_VIDEO_CODEC_TYPE_H264_HW, MakeEncoder, H264HeFillAbility, WidthAlign, RotationFix};

void SetByte(VyraVideoCodecAbility *a, size_t offset, uint8_t value)
{
    std::memcpy(reinterpret_cast<uint8_t *>(a) + offset, &value, 1);
}

} // namespace

const EncPluginOps &EncPluginSelf()
{
    return kOps;
}

void H264HeFillAbility(VyraVideoCodecAbility *a)
{
    a->hwEncUsable = ProbeAnswer();
    a->supported = 1;
    GetHardEncMaxAbility(a);
    a->minWidth = 240;
    a->minHeight = 180;
    a->word24 = 12;
    a->byte28 = 1;
    a->word32 = 2;
    a->word36 = 1;
    a->word40 = 32768;
    // Bytes 44 and 46; byte 45 stays as the engine cleared it.
    SetByte(a, offsetof(VyraVideoCodecAbility, half44), 1);
    SetByte(a, offsetof(VyraVideoCodecAbility, half46), 1);
    a->maxQp = 51;
    a->minQp = 0;
    std::memset(a->bytes68, 1, sizeof(a->bytes68));
    a->byte72 = 0;
}

extern "C" void myInvalidParameterHandler(const wchar_t *expression, const wchar_t *function, const wchar_t *file,
                                          unsigned int line, uintptr_t)
{
    CODEC_TRACE(JBXV_TRACE_ERROR, "Invalid parameter detected in function %ls. File: %ls Line: %d\n",
                function != nullptr ? function : L"", file != nullptr ? file : L"", static_cast<int>(line));
    CODEC_TRACE(JBXV_TRACE_ERROR, "Expression: %ls\n", expression != nullptr ? expression : L"");
}

void H264HeSeamSetProbe(H264HeProbeFunc probe)
{
    g_probeSeam.store(probe);
}

void H264HeSeamResetProbe()
{
    std::unique_lock<std::mutex> lock(g_probeMutex);
    g_probeDone.wait(lock, [] { return !g_probing.load(); });
    g_hardCodecChecked.store(0);
    g_hardCodecSupported.store(0);
}

bool H264HeSeamProbeFinished()
{
    return g_hardCodecChecked.load() != 0;
}

void H264HeSeamSetEncoderFactory(H264HeEncoderFactory factory)
{
    g_factorySeam.store(factory);
}
