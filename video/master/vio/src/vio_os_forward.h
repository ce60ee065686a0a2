// The calls of the logic that reach the OS video layer unchanged: the application-share input's
// queue, freeze, annotation and position, its overlays, the filter windows, an output's default
// picture, super-resolution and the camera's correction and preset notices. Kept apart from the
// logic's records: the layer's own records come with these calls.
#ifndef VIDEO_VIO_OS_FORWARD_H
#define VIDEO_VIO_OS_FORWARD_H

#include <cstdint>
#include <vector>

struct VyraVideoOverlayHeader;
struct VyraVideoDefreezeStrategy;

int32_t VioAdaptSetCorrectionParam();
int32_t VioAdaptSetPresetNotify();
int32_t VyraVideoGetOsQueHandle(uint32_t node, uint32_t *queHandle);
void VIO_SrEnable(bool enable);
int32_t VIO_AddFilterWindow(uint32_t imgNo, uint32_t count, uint32_t *windows);
int32_t VIO_DeleteFilterWindow(uint32_t imgNo, uint32_t count, uint32_t *windows);
int32_t VIO_VoSetDefaultImage(uint32_t videoPort, uint32_t reserved, const char *imagePath);
// A release strategy of a frozen input and its argument, in the graph library's order.
struct VioFreezeStrategy {
    uint32_t strategy;
    uint32_t param;
};
// The strategies become the graph library's records (its own header, which only this unit sees).
int32_t VIO_ViFreeze(uint32_t node, bool freeze, const std::vector<VioFreezeStrategy> &strategies);
int32_t VIO_SetAnnotationStatus(uint32_t node, int32_t status, bool enable);
// The application's 16-byte position parameter.
int32_t VIO_SetAppParam(uint32_t node, const uint32_t (&position)[4]);
int32_t VIO_OverlayParamCreate(uint32_t node, uint32_t channelId, uint32_t *queId, uint32_t overlayType);
int32_t VIO_OverlayParamDestroy(uint32_t channelId);
int32_t VIO_OverlayParamEnable(uint32_t channelId, bool enable);
int32_t VIO_OverlayParamSet(uint32_t channelId, const VyraVideoOverlayHeader *header, uint32_t length,
                            unsigned char *data);

#endif
