// The layer's start-up, the snapshot request of the input/output logic, and the thin
// forwarders into the node builders.
#ifndef OSV_STARTUP_H
#define OSV_STARTUP_H

#include <cstdint>
#include <vector>

#include "osv_eptz.h"
#include "vlink_records.h"
#include "vyra_video_os_config.h"

struct VyraVideoOverlayHeader;

void VyraVideoVlinkSetCpuInfo(VyraVideoCpuInfo info);
int VideoVlinkDlopenInit();
int OSV_InitMouseCfg();

// Forgets that the terminal type and the node table were set and clears the snapshot counters:
// a fresh process for a test.
void OsvStartupReset();

// Snapshot counters and the millisecond time of the last capture.
uint32_t OsvGetCaptureOkCount();
uint32_t OsvGetCaptureFailCount();
uint32_t OsvGetLastCaptureMs();

void SetSrEnable(bool enable);
int VyraVideoDumpNode(unsigned videoPort, uint32_t nodeType, char *buffer, unsigned length);
int VyraVideoGetQueHandleDataAuxInNode(unsigned node, unsigned *queHandle);
int VyraVideoViFreezeAppShareNode(unsigned node, bool freeze, std::vector<VyraVideoDefreezeStrategy> &strategies);
int OS_AddFilterWindow(unsigned imgNo, unsigned count, unsigned *windows);
int OS_DeleteFilterWindow(unsigned imgNo, unsigned count, unsigned *windows);
int OS_VoSetDefaultImage(unsigned videoPort, unsigned reserved, const char *imagePath);
int VyraVideoSetAnnotationStatusAppShareNode(unsigned node, int status, bool enable);
int VyraVideoReFreshAppShareNodeParam(unsigned node, tagVyraVideoAppPositionParam position);
int VyraVideoOverlayParamCreateNode(unsigned node, unsigned channelId, unsigned *queId, unsigned overlayType);
int VyraVideoOverlayParamDestroyNode(unsigned channelId);
int VyraVideoOverlayParamEnableNode(unsigned channelId, bool enable);
int VyraVideoOverlayParamUpdateNode(unsigned channelId, const VyraVideoOverlayHeader *header, unsigned length,
                                    unsigned char *data);
int VioSetVlinkCorrectionParam();
int VlinkPresetNotify();
int OSV_DelOldVoChn();

#endif
