/*
 * The capture graph library's interface: the functions the video engine resolves by name after it
 * opened libvyra_video_vlink.so. They have C linkage and plain names; several take C++ arguments,
 * which is sound because the engine and this library are built by the same compiler and standard
 * library. Results are 0 for success and 1 for failure unless said otherwise.
 *
 * Call order: the engine gets a node's data container ("Node[<engine node id>]PresentParam") and
 * stores "imgNo" and "portId" in it before it names that node to any function here.
 */
#ifndef VYRA_VIDEO_VLINK_H
#define VYRA_VIDEO_VLINK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libvyra_video_vlink_export.h"
#include "vlink_records.h"

/* Records of other subsystems, passed through by pointer or reference. */
struct VyraVideoDisplayWinInfo;
struct VyraVideoOverlayHeader;
struct tagVyraVideoVoDevLayerParam;
struct tagVyraVideoVlinkOverlayCfg;
typedef uint32_t VyraVideoDisplayMode;
typedef uint32_t VyraVideoCamCtrlCmd;
typedef uint32_t AdaptOverlayType;

extern "C" {

/* ---- Start-up and trace ---- */
VYRA_VIDEO_VLINK_API int VyraVideoVlinkInit(unsigned reserved1, unsigned reserved2,
                                            std::function<void()> onBackgroundReady);
/* Levels 0..4; -1 for a larger one (level unchanged). */
VYRA_VIDEO_VLINK_API int VyraVideoSetTraceLevel(unsigned char level);
/* sink: void (*)(int level, const char *text); kinds 0..2; -1 for a null sink or another kind. */
VYRA_VIDEO_VLINK_API int VyraVideoRegisterTraceCallBack(TagVyraVideoLogType type, void *sink);

/* ---- Node function tables: the library's constant table and its count ---- */
VYRA_VIDEO_VLINK_API int VyraVideoGetCreateNodeFuncMap(tagVyraVideoCreateNodeFun **table, int *count);
VYRA_VIDEO_VLINK_API int VyraVideoGetBindNodeFuncMap(tagVyraVideoBindNodeFun **table, int *count);
VYRA_VIDEO_VLINK_API int VyraVideoGetUnBindNodeFuncMap(tagVyraVideoUnBindNodeFun **table, int *count);
VYRA_VIDEO_VLINK_API int VyraVideoGetDestroyNodeFuncMap(tagVyraVideoDestroyNodeFun **table, int *count);
VYRA_VIDEO_VLINK_API int VyraVideoGetUpdateNodeFuncMap(tagVyraVideoUpdateNodeFun **table, int *count);
VYRA_VIDEO_VLINK_API int VyraVideoGetDumpNodeFuncMap(tagVyraVideoDumpNodeFun **table, int *count);
VYRA_VIDEO_VLINK_API int VyraVideoGetSnapshotFuncMap(tagVyraVideoSnapshotNodeFun **table, int *count);

/* ---- Data containers: the handle is the DataContainer's address ---- */
VYRA_VIDEO_VLINK_API uintptr_t VyraVideoGetDataContainer(const char *name);
VYRA_VIDEO_VLINK_API int VyraVideoReleaseDataContainer(const char *name);

/* ---- Frame hand-off ---- */
/* Returns one VlinkEncFrameInfo; the record is freed in every case. */
VYRA_VIDEO_VLINK_API int VyraVideoReleaseVEncFrame(void *frame);
VYRA_VIDEO_VLINK_API int VyraVideoReportEncError(unsigned nodeId, int error);
VYRA_VIDEO_VLINK_API int VyraVideoReceiveVDecFrame(unsigned decId, unsigned imgNo, void *imgInfo);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkFreezeLastFrame(unsigned inEngNo, bool reserved,
                                                       std::vector<VyraVideoDefreezeStrategy> &strategies);

/* ---- Capture control ---- */
VYRA_VIDEO_VLINK_API int VyraVideoSetCapResolution(unsigned viPort, unsigned width, unsigned height);
/* windows: X window ids, left out of the screen picture. */
VYRA_VIDEO_VLINK_API int VyraVideoVlinkAddFilterWindow(unsigned imgNo, unsigned count, unsigned *windows);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkDeleteFilterWindow(unsigned imgNo, unsigned count, unsigned *windows);
/* One still picture; number is not used. */
VYRA_VIDEO_VLINK_API int VyraVideoVlinkSnapShot(unsigned imgNo, TagVyraVideoSnapshotStorage &storage,
                                                unsigned number);

/* ---- Cursor ---- */
VYRA_VIDEO_VLINK_API int VyraVideoMouseSetParam(unsigned mouseId, const VlinkMouseParam *param);
VYRA_VIDEO_VLINK_API int VyraVideoMouseStart(unsigned mouseId);
VYRA_VIDEO_VLINK_API int VyraVideoMouseStop(unsigned mouseId);
VYRA_VIDEO_VLINK_API int VyraVideoShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *param);
VYRA_VIDEO_VLINK_API int VyraVideoHideMouse(unsigned mouseId);

/* ---- Overlay channels ---- */
VYRA_VIDEO_VLINK_API int VyraVideoVlinkOverlayParamCreate(unsigned imgNo, unsigned channelId, unsigned &queId,
                                                          AdaptOverlayType type);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkOverlayParamDestroy(unsigned channelId);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkOverlayParamEnable(unsigned channelId, bool enable);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkOverlayParamSet(unsigned channelId, const VyraVideoOverlayHeader *header,
                                                       unsigned length, unsigned char *data);

/* ---- Preview and virtual-camera outputs ---- */
VYRA_VIDEO_VLINK_API int VyraVideoSetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkVoStopRender(unsigned nodeId, unsigned window);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkVoSetDefaultImage(unsigned videoPort, unsigned reserved, const char *path);

/* ---- Functions with a fixed result on this platform ---- */
VYRA_VIDEO_VLINK_API int VyraVideoInitTermType(unsigned termType);
VYRA_VIDEO_VLINK_API int VyraVideoRegisterTimerHandler(void *handler);
VYRA_VIDEO_VLINK_API int VyraVideoSetDecAntiJitterStatus(unsigned decId, unsigned status);
VYRA_VIDEO_VLINK_API int VyraVideoFindFreeVoChnId(unsigned voDev, unsigned *chnId);
VYRA_VIDEO_VLINK_API int VyraVideoSetVoDisplayMode(VyraVideoDisplayMode mode, unsigned voDev);
VYRA_VIDEO_VLINK_API int VyraVideoSetSrEnableInAdapt(bool enable);
VYRA_VIDEO_VLINK_API int VyraVideoEnableVoDev(unsigned voDev, tagVyraVideoVoDevLayerParam *param);
VYRA_VIDEO_VLINK_API int VyraVideoSetMouseDisplay(unsigned display);
VYRA_VIDEO_VLINK_API int VyraVideoUploadLocalMouse(unsigned mouseId, unsigned upload);
VYRA_VIDEO_VLINK_API int VyraVideoSetCropRect(unsigned viPort, tagVyraVideoRect *rect);
VYRA_VIDEO_VLINK_API int VyraVideoGetCropRect(unsigned viPort, tagVyraVideoRect *rect);
VYRA_VIDEO_VLINK_API int VyraVideoSetEptzMove(unsigned viPort, VyraVideoCamCtrlCmd cmd);
VYRA_VIDEO_VLINK_API int VyraVideoSetEptzMoveSpeed(unsigned viPort, int speed);
VYRA_VIDEO_VLINK_API int VyraVideoReplaceViPort(unsigned oldPort, unsigned newPort);
VYRA_VIDEO_VLINK_API int VyraVideoOverlayCfgProc(unsigned imgNo, tagVyraVideoVlinkOverlayCfg *cfg);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkGetQueHandle(unsigned imgNo, unsigned &queHandle);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkSetAnnotationStatus(unsigned imgNo, int status, bool enable);
VYRA_VIDEO_VLINK_API int VyraVideoVlinkSetAppPositionParam(unsigned imgNo, tagVyraVideoAppPositionParam param);
VYRA_VIDEO_VLINK_API int VyraVideoRegistVlinkOverlayCallBack(void *callback);
VYRA_VIDEO_VLINK_API int VyraVideoPrintOverlayCacheInfo(std::string &info);
VYRA_VIDEO_VLINK_API int VyraVideoSetDispParam(unsigned a, unsigned b, unsigned c, unsigned d);
VYRA_VIDEO_VLINK_API int VyraVideoKeepWindow(unsigned voPort, tagVyraVideoComponentParam *param);
VYRA_VIDEO_VLINK_API int VyraVideoSetColorSpace(unsigned viPort, unsigned colorSpace);

} /* extern "C" */

#endif
