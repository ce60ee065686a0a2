/*
 * Shows and captures the local pointer through the video engine and gives the engine the queue for
 * its data. OnCreate opens the mouse and stores its number, ConnectQueue passes the queue on, and
 * OnStart and OnStop start and show, then hide and stop it. Settings go through ApplyParam, which
 * sends the named options in a fixed order and ends at the first failure. OnDestroy closes the
 * mouse, after which the destructor releases the queue. The manager creates and deletes these
 * controls and does nothing with the mouse itself.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "media_device.h"
#include "media_logger.h"
#include "mouse_codecs.h"
#include "screen_in_interface.h"
#include "vyra_os_queue.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "MouseEncoder";
const char *const kModule = "MCServer";

#define ENC_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

} // namespace

MouseEncoder::MouseEncoder(IMedia &media) : MediaControl(media, 2) {}

// The release waits until here so that it follows the close in OnDestroy, while the engine no
// longer has the mouse open on that queue.
MouseEncoder::~MouseEncoder()
{
    // The queue id goes back to the engine, also when it was never set.
    (void)VyraVideoBuffDestroyQueue(mouseQueueId);
}

// Converted to the interface before it becomes void*, because with several bases the object's own
// address need not be the interface's; callers cast back to the same type.
void *MouseEncoder::Interfaces()
{
    return static_cast<MouseCodecInterface *>(this);
}

std::unique_ptr<Parameters> MouseEncoder::CreateParam()
{
    return std::make_unique<MouseCodecParameters>();
}

// On a refused open the number stays kNone, as far as the engine leaves it alone, and the status
// is not set to created.
int MouseEncoder::OnCreate()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    int result = VyraVideoLocalMouseOpen(&m_mouseEngineNo);
    if (result != 0) {
        ENC_LOG(ERROR, "OnCreate", "VyraVideoLocalMouseOpen failed, ret %d.", result);
        return -1;
    }
    SetStatus(CONTROL_CREATED);
    return 0;
}

// Starts the mouse, then shows it, and reports running once both were accepted. A repeated call
// returns 0 without a request.
int MouseEncoder::OnStart(MediaStream *)
{
    if (ControlStatus() == CONTROL_RUNNING) {
        ENC_LOG(WARN, "OnStart", "Mouse encoder has been started.");
        return 0;
    }
    if (m_mouseEngineNo == kNone) {
        ENC_LOG(ERROR, "OnStart", "m_mouseEngineNo is invalid.");
        return -1;
    }
    int result = VyraVideoLocalMouseStart(static_cast<uint16_t>(m_mouseEngineNo));
    if (result != 0) {
        ENC_LOG(ERROR, "OnStart", "VyraVideoLocalMouseStart failed, ret %d, engNo %u.", result, m_mouseEngineNo);
        return -1;
    }
    result = VyraVideoLocalMouseShowEnable(m_mouseEngineNo, 1);
    if (result != 0) {
        ENC_LOG(ERROR, "OnStart", "VyraVideoLocalMouseShowEnable failed, ret %d, engNo %u.", result, m_mouseEngineNo);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    SetStatus(CONTROL_RUNNING);
    return 0;
}

// Undoes OnStart in reverse, hiding before stopping. It returns 0 on every path; after a refusal
// the status stays running, so the next OnStop sends the hide request again.
int MouseEncoder::OnStop(MediaStream *)
{
    if (m_mouseEngineNo == kNone) {
        ENC_LOG(ERROR, "OnStop", "m_mouseEngineNo is invalid.");
        return 0;
    }
    if (ControlStatus() != CONTROL_RUNNING) {
        ENC_LOG(ERROR, "OnStop", "Mouse encoder has been stopped.");
        return 0;
    }
    int result = VyraVideoLocalMouseShowEnable(m_mouseEngineNo, 0);
    if (result != 0) {
        ENC_LOG(ERROR, "OnStop", "VyraVideoLocalMouseShowEnable failed, ret %d, engNo %u.", result, m_mouseEngineNo);
        return 0;
    }
    result = VyraVideoLocalMouseStop(static_cast<uint16_t>(m_mouseEngineNo));
    if (result != 0) {
        ENC_LOG(ERROR, "OnStop", "VyraVideoLocalMouseStop failed, ret %d, engNo %u.", result, m_mouseEngineNo);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    SetStatus(CONTROL_STOPPED);
    return 0;
}

// An encoder whose open failed has no number, and the close is skipped for it.
void MouseEncoder::OnDestroy()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (m_mouseEngineNo != kNone) {
        (void)VyraVideoLocalMouseClose(static_cast<uint16_t>(m_mouseEngineNo));
    }
}

// Every encoder queue has 500 buffers of size class 1, unlike the decoder's, whose size depends on
// the stream. queueId is left alone on failure.
int MouseEncoder::CreateQueue(unsigned &queueId)
{
    OsShmQueueDesc desc{};
    std::snprintf(desc.name, sizeof desc.name, "MosEnc_");
    desc.sizeClass = 1;
    desc.count = 500;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
        ENC_LOG(INFO, "CreateQueue", "create queue failed.");
        return -1;
    }
    if (OsShmAdvancedInitQueue(id, kModule) != 0) {
        ENC_LOG(INFO, "CreateQueue", "init queue failed.");
        return -1;
    }
    queueId = id;
    return 0;
}

void MouseEncoder::DestoryQueue(unsigned queueId)
{
    (void)OsShmAdvancedDestroyQueue(queueId, kModule);
}

void MouseEncoder::ActivateQueue(unsigned queueId, bool active)
{
    (void)OsShmAdvancedActivateQueue(queueId, active ? 1 : 0);
}

// The peer's type plays no part here: the first queue goes to the engine, whoever offers it. An
// empty list keeps the earlier connection.
void MouseEncoder::ConnectQueue(std::vector<unsigned> &queues, MediaControl &)
{
    if (queues.empty()) {
        return;
    }
    mouseQueueId = queues[0];
    // A list of one keeps the earlier second id.
    if (queues.size() > 1) {
        secondQueueId = queues[1];
    }
    (void)VyraVideoLocalMouseSetQueHandle(static_cast<uint16_t>(m_mouseEngineNo), queues[0]);
    ENC_LOG(INFO, "ConnectQueue", "remote mouse %u connect queue %#x", m_mouseEngineNo, queues[0]);
}

// Applies independence, then frame rate and shape, then the followed screen, each when its bit is
// set. A failure returns -1 at once, and steps already accepted stay applied: with a frame rate
// and an unknown screen, the frame rate is in force although the result is -1.
int MouseEncoder::ApplyParam(Parameters &in)
{
    in.CopyTo(params);
    // The bits and options must be read from the caller's object, since CopyTo brought over the
    // region alone; another parameter type has none and counts as done.
    auto *given = dynamic_cast<MouseCodecParameters *>(&in);
    if (given == nullptr) {
        return 0;
    }
    if (given->IsSet(MouseCodecParameters::kIsMouseIndependent)) {
        int result = VyraVideoLocalMouseSetIndependent(m_mouseEngineNo, given->isMouseIndependent ? 1 : 0);
        if (result != 0) {
            ENC_LOG(ERROR, "SetParam", "VyraVideoLocalMouseSetIndependent failed, ret %d, engNo %u, dep %d", result,
                    m_mouseEngineNo, given->isMouseIndependent ? 1 : 0);
            return -1;
        }
        ENC_LOG(INFO, "SetParam", "succ, isDep %d", given->isMouseIndependent ? 1 : 0);
    }
    // One record carries both values, so naming either sends both. With mouseShape 2 alone on a
    // fresh object, the engine receives frame rate 0 and shape 2.
    if (given->IsSet(MouseCodecParameters::kFrameRate) || given->IsSet(MouseCodecParameters::kMouseShape)) {
        VyraVideoMouseParam record{};
        // Frame rate fills bytes 0 to 3 and shape bytes 4 to 7; the rest of the record stays zero.
        std::memcpy(record.bytes, &given->frameRate, 4);
        std::memcpy(record.bytes + 4, &given->mouseShape, 4);
        int result = VyraVideoLocalMouseSetParam(m_mouseEngineNo, &record);
        if (result != 0) {
            ENC_LOG(ERROR, "SetParam", "baseparam err, encStmNo %u, fr %u, ms %u ret[%d]", m_mouseEngineNo,
                    given->frameRate, given->mouseShape, result);
            return -1;
        }
        ENC_LOG(INFO, "SetParam", "baseparam succ, fr %u, ms %u", given->frameRate, given->mouseShape);
    }
    // Translates the screen number in two steps, to a device id and then to its video port,
    // because the engine attaches to ports. It depends on a registered screen-input media and
    // fails without one.
    if (given->IsSet(MouseCodecParameters::kOutputEngNo)) {
        Media *screens = IMedia::GetMedia(static_cast<int>(kDeviceScreenIn));
        auto *manager = screens == nullptr ? nullptr : static_cast<IScreenInManager *>(screens->Interfaces());
        if (manager == nullptr) {
            ENC_LOG(ERROR, "SetParam", "no main source.");
            return -1;
        }
        const uint32_t deviceId = manager->GetScreenInDeviceId(given->outputEngNo);
        // Null means no port belongs to that device, for instance screen 3 when 0 to 2 exist;
        // checking before GetVideoPort avoids a null call.
        PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
        if (port == nullptr) {
            ENC_LOG(ERROR, "SetParam", "portInfo of device %#x is null", given->outputEngNo);
            return -1;
        }
        const uint32_t videoPort = port->GetVideoPort();
        int result = VyraVideoLocalMouseAttach(m_mouseEngineNo, videoPort);
        if (result != 0) {
            ENC_LOG(ERROR, "SetParam", "attach error, encStmNo %u, No %u, ret[%d]", m_mouseEngineNo,
                    given->outputEngNo, result);
            return -1;
        }
        ENC_LOG(INFO, "SetParam", "id %#x, no %u", given->outputEngNo, videoPort);
    }
    return 0;
}

void MouseEncoder::SetParam(Parameters &params_)
{
    (void)ApplyParam(params_);
}

// Same work as SetParam, but the caller gets the result.
int MouseEncoder::SetCodecParam(Parameters &params_)
{
    return ApplyParam(params_);
}

// Changes visibility without touching the control status, so OnStop still hides and stops a mouse
// hidden here.
int MouseEncoder::ShowMouse(bool enable)
{
    if (m_mouseEngineNo == kNone) {
        ENC_LOG(ERROR, "ShowMouse", "m_mouseEngineNo is invalid.");
        return -1;
    }
    int result = VyraVideoLocalMouseShowEnable(m_mouseEngineNo, enable ? 1 : 0);
    if (result != 0) {
        ENC_LOG(ERROR, "ShowMouse", "VyraVideoLocalMouseShowEnable failed, ret %d, engNo %u, enable:%d.", result,
                m_mouseEngineNo, enable ? 1 : 0);
        return -1;
    }
    ENC_LOG(INFO, "ShowMouse", "ShowMouse success, enable:%d.", enable ? 1 : 0);
    return 0;
}

std::string MouseEncoder::Print()
{
    return "m_mouseEngineNo: " + std::to_string(m_mouseEngineNo) + "\r\n";
}

MouseEncoderManager::MouseEncoderManager() : Media(static_cast<int>(kMediaMouseEnc), "MouseEncManager") {}

MouseEncoderManager::~MouseEncoderManager() = default;

void *MouseEncoderManager::Interfaces()
{
    return static_cast<MouseManagerInterface *>(this);
}

MediaControl *MouseEncoderManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    auto *control = new (std::nothrow) MouseEncoder(*this);
    if (control == nullptr) {
        ENC_LOG(ERROR, "CreateControl", "New mouse controller failed.");
        return nullptr;
    }
    return control;
}

void MouseEncoderManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

// Leaves the removal of remaining controls to the base class when the media is deregistered.
void MouseEncoderManager::OnDeregisterMedia()
{
    ClearController();
}
