// What the configuration hooks ask of the services around them: the device manager (its own
// library, libvyra_video_vdm), the camera configuration with its change dispatcher
// (video/master/camcfg/), the codec's page detection switch (the codec debug commands) and the
// main control's input ports.
//
// Every call reaches its owner. A test may watch such a call and answer it in its owner's place
// (the hook below); the test programs that watch the device manager's calls link its recording
// double (tests/device_manager_double.cpp) in place of the library's definitions.
#ifndef VIDEO_NEIGHBOURS_H
#define VIDEO_NEIGHBOURS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyra_video_conf.h"
#include "vyra_video_config.h"

// ---- Device manager (libvyra_video_vdm) ----------------------------------------------------------
#include "vyra_video_vdm_interface.h"

// ---- Camera configuration store and its change dispatcher -------------------------------------
// The typed reads and writes and the change dispatcher are the camera configuration's own.
#include "jbxv_configset_common.h"
// Camera information, plug events, camera parameters, presets and the other video items.
#include "jbxv_cam_config.h"
#include "vyra_video_codec_debug.h"  // JBXV_CodecSetAuxPageDetect

// ---- Main control -------------------------------------------------------------------------------
// (The small-loss switch, JBX_V_MC_EnableSecHP10Per, is the media control's: vyra_video_conf.h.)
// The name the main control holds for an input port, "" when it holds none.
std::string VideoInPortName(uint32_t viPort);
// The status the main control holds for an input port (1: active).
uint32_t VideoInPortStatus(uint32_t viPort);

// ---- Seam for the tests ---------------------------------------------------------------------------
struct NeighbourCall {
    const char *name;
    int64_t args[4];
    std::string text;        // a text argument
    std::string *out;        // a text the call answers, when it has one
    int32_t *values;         // stored values the call answers, when it has them
    bool *flag;              // a flag the call answers, when it has one
};
// Sees every call above that does not reach the configuration service; true with *result set
// answers the call in place of this platform's answer.
using NeighbourHook = std::function<bool(NeighbourCall &call, int *result)>;
void VideoNeighbourSeamSetHook(NeighbourHook hook);
// The answer of a call: the hook's, else dflt.
int NeighbourAnswer(NeighbourCall &call, int dflt);
NeighbourCall MakeNeighbourCall(const char *name, int64_t a0 = 0, int64_t a1 = 0, int64_t a2 = 0, int64_t a3 = 0);
// A call without arguments or result, seen by the hook.
void NeighbourNotice(const char *name);

#endif
