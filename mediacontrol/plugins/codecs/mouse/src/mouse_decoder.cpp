/*
 * Draws a remote pointer over a decoded picture through the video engine, and lets the manager run
 * a separate local mouse. A control opens its engine mouse in OnCreate, and the number it gets
 * addresses the later engine calls. Queues arrive through ConnectQueue and are routed by the
 * peer's media type; OnStart then arms a one-second timer that makes the real engine start, which
 * OnStop and OnDestroy cancel first. The status turns to running at once, so it runs ahead of the
 * engine during that second. The manager's local mouse has its own number and free flag.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "media_invoke_note.h"
#include "media_logger.h"
#include "media_stream.h"
#include "mouse_codecs.h"
#include "video_codec_interface.h"
#include "vyra_os_queue.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "MouseDecoder";
const char *const kManagerFile = "MouseDecoderManager";
const char *const kModule = "MCServer";
constexpr uint32_t kStreamMouseDataDec = 0x40e0000;
constexpr uint32_t kDeviceTransfer = 0x1140000;

#define DEC_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)
// Declares a local named note_, so it can stand once per scope and lasts until the method returns.
#define DEC_NOTE(function) InvokeNote note_(kFile, function, __LINE__, 2000)
#define MGR_LOG(level, function, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, kManagerFile, __LINE__, __VA_ARGS__)
#define MGR_NOTE(function) InvokeNote note_(kManagerFile, function, __LINE__, 2000)

// The delayed start: the engine number travels by value; the result is not looked at.
void StartRemoteMouse(uint32_t engineNo)
{
    (void)VyraVideoRemoteMouseStart(static_cast<uint16_t>(engineNo));
}

} // namespace

MouseDecoder::MouseDecoder(IMedia &media) : MediaControl(media, 2) {}

// Runs after OnDestroy in a normal close, so the engine sees the mouse closed before its data
// queue is released.
MouseDecoder::~MouseDecoder()
{
    DEC_NOTE("~MouseDecoder");
    // The queue id goes back to the engine, also when it was never set.
    (void)VyraVideoBuffDestroyQueue(remoteDataQueueId);
    startTimer.Stop();
}

// The result travels as void*, and this class has several bases, so the pointer must be converted
// to the interface first; callers cast back to exactly that type.
void *MouseDecoder::Interfaces()
{
    return static_cast<MouseCodecInterface *>(this);
}

std::unique_ptr<Parameters> MouseDecoder::CreateParam()
{
    return std::make_unique<MouseCodecParameters>();
}

MouseCaptureRegion MouseDecoder::GetCaptureRegion()
{
    return {params.x, params.y, params.width, params.height};
}

// Looks at the first original stream alone. A control without streams, such as one opened directly
// on the manager, counts as RTP.
bool MouseDecoder::IsMouseDataStream() const
{
    std::vector<MediaStream *> streams = GetOrignalStream();
    return !streams.empty() && streams.front() != nullptr &&
           static_cast<uint32_t>(streams.front()->StreamType()) == kStreamMouseDataDec;
}

// Binds this pointer to the decoder whose picture it is drawn over, by passing both engine
// numbers. The argument must be a control whose Interfaces() yields a VideoCodecInterface, because
// the cast from void* checks nothing but null.
int MouseDecoder::ConnectCodec(IMediaControl *videoDecoder)
{
    DEC_NOTE("ConnectCodec");
    auto *codec = videoDecoder == nullptr ? nullptr : static_cast<VideoCodecInterface *>(videoDecoder->Interfaces());
    if (codec == nullptr) {
        DEC_LOG(ERROR, "ConnectCodec", "Get VideoCodecInterface failed.");
        return -1;
    }
    int result = VyraVideoRemoteMouseConnect(static_cast<uint16_t>(mouseEngineNo), codec->GetEngineNo());
    if (result != 0) {
        DEC_LOG(ERROR, "ConnectCodec", "VyraVideoRemoteMouseConnect errorm ret %d", result);
        return -1;
    }
    return 0;
}

// A refused open returns -1 and leaves the status unset; the status moves to created once an
// engine number exists.
int MouseDecoder::OnCreate()
{
    DEC_NOTE("OnCreate");
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (VyraVideoRemoteMouseOpen(0, &mouseEngineNo) != 0) {
        DEC_LOG(ERROR, "OnCreate", "VyraVideoRemoteMouseOpen failed.");
        return -1;
    }
    SetStatus(CONTROL_CREATED);
    return 0;
}

// A second start while running returns 0 without arming the timer again, so one start request
// results.
int MouseDecoder::OnStart(MediaStream *)
{
    DEC_NOTE("OnStart");
    if (ControlStatus() == CONTROL_RUNNING) {
        DEC_LOG(WARN, "OnStart", "Mouse decoder has been started.");
        return 0;
    }
    if (mouseEngineNo == kNone) {
        DEC_LOG(ERROR, "OnStart", "mouseEngineNo is invalid.");
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // The engine mouse starts a second after the control, unless it is stopped before.
    startTimer.Start(kStartDelayMs, false, StartRemoteMouse, mouseEngineNo);
    // The local queue may have been connected and activated before the start, so its handle is
    // sent again here; an inactive one is skipped.
    if (isLocalQueueActive) {
        (void)VyraVideoLocalMouseSetQueHandle(static_cast<uint16_t>(mouseEngineNo), localMouseQueueId);
        DEC_LOG(INFO, "OnStart", "local mouse %u connect queue %#x success.", mouseEngineNo, localMouseQueueId);
    }
    SetStatus(CONTROL_RUNNING);
    return 0;
}

// Returns 0 on every path, so callers learn of a refusal from the status: it stays running, and a
// later OnStop tries again.
int MouseDecoder::OnStop(MediaStream *)
{
    DEC_NOTE("OnStop");
    if (mouseEngineNo == kNone) {
        DEC_LOG(ERROR, "OnStop", "mouseEngineNo is invalid.");
        return 0;
    }
    if (ControlStatus() != CONTROL_RUNNING) {
        DEC_LOG(ERROR, "OnStop", "Mouse decoder has been stopped.");
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Cancelling comes before the stop request; in the other order the timer could fire in between
    // and start the mouse just after it was stopped.
    startTimer.Stop();
    if (VyraVideoRemoteMouseStop(static_cast<uint16_t>(mouseEngineNo)) != 0) {
        DEC_LOG(ERROR, "OnStop", "VyraVideoRemoteMouseStop failed, mouseEngineNo %u.", mouseEngineNo);
        return 0;
    }
    SetStatus(CONTROL_STOPPED);
    return 0;
}

void MouseDecoder::OnDestroy()
{
    DEC_NOTE("OnDestroy");
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    startTimer.Stop();
    if (mouseEngineNo != kNone) {
        (void)VyraVideoRemoteMouseClose(static_cast<uint16_t>(mouseEngineNo));
    }
}

// A mouse data stream gets 200 buffers of size class 0; other streams, or none, get 500 of class
// 1. queueId is written on success alone.
int MouseDecoder::CreateQueue(unsigned &queueId)
{
    OsShmQueueDesc desc{};
    std::snprintf(desc.name, sizeof desc.name, "Mos_");
    const bool plainData = IsMouseDataStream();
    desc.sizeClass = plainData ? 0 : 1;
    desc.count = plainData ? 200 : 500;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
        DEC_LOG(ERROR, "CreateQueue", "create queue failed.");
        return -1;
    }
    if (OsShmAdvancedInitQueue(id, kModule) != 0) {
        DEC_LOG(ERROR, "CreateQueue", "init queue failed.");
        return -1;
    }
    queueId = id;
    return 0;
}

void MouseDecoder::DestoryQueue(unsigned queueId)
{
    (void)OsShmAdvancedDestroyQueue(queueId, kModule);
}

// The kNone test matters because localMouseQueueId is itself kNone while unconnected: without it,
// activating 0xFFFFFFFF would match and mark a missing queue active.
void MouseDecoder::ActivateQueue(unsigned queueId, bool active)
{
    if (queueId != kNone && queueId == localMouseQueueId) {
        isLocalQueueActive = active;
    }
    (void)OsShmAdvancedActivateQueue(queueId, active ? 1 : 0);
}

// Routes by peer: a media type whose bits 24 to 27 hold 3 brings the remote pointer's data, and
// the device transfer type brings the local queue. For example 0x3010000 >> 24 is 3, whereas
// 0x1140000 gives 1 and is matched by its full value. Other peers and empty lists change nothing.
void MouseDecoder::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    DEC_NOTE("ConnectQueue");
    if (queues.empty()) {
        return;
    }
    const auto type = static_cast<uint32_t>(peer.MediaType());
    if (((type >> 24) & 0xFu) == 3) {
        remoteDataQueueId = queues[0];
        if (queues.size() >= 2) {
            secondQueueId = queues[1];
        }
        // The flag tells the engine how to read the queue: 0 for plain pointer data under a mouse
        // data stream, 1 otherwise.
        const bool isRtp = !IsMouseDataStream();
        (void)VyraVideoRemoteMouseSetQueHandle(static_cast<uint16_t>(mouseEngineNo), queues[0], isRtp ? 1 : 0);
        DEC_LOG(INFO, "ConnectQueue", "remote mouse %u connect queue %#x isRtp[%d]", mouseEngineNo, queues[0],
                isRtp ? 1 : 0);
    } else if (type == kDeviceTransfer) {
        localMouseQueueId = queues[0];
        (void)VyraVideoLocalMouseSetQueHandle(static_cast<uint16_t>(mouseEngineNo), queues[0]);
        DEC_LOG(INFO, "ConnectQueue", "local mouse %u connect queue %#x", mouseEngineNo, queues[0]);
    }
}

// Both the id and the peer type must match, so another peer naming the same queue cannot take it
// away.
void MouseDecoder::DisconnectQueue(unsigned queueId, MediaControl &peer)
{
    DEC_NOTE("DisconnectQueue");
    if (queueId != localMouseQueueId || static_cast<uint32_t>(peer.MediaType()) != kDeviceTransfer) {
        return;
    }
    (void)VyraVideoBuffDestroyQueue(queueId);
    localMouseQueueId = kNone;
    DEC_LOG(INFO, "DisconnectQueue", "local mouse %u disconnect queue %#x.", mouseEngineNo, queueId);
}

// The region is stored before the engine is asked, so GetCaptureRegion reports the new values even
// after a -1.
int MouseDecoder::ApplyParam(Parameters &given)
{
    DEC_NOTE("SetParam");
    given.CopyTo(params);
    VyraVideoPicBaseParam area{};
    // Fixes the order the engine receives: x, y, width, height as four 32-bit words, 16 bytes in
    // all. Text without region keys on a fresh object therefore sends zeros.
    const int32_t words[4] = {params.x, params.y, params.width, params.height};
    std::memcpy(area.bytes, words, sizeof words);
    if (VyraVideoRemoteMouseSetBackgroundArea(mouseEngineNo, &area) != 0) {
        DEC_LOG(ERROR, "SetParam", "set mouse region failed. enginNo = %d.", static_cast<int>(mouseEngineNo));
        return -1;
    }
    return 0;
}

void MouseDecoder::SetParam(Parameters &given)
{
    (void)ApplyParam(given);
}

std::string MouseDecoder::Print()
{
    return "mouseEngineNo: " + std::to_string(mouseEngineNo) + "\r\n";
}

MouseDecoderManager::MouseDecoderManager() : Media(static_cast<int>(kMediaMouseDec), "MouseDecManager") {}

MouseDecoderManager::~MouseDecoderManager() = default;

void *MouseDecoderManager::Interfaces()
{
    return static_cast<MouseManagerInterface *>(this);
}

MediaControl *MouseDecoderManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // The nothrow form turns lack of memory into a null that can be logged and returned.
    auto *control = new (std::nothrow) MouseDecoder(*this);
    if (control == nullptr) {
        MGR_LOG(ERROR, "CreateControl", "New mouse controller failed.");
        return nullptr;
    }
    return control;
}

void MouseDecoderManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

void MouseDecoderManager::OnDeregisterMedia()
{
    ClearController();
}

// Opens and shows the pointer without starting it, and leaves isMouseFree alone, so
// StartLocalMouse does not see it as taken.
int MouseDecoderManager::EnableLocalMouse()
{
    MGR_NOTE("EnableLocalMouse");
    int result = VyraVideoLocalMouseOpen(&localMouseStrNo);
    if (result != 0) {
        MGR_LOG(ERROR, "EnableLocalMouse", "get mouseStrNo failed. ret = %d", result);
        return -1;
    }
    result = VyraVideoLocalMouseShowEnable(localMouseStrNo, 1);
    if (result != 0) {
        MGR_LOG(ERROR, "EnableLocalMouse", "enable local mouse failed.ret = %d", result);
        return -1;
    }
    return 0;
}

// Hides before closing, since the close gives up the number the hide request needs; a refused hide
// returns early with the mouse still open.
int MouseDecoderManager::DisableLocalMouse()
{
    MGR_NOTE("DisableLocalMouse");
    int result = VyraVideoLocalMouseShowEnable(localMouseStrNo, 0);
    if (result != 0) {
        MGR_LOG(ERROR, "DisableLocalMouse", "VyraVideoLocalMouseShowEnable failed.ret = %d", result);
        return -1;
    }
    return CloseLocalMouse();
}

int MouseDecoderManager::CloseLocalMouse()
{
    MGR_NOTE("CloseLocalMouse");
    int result = VyraVideoLocalMouseClose(static_cast<uint16_t>(localMouseStrNo));
    if (result != 0) {
        MGR_LOG(ERROR, "CloseLocalMouse", "close local mouse failed.ret = %d", result);
        return -1;
    }
    // Reset after success alone, so a refused close keeps the number for another attempt.
    localMouseStrNo = 0xFFFFFFFF;
    MGR_LOG(INFO, "CloseLocalMouse", "close local mouse success.");
    return 0;
}

// Claims the manager's one local mouse; a second call before StopLocalMouse is refused before it
// reaches the engine.
int MouseDecoderManager::StartLocalMouse()
{
    MGR_NOTE("StartLocalMouse");
    if (!isMouseFree) {
        MGR_LOG(ERROR, "StartLocalMouse", "mouse not free");
        return -1;
    }
    int result = VyraVideoLocalMouseOpen(&localMouseStrNo);
    if (result != 0) {
        MGR_LOG(ERROR, "StartLocalMouse", "get mouseStrNo failed. ret = %d", result);
        return -1;
    }
    // Set between open and start: if the start is refused, the opened mouse still counts as taken
    // and StopLocalMouse can stop and close it.
    isMouseFree = false;
    result = VyraVideoLocalMouseStart(static_cast<uint16_t>(localMouseStrNo));
    if (result != 0) {
        MGR_LOG(ERROR, "StartLocalMouse", "start Local Mouse. ret = %d", result);
        return -1;
    }
    MGR_LOG(INFO, "StartLocalMouse", "Start Local Mouse suceess localMouseStrNo = %u", localMouseStrNo);
    return 0;
}

// A refused stop keeps the mouse taken, so the call can be repeated; after an accepted one the
// flag is freed whatever the close answers.
int MouseDecoderManager::StopLocalMouse()
{
    MGR_NOTE("StopLocalMouse");
    if (isMouseFree) {
        MGR_LOG(ERROR, "StopLocalMouse", "mouse not using");
        return -1;
    }
    MGR_LOG(INFO, "StopLocalMouse", "Stop localMouseStrNo = %u", localMouseStrNo);
    int result = VyraVideoLocalMouseStop(static_cast<uint16_t>(localMouseStrNo));
    if (result != 0) {
        MGR_LOG(ERROR, "StopLocalMouse", "VyraVideoLocalMouseStop ret = %d", result);
        return -1;
    }
    MGR_LOG(INFO, "StopLocalMouse", "VyraVideoLocalMouseStop success");
    (void)CloseLocalMouse();
    isMouseFree = true;
    return 0;
}
