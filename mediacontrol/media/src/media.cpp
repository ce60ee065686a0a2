/*
 * Keeps the registry of media objects, opens and closes the controls each object owns, and orders
 * the observers of media by priority. An object enters through RegisterMedia, which fills its cell
 * and runs the load hooks; from then on lookups and broadcasts reach it by the class and kind bits
 * of its type. OpenControl leads to OpenControlById, where the derived object creates the control
 * and this code gives it ids and lists it; CloseControl undoes that. Shutdown waits for the last
 * control to close, ForceRelease does not, and both end in Deregister, which deletes the object.
 */
#include "media.h"

#include <algorithm>

#include "media_control.h"
#include "media_stream.h"

// Explicit instantiation emits the template members whose definitions are visible at this point,
// so other translation units can link against the copies made here.
template class Subject<IMedia>;
template class Subject<IMediaStream>;
template class Subject<IMediaControl>;
template class Observer<IMedia>;
template class Observer<IMediaStream>;
template class Observer<IMediaControl>;

// Indexed by ClassOf and then KindOf of the type. A cell without an object holds null, and the
// rows differ in length. The registry owns its objects: Deregister calls delete on them, so each
// must come from new.
std::vector<std::vector<Media *>> Media::registerMedia;

namespace {

// Takes bits 24-27. For 0x01020300 this gives 1 and KindOf gives 2. The lower 16 bits play no
// part, so a device id or control id leads to the same registry cell as the plain type.
constexpr unsigned ClassOf(unsigned id)
{
    return (id >> 24) & 0xF;
}

constexpr unsigned KindOf(unsigned id)
{
    return (id >> 16) & 0xFF;
}

struct DeviceTypeName {
    uint32_t type;
    const char *name;
};

const DeviceTypeName kDeviceTypeNames[] = {
    {DEVICE_INVAILD, "DEVICE_INVAILD"},
    {DEVICE_CAMERA, "DEVICE_CAMERA"},
    {DEVICE_AI_OUT, "DEVICE_AI_OUT"},
    {DEVICE_HDMI_IN, "DEVICE_HDMI_IN"},
    {DEVICE_HDMI_OUT, "DEVICE_HDMI_OUT"},
    {DEVICE_SCREEN, "DEVICE_SCREEN"},
    {DEVICE_DISPLAY, "DEVICE_DISPLAY"},
    {DEVICE_WB, "DEVICE_WB"},
    {DEVICE_AI_IN, "DEVICE_AI_IN"},
    {DEVICE_TYPE_C, "DEVICE_TYPE_C"},
    {DEVICE_OPS_IN, "DEVICE_OPS_IN"},
    {DEVICE_VIDEO_SOURCE, "DEVICE_VIDEO_SOURCE"},
    {DEVICE_PRESENTATION_SOURCE, "DEVICE_PRESENTATION_SOURCE"},
    {DEVICE_3RD_IN, "DEVICE_3RD_IN"},
    {DEVICE_MIC, "DEVICE_MIC"},
    {DEVICE_SPEAKER, "DEVICE_SPEAKER"},
    {DEVICE_WALLPAPER, "DEVICE_WALLPAPER"},
    {DEVICE_ETPZ, "DEVICE_ETPZ"},
    {DEVICE_WIRLESS_IN, "DEVICE_WIRLESS_IN"},
    {DEVICE_VIRTUAL_IN, "DEVICE_VIRTUAL_IN"},
    {DEVICE_TRANSFER, "DEVICE_TRANSFER"},
    {DEVICE_UVC_OUT, "DEVICE_UVC_OUT"},
    {DEVICE_MUTEXC, "DEVICE_MUTEXC"},
    {DEVICE_SCREEN_IN, "DEVICE_SCREEN_IN"},
    {DEVICE_USB_IN, "DEVICE_USB_IN"},
};

} // namespace

// Compares the whole value, so a device id with port bits set has to be masked with 0xFFFF0000
// first, or it gets the fallback name. The result points at a string literal and must not be
// freed.
const char *MediaDeviceTypeName(uint32_t type)
{
    for (const DeviceTypeName &entry : kDeviceTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "UNKNOWN_DEVICE_TYPE";
}

namespace MediaInterface {

IMediaDevice *Interface::DeviceInterface()
{
    return nullptr;
}

Interface::~Interface() = default;

AsInterface::~AsInterface() = default;

} // namespace MediaInterface

Media *IMedia::GetMedia(int type)
{
    return Media::GetRegisterMedia(type);
}

void IMedia::BroadcastEvent(MediaBroadcastEvent event)
{
    Media::OnBroadcastEvent(event);
}

// ---- MediaSubject and MediaNotify ----

MediaSubject::~MediaSubject() = default;

// Sorts the observer list itself, highest priority first. Observers with priorities 0, 5, 2, 5
// come back as 5, 5, 2, 0, and the two with 5 keep their order because the sort is stable.
// Priorities are read anew on each call, so a change by ModifyFlexPriority takes effect at the
// next one.
std::vector<Observer<IMedia> *> &MediaSubject::GetObservers()
{
    // Add and Delete change the same list on other threads.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // The last entry of an observer decides its priority; none gives 0.
    auto priorityOf = [this](Observer<IMedia> *observer) {
        for (auto it = observerInfos.rbegin(); it != observerInfos.rend(); ++it) {
            if (it->observer == observer) {
                return it->info.priority;
            }
        }
        return MediaObserverInfo::PriorityLevel{0};
    };
    // Each priority is looked up once before the sort, so the comparison does not have to search
    // observerInfos again and again.
    std::vector<std::pair<MediaObserverInfo::PriorityLevel, Observer<IMedia> *>> keyed;
    keyed.reserve(observers.size());
    for (Observer<IMedia> *observer : observers) {
        keyed.emplace_back(priorityOf(observer), observer);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) {
        observers[i] = keyed[i].second;
    }
    return observers;
}

// A repeated Listen adds a second entry instead of changing the first; DelObserverInfo later
// removes them all.
void MediaSubject::AddObserverInfo(Observer<IMedia> *observer, const MediaObserverInfo::ObserverInfo &info)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    observerInfos.push_back(Entry{info, observer});
}

void MediaSubject::DelObserverInfo(Observer<IMedia> *observer)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    observerInfos.erase(std::remove_if(observerInfos.begin(), observerInfos.end(),
                                       [observer](const Entry &e) { return e.observer == observer; }),
                        observerInfos.end());
}

// Touches the entries of every observer that registered as flexible with this flexType; fixed
// entries keep their priority.
void MediaSubject::ModifyFlexPriority(unsigned flexType, MediaObserverInfo::PriorityLevel level)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    for (Entry &entry : observerInfos) {
        if (entry.info.isFlex && entry.info.flexType == flexType) {
            entry.info.priority = level;
        }
    }
}

namespace {

// Objects passed as IMedia are always Media objects.
MediaSubject &SubjectOf(IMedia &media)
{
    return static_cast<Media &>(media);
}

} // namespace

MediaNotify::MediaNotify() = default;

// An observer attached this way has no info entry, so it is sorted with priority 0.
MediaNotify::MediaNotify(IMedia &media)
{
    MediaObserverLink::Attach<IMedia>(SubjectOf(media), *this);
}

// The info entries hold bare pointers to this observer and must go before it does; one left behind
// could lend its priority to a later observer at the same address. The cast holds because the
// constructor and Listen attach to MediaSubject objects.
MediaNotify::~MediaNotify()
{
    for (Subject<IMedia> *subject : Subjects()) {
        static_cast<MediaSubject *>(subject)->DelObserverInfo(this);
    }
}

void MediaNotify::Listen(IMedia &media, MediaObserverInfo::ObserverInfo info)
{
    MediaSubject &subject = SubjectOf(media);
    MediaObserverLink::Attach<IMedia>(subject, *this);
    subject.AddObserverInfo(this, info);
}

void MediaNotify::Quit(IMedia &media)
{
    MediaSubject &subject = SubjectOf(media);
    subject.DelObserverInfo(this);
    MediaObserverLink::Detach<IMedia>(subject, *this);
}

// ---- Media ----

Media::Media(int mediaType, const std::string &mediaName) : type(mediaType), name(mediaName) {}

Media::~Media() = default;

void *Media::Interfaces()
{
    return nullptr;
}

IMediaDevice *Media::DeviceInterface()
{
    return nullptr;
}

MediaControl *Media::OpenControl(unsigned deviceId)
{
    return OpenControlById(deviceId);
}

int Media::Type()
{
    return type;
}

std::string Media::Name()
{
    return name;
}

// Returns a copy, so a caller may close controls while it walks the result.
std::vector<IMediaControl *> Media::GetController() const
{
    return controls;
}

IMediaControl *Media::GetControllerById(unsigned controlId) const
{
    for (IMediaControl *control : controls) {
        if (control->GetControlId() == controlId) {
            return control;
        }
    }
    return nullptr;
}

std::vector<IMediaControl *> Media::GetControllerByDeviceId(unsigned deviceId) const
{
    std::vector<IMediaControl *> found;
    for (IMediaControl *control : controls) {
        if (control->GetDeviceId() == deviceId) {
            found.push_back(control);
        }
    }
    return found;
}

std::string Media::PrintDeviceInfo()
{
    return "media device info base class !\r\n";
}

void Media::OnDeviceInitialized() {}
void Media::OnRegisterMedia(const Parameters &) {}
void Media::onMediaLoad(Media &) {}
void Media::onBootEvent() {}
void Media::OnResourceEvent(IMedia::MediaBroadcastEvent) {}
void Media::OnResourceUpdate() {}
void Media::OnResourceUpdate(MediaDeviceType) {}
void Media::OnDeregisterMedia() {}

// Without an override, every attempt to open a control on the object ends in null.
MediaControl *Media::CreateControl(unsigned)
{
    return nullptr;
}

// CloseControl and the failure paths of OpenControlById hand the control over here and do not
// delete it themselves, so a class that allocates in CreateControl has to free in its override.
void Media::DestoryControl(MediaControl &) {}
void Media::OnControlStatusUpdate(unsigned) {}

// Accepts device id 0 or an id whose upper 16 bits equal the type: for type 0x01020000, 0x01020300
// passes and 0x01030300 gives null. CreateControl still sees the 0; it is replaced by the type
// only afterwards.
MediaControl *Media::OpenControlById(unsigned deviceId)
{
    if (deviceId != 0 && (deviceId & 0xFFFF0000u) != static_cast<unsigned>(type)) {
        return nullptr;
    }
    MediaControl *control = CreateControl(deviceId);
    if (control == nullptr) {
        return nullptr;
    }
    // OnCreate runs before the ids are set and before the control is listed, so it cannot rely on
    // either id. When it fails, OnDestroy is not called; the control goes straight to
    // DestoryControl.
    if (control->OnCreate() != 0) {
        DestoryControl(*control);
        return nullptr;
    }
    if (deviceId == 0) {
        deviceId = static_cast<unsigned>(type);
    }
    control->SetDeviceId(deviceId);
    unsigned id = GenerateId(deviceId);
    if (id == 0) {
        // Every sequence number of the device is in use: the control cannot be told apart.
        MediaLogger::LogPrint(MediaLogger::ERROR, "OpenControlById", "Media", __LINE__,
                              "no free control id, deviceId[%#x]", deviceId);
        control->OnDestroy();
        DestoryControl(*control);
        return nullptr;
    }
    control->SetControlId(id);
    controls.push_back(control);
    return control;
}

// Puts a number from 1 to 255 into the low byte of the device id. With device id 0x01020300 and
// the sequence at 0xFF, the step to 0x100 has a zero low byte and is passed over, so the candidate
// is 0x01020301. As no candidate ends in a zero byte, the result 0 can stand for failure. One
// sequence serves all devices of the object.
unsigned Media::GenerateId(unsigned deviceId)
{
    // 255 sequence numbers exist, so 255 steps visit each once.
    for (int attempt = 0; attempt < 255; ++attempt) {
        ++controlSequence;
        if ((controlSequence & 0xFF) == 0) {
            ++controlSequence;
        }
        unsigned candidate = (deviceId & 0xFFFFFF00u) | (controlSequence & 0xFF);
        if (GetControllerById(candidate) == nullptr) {
            return candidate;
        }
    }
    return 0;
}

// A busy control stays open because streams still point at it, and a control missing from this
// object's list is not destroyed.
void Media::CloseControl(IMediaControl &icontrol)
{
    // Controls handed to a media object are always MediaControl objects.
    MediaControl &control = static_cast<MediaControl &>(icontrol);
    if (control.IsBusy()) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CloseControl", "Media", __LINE__,
                              "control is busy, mediaType[%d], %s", control.MediaType(),
                              control.GetOrignalStreamStr().c_str());
        return;
    }
    auto it = std::find(controls.begin(), controls.end(), &icontrol);
    if (it != controls.end()) {
        // Erased first, so a lookup made from OnDestroy or DestoryControl no longer finds the
        // control.
        controls.erase(it);
        control.OnDestroy();
        DestoryControl(control);
    }
    if (shutdownPending && controls.empty()) {
        // Deregister deletes this object, so no member may be touched after the call.
        Deregister(static_cast<unsigned>(type));
    }
}

// Walks a copy because CloseControl erases from controls, which would invalidate the loop's
// iterators. Busy controls remain. With a shutdown pending, closing the last control deletes this
// object, and the loop then has only its local copy left to finish.
void Media::ClearController()
{
    std::vector<IMediaControl *> copy = controls;
    for (IMediaControl *control : copy) {
        CloseControl(*control);
    }
}

void Media::Shutdown()
{
    if (!controls.empty()) {
        // The CloseControl call that empties the list sees this flag and completes the shutdown.
        shutdownPending = true;
        return;
    }
    Deregister(static_cast<unsigned>(type));
}

// MediaControl::GetLock returns this same lock, so an object and all its controls share one.
std::recursive_mutex &Media::GetLock()
{
    return lock;
}

// Visits every registered object in order of class, then kind. The registry may change inside
// the call (a hook may register or deregister), so the walk re-reads the sizes each step.
template <typename F> void Media::ForEachRegistered(F &&visit)
{
    auto &registry = registerMedia;
    // An object that a hook registers in a cell already passed is not visited in this walk.
    for (size_t c = 0; c < registry.size(); ++c) {
        for (size_t k = 0; k < registry[c].size(); ++k) {
            Media *media = registry[c][k];
            if (media != nullptr) {
                visit(*media);
            }
        }
    }
}

Media *Media::GetRegisterMedia(int type)
{
    unsigned id = static_cast<unsigned>(type);
    unsigned c = ClassOf(id);
    unsigned k = KindOf(id);
    if (c >= registerMedia.size() || k >= registerMedia[c].size()) {
        return nullptr;
    }
    return registerMedia[c][k];
}

// The tables grow to fit: kind 5 in an empty class makes six cells, five of them null. The cell is
// filled before the hooks run, so they can already look the object up. The other objects are told
// of the new one through onMediaLoad, but it gets no call for those already there.
void Media::RegisterMedia(Media &media, const Parameters &params)
{
    unsigned id = static_cast<unsigned>(media.Type());
    unsigned c = ClassOf(id);
    unsigned k = KindOf(id);
    if (registerMedia.size() <= c) {
        registerMedia.resize(c + 1);
    }
    if (registerMedia[c].size() <= k) {
        registerMedia[c].resize(k + 1, nullptr);
    }
    registerMedia[c][k] = &media;
    media.OnRegisterMedia(params);
    ForEachRegistered([&media](Media &other) {
        if (&other != &media) {
            other.onMediaLoad(media);
        }
    });
}

void Media::Deregister(unsigned id)
{
    unsigned c = ClassOf(id);
    unsigned k = KindOf(id);
    if (c >= registerMedia.size() || k >= registerMedia[c].size() || registerMedia[c][k] == nullptr) {
        return;
    }
    registerMedia[c][k]->OnDeregisterMedia();
    // The hook may have replaced or removed the object: the cell is read again.
    if (c < registerMedia.size() && k < registerMedia[c].size()) {
        Media *media = registerMedia[c][k];
        // Cleared before the delete, so a lookup made from the destructor gets null instead of a
        // dying object.
        registerMedia[c][k] = nullptr;
        delete media;
    }
}

void Media::ForceRelease(int type)
{
    Media *media = GetRegisterMedia(type);
    if (media != nullptr && !media->controls.empty()) {
        // Streams may still point at these controls after the object is gone.
        MediaLogger::LogPrint(MediaLogger::WARN, "ForceRelease", "Media", __LINE__,
                              "release %s with %zu open controls", media->name.c_str(), media->controls.size());
    }
    Deregister(static_cast<unsigned>(type));
}

void Media::OnBroadcastEvent(IMedia::MediaBroadcastEvent event)
{
    ForEachRegistered([event](Media &media) {
        switch (event) {
        case IMedia::MEDIA_BOOT_EVENT:
            media.onBootEvent();
            break;
        case IMedia::MEDIA_RESOURCE_EVENT:
            media.OnResourceEvent(IMedia::MEDIA_RESOURCE_EVENT);
            break;
        case IMedia::MEDIA_RESOURCE_UPDATE:
            media.OnResourceUpdate();
            break;
        case IMedia::MEDIA_CAMERA_RESOURCE_UPDATE:
            // The device type is an argument for the override to check; it does not select which
            // objects are called.
            media.OnResourceUpdate(DEVICE_CAMERA);
            break;
        default:
            break;
        }
    });
}
