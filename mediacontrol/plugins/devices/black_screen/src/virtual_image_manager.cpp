#include "virtual_image_manager.h"
#include "virtual_image_pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_device_notify.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_stream.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "VirtualImageManager";
constexpr uint32_t kMaxInputs = 82;
constexpr uint32_t kVirtualPortType = 8;
constexpr uint32_t kByomPort = 19;
constexpr uint32_t kNoteLimitMs = 2000;

#define VIRTUAL_LOG(level, function, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

const char *FileOf(int32_t type)
{
    for (const VirtualPicture &p : kVirtualPictures) {
        if (p.type == type) {
            return p.file;
        }
    }
    return nullptr;
}

// The picture height written in a table file name: the number between its last "_" and its
// last "p" (or "P"); 0 when either is missing; -1 when the text there is no number.
long HeightInName(const std::string &file)
{
    size_t underscore = file.rfind('_');
    size_t p = file.rfind('p');
    if (p == std::string::npos) {
        p = file.rfind('P');
    }
    if (underscore == std::string::npos || p == std::string::npos || p <= underscore) {
        return 0;
    }
    std::string text = file.substr(underscore + 1, p - underscore - 1);
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno == ERANGE || end == text.c_str() || *end != '\0') {
        VIRTUAL_LOG(ERROR, "RegisterImageInfo", "strtol (%s) failed", text.c_str());
        return -1;
    }
    return value;
}

IVirtualImage *VirtualOf(IMediaControl *control)
{
    return control != nullptr && control->Interfaces() != nullptr ? dynamic_cast<IVirtualImage *>(control) : nullptr;
}

} // namespace

const char *VirtualImageTypeName(int32_t type)
{
    for (const VirtualPicture &p : kVirtualPictures) {
        if (p.type == type) {
            return p.name;
        }
    }
    return "UNKNOWN";
}

// ---- VirtualImage ---------------------------------------------------------------------------

VirtualImage::VirtualImage(IMedia &media) : MediaControl(media, 3) {}

VirtualImage::~VirtualImage() = default;

uint32_t VirtualImage::GetSourceDeviceId()
{
    return sourceDeviceId;
}

void VirtualImage::SetSourceDeviceId(uint32_t id)
{
    VIRTUAL_LOG(INFO, "SetSourceDeviceId", "virtual controller[%#x] sets source device id[%#x]", GetControlId(), id);
    sourceDeviceId = id;
}

int32_t VirtualImage::GetImageType()
{
    return imageType;
}

int VirtualImage::SetVirtualImage(const VirtualImageRequest &request)
{
    IMedia *media = ControlledMedia();
    auto *manager = media != nullptr && media->Interfaces() != nullptr
                        ? dynamic_cast<IVirtualImageManager *>(static_cast<Media *>(media))
                        : nullptr;
    if (manager == nullptr) {
        VIRTUAL_LOG(ERROR, "SetVirtualImage", "virtual controller[%#x] get media interface error", GetControlId());
        return -1;
    }
    VirtualImageRequest copy = request;
    return manager->SetVirtualImage(this, copy);
}

MediaControl *VirtualImage::GetSource()
{
    return source;
}

int VirtualImage::OnCreate()
{
    SetStatus(CONTROL_CREATED);
    virtualDeviceId = MediaControl::GetDeviceId();
    return 0;
}

int VirtualImage::OnStart(MediaStream *stream)
{
    if (source == nullptr) {
        return -1;
    }
    SetStatus(CONTROL_RUNNING);
    return source->OnStart(stream);
}

int VirtualImage::OnStop(MediaStream *stream)
{
    if (source == nullptr) {
        return 0;
    }
    (void)source->OnStop(stream);
    SetStatus(CONTROL_STOPPED);
    return 0;
}

void VirtualImage::OnDestroy()
{
    if (source == nullptr) {
        return;
    }
    SetStatus(CONTROL_IDLE);
    // The engine input stays open: the next capture of this input opens it again.
    delete source;
    source = nullptr;
}

void VirtualImage::SetParam(Parameters &params)
{
    if (source != nullptr) {
        source->SetParam(params);
    }
}

int VirtualImage::CreateQueue(unsigned &queueId)
{
    return source != nullptr ? source->CreateQueue(queueId) : -1;
}

void VirtualImage::DestoryQueue(unsigned queueId)
{
    if (source != nullptr) {
        source->DestoryQueue(queueId);
    }
}

void VirtualImage::ActivateQueue(unsigned queueId, bool active)
{
    if (source != nullptr) {
        source->ActivateQueue(queueId, active);
    }
}

void VirtualImage::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    if (source != nullptr) {
        source->ConnectQueue(queues, peer);
    }
}

uint32_t VirtualImage::GetDeviceId() const
{
    return virtualDeviceId;
}

std::string VirtualImage::Print()
{
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, "virtualDeviceId: %#x sourceDeviceId: %#x\r\nimageType: %s\r\n",
                          virtualDeviceId, sourceDeviceId, VirtualImageTypeName(imageType));
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
        return "get virtual image Param failed!";
    }
    return std::string("virtual image :\r\n") + buffer;
}

void *VirtualImage::Interfaces()
{
    return static_cast<IVirtualImage *>(this);
}

int VirtualImage::SetSource(int32_t type, VideoCapture *capture)
{
    if (capture->ControlStatus() == CONTROL_IDLE) {
        (void)capture->OnCreate();
    }
    PortInfo *port = IMediaDevice::GetPortIn(capture->GetCapturePort());
    if (port != nullptr) {
        virtualDeviceId = port->GetDeviceId();
    }
    if (source != nullptr) {
        ControlState old = source->ControlStatus();
        delete source;
        source = capture;
        if (old == CONTROL_RUNNING) {
            (void)source->Start();
        } else if (old == CONTROL_STOPPED) {
            (void)source->Start();
            (void)source->Stop();
        }
    } else {
        source = capture;
    }
    imageType = type;
    return 0;
}

// ---- VirtualImageManager --------------------------------------------------------------------

VirtualImageManager::VirtualImageManager() : MediaDevice(static_cast<int>(DEVICE_VIRTUAL_IN), "device_virtual")
{
    MediaConfigAddValueListener("MEDIACTRL.VIRTUALIMG.PATH", *this);
}

VirtualImageManager::~VirtualImageManager()
{
    MediaConfigRemoveListener(*this);
}

void *VirtualImageManager::Interfaces()
{
    return static_cast<IVirtualImageManager *>(this);
}

void VirtualImageManager::OnValueChange(std::string, std::string) {}

VirtualImageManager::VirtualPortEntry *VirtualImageManager::EntryOf(uint32_t deviceId)
{
    for (auto &entry : entries) {
        if (entry.first == deviceId) {
            return &entry.second;
        }
    }
    return nullptr;
}

void VirtualImageManager::OnRegisterMedia(const Parameters &)
{
    uint32_t count = 0;
    if (VyraVideoGetViCount(&count) != 0 || count > kMaxInputs) {
        VIRTUAL_LOG(ERROR, "OnRegisterMedia", "VyraVideoGetViCount failed.");
        return;
    }
    std::vector<VyraVideoInPortInfo> records(kMaxInputs, VyraVideoInPortInfo{});
    if (count != 0 && VyraVideoGetViPort(records.data(), count) != 0) {
        VIRTUAL_LOG(ERROR, "OnRegisterMedia", "VyraVideoGetViPort failed.");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoInPortInfo &record = records[i];
        if (record.portType != kVirtualPortType) {
            continue;
        }
        unsigned deviceId = MediaDevice::GenerateDeviceId(record.videoPort, static_cast<int>(kVirtualPortType));
        VirtualPortEntry fresh;
        fresh.videoPort = record.videoPort;
        fresh.width = record.width;
        fresh.height = record.height;
        VirtualPortEntry *known = EntryOf(deviceId);
        if (known != nullptr) {
            *known = fresh;
        } else {
            entries.emplace_back(deviceId, fresh);
        }
        deviceIdOfPort[record.videoPort] = deviceId;
        PortInfo *port = AddDevicePort(deviceId);
        if (port != nullptr) {
            port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<uintptr_t>(&record)));
        }
    }
    VIRTUAL_LOG(INFO, "OnRegisterMedia", "black_screen num=%d", static_cast<int>(entries.size()));
}

std::string VirtualImageManager::SerializeVideoInfo(uintptr_t value)
{
    const auto &record = *reinterpret_cast<const VyraVideoInPortInfo *>(value);
    MediaJson json;
    json["deviceName"] = MediaJson(std::string(record.portName, strnlen(record.portName, sizeof record.portName)));
    json["videoPort"] = MediaJson(record.videoPort);
    return json.ToStyledString();
}

void VirtualImageManager::OnDeregisterMedia()
{
    ClearController();
}

MediaControl *VirtualImageManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    auto *control = new (std::nothrow) VirtualImage(*this);
    if (control == nullptr) {
        VIRTUAL_LOG(ERROR, "CreateControl", "create controller failed.");
    }
    return control;
}

void VirtualImageManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    ClearControllerInfo(control);
    uint32_t deviceId = control.GetDeviceId();
    VirtualPortEntry *entry = EntryOf(deviceId);
    // The closing control may have left the media's list already: only the others count.
    size_t others = 0;
    for (IMediaControl *other : GetControllerByDeviceId(deviceId)) {
        others += other != &control ? 1 : 0;
    }
    if (others == 0 && entry != nullptr && !entry->free) {
        entry->free = true;
        entry->path = "<blank>";
    }
    delete &control;
}

void VirtualImageManager::onMediaLoad(Media &other)
{
    if (static_cast<uint32_t>(other.Type()) != DEVICE_UVC_OUT) {
        return;
    }
    RegisterVirtualControl(VIRTUAL_IMAGE_TRANSITION);
    RegisterVirtualControl(VIRTUAL_IMAGE_BYOM_OPS);
}

std::string VirtualImageManager::SerializeInfo(unsigned deviceId)
{
    if (GetDevicePortById(deviceId) == nullptr) {
        return "";
    }
    VirtualPortEntry *entry = EntryOf(deviceId);
    bool busy = false;
    for (IMediaControl *control : GetControllerByDeviceId(deviceId)) {
        busy = busy || (control != nullptr && control->ControlStatus() == IMediaControl::CONTROL_RUNNING);
    }
    MediaJson json;
    json["format"]["width"] = MediaJson(entry != nullptr ? entry->width : 0u);
    json["format"]["height"] = MediaJson(entry != nullptr ? entry->height : 0u);
    json["isBusy"] = MediaJson(busy);
    return json.ToStyledString();
}

void VirtualImageManager::OnControlStatusUpdate(unsigned controlId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    IMediaControl *control = GetControllerById(controlId);
    if (control == nullptr) {
        return;
    }
    uint32_t deviceId = control->GetDeviceId();
    bool busy = false;
    for (IMediaControl *other : GetControllerByDeviceId(deviceId)) {
        busy = busy || (other != nullptr && other->ControlStatus() == IMediaControl::CONTROL_RUNNING);
    }
    std::vector<MediaDeviceNotify *> observers;
    {
        std::lock_guard<std::recursive_mutex> subject(SubjectMutex());
        for (Observer<IMedia> *observer : GetObservers()) {
            if (observer != nullptr && observer->kind == MediaDeviceNotify::kDeviceKind) {
                observers.push_back(static_cast<MediaDeviceNotify *>(observer));
            }
        }
    }
    for (MediaDeviceNotify *observer : observers) {
        observer->OnAvailability(this, deviceId, busy ? 1 : 0);
    }
}

std::string VirtualImageManager::PrintDeviceInfo()
{
    std::string out;
    for (const auto &entry : entries) {
        char buffer[1024];
        int n = std::snprintf(buffer, sizeof buffer,
                              "name: %-20s\ndeviceId: 0x%-8x phyId: %-10u type: %-2d\nwidth:    %-4u height: %-4u\n",
                              entry.second.path.c_str(), entry.first, entry.second.videoPort,
                              static_cast<int>(entry.second.imageType), entry.second.width, entry.second.height);
        if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
            return "Get device Info failed!";
        }
        out += buffer;
    }
    return out;
}

std::vector<uint32_t> VirtualImageManager::GetStreamsBySourceDeviceId(uint32_t id)
{
    std::vector<uint32_t> streams;
    for (IMediaControl *control : GetController()) {
        IVirtualImage *image = VirtualOf(control);
        if (image == nullptr || image->GetSourceDeviceId() != id) {
            continue;
        }
        for (MediaStream *stream : static_cast<MediaControl *>(control)->GetOrignalStream()) {
            if (stream != nullptr) {
                streams.push_back(stream->StreamId());
            }
        }
    }
    return streams;
}

MediaControl *VirtualImageManager::GetVirtualControl(int32_t type)
{
    for (const auto &entry : entries) {
        if (entry.second.imageType == type && entry.second.control != nullptr) {
            return entry.second.control;
        }
    }
    return nullptr;
}

int32_t VirtualImageManager::GetImageTypeByDeviceId(uint32_t deviceId)
{
    VirtualPortEntry *entry = EntryOf(deviceId);
    return entry != nullptr ? entry->imageType : VIRTUAL_IMAGE_UNKNOWN;
}

int VirtualImageManager::VerifyImage(const char *path, const VyraVideoImageRequirement &requirement)
{
    return VyraVideoVerifyImage(path, &requirement);
}

void VirtualImageManager::ResolveImageType(VirtualImageRequest &request)
{
    if (request.imageType == VIRTUAL_IMAGE_UNKNOWN) {
        if (request.path.empty()) {
            return;
        }
        request.imageType = VIRTUAL_IMAGE_USER_SPECIFY;
        for (const VirtualPicture &p : kVirtualPictures) {
            if (p.file != nullptr && request.path.find(p.file) != std::string::npos) {
                request.imageType = p.type;
                break;
            }
        }
        return;
    }
    const char *file = FileOf(request.imageType);
    if (request.path.empty() && file != nullptr) {
        request.path = file;
    }
}

bool VirtualImageManager::IsImageTypeRegister(int32_t type)
{
    Media *uvc = IMedia::GetMedia(static_cast<int>(DEVICE_UVC_OUT));
    auto *device = uvc != nullptr && uvc->Interfaces() != nullptr ? dynamic_cast<UvcOutInterface *>(uvc) : nullptr;
    if (device == nullptr) {
        VIRTUAL_LOG(ERROR, "IsImageTypeRegister", "uvcinterface is null");
        return true;
    }
    if (device->IsMasterChip()) {
        return true;
    }
    return type == VIRTUAL_IMAGE_MUTED || type == VIRTUAL_IMAGE_BYOM_OPS;
}

void VirtualImageManager::RegisterImageInfo(const VirtualImageRequest &request)
{
    int32_t type = request.imageType;
    const char *file = FileOf(type);
    if (!IsImageTypeRegister(type) || file == nullptr) {
        return;
    }
    for (const auto &entry : entries) {
        if (entry.second.imageType == type) {
            return;
        }
    }
    long height = HeightInName(file);
    if (height < 0) {
        return;
    }
    for (auto &entry : entries) {
        VirtualPortEntry &e = entry.second;
        bool byom = type == VIRTUAL_IMAGE_BYOM_OPS && e.videoPort == kByomPort;
        bool fits = e.free && e.imageType == VIRTUAL_IMAGE_USER_SPECIFY &&
                    (type == VIRTUAL_IMAGE_BLACK || static_cast<long>(e.height) == height);
        if (!byom && !fits) {
            continue;
        }
        e.imageType = type;
        e.path = request.path;
        if (byom) {
            VIRTUAL_LOG(INFO, "RegisterImageInfo", "register image type[%d] success", static_cast<int>(type));
        } else {
            VIRTUAL_LOG(INFO, "RegisterImageInfo", "register image type[%d] %s success", static_cast<int>(type),
                        request.path.c_str());
        }
        return;
    }
    VIRTUAL_LOG(ERROR, "RegisterImageInfo", "register image info error, image path[%s]", request.path.c_str());
}

int VirtualImageManager::GetImageId(const VirtualImageRequest &request)
{
    for (auto &entry : entries) {
        VirtualPortEntry &e = entry.second;
        if (e.imageType != request.imageType) {
            continue;
        }
        bool own = request.imageType == VIRTUAL_IMAGE_USER_SPECIFY && e.path == request.path;
        if (!e.free && !own) {
            continue;
        }
        if (e.free && request.imageType == VIRTUAL_IMAGE_USER_SPECIFY) {
            e.free = false;
            e.path = request.path;
        }
        return static_cast<int>(e.videoPort);
    }
    VIRTUAL_LOG(ERROR, "GetImageId", "GetImageId error.");
    return -1;
}

int VirtualImageManager::SetVirtualImage(MediaControl *control, VirtualImageRequest &request)
{
    InvokeNote note(kFile, "SetVirtualImage", __LINE__, kNoteLimitMs);
    if (control == nullptr) {
        return -1;
    }
    auto *image = control->Interfaces() != nullptr ? dynamic_cast<VirtualImage *>(control) : nullptr;
    if (image == nullptr) {
        VIRTUAL_LOG(ERROR, "SetVirtualImage", "controller[%#x] get virtual interface error", control->GetControlId());
        return -1;
    }
    ResolveImageType(request);
    RegisterImageInfo(request);
    int port = GetImageId(request);
    if (port == -1) {
        VIRTUAL_LOG(ERROR, "SetVirtualImage", "get video port error, type[%d]", static_cast<int>(request.imageType));
        return -1;
    }
    std::unique_ptr<VideoCapture> capture(new (std::nothrow) VideoCapture(*this, static_cast<unsigned>(port)));
    if (capture == nullptr) {
        VIRTUAL_LOG(ERROR, "SetVirtualImage", "create virtual capture failed, videoPort[%u]",
                    static_cast<unsigned>(port));
        return -1;
    }
    (void)capture->OnCreate();
    if (VyraVideoSetVirtualViSrc(capture->GetCaptureId(), request.path.c_str()) != 0) {
        VIRTUAL_LOG(ERROR, "SetVirtualImage", "Set virtual in src failed, engNo:%u", capture->GetCaptureId());
        // Not installed: freed here, its engine input left for the next capture of the input.
        return -1;
    }
    return image->SetSource(request.imageType, capture.release());
}

void VirtualImageManager::RegisterVirtualControl(int32_t type)
{
    if (!IsImageTypeRegister(type)) {
        return;
    }
    MediaControl *control = OpenControlById(0);
    if (control == nullptr) {
        VIRTUAL_LOG(ERROR, "RegisterVirtualControl", "CreateControl fail, type %d", static_cast<int>(type));
        return;
    }
    VirtualImageRequest request;
    request.imageType = type;
    if (SetVirtualImage(control, request) != 0) {
        CloseControl(*control);
        VIRTUAL_LOG(ERROR, "RegisterVirtualControl", "SetVirtualImage fail, type %d", static_cast<int>(type));
        return;
    }
    VirtualPortEntry *entry = EntryOf(control->GetDeviceId());
    if (entry == nullptr) {
        entries.emplace_back(control->GetDeviceId(), VirtualPortEntry{});
        entry = &entries.back().second;
    }
    entry->control = control;
    (void)control->Start();
}

void VirtualImageManager::CloseVirtualControls()
{
    for (auto &entry : entries) {
        MediaControl *control = entry.second.control;
        if (control == nullptr) {
            continue;
        }
        (void)control->Stop();
        CloseControl(*control);
        entry.second.control = nullptr;
    }
}
