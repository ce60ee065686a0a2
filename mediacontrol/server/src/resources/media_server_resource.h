// The server's reactions to other processes of the system starting and exiting, and to the
// sync codes of the peer server on the other processor of a two-processor device.
#ifndef MEDIA_SERVER_RESOURCE_H
#define MEDIA_SERVER_RESOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "media.h"
#include "vyra_os_msg.h"

// The interface of the media registered under type; null when there is none.
using MediaProcReaction = int (*)(TagMsgBlock *msg);

// The reaction tables, built when the library is loaded.
const std::unordered_map<std::string, MediaProcReaction> &MediaProcStartHandlers();
const std::unordered_map<std::string, MediaProcReaction> &MediaProcExitHandlers();
const std::unordered_map<uint32_t, MediaProcReaction> &MediaProcSyncHandlers();

// The reaction of the sender process (or the sync code); -1 when the table has none.
int OnProcStartEvent(TagMsgBlock *msg);
int OnProcExitEvent(TagMsgBlock *msg);
int OnProcSyncEvent(TagMsgBlock *msg);

// The video service died (told by the video client); runs on the thread that delivers it.
void OnVideoProxyExit();
// The media-process initialisation attempts of the "tryInitMp" thread.
void *RepeatTryToInitMediaProcess(void *arg);

// The pid of the slave's last report (0xFFFFFFFF: none).
uint32_t MediaResourceSlavePid();
void MediaResourceResetForTest();

// The requests.
int MediaSrvAppStartHandler(TagMsgBlock *msg);
int MediaSrvAppQuitHandler(TagMsgBlock *msg);
int MediaSrvServiceStateSyncHandler(TagMsgBlock *msg);

// The conference call status (0 NOT_IN_CONF, 1 IN_CONF, 2 THIRD_CONF) handed to the devices
// that follow it.
void MediaSetCallStatus(int32_t status);
const char *MediaCallStatusName(int32_t status);
int MediaSrvCallStartHandler(TagMsgBlock *msg);
int MediaSrvCallEndHandler(TagMsgBlock *msg);

// The attributes of a stream's view (the 44 bytes after the stream id of SET_VIEW_ATTRIBUTE).
struct MediaViewAttribute {
    uint32_t viewType;
    uint32_t scaleMode;
    int32_t offsetX;
    int32_t offsetY;
    int32_t factorX;
    int32_t factorY;
    uint8_t unread[12];
    uint8_t isSelectScreen;
    uint8_t pad[3];
    uint32_t screenId;
};
static_assert(sizeof(MediaViewAttribute) == 44, "view attribute record");
static_assert(offsetof(MediaViewAttribute, isSelectScreen) == 36, "selection flag offset");
static_assert(offsetof(MediaViewAttribute, screenId) == 40, "screen id offset");

// The layout operations; each returning i32 gives -1 and each returning text "" when the
// layout engine is missing.
int MediaRequestLayout(const std::string &text, uint32_t &value);
void MediaCancelLayout(uint32_t viewId);
void MediaClearAttribute(uint32_t streamId, uint32_t viewType);
void MediaReplaceStream(uint32_t streamId, uint32_t replacedId);
void MediaUpdateLayout(uint32_t viewId, const std::string &text, int32_t mode);
int32_t MediaHideView(uint32_t viewId, bool hidden);
int32_t MediaReturnApplicationView(const std::string &packageName, const std::string &className, int32_t taskId);
int32_t MediaOpenApplication(const std::string &packageName, const std::string &className);
int32_t MediaReturnHomeView();
int32_t MediaAttachContent2Layout(uint32_t streamId, const MediaViewAttribute &attr);
int32_t MediaMaximizeView(uint32_t viewId);
void MediaSwitchPipView(uint32_t viewId);
void MediaUpdateView(uint32_t viewId, const std::string &text);
void MediaSwitchScreen();
void MediaClonePrimaryScreen(bool flag);
void MediaSetLayoutPolicy(int32_t policy);
void MediaContentTimerTimeout(uint32_t type, uint32_t content, uint32_t view, uint32_t value);
bool MediaCanSwitchScreen();
std::string MediaGetAvailableInfo();
std::string MediaGetTripleScreenAvailableInfo(uint32_t boxType);
std::string MediaGetScreenInfo();
// record: the 1036-byte triple-screen view request.
int32_t MediaSetTripleScreenInfo(uint32_t boxType, const uint8_t *record);
// The configured output policy 0..4; 5 when the configured value is none of them.
int32_t MediaGetOutputPolicy();

// The layout requests.
int MediaSrvLayoutGetScreenInfoHandler(TagMsgBlock *msg);
int MediaSrvLayoutGetTripleScreenInfoHandler(TagMsgBlock *msg);
int MediaSrvLayoutGetTripleAvailableModeInfoHandler(TagMsgBlock *msg);
int MediaSrvLayoutSetViewAttributeHandler(TagMsgBlock *msg);
int MediaSrvLayoutSetTripleScreenViewHandler(TagMsgBlock *msg);
int MediaSrvLayoutHideViewHandler(TagMsgBlock *msg);
int MediaSrvLayoutReturnApplicationViewHandler(TagMsgBlock *msg);
int MediaSrvLayoutReturnHomeViewHandler(TagMsgBlock *msg);
int MediaSrvLayoutMaximizeViewHandler(TagMsgBlock *msg);
int MediaSrvRequestLayoutHandler(TagMsgBlock *msg);
int MediaSrvCancelLayoutHandler(TagMsgBlock *msg);
int MediaSrvClearAttrHandler(TagMsgBlock *msg);
int MediaSrvReplaceStrmHandler(TagMsgBlock *msg);
int MediaSrvUpdateLayoutHandler(TagMsgBlock *msg);
int MediaSrvSwitchPipViewHandler(TagMsgBlock *msg);
int MediaSrvUpdateViewHandler(TagMsgBlock *msg);
int MediaSrvCanSwitchScreenHandler(TagMsgBlock *msg);
int MediaSrvSwitchScreenHandler(TagMsgBlock *msg);
int MediaSrvCloneHandler(TagMsgBlock *msg);
int MediaSrvGetAvailableInfoHandler(TagMsgBlock *msg);
int MediaSrvSetLayoutPolicyHandler(TagMsgBlock *msg);
int MediaSrvOpenApplicationHandler(TagMsgBlock *msg);
int MediaSrvContentTimerTimeoutHandler(TagMsgBlock *msg);
int MediaGetOutputPolicyHandler(TagMsgBlock *msg);
int MediaGetOutputCapabilitiesHandler(TagMsgBlock *msg);
// The history texts of the layout requests.
std::string MediaSrvLayoutParamsText(const TagMsgBlock *msg);
std::string MediaSrvSetViewAttributeDetail(const TagMsgBlock *msg);

// Surface, activity, shared-application, buffer-queue, application-context and version requests.
int MediaSetSurfaceViewInfo(const std::string &text);
int MediaActivityStatus(const std::string &text);
int MediaGetBufferQueueFromDevice(uint32_t streamId, uint32_t deviceType, int32_t &queue);
int32_t MediaFreezeShareAppLayout(const std::string &packageName, const std::string &className, bool freeze);
int MediaSrvSetSurfaceViewInfoHandler(TagMsgBlock *msg);
int MediaSrvActivityStatusHandler(TagMsgBlock *msg);
int MediaSrvGetBufferQueueFromDevice(TagMsgBlock *msg);
int MediaSrvFreezeShareAppHandler(TagMsgBlock *msg);
int MediaSrvSetStreamParametersHandler(TagMsgBlock *msg);
int MediaSetAndroidContextHandler(TagMsgBlock *msg);
int MediaSetAndroidProjectionHandler(TagMsgBlock *msg);
int MediaSrvGetServerVersionHandler(TagMsgBlock *msg);
int MediaSrvGetPlatformVersionHandler(TagMsgBlock *msg);
// The history texts: params of GET_BUFFER_QUEUE_FROM_DEVICE, detail of STREAM_SET_PARAMETERS.
std::string MediaSrvBufferQueueParamsText(const TagMsgBlock *msg);
std::string MediaSrvStreamParametersDetail(const TagMsgBlock *msg);

#endif
