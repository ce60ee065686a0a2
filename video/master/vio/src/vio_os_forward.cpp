// The logic's calls that the OS video layer takes as they are.
#include "vio_os_forward.h"

#include "osv_startup.h"

int32_t VioAdaptSetCorrectionParam()
{
    return VioSetVlinkCorrectionParam();
}

int32_t VioAdaptSetPresetNotify()
{
    return VlinkPresetNotify();
}

int32_t VyraVideoGetOsQueHandle(uint32_t node, uint32_t *queHandle)
{
    return VyraVideoGetQueHandleDataAuxInNode(node, queHandle);
}

void VIO_SrEnable(bool enable)
{
    SetSrEnable(enable);
}

int32_t VIO_AddFilterWindow(uint32_t imgNo, uint32_t count, uint32_t *windows)
{
    return OS_AddFilterWindow(imgNo, count, windows);
}

int32_t VIO_DeleteFilterWindow(uint32_t imgNo, uint32_t count, uint32_t *windows)
{
    return OS_DeleteFilterWindow(imgNo, count, windows);
}

int32_t VIO_VoSetDefaultImage(uint32_t videoPort, uint32_t reserved, const char *imagePath)
{
    return OS_VoSetDefaultImage(videoPort, reserved, imagePath);
}

int32_t VIO_ViFreeze(uint32_t node, bool freeze, const std::vector<VioFreezeStrategy> &strategies)
{
    std::vector<VyraVideoDefreezeStrategy> list;
    list.reserve(strategies.size());
    for (const VioFreezeStrategy &s : strategies) {
        list.push_back({s.strategy, s.param});
    }
    return VyraVideoViFreezeAppShareNode(node, freeze, list);
}

int32_t VIO_SetAnnotationStatus(uint32_t node, int32_t status, bool enable)
{
    return VyraVideoSetAnnotationStatusAppShareNode(node, status, enable);
}

int32_t VIO_SetAppParam(uint32_t node, const uint32_t (&position)[4])
{
    tagVyraVideoAppPositionParam p{};
    static_assert(sizeof p.word == sizeof position, "16 bytes");
    for (size_t i = 0; i < 4u; ++i) {
        p.word[i] = position[i];
    }
    return VyraVideoReFreshAppShareNodeParam(node, p);
}

int32_t VIO_OverlayParamCreate(uint32_t node, uint32_t channelId, uint32_t *queId, uint32_t overlayType)
{
    return VyraVideoOverlayParamCreateNode(node, channelId, queId, overlayType);
}

int32_t VIO_OverlayParamDestroy(uint32_t channelId)
{
    return VyraVideoOverlayParamDestroyNode(channelId);
}

int32_t VIO_OverlayParamEnable(uint32_t channelId, bool enable)
{
    return VyraVideoOverlayParamEnableNode(channelId, enable);
}

int32_t VIO_OverlayParamSet(uint32_t channelId, const VyraVideoOverlayHeader *header, uint32_t length,
                            unsigned char *data)
{
    return VyraVideoOverlayParamUpdateNode(channelId, header, length, data);
}
