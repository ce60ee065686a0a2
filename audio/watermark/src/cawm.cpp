// The flat interface: opaque handles over the object interface.
#include <new>
#include <vector>

#include "awm_log.h"
#include "soundseal_awm.h"

struct CAWM_ConfigHandle {
    AWM::Config *config;
};

struct CAWM_WaterMarkHandle {
    AWM::WaterMark *watermark;
};

namespace {

constexpr const char *kUnit = "CAwm";

int Code(uint32_t rv)
{
    return static_cast<int>(rv);
}

AWM::Config *ConfigOf(CAWM_ConfigHandle *handle)
{
    return handle == nullptr ? nullptr : handle->config;
}

}  // namespace

extern "C" {

CAWM_ConfigHandle *CAWM_CreateConfig(void)
{
    AWM::Config *config = AWM::CreateConfig();
    if (config == nullptr) {
        return nullptr;
    }
    CAWM_ConfigHandle *handle = new (std::nothrow) CAWM_ConfigHandle{config};
    if (handle == nullptr) {
        AWM::DeleteConfig(config);
    }
    return handle;
}

void CAWM_DeleteConfig(CAWM_ConfigHandle *handle)
{
    if (handle == nullptr) {
        return;
    }
    AWM::DeleteConfig(handle->config);
    delete handle;
}

#define SOUNDSEAL_FLAT_SETTER(name, type)                                 \
    int Config_##name(CAWM_ConfigHandle *handle, type value)              \
    {                                                                     \
        AWM::Config *config = ConfigOf(handle);                           \
        return config == nullptr ? Code(SOUNDSEAL_BAD_CONFIG) : Code(config->name(value)); \
    }

SOUNDSEAL_FLAT_SETTER(SetLengthTpl, int32_t)
SOUNDSEAL_FLAT_SETTER(SetSampleRate, int32_t)
SOUNDSEAL_FLAT_SETTER(SetLengthPN, int32_t)
SOUNDSEAL_FLAT_SETTER(SetDelta, double)
SOUNDSEAL_FLAT_SETTER(SetDeltaTpl, double)
SOUNDSEAL_FLAT_SETTER(SetXZ, double)
SOUNDSEAL_FLAT_SETTER(SetPreAudioCount, int32_t)
SOUNDSEAL_FLAT_SETTER(SetLengy, int32_t)
SOUNDSEAL_FLAT_SETTER(SetExtendLengy, int32_t)
SOUNDSEAL_FLAT_SETTER(SetSingleThread, bool)
SOUNDSEAL_FLAT_SETTER(SetTrustRate, double)
SOUNDSEAL_FLAT_SETTER(SetFrequencyDomain, double)

#undef SOUNDSEAL_FLAT_SETTER

CAWM_WaterMarkHandle *CAWM_CreateWaterMark(int *rv, const int *messages, int count, CAWM_ConfigHandle *configHandle)
{
    if (rv == nullptr) {
        AWM_REPORT(kUnit, "rv is nullptr!");
        return nullptr;
    }
    *rv = Code(SOUNDSEAL_OK);
    if (messages == nullptr || count != SOUNDSEAL_MESSAGE_BITS) {
        *rv = Code(SOUNDSEAL_BAD_ARGUMENT);
        return nullptr;
    }
    AWM::Config *config = ConfigOf(configHandle);
    if (config == nullptr) {
        *rv = Code(SOUNDSEAL_BAD_CONFIG);
        return nullptr;
    }
    std::vector<int32_t> bits;
    try {
        bits.assign(messages, messages + count);
    } catch (const std::bad_alloc &) {
        *rv = Code(SOUNDSEAL_NO_BUFFER);
        return nullptr;
    }
    uint32_t code = SOUNDSEAL_OK;
    AWM::WaterMark *watermark = AWM::CreateEmbedWatermark(&code, bits, config);
    *rv = Code(code);
    if (watermark == nullptr) {
        return nullptr;
    }
    CAWM_WaterMarkHandle *handle = new (std::nothrow) CAWM_WaterMarkHandle{watermark};
    if (handle == nullptr) {
        *rv = Code(SOUNDSEAL_NO_BUFFER);
        AWM::DeleteEmbedWatermark(watermark);
    }
    return handle;
}

void CAWM_DeleteWaterMark(CAWM_WaterMarkHandle *handle)
{
    if (handle == nullptr) {
        return;
    }
    AWM::DeleteEmbedWatermark(handle->watermark);
    delete handle;
}

int CAWM_Embed(CAWM_WaterMarkHandle *watermarkHandle, int16_t *audio, CAWM_ConfigHandle *configHandle)
{
    AWM::Config *config = ConfigOf(configHandle);
    if (watermarkHandle == nullptr || watermarkHandle->watermark == nullptr || config == nullptr) {
        return Code(SOUNDSEAL_BAD_ARGUMENT);
    }
    return Code(AWM::Embed(watermarkHandle->watermark, audio, config));
}

}  // extern "C"
