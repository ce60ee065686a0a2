// Inside the media-control client: the request frame every call shares, the event registry,
// the heartbeat and the transfer table, and the seams the tests reach them through.
#ifndef MEDIA_CLIENT_INTERNAL_H
#define MEDIA_CLIENT_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_invoke_note.h"
#include "media_sync_callback.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"

VyraOmLogTap MediaCliLogTap();
#define MEDIA_CLIENT_LOG(level, ...) VYRA_OM_LIB_LOG(MediaCliLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)
#define MEDIA_CLI_ERR(...) MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define MEDIA_CLI_WARN(...) MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_WARNING, __VA_ARGS__)
#define MEDIA_CLI_INFO(...) MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)
// The call note every exported call opens on entry and closes on every way out.
#define MEDIA_CLI_NOTE() InvokeNote invokeNote_(__FILE__, __func__, __LINE__, 2000u)

// ---- Time: every long wait of the library goes through these --------------------------------
void MediaCliSleepMs(uint32_t ms);
// The time-out actually given to the bus for a specified one.
uint32_t MediaCliTimeout(uint32_t ms);

// ---- Request frame ---------------------------------------------------------------------------

// A zero-filled header of the monitored allocator, tagged with the caller's file and line.
TagMsgBlock *MediaCliAllocHeader(const char *file, uint32_t line);
void MediaCliFreeHeader(TagMsgBlock *msg, const char *file, uint32_t line);
// Addresses msg to the service's request task as a request (type 1) of the given id and data.
void MediaCliFillHeader(TagMsgBlock *msg, uint32_t id, const void *data, uint32_t len);
// Zero-filled variable bodies of the monitored allocator.
void *MediaCliAllocBody(size_t size, const char *file, uint32_t line);
void MediaCliFreeBody(void *body, const char *file, uint32_t line);
#define MEDIA_CLI_ALLOC_BODY(size) MediaCliAllocBody((size), __FILE__, __LINE__)
#define MEDIA_CLI_FREE_BODY(body) MediaCliFreeBody((body), __FILE__, __LINE__)

// The response of a synchronous request, freed once when it goes out of scope.
class MediaCliReply {
public:
    MediaCliReply() = default;
    ~MediaCliReply();
    MediaCliReply(const MediaCliReply &) = delete;
    MediaCliReply &operator=(const MediaCliReply &) = delete;
    TagMsgBlock **Slot() { return &resp_; }
    bool HasData() const { return resp_ != nullptr && resp_->data != nullptr && resp_->dataLen != 0u; }
    bool HasResponse() const { return resp_ != nullptr; }
    const uint8_t *Data() const { return resp_ != nullptr ? static_cast<const uint8_t *>(resp_->data) : nullptr; }
    uint32_t Length() const { return resp_ != nullptr && resp_->data != nullptr ? resp_->dataLen : 0u; }
    // The little-endian 32-bit word at byte offset at (the caller has checked the length).
    uint32_t Word(uint32_t at) const;

private:
    TagMsgBlock *resp_ = nullptr;
};

enum class MediaCliSend { kSent, kNoMemory, kSendFailed };

// Allocates a header, sends the request synchronously (time-out through the seam), frees the
// header. Logs "malloc failed!" for a header that cannot be had; a send failure is left to the
// caller to log (each call has its own text) with busCode.
MediaCliSend MediaCliSync(uint32_t id, const void *body, uint32_t len, MediaCliReply &reply, uint32_t &busCode,
                          uint32_t timeoutMs = MEDIA_CTL_SYNC_TIMEOUT_MS);
// The same, posted; params (when given) go into the header's parameter words from +92 on.
MediaCliSend MediaCliPost(uint32_t id, const void *body, uint32_t len, uint32_t &busCode,
                          const uint32_t *params = nullptr, uint32_t paramNum = 0u);

// A synchronous request whose reply must carry data: true with it in reply. A failed send is
// logged as "send msg failed! ret:%#x!", a reply without data as "msg data is null!".
bool MediaCliSyncWithData(uint32_t id, const void *body, uint32_t len, MediaCliReply &reply);
// Whether a reply came and carries data, logging "respMsg is nullptr!" or the given line.
bool MediaCliReplyPresent(const MediaCliReply &reply, const char *noDataLine = "respMsg->data is nullptr!");

// The checking calls' view of a service result: below MEDIA_ERR_END (unsigned) it passes,
// anything else (-1 included) becomes MEDIA_ERR_BAD_RESPONSE.
int MediaCliCheckResult(uint32_t result);

// The reply's text: up to its NUL or the end of its data; empty without data.
std::string MediaCliReplyText(const MediaCliReply &reply);

// ---- Records handed to the caller ------------------------------------------------------------
// Zero-filled, non-throwing: null when count x size overflows or the memory cannot be had. What
// it gives is released with MediaCliRelease.
void *MediaCliCalloc(size_t count, size_t size);
void MediaCliRelease(void *block);
template <typename T>
T *MediaCliNew(size_t count = 1u)
{
    return static_cast<T *>(MediaCliCalloc(count, sizeof(T)));
}

// ---- Codecs ----------------------------------------------------------------------------------
// The readers of the service's codec lists (text without its NUL): the number of records filled.
uint32_t MediaCliDeserializeVideoCaps(const std::string &text, VyraMediaVideoCodecCapability *caps, uint32_t count);
uint32_t MediaCliDeserializeAudioCaps(const std::string &text, VyraMediaAudioCodecCapability *caps, uint32_t count);
// The software/hardware codec of videoCodecType in the video codec list: 0 with info filled, or
// MEDIA_ERR_INVALID_PARAM.
int MediaCliReadSoftHardCodec(const std::string &text, uint32_t videoCodecType, VyraMediaSoftHardCodecInfo *info);

// ---- Platform handles ------------------------------------------------------------------------
// Hands the platform's context handles to the media engines (not exported): the result word;
// MEDIA_ERR_INVALID_PARAM when a handle is 0, MEDIA_ERR_NO_MEMORY, or -1.
int VyraMediaSetAndroidContext(uint32_t context, uint32_t handle);

// ---- Events ----------------------------------------------------------------------------------
void MediaCliRegisterCallback(VyraMediaEventCallback callback);
int MediaCliEventHandler(TagMsgBlock *msg);
// The five subscriptions of the client task, in order.
std::vector<OsMsgSubscribeInfo> MediaCliSubscriptions();

// ---- Heartbeat and CHR records ---------------------------------------------------------------
// A CHR reply {result, count, L, records}: the L bytes of records copied (at most 64 records of
// recordSize), the count written (a count beyond the records carried is a bad reply); 0 or the
// bad-reply code.
int MediaCliParseChrReply(const uint8_t *data, uint32_t length, uint32_t recordSize, void *records,
                          uint32_t *recordCount);
void MediaCliHeartbeatStart();
void MediaCliHeartbeatStop();

// ---- Transfer streams ------------------------------------------------------------------------
bool MediaCliIsTransferType(uint32_t streamType);
void MediaCliTransferAttach();
void MediaCliTransferCleanup(uint32_t streamId);

// ---- Seams for the tests ---------------------------------------------------------------------
// Sees every line of the client (level and text) before it is recorded.
void MediaClientSeamSetLogTap(VyraOmLogTap tap);
using MediaCliSleepFn = void (*)(uint32_t ms);
using MediaCliTimeoutFn = uint32_t (*)(uint32_t ms);
// Null restores real time.
void MediaClientSeamSetSleep(MediaCliSleepFn fn);
void MediaClientSeamSetTimeout(MediaCliTimeoutFn fn);
// Whether the client task's loop thread runs.
bool MediaCliLoopRunning();
// The heartbeat thread as the start would run it, and its next sequence number.
void *MediaCliHeartbeatThread(void *arg);
bool MediaCliHeartbeatRunning();
uint32_t MediaCliHeartbeatNextSequence();
struct MediaCliTransferSlot {
    uint32_t streamId;
    uint32_t queueId;
    uint32_t bufferPoolId;
};
MediaCliTransferSlot MediaCliTransferEntry(uint32_t index);
std::string MediaCliTransferServerName();
// Forgets the table and the queue-map name (the attachment is left to the test).
void MediaCliTransferResetForTest();
// Decides, before each record allocation, whether it fails (null restores real allocation).
using MediaCliAllocFailFn = bool (*)(size_t bytes);
void MediaClientSeamSetAllocFail(MediaCliAllocFailFn fn);
// Wipes len bytes so that the compiler cannot drop the stores.
void MediaCliCleanse(void *data, size_t len);

#endif
