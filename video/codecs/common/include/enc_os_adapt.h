/*
 * What the encoder plug-ins ask of the operating system and the processor: queue depth and
 * smoothing delay of the software encoder, whether the processor is strong enough for 1080p60
 * software encoding, and the fixed answers about hardware encoding on this platform.
 */
#ifndef ENC_OS_ADAPT_H
#define ENC_OS_ADAPT_H

#include <cstdint>
#include <string>

#include "vyra_video_codec_plugin.h"

/* Main stream (stream type 0): 20 pictures and 176 ms; type 1: 1 and 0; others unchanged. */
void EncAdaptSoftSetDelayData(const VyraVideoCodecEncParam &param, unsigned &queueLimit, unsigned &delayMs);
/* As EncAdaptSoftSetDelayData, but a main stream that shows a captured screen takes the road of
 * the auxiliary streams (queue limit 1, no smoothing wait): a shared screen is looked at as it
 * changes, and the smoothing that evens out a camera's pace would only hold its pictures back. */
void EncAdaptSoftSetSourceDelayData(const VyraVideoCodecEncParam &param, bool screenSource, unsigned &queueLimit,
                                    unsigned &delayMs);
/* At least 6 logical processors of a model fast enough (decided on the processor name). */
bool IsSoftHighCpu();
bool IsOsSupportHardCodec(unsigned adaptType);
bool IsNeedCheckHardInSyncThread();
/* The hardware maximum: 972000 macroblocks/s, 3840 x 2160. */
void GetHardEncMaxAbility(VyraVideoCodecAbility *ability);
/* No width rounding on this platform. */
bool IsHardEncImageWidthAlign(uint32_t align);
/* No re-configuration asked by an image on this platform; the code is left untouched. */
bool VyraVideoEncRotationFixByImage(VyraVideoEncAdaptInfo &info, tagVyraVideoCodecImgInfo *image, int &code);
/* Frames of another size are scaled by the plug-in before encoding. */
bool IsHardEncNeedLibyuvScaleByOs();
/* An update never re-creates the encoder object. */
bool EncAdaptCheckNeedRecreate(const VyraVideoCodecEncParam &oldParam, const VyraVideoCodecEncParam &newParam);
/* The stall watchdog of the hardware encoder runs. */
bool EncAdaptHardIsNeedCheckSwtichSw();

/* Gives the memory the process has freed back to the system. An encoder's teardown frees tens of
 * megabytes (its reference pictures, its library's state) that the allocator would otherwise keep
 * resident for the process's life; returns the calls made so far. */
uint32_t EncAdaptReleaseFreedMemory();

class CSystemInfo {
public:
    /* Logical processors online. */
    static unsigned GetProcessorsNumber();
    /* The processor's brand string ("model name" of the processor table), read once. */
    static const char *GetProcessorsName();
    static bool IsAMDProcessors();
};

/* ---- Inside the plug-ins and their tests ----------------------------------------------------- */

/* The decision of IsSoftHighCpu for a processor count and name. */
bool EncAdaptSoftHighCpuFor(unsigned processors, const std::string &name);
/* The "model name" of root + "/proc/cpuinfo" (root empty: the machine's own); "" when absent. */
std::string EncAdaptReadProcessorName(const std::string &root);

#endif
