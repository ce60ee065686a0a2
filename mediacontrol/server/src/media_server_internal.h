// What the server's sources share (the test seams are in media_server_test_hooks.h).
#ifndef MEDIA_SERVER_INTERNAL_H
#define MEDIA_SERVER_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_logger.h"
#include "media_server.h"
#include "media_sync_callback.h"
#include "vyra_mediacontrol_msg.h"
#include "vyra_os_msg.h"

// The plug-in interface of a media, or null when the media or its interface is missing.
template <typename T> T *MediaInterfaceOf(Media *media)
{
    return media != nullptr ? static_cast<T *>(media->Interfaces()) : nullptr;
}

// The same for the registered media of a type.
template <typename T> T *MediaInterfaceOf(uint32_t type)
{
    return MediaInterfaceOf<T>(IMedia::GetMedia(static_cast<int>(type)));
}

#define MEDIA_SRV_LOG(level, func, file, ...) \
    MediaLogger::LogPrint(MediaLogger::level, func, file, __LINE__, __VA_ARGS__)

// Little-endian words of request data, read without alignment.
inline uint32_t MediaReadU32(const void *bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t *>(bytes) + offset, sizeof(value));
    return value;
}
inline uint64_t MediaReadU64(const void *bytes, size_t offset)
{
    uint64_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t *>(bytes) + offset, sizeof(value));
    return value;
}

constexpr uint32_t kMediaSrvTaskDepth = 1024;
constexpr uint32_t kMsgInitialize = INITIALIZE;
constexpr uint32_t kMsgUninitialize = UNINITIALIZE;
constexpr uint32_t kMsgCallback = CALLBACK;
constexpr uint32_t kMsgStreamGetType = STREAM_GET_TYPE;
constexpr uint32_t kMsgProcExit = PROC_EXIT;
// Marks an empty slot of the message history; never a message.
constexpr uint32_t kMsgHistoryEmpty = 0x700063;
constexpr int kSubscriptionCount = 22;

using MediaSrvHandler = int (*)(TagMsgBlock *msg);
using MediaSrvFormatter = std::string (*)(const TagMsgBlock *msg);

struct MediaSrvMsgInfo {
    uint32_t msgId;
    const char *name;
    MediaSrvHandler handler;
    bool recordHistory;
    // The request is described by a formatter (its handler's; filled with the handler).
    bool formatted;
    MediaSrvFormatter formatter;
};

// The catalogue in build order, every row; rows without a handler are not served.
const std::vector<MediaSrvMsgInfo> &MediaSrvCatalogue();
// The message table built from the served rows at load.
const std::unordered_map<uint32_t, MediaSrvMsgInfo> &MediaSrvMsgTable();
// The responders used while the server is not initialised.
const std::unordered_map<uint32_t, MediaSrvHandler> &MediaSrvRspTable();

struct MediaSrvMsgStatistics {
    // Relaxed: written on the server task only, read by tests and print functions.
    std::atomic<uint32_t> msgNum{0};
    std::atomic<uint32_t> lastMsgId{0};
};
MediaSrvMsgStatistics &MediaSrvStatistics();

bool MediaSrvIsInitialized();
void MediaSrvSetInitialized(bool on);

int MediaSrvMsgHandler(TagMsgBlock *msg);
bool MediaSrvCheckMsgData(TagMsgBlock *msg, uint32_t expectedId);
bool MediaCheckValidString(const char *text, uint32_t length);
int MediaRegCallStatusSubscribeEvent();
// The 22 records of the process and call events the server task subscribes to.
std::vector<OsMsgSubscribeInfo> MediaSrvSubscriptionTable();

// Synchronous callbacks, posted events and cross-processor messages.
// The name of this process on the bus: the server's own name when it started the bus, the
// name the boot gave it ("sysctrl") when the system started it.
void MediaSrvBusProcName(char (&name)[OS_MSG_NAME_LEN]);
// A receiver process name that addresses this server: its own name or its bus's name.
bool MediaSrvIsOwnProcName(const char (&field)[OS_MSG_NAME_LEN]);
// Marks (on) or clears the calling thread as the one that runs the server task's loop.
void MediaSrvMarkServerThread(bool on);
// True on the thread that runs the server task's loop.
bool MediaSrvOnServerTask();
// Runs the callback on the server task and waits for it; at once when called there.
void MediaSrvRunSyncCallback(const SyncCallback &callback);
int MediaSrvCallBackHandler(TagMsgBlock *msg);
int MediaSrvCallBackErrResp(TagMsgBlock *msg);
void MediaSrvPostAsyncEvent(uint32_t eventId, void *data, uint32_t length);
void MediaAsyncMasterToSlave(uint32_t id, void *data, uint32_t length, bool wait);
void MediaAsyncSlaveToMaster(uint32_t id, void *data, uint32_t length, bool wait);
int SendAfterMscReady(uint32_t id, void *data, uint32_t length, uint32_t processor);
void MediaSendCrossCpuMsg(uint32_t id, void *data, uint32_t length, uint32_t processor);
// Fills a header (addressed to the server task) as a message to the given processor.
void MediaFillCrossCpuHeader(TagMsgBlock *msg, uint32_t id, void *data, uint32_t length, uint32_t processor);
// The status of the link to the other processor, which the waiting sends poll.
using MediaSrvMscStatusFn = uint32_t (*)();

// Client connections.
int MediaSrvMediaInitializeHandler(TagMsgBlock *msg);
int MediaSrvMediaUnInitializeHandler(TagMsgBlock *msg);
int MediaSrvMediaInitializeResp(TagMsgBlock *msg);
int MediaMsgSubscribeEvent(const char *processName, uint32_t processor, uint32_t eventId);
void MediaRegisterFmea(const std::string &name, uint32_t pid);

// Initialisation.
void MediaLoadLibrary();
// Library names of the library file below cfgDir; false when it yields none.
bool ParseLibraryXml(const char *cfgDir, std::vector<std::string> &names);
// The same for a library document held in memory.
bool ParseLibraryXmlText(const char *text, size_t len, std::vector<std::string> &names);
const std::vector<std::string> &MediaBuiltinLibraries();
// A library name may only name a file inside the plug-in directory.
bool MediaIsValidLibraryName(const std::string &name);
// The path of a library file for the log, with every component holding a digit hidden.
std::string MediaMaskPath(const std::string &path);

// The time seam: every long wait of the server goes through it.
using MediaSrvSleepFn = void (*)(uint32_t ms);
void MediaSrvSleepMs(uint32_t ms);

// Waits until the server thread has registered its task, installed the hooks and subscribed
// (or failed doing so); true when it is serving.
bool MediaSrvWaitTaskReady(uint32_t timeoutMs);

#endif
