// The virtual image device: the video engine's virtual inputs, which play a still picture file
// instead of a live signal, as ports of one device media. A stream that must show a placeholder
// picture (one of the device's picture table or a file the caller names) opens a virtual image
// control, which wraps a capture of the input that plays the picture.
#ifndef VIRTUAL_IMAGE_MANAGER_H
#define VIRTUAL_IMAGE_MANAGER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media_device.h"
#include "video_capture.h"
#include "virtual_image_interface.h"

enum VirtualImageType : int32_t {
    VIRTUAL_IMAGE_BLACK = 0,
    VIRTUAL_IMAGE_COLOR = 1,
    VIRTUAL_IMAGE_MUTED = 2,
    VIRTUAL_IMAGE_DISCONNECTED = 3,
    VIRTUAL_IMAGE_OPS_DISCONNECTED = 4,
    VIRTUAL_IMAGE_USER_SPECIFY = 5,
    VIRTUAL_IMAGE_BYOM_OPS = 6,
    VIRTUAL_IMAGE_TRANSITION = 7,
    VIRTUAL_IMAGE_AUDIO_REMOTE = 8,
    VIRTUAL_IMAGE_UNKNOWN = 9,
};

// The name text of a picture type; "UNKNOWN" for any value not in the table.
const char *VirtualImageTypeName(int32_t type);

class VirtualImage : public IVirtualImage, public MediaControl {
public:
    explicit VirtualImage(IMedia &media);
    ~VirtualImage() override;

    uint32_t GetSourceDeviceId() override;
    void SetSourceDeviceId(uint32_t id) override;
    int32_t GetImageType() override;
    int SetVirtualImage(const VirtualImageRequest &request) override;
    MediaControl *GetSource() override;

    int OnCreate() override;
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    int CreateQueue(unsigned &queueId) override;
    using MediaControl::CreateQueue;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    using MediaControl::ConnectQueue;
    uint32_t GetDeviceId() const override;
    std::string Print() override;
    void *Interfaces() override;

    // Installs capture (owned from now on) in place of the old one, brought to the old one's state.
    int SetSource(int32_t type, VideoCapture *capture);

private:
    uint32_t virtualDeviceId = 0xFFFFFFFFu;
    VideoCapture *source = nullptr;
    int32_t imageType = VIRTUAL_IMAGE_UNKNOWN;
    uint32_t sourceDeviceId = 0xFFFFFFFFu;
};

class VirtualImageManager : public IVirtualImageManager, public MediaDevice {
public:
    struct VirtualPortEntry {
        bool free = true;
        uint32_t videoPort = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        int32_t imageType = VIRTUAL_IMAGE_USER_SPECIFY;
        std::string path = "<blank>";
        std::string spare;
        MediaControl *control = nullptr;
    };

    VirtualImageManager();
    ~VirtualImageManager() override;

    int SetVirtualImage(MediaControl *control, VirtualImageRequest &request) override;
    std::vector<uint32_t> GetStreamsBySourceDeviceId(uint32_t id) override;
    MediaControl *GetVirtualControl(int32_t type) override;
    int32_t GetImageTypeByDeviceId(uint32_t deviceId) override;
    int VerifyImage(const char *path, const VyraVideoImageRequirement &requirement) override;

    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnRegisterMedia(const Parameters &params) override;
    std::string SerializeVideoInfo(uintptr_t value) override;
    void OnDeregisterMedia() override;
    void onMediaLoad(Media &other) override;
    std::string SerializeInfo(unsigned deviceId) override;
    using MediaDevice::SerializeInfo;
    void OnControlStatusUpdate(unsigned controlId) override;
    void *Interfaces() override;
    std::string PrintDeviceInfo() override;
    void OnValueChange(std::string key, std::string value) override;

    void CloseVirtualControls();
    void ResolveImageType(VirtualImageRequest &request);
    bool IsImageTypeRegister(int32_t type);
    void RegisterImageInfo(const VirtualImageRequest &request);
    int GetImageId(const VirtualImageRequest &request);
    void RegisterVirtualControl(int32_t type);
    // The entries in registration order.
    const std::vector<std::pair<uint32_t, VirtualPortEntry>> &Entries() const { return entries; }

private:
    VirtualPortEntry *EntryOf(uint32_t deviceId);

    // Kept in registration order: the order decides which of several fitting inputs a picture
    // type takes.
    std::vector<std::pair<uint32_t, VirtualPortEntry>> entries;
    std::map<uint32_t, uint32_t> deviceIdOfPort;
};

#endif
