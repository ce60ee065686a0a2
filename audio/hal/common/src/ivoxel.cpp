// The back-end switch: picks a back end's operation table by type and forwards every call.
#include "ivoxel.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vyra_audio_common.h"

namespace {

std::atomic<AudioLogFunc> g_audioLog{nullptr};

#define IVOXEL_LOG(level, ...) AudioModuleLog("ivoxel", (level), __LINE__, __VA_ARGS__)

}  // namespace

extern "C" bool AudioLogFormattedV(AudioLogFunc log, int32_t level, const char *file, int32_t line,
                                   const char *levelText, const char *format, va_list args)
{
    char text[1024];
    if (vsnprintf(text, sizeof(text), format, args) < 0) {
        return false;
    }
    if (levelText != nullptr) {
        log(level, file, line, "[%s] %s", levelText, text);
    } else {
        log(level, file, line, "%s", text);
    }
    return true;
}

extern "C" void AudioModuleLog(const char *module, int32_t level, int32_t line, const char *format, ...)
{
    AudioLogFunc log = g_audioLog.load(std::memory_order_acquire);
    if (log == nullptr || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    (void)AudioLogFormattedV(log, level, module, line, nullptr, format, args);
    va_end(args);
}

extern "C" void AudioSetLog(AudioLogFunc function)
{
    if (function == nullptr) {
        return;
    }
    AudioLogFunc expected = nullptr;
    (void)g_audioLog.compare_exchange_strong(expected, function, std::memory_order_acq_rel);
}

extern "C" AudioLogFunc AudioGetLog(void)
{
    return g_audioLog.load(std::memory_order_acquire);
}

extern "C" void IVoxelPrintConfig(const PcmBackendConfig *config, uint32_t type)
{
    if (config == nullptr) {
        return;
    }
    IVOXEL_LOG(1,
               "ivoxel card: %d, device: %d, subDvc: %d, direct: %d, chnl: %d, rate: %d, period: %d, "
               "count: %d, format: %d, frame:%d, type: %d",
               config->card, config->device, config->subDevice, config->direction, config->channels, config->rate,
               config->periodSize, config->periodCount, config->format, config->frameLenMs, type);
}

extern "C" PcmBackendHandle *AudioOpen(const PcmBackendConfig *config, uint32_t type)
{
    if (config == nullptr || type >= AUD_BACKEND_TYPE_NUM) {
        IVOXEL_LOG(3, "AudioOpen invalid parameter, type: %d", type);
        return nullptr;
    }
    IVoxelPrintConfig(config, type);
    auto *instance = static_cast<PcmBackendHandle *>(AUDIO_MALLOC(sizeof(PcmBackendHandle)));
    if (instance == nullptr) {
        return nullptr;
    }
    memcpy(instance, &g_audioBackendTable[type], sizeof(PcmBackendHandle));
    instance->handle = instance->open(config);
    if (instance->handle == nullptr) {
        IVOXEL_LOG(1, "AudioOpen failed");
        AUDIO_FREE(instance);
        return nullptr;
    }
    return instance;
}

extern "C" void AudioStop(PcmBackendHandle *instance)
{
    IVOXEL_LOG(1, "AudioStop");
    if (instance != nullptr && instance->handle != nullptr && instance->stop != nullptr) {
        instance->stop(instance->handle);
    }
}

extern "C" void AudioClose(PcmBackendHandle *instance)
{
    IVOXEL_LOG(1, "AudioClose");
    if (instance == nullptr) {
        return;
    }
    if (instance->handle != nullptr && instance->close != nullptr) {
        instance->close(instance->handle);
    }
    instance->handle = nullptr;
    AUDIO_FREE(instance);
}

extern "C" int32_t AudioWrite(PcmBackendHandle *instance, const void *buffer, uint32_t bytes)
{
    if (instance == nullptr || instance->handle == nullptr || instance->write == nullptr) {
        IVOXEL_LOG(3, "AudioWrite null handle");
        return -1;
    }
    return instance->write(instance->handle, buffer, bytes);
}

extern "C" int32_t AudioRead(PcmBackendHandle *instance, void *buffer, uint32_t bytes)
{
    if (instance == nullptr || instance->handle == nullptr || instance->read == nullptr) {
        IVOXEL_LOG(3, "AudioRead null handle");
        return -1;
    }
    return instance->read(instance->handle, buffer, bytes);
}

extern "C" int32_t AudioSetParam(PcmBackendHandle *instance, int32_t key, int32_t value)
{
    IVOXEL_LOG(1, "AudioSetParam key: %d, value: %d", key, value);
    if (instance == nullptr || instance->handle == nullptr || instance->setParam == nullptr) {
        return -1;
    }
    return instance->setParam(instance->handle, key, value);
}

extern "C" void AudioSetEventCb(PcmBackendHandle *instance, PcmBackendEventCb callback, void *user)
{
    if (instance != nullptr && instance->handle != nullptr && instance->setEventCb != nullptr) {
        instance->setEventCb(instance->handle, callback, user);
    }
}

extern "C" void *AudioGetImp(PcmBackendHandle *instance)
{
    return (instance == nullptr) ? nullptr : instance->handle;
}
