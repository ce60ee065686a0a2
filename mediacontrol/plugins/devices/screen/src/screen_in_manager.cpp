/*
 * Maps screen ids to capture ports and gives each stream a source control that forwards to a
 * capture opened on the cast-in device. Registration collects the ports first and then builds the
 * map; creating a control settles the current screen id, turns it into a port, and opens and wraps
 * a capture there. A change of screen opens a new capture for each existing source, which takes
 * over the old one's state before the encoders are reconnected. Events from the cast-in device
 * pass through to this device's own observers, with this device as the sender.
 */
#include "screen_in_manager.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#include "cast_in_manager.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_platform.h"
#include "media_stream.h"
#include "video_capture_interface.h"
#include "video_codec_interface.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "ScreenInManager";
constexpr uint32_t kDeviceDisplay = 0x1060000;
constexpr uint32_t kDeviceScreen = 0x1050000;
constexpr uint32_t kDeviceHdmiOut = 0x1040000;
// Serves as the "not found" answer for both screen ids and device ids. m_screenId starts at the
// same value, so no screen counts as chosen at first.
constexpr uint32_t kNoScreen = 0xFFFFFFFF;

// A macro rather than a function, so that __LINE__ gives the line of the log call itself.
#define SCREEN_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

// A media that is not registered and one without a device interface both give an empty list, so
// callers need a single check for "no ports". Entries can still be tested for null one by one, as
// the loops below do.
std::vector<PortInfo *> PortsOf(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    IMediaDevice *device = media == nullptr ? nullptr : media->DeviceInterface();
    return device == nullptr ? std::vector<PortInfo *>{} : device->GetDevicePort();
}

} // namespace

// ---- the source control ----

ScreenInSource::ScreenInSource(IMedia &media, MediaControl &capture) : MediaControl(media, 7), source(&capture) {}

ScreenInSource::~ScreenInSource() = default;

MediaControl *ScreenInSource::GetSource()
{
    return source;
}

int ScreenInSource::OnCreate()
{
    // The cast-in media ran the capture's OnCreate already; a second one answers the same input.
    if (source != nullptr) {
        (void)source->OnCreate();
        // Subscribes to the capture, so that its source changes arrive in RecvUpdateSource.
        Listen(*source);
    }
    SetStatus(CONTROL_CREATED);
    return 0;
}

int ScreenInSource::OnStart(MediaStream *stream)
{
    if (source == nullptr) {
        return -1;
    }
    int result = source->OnStart(stream);
    if (result != 0) {
        return result;
    }
    // Set only once the capture has started; a failed start returns its code above and leaves this
    // control's state as it was.
    SetStatus(CONTROL_RUNNING);
    return 0;
}

int ScreenInSource::OnStop(MediaStream *stream)
{
    if (source != nullptr) {
        (void)source->OnStop(stream);
        SetStatus(CONTROL_STOPPED);
    }
    return 0;
}

void ScreenInSource::OnDestroy()
{
    if (source == nullptr) {
        return;
    }
    SetStatus(CONTROL_IDLE);
    // The member is cleared before the capture closes, so a call that comes in during the close
    // finds null and does nothing, and a second OnDestroy returns early. Quit comes before
    // CloseSelf because the capture must not be touched once it has been closed.
    MediaControl *capture = source;
    source = nullptr;
    Quit(*capture);
    capture->CloseSelf();
}

void ScreenInSource::SetParam(Parameters &params)
{
    if (source != nullptr) {
        source->SetParam(params);
    }
}

int ScreenInSource::CreateQueue(unsigned &queueId)
{
    // The queue belongs to the capture, and so does the id returned here; the other queue calls
    // pass such ids straight on to it.
    return source == nullptr ? -1 : source->CreateQueue(queueId);
}

void ScreenInSource::DestoryQueue(unsigned queueId)
{
    if (source != nullptr) {
        source->DestoryQueue(queueId);
    }
}

void ScreenInSource::ActivateQueue(unsigned queueId, bool active)
{
    if (source != nullptr) {
        source->ActivateQueue(queueId, active);
    }
}

void ScreenInSource::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    if (source != nullptr) {
        source->ConnectQueue(queues, peer);
    }
}

void ScreenInSource::RecvUpdateSource(MediaControl &, unsigned updateType)
{
    // The list is copied under the lock and walked without it, so an observer may take its time or
    // call back into this control without holding up other users of the subject mutex. Observers
    // that are not capture listeners fail the cast and are skipped. They are given this control as
    // the sender, since the wrapped capture is not the object they subscribed to.
    std::vector<Observer<IMediaControl> *> observers;
    {
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        observers = GetObservers();
    }
    for (Observer<IMediaControl> *observer : observers) {
        auto *notify = dynamic_cast<VideoCaptureNotify *>(observer);
        if (notify != nullptr) {
            notify->RecvUpdateSource(*this, updateType);
        }
    }
}

void *ScreenInSource::Interfaces()
{
    // The cast fixes which base the untyped pointer refers to. The class has several bases at
    // different addresses, so a caller must cast the result back to IScreenInSource and to nothing
    // else.
    return static_cast<IScreenInSource *>(this);
}

int ScreenInSource::ReplaceController(MediaControl *control)
{
    MediaControl *old = source;
    // The state is read from the old capture, not from this control, and before anything changes.
    // With no old capture it counts as created, so the new one is subscribed to but not started.
    const ControlState status = old == nullptr ? CONTROL_CREATED : old->ControlStatus();
    // The new capture is brought to the old one's state (created, running or stopped) before the
    // old one closes, so a running share never goes without a running capture.
    source = control;
    if (source != nullptr) {
        Listen(*source);
        // A stopped state is reached by starting and then stopping. So an old capture that was
        // running leads to Start alone, a stopped one to Start and Stop, and a created one to
        // neither call.
        if (status == CONTROL_STOPPED || status == CONTROL_RUNNING) {
            (void)source->Start();
            if (status == CONTROL_STOPPED) {
                (void)source->Stop();
            }
        }
    }
    if (old != nullptr) {
        // Unsubscribing first keeps the old capture's stop and close from being passed on to the
        // stream as source changes.
        Quit(*old);
        // A running capture is stopped before it closes, as a stream stops its source.
        if (status == CONTROL_RUNNING) {
            (void)old->Stop();
        }
        old->CloseSelf();
    }
    // Must come after the member has been switched: the encoders are connected to this control,
    // and its queue calls go to whichever capture the member points to at that moment.
    UpdateEncoder();
    return 0;
}

void ScreenInSource::UpdateEncoder()
{
    for (MediaStream *stream : GetOrignalStream()) {
        MediaControl *encoder = stream->GetControl(static_cast<int>(kMediaVideoEnc));
        IMediaStream::State state = stream->RunStatus();
        if (state == IMediaStream::RUNNING || state == IMediaStream::SUSPEND) {
            auto *codec = encoder == nullptr ? nullptr : static_cast<VideoCodecInterface *>(encoder->Interfaces());
            if (codec == nullptr) {
                SCREEN_LOG(ERROR, "UpdateEncoder", "get video encController error");
                return;
            }
            (void)codec->ConnectCodec(*this);
        } else {
            SCREEN_LOG(DEBUG, "UpdateEncoder", "stream %x 's state[%u] do not need to reconnect", stream->StreamId(),
                       static_cast<unsigned>(state));
        }
    }
}

// ---- the device ----

ScreenInManager::ScreenInManager() : MediaDevice(static_cast<int>(kDeviceScreenIn), "ScreenInManager")
{
    // The screen plug-in registers the cast-in device first; its plug and resolution events are
    // re-published under this device.
    Media *castIn = IMedia::GetMedia(static_cast<int>(kDeviceCastIn));
    // This is the one place where the subscription is made. If the cast-in media is not registered
    // by now, its events are not relayed.
    if (castIn != nullptr) {
        Listen(*castIn, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
    }
}

ScreenInManager::~ScreenInManager()
{
    MediaConfigRemoveListener(*this);
    // Looked up again instead of being kept from the constructor, because the cast-in media may
    // have been unregistered in the meantime and a stored pointer would then dangle.
    Media *castIn = IMedia::GetMedia(static_cast<int>(kDeviceCastIn));
    if (castIn != nullptr) {
        Quit(*castIn);
    }
}

void *ScreenInManager::Interfaces()
{
    return static_cast<IScreenInManager *>(this);
}

void ScreenInManager::OnRegisterMedia(const Parameters &)
{
    // The order matters: InitScreenPortMap works from the port list that UpdateVideoPorts fills
    // and gives up when that list is empty.
    UpdateVideoPorts();
    InitScreenPortMap();
    SCREEN_LOG(INFO, "OnRegisterMedia", "On register ScreenInManager.");
}

void ScreenInManager::onMediaLoad(Media &other)
{
    if (static_cast<uint32_t>(other.Type()) == kDeviceDisplay) {
        // Builds the map again now that the display media is there. The port list is not read
        // anew, and map entries are overwritten rather than cleared.
        InitScreenPortMap();
    }
}

void ScreenInManager::OnDeregisterMedia()
{
    ClearController();
}

void ScreenInManager::UpdateVideoPorts()
{
    std::vector<PortInfo *> ports = PortsOf(kDeviceCastIn);
    if (ports.empty()) {
        SCREEN_LOG(ERROR, "UpdateVideoPorts", "cannot get device port");
        return;
    }
    // Cleared only after the new list is known to have entries, so a failed lookup keeps the ports
    // found earlier.
    videoPorts.clear();
    for (PortInfo *port : ports) {
        if (port != nullptr) {
            videoPorts.push_back(port->GetVideoPort());
        }
    }
}

void ScreenInManager::InitScreenPortMap()
{
    if (videoPorts.empty()) {
        SCREEN_LOG(ERROR, "InitScreenPortMap", "get videoPort failed.");
        return;
    }
    if (MediaPlatformIsMultiProcess()) {
        InitScreenPortMapByLayout();
    }
    for (size_t i = 0; i < videoPorts.size(); ++i) {
        m_screenPortMap[static_cast<uint32_t>(i)] = static_cast<int32_t>(videoPorts[i]);
    }
}

void ScreenInManager::InitScreenPortMapByLayout()
{
    // Screen and HDMI outputs number their ports from their own start, and the first capture port
    // is added to reach the engine's numbering. With capture ports 8 and 9 the base is 8, so
    // output port 1 becomes capture port 9.
    const uint32_t base = videoPorts.front();
    for (PortInfo *port : PortsOf(kDeviceScreen)) {
        if (port != nullptr) {
            m_screenPortMap[port->GetScreenId()] = static_cast<int32_t>(port->GetVideoPort() + base);
        }
    }
    // Outputs are handled in two passes, because one without a capture port of its own may be
    // listed before the group member whose port it borrows. Take capture ports 8 and 9: screen 2
    // with port 1 in group 5 gives 9, which exists, so group 5 is noted with 9. Screen 3 with port
    // 4 in group 5 gives 12, which does not exist, so it waits and then receives 9 as well.
    std::map<uint32_t, int32_t> groupPort;
    std::map<uint32_t, uint32_t> pending;
    for (PortInfo *port : PortsOf(kDeviceHdmiOut)) {
        if (port == nullptr) {
            continue;
        }
        uint32_t screen = port->GetScreenId();
        uint32_t group = port->GetGroupId();
        uint32_t candidate = port->GetVideoPort() + base;
        bool known = false;
        for (uint32_t p : videoPorts) {
            known = known || p == candidate;
        }
        if (known) {
            // Group 0 is never noted as a lender, so outputs in group 0 cannot borrow a port from
            // one another. If several members of another group have a port, the last one seen is
            // lent.
            if (group != 0) {
                groupPort[group] = static_cast<int32_t>(candidate);
            }
            m_screenPortMap[screen] = static_cast<int32_t>(candidate);
        } else {
            pending[screen] = group;
        }
    }
    for (const auto &entry : pending) {
        auto found = groupPort.find(entry.second);
        if (found != groupPort.end()) {
            m_screenPortMap[entry.first] = found->second;
        } else {
            SCREEN_LOG(ERROR, "InitScreenPortMapByLayout", "invalid screenId[%#x] group[%u].", entry.first,
                       entry.second);
        }
    }
}

// Returns -1 for a screen that is not in the map; both callers test for that before they use the
// value as an unsigned port number.
int32_t ScreenInManager::GetTargetVideoPort()
{
    auto found = m_screenPortMap.find(m_screenId);
    if (found == m_screenPortMap.end()) {
        SCREEN_LOG(ERROR, "GetTargetVideoPort", "invalid screenId[%#x].", m_screenId);
        return -1;
    }
    return found->second;
}

// Goes from the current screen id to its port, from there to the port's record, and opens a
// cast-in control by that record's device id. The caller takes charge of the result and must close
// it or hand it to a source control.
MediaControl *ScreenInManager::OpenSourceControl()
{
    int32_t port = GetTargetVideoPort();
    if (port == -1) {
        SCREEN_LOG(ERROR, "OpenSourceControl", "invalid videoPort for screenId[%#x].", m_screenId);
        return nullptr;
    }
    PortInfo *info = IMediaDevice::GetPortIn(static_cast<unsigned>(port));
    if (info == nullptr) {
        return nullptr;
    }
    Media *castIn = Media::GetRegisterMedia(static_cast<int>(kDeviceCastIn));
    if (castIn == nullptr) {
        SCREEN_LOG(ERROR, "OpenSourceControl", "Get media failed!");
        return nullptr;
    }
    return castIn->OpenControlById(info->GetDeviceId());
}

// Follows the same path as OpenSourceControl but opens nothing: it returns the first control
// already open on that device. It stays in use by its source control, so the caller must not close
// it.
MediaControl *ScreenInManager::GetSourceControl()
{
    int32_t port = GetTargetVideoPort();
    if (port == -1) {
        SCREEN_LOG(ERROR, "GetSourceControl", "invalid videoPort for screenId[%#x].", m_screenId);
        return nullptr;
    }
    PortInfo *info = IMediaDevice::GetPortIn(static_cast<unsigned>(port));
    if (info == nullptr) {
        return nullptr;
    }
    Media *castIn = Media::GetRegisterMedia(static_cast<int>(kDeviceCastIn));
    if (castIn == nullptr) {
        SCREEN_LOG(ERROR, "GetSourceControl", "Get media failed!");
        return nullptr;
    }
    std::vector<IMediaControl *> controls = castIn->GetControllerByDeviceId(info->GetDeviceId());
    if (controls.empty()) {
        SCREEN_LOG(ERROR, "GetSourceControl", "Get controllers failed!");
        return nullptr;
    }
    return dynamic_cast<MediaControl *>(controls.front());
}

MediaControl *ScreenInManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (videoPorts.empty()) {
        SCREEN_LOG(ERROR, "CreateControl", "no cast in device");
        return nullptr;
    }
    if (m_screenPortMap.empty()) {
        SCREEN_LOG(ERROR, "CreateControl", "m_screenPortMap empty");
        return nullptr;
    }
    // The id is tried as a device id, then as a screen id, and otherwise the first mapped screen
    // is taken. With the map {0: 8, 1: 9}, an id whose device has port 9 selects screen 1; id 1
    // without a device record also selects screen 1; id 7 without a record falls back to screen 0.
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port != nullptr) {
        for (const auto &entry : m_screenPortMap) {
            if (static_cast<uint32_t>(entry.second) == port->GetVideoPort()) {
                m_screenId = entry.first;
                SCREEN_LOG(INFO, "CreateControl", "get m_screenId[%#x] by portId[%#x]", m_screenId,
                           port->GetVideoPort());
                break;
            }
        }
    } else if (m_screenPortMap.count(deviceId) != 0) {
        m_screenId = deviceId;
        SCREEN_LOG(INFO, "CreateControl", "get m_screenId[%#x] by id[%#x]", m_screenId, deviceId);
    } else {
        m_screenId = m_screenPortMap.begin()->first;
        SCREEN_LOG(INFO, "CreateControl", "get default m_screenId[%#x]", m_screenId);
    }
    // Only now, with m_screenId settled, can the capture be opened, because OpenSourceControl
    // reads the screen from that member and takes no argument.
    MediaControl *capture = OpenSourceControl();
    if (capture == nullptr) {
        SCREEN_LOG(ERROR, "CreateControl", "update source failed.");
        return nullptr;
    }
    auto *source = new (std::nothrow) ScreenInSource(*this, *capture);
    if (source == nullptr) {
        // Without a wrapper there is no OnDestroy to close the capture, so it has to be closed
        // here or it would stay open.
        capture->CloseSelf();
        SCREEN_LOG(ERROR, "CreateControl", "create screen In failed.");
        return nullptr;
    }
    SCREEN_LOG(DEBUG, "CreateControl", "create screen In succeed. port cnt [%u]. screenId [%#x]",
               static_cast<unsigned>(videoPorts.size()), m_screenId);
    return source;
}

void ScreenInManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

int ScreenInManager::UpdateSource(uint32_t screenId)
{
    if (screenId == m_screenId) {
        SCREEN_LOG(INFO, "UpdateSource", "same screenId [%#x].", screenId);
        return 0;
    }
    // Stored before the replacement, since the new captures are opened on whatever screen this
    // member names.
    m_screenId = screenId;
    return ReplaceController();
}

int ScreenInManager::ReplaceController()
{
    for (IMediaControl *control : GetController()) {
        // Every source gets a capture of its own, opened before the old one is given up, so that
        // ScreenInSource::ReplaceController can overlap the two.
        MediaControl *capture = OpenSourceControl();
        if (capture == nullptr) {
            SCREEN_LOG(ERROR, "ReplaceController", "get source controller failed.");
            return -1;
        }
        auto *owner = dynamic_cast<MediaControl *>(control);
        auto *source = owner == nullptr ? nullptr : dynamic_cast<IScreenInSource *>(owner);
        if (source == nullptr) {
            // No source has taken over the new capture, so it is closed here.
            capture->CloseSelf();
            SCREEN_LOG(ERROR, "ReplaceController", "get sourceInterface failed.");
            return -1;
        }
        (void)source->ReplaceController(capture);
    }
    return 0;
}

// The map gives the screen's port, and the cast-in port with that number gives the device id.
// 0xFFFFFFFF comes back if there are no ports, the screen is not mapped or no port has that
// number.
uint32_t ScreenInManager::GetScreenInDeviceId(uint32_t screenId)
{
    std::vector<PortInfo *> ports = PortsOf(kDeviceCastIn);
    if (ports.empty()) {
        SCREEN_LOG(ERROR, "GetScreenInDeviceId", "cannot get device port");
        return kNoScreen;
    }
    auto found = m_screenPortMap.find(screenId);
    if (found == m_screenPortMap.end()) {
        return kNoScreen;
    }
    for (PortInfo *port : ports) {
        if (port != nullptr && port->GetVideoPort() == static_cast<uint32_t>(found->second)) {
            return port->GetDeviceId();
        }
    }
    return kNoScreen;
}

int ScreenInManager::SetFilterWindow(uint32_t count, uintptr_t windows, bool add)
{
    // One window per request, given by its handle value; the client reads the handles from a
    // local array, never from an address that arrived in a message.
    if (count != 1) {
        SCREEN_LOG(ERROR, "SetFilterWindow", "window count %u refused, one window per request", count);
        return -1;
    }
    // The engine takes 32-bit window ids. A larger value is refused rather than cut down:
    // 0x100000000 would otherwise become 0 and name a different window.
    if (windows > std::numeric_limits<uint32_t>::max()) {
        SCREEN_LOG(ERROR, "SetFilterWindow", "window handle %#llx is no window id",
                   static_cast<unsigned long long>(windows));
        return -1;
    }
    MediaControl *control = GetSourceControl();
    if (control == nullptr) {
        SCREEN_LOG(ERROR, "SetFilterWindow", "sourceControl is nullptr");
        return -1;
    }
    // Interfaces() returns an untyped pointer, so this cast holds only because controls of the
    // cast-in device are video captures.
    auto *capture = static_cast<IVideoCapture *>(control->Interfaces());
    if (capture == nullptr) {
        SCREEN_LOG(ERROR, "SetFilterWindow", "interface is nullptr");
        return -1;
    }
    const uint32_t handles[1] = {static_cast<uint32_t>(windows)};
    int result = add ? VyraVideoAddFilterWindows(capture->GetCaptureId(), count, handles)
                     : VyraVideoDeleteFilterWindows(capture->GetCaptureId(), count, handles);
    if (result != 0) {
        SCREEN_LOG(ERROR, "SetFilterWindow", "VyraVideoSetFilterWindows err ret[%#x].", static_cast<unsigned>(result));
    }
    return 0;
}

std::vector<MediaDeviceNotify *> ScreenInManager::DeviceObservers()
{
    std::vector<MediaDeviceNotify *> found;
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    for (Observer<IMedia> *observer : GetObservers()) {
        // The kind tag is what makes the static_cast below valid, so it must be checked first;
        // observers of other kinds are left out. Callers walk the returned list after the mutex is
        // released, and callbacks therefore run unlocked.
        if (observer != nullptr && observer->kind == MediaDeviceNotify::kDeviceKind) {
            found.push_back(static_cast<MediaDeviceNotify *>(observer));
        }
    }
    return found;
}

void ScreenInManager::NotifyPortEvent(int32_t event, int32_t data, int32_t screenIndex)
{
    MediaJson json;
    json["event"] = MediaJson(event);
    json["data"] = MediaJson(data);
    json["screenIndex"] = MediaJson(screenIndex);
    // Turned into text once, outside the loop, so all observers receive the same string.
    const std::string text = json.ToStyledString();
    for (MediaDeviceNotify *observer : DeviceObservers()) {
        observer->OnRecvPortEvent(text);
    }
}

int32_t ScreenInManager::GetFirstVideoPort()
{
    return videoPorts.empty() ? -1 : static_cast<int32_t>(videoPorts.front());
}

// Passes the event on with this device as the sender in place of the cast-in media. The device id
// is not translated and remains that of the cast-in port.
void ScreenInManager::OnDevPlugin(IMedia *, uint32_t deviceId, uint32_t linkState)
{
    for (MediaDeviceNotify *observer : DeviceObservers()) {
        observer->OnDevPlugin(this, deviceId, linkState);
    }
}

void ScreenInManager::OnDevResolution(IMedia *, uint32_t deviceId, const MediaResolution &resolution, uint32_t fps)
{
    for (MediaDeviceNotify *observer : DeviceObservers()) {
        observer->OnDevResolution(this, deviceId, resolution, fps);
    }
}

// Describes the cast-in ports, whatever device id is passed in, and adds the screen id that this
// device maps to each port.
std::string ScreenInManager::SerializeInfo(unsigned)
{
    MediaJson json;
    std::vector<PortInfo *> ports = PortsOf(kDeviceCastIn);
    MediaJson &list = json["deviceInfo"];
    for (PortInfo *port : ports) {
        if (port == nullptr) {
            continue;
        }
        uint32_t screenId = kNoScreen;
        // Searches the map backwards, from port to screen. If several screens share a port, the
        // lowest screen id wins: with {0: 8, 2: 9, 3: 9}, port 9 is reported as screen 2. A port
        // without a screen is reported as 0xFFFFFFFF.
        for (const auto &entry : m_screenPortMap) {
            if (static_cast<uint32_t>(entry.second) == port->GetVideoPort()) {
                screenId = entry.first;
                break;
            }
        }
        auto format = port->GetFormat();
        auto position = port->GetPosition();
        MediaJson item;
        item["deviceId"] = MediaJson(port->GetDeviceId());
        item["screenId"] = MediaJson(screenId);
        item["linkState"] = MediaJson(static_cast<int>(port->GetLinkState()));
        item["resolution"]["width"] = MediaJson(static_cast<unsigned>(format.first.width));
        item["resolution"]["height"] = MediaJson(static_cast<unsigned>(format.first.height));
        item["fps"] = MediaJson(static_cast<unsigned>(format.second));
        item["isSupportCursorCaptrue"] = MediaJson(port->GetIsSupportCursorCaptrue());
        item["posX"] = MediaJson(static_cast<unsigned>(position.first));
        item["posY"] = MediaJson(static_cast<unsigned>(position.second));
        item["isSupportExtendDisplay"] = MediaJson(port->GetExtendDisplay());
        list.Append(item);
    }
    json["deviceNum"] = MediaJson(static_cast<unsigned>(ports.size()));
    return json.ToStyledString();
}

// Only the id varies; it is copied into the text without being looked up, so an unknown id is not
// rejected here.
std::string ScreenInManager::SerializePluginNotifyInfo(unsigned deviceId)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson("SCREENIN");
    json["mainAuxType"] = MediaJson(1);
    return json.ToStyledString();
}

// The new size is not part of this text; width, height and frame rate are found in SerializeInfo.
std::string ScreenInManager::SerializeResolutionNotifyInfo(unsigned deviceId)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson("SCREENIN");
    return json.ToStyledString();
}
