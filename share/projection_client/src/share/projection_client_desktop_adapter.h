/*
 * The share encoder's fit to this computer: the processor class, the screen frame limit, the size
 * choice and the frame-rate policy of the encoding policy, the choice of the frame-adjust table
 * and the pen-event sampler of reverse control. The decisions are plain functions of named
 * inputs; the processor's name and count come through a reader with a root seam.
 */
#ifndef PROJECTION_CLIENT_DESKTOP_ADAPTER_H
#define PROJECTION_CLIENT_DESKTOP_ADAPTER_H

#include <stdint.h>

#include <string>

#include "projection_client_capture.h"

/* ---- the processor ---- */

/* The processor's brand text is read to at most this many bytes. */
#define CPU_NAME_MAX 511u
/* True for a processor strong enough for 60 fps software encoding: 6 or more processors and a
 * brand text the rules name strong. A brand text too short for the model digit is not strong. */
bool ProjectionClientCpuIsStrong(const std::string &name, uint32_t processors);
/* The processor's name (the first "model name" of <root>/proc/cpuinfo, read once) and count. */
bool IsSoftHighCpu(void);
/* Test seams: the root folder of the processor information (re-read at the next call) and the
 * processor count (0: the system's). */
void ProjectionClientSeamSetCpuRoot(const char *root);
void ProjectionClientSeamSetCpuCount(uint32_t count);
/* The "model name" of a cpuinfo text, empty when none; at most CPU_NAME_MAX bytes. */
std::string ProjectionClientCpuNameFromInfo(const std::string &cpuinfo);

/* ---- the frame-adjust tables ---- */

extern const FrameAdjustRow g_auxSoftHighCpuFrameSet[105];
extern const FrameAdjustRow g_auxSoftHighCpuFrameSetBase[103];
extern const FrameAdjustRow g_auxHighFrameSet[100];
extern const FrameAdjustRow g_auxFrameSet[98];
/* The table for a processor class and the device's 4K at 30 fps support; *bytes its size. */
const FrameAdjustRow *ProjectionClientFrameAdjustTableFor(bool strongCpu, bool device4K, uint32_t *bytes);
/* The 4K at 30 fps support the control connection keeps (what the last 4K report told the
 * device); false without the control connection. */
bool ProjectionClientSupports4K(void);

/* ---- sizes ---- */

/* The screen size the encoder may use: a new terminal fits 1920 x 1080 (or 1080 x 1920 upright)
 * keeping the aspect ratio; above 8294655 pixels 3840 x 2160; without high resolution 1280 x 720.
 * False for a zero width or height. */
bool ProjectionClientScreenFrameLimit(uint32_t width, uint32_t height, bool newTerminal, bool highResolution,
                                      uint32_t *outWidth, uint32_t *outHeight);

/* The size choice of the encoding policy; returns the case (1 to 4) it took. */
uint32_t AdjPolicyCapsParam(uint32_t bandwidth, const H264LevelLimits &limits, uint32_t screenW, uint32_t screenH,
                            uint32_t formatW, uint32_t formatH, uint32_t *outW, uint32_t *outH);

/* ---- the frame-rate policy ---- */

struct PolicyRateInputs {
    uint32_t protocol;        /* of the encoder capability */
    uint32_t formatW;         /* the capability's format size */
    uint32_t formatH;
    uint32_t frameRate;       /* the capability's frame rate */
    uint32_t bandwidth;       /* kbit/s */
    uint32_t width;           /* the chosen encode size */
    uint32_t height;
    uint32_t processors;
    bool inConference;
    bool deviceTranscodes;
    bool hardwareFlag;        /* the policy's hardware flag */
    bool device4K;            /* the device supports 4K at 30 fps */
    bool strongCpu;
    bool hardwareChosen;      /* hardware H.264 available and chosen by the user */
    bool newTerminal;
};
/* The frame rate the policy gives for a size: scaled from the format (64-bit arithmetic), rounded,
 * capped by processors, picture and frame size, raised for a strong processor with bandwidth,
 * capped at 30 for a new terminal. */
uint32_t ProjectionClientPolicyFrameRate(const PolicyRateInputs &in);

/* ---- the encoding policy ---- */
/* Its input: the device's encoder capability, unsigned words in order. */
struct AuxEncCaps {
    uint32_t protocol;
    uint32_t level;      /* an H.241 level code */
    uint32_t profile;
    uint32_t format;     /* picture format code */
    uint32_t frameRate;
    uint32_t bandwidth;  /* kbit/s */
};
/* Its result: the proposed size and frame rate; the three data words stay 0. */
struct AuxEncPolicy {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t dataWidth;
    uint32_t dataHeight;
    uint32_t dataFrameRate;
};
/* The screen size the policy starts from: the display screen's (the configured size of an
 * extended screen), fitted by ProjectionClientScreenFrameLimit. False when it is unknown. */
bool ProjectionClientGetScreenFrameLimit(uint32_t *width, uint32_t *height);
/* The encoding policy: the size of AdjPolicyCapsParam for the frame-limited screen and the frame
 * rate of ProjectionClientPolicyFrameRate, from this computer's processors, the session's
 * conference state and the device's transcoding. 1 without its arguments. */
uint32_t ProjectionClientAuxEncodePolicy(const AuxEncCaps *caps, uint32_t ignored, uint32_t hardware,
                                         AuxEncPolicy *out);

/* ---- the pen-event sampler ---- */

/* What the sampler asks of the pen-type detector. */
struct PenDetectorView {
    bool idle;      /* its busy word is 0 */
    uint32_t mode;
};
enum PenEventKind : uint32_t { PEN_EVENT_MOVE = 2, PEN_EVENT_DOWN = 3, PEN_EVENT_UP = 4 };
enum class PenAction { kNone, kRequestCheck, kMarkTime };
/* One pen event: what the detector is to do. The move counter is process-wide. */
PenAction ProjectionClientPenSample(uint32_t kind, const PenDetectorView &detector);
void ProjectionClientPenSamplerReset(void);

#endif /* PROJECTION_CLIENT_DESKTOP_ADAPTER_H */
