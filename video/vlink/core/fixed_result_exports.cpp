// Functions of the interface that have nothing to do on this platform: they take their arguments
// and answer a fixed result, writing nothing.
#include "vyra_video_vlink.h"

namespace {
constexpr int kDone = 0;
constexpr int kNoChannel = 1; // no free output channel is ever found
} // namespace

extern "C" {

int VyraVideoInitTermType(unsigned) { return kDone; }
int VyraVideoRegisterTimerHandler(void *) { return kDone; }
int VyraVideoSetDecAntiJitterStatus(unsigned, unsigned) { return kDone; }
int VyraVideoFindFreeVoChnId(unsigned, unsigned *) { return kNoChannel; }
int VyraVideoSetVoDisplayMode(VyraVideoDisplayMode, unsigned) { return kDone; }
int VyraVideoSetSrEnableInAdapt(bool) { return kDone; }
int VyraVideoEnableVoDev(unsigned, tagVyraVideoVoDevLayerParam *) { return kDone; }
int VyraVideoSetMouseDisplay(unsigned) { return kDone; }
int VyraVideoUploadLocalMouse(unsigned, unsigned) { return kDone; }
int VyraVideoSetCropRect(unsigned, tagVyraVideoRect *) { return kDone; }
int VyraVideoGetCropRect(unsigned, tagVyraVideoRect *) { return kDone; }
int VyraVideoSetEptzMove(unsigned, VyraVideoCamCtrlCmd) { return kDone; }
int VyraVideoSetEptzMoveSpeed(unsigned, int) { return kDone; }
int VyraVideoReplaceViPort(unsigned, unsigned) { return kDone; }
int VyraVideoOverlayCfgProc(unsigned, tagVyraVideoVlinkOverlayCfg *) { return kDone; }
int VyraVideoVlinkGetQueHandle(unsigned, unsigned &) { return kDone; }
int VyraVideoVlinkSetAnnotationStatus(unsigned, int, bool) { return kDone; }
int VyraVideoVlinkSetAppPositionParam(unsigned, tagVyraVideoAppPositionParam) { return kDone; }
int VyraVideoRegistVlinkOverlayCallBack(void *) { return kDone; }
int VyraVideoPrintOverlayCacheInfo(std::string &) { return kDone; }
int VyraVideoSetDispParam(unsigned, unsigned, unsigned, unsigned) { return kDone; }
int VyraVideoKeepWindow(unsigned, tagVyraVideoComponentParam *) { return kDone; }
int VyraVideoSetColorSpace(unsigned, unsigned) { return kDone; }

} // extern "C"
