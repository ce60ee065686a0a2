// The server's reactions to other processes of the system starting and exiting, and to the
// sync codes of the peer server on the other processor of a two-processor device.
#ifndef MEDIA_SERVER_RESOURCE_H
#define MEDIA_SERVER_RESOURCE_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "media.h"
#include "vyra_os_msg.h"

// The interface of the media registered under type; null when there is none.
template <typename T> T *InterfaceOfType(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? static_cast<T *>(media->Interfaces()) : nullptr;
}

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

#endif
