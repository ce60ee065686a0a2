// Media objects and the process-wide media registry. Everything the media-control framework
// manages (devices, codecs, channels, streams and a few internal service objects) is a media
// object identified by a 32-bit media type id: class in bits 24-27, kind in bits 16-23, low 16
// bits 0. A device id adds a device index in bits 8-15, a control id a sequence number 1 to 255
// in bits 0-7. The registry maps [class][kind] to the one object registered under it; it lives
// in this library only, so every plug-in sees the same one.
#ifndef MEDIA_H
#define MEDIA_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "libvyra_mediacontrol_Media_export.h"
#include "media_logger.h"
#include "media_observer.h"
#include "media_parameters.h"

class IMediaControl;
class IMediaDevice;
class MediaControl;
class Media;

enum MediaDeviceType : uint32_t {
    DEVICE_INVAILD = 0,
    DEVICE_CAMERA = 0x1010000,
    DEVICE_AI_OUT = 0x1020000,
    DEVICE_HDMI_IN = 0x1030000,
    DEVICE_HDMI_OUT = 0x1040000,
    DEVICE_SCREEN = 0x1050000,
    DEVICE_DISPLAY = 0x1060000,
    DEVICE_WB = 0x1070000,
    DEVICE_AI_IN = 0x1080000,
    DEVICE_TYPE_C = 0x1090000,
    DEVICE_OPS_IN = 0x10a0000,
    DEVICE_VIDEO_SOURCE = 0x10b0000,
    DEVICE_PRESENTATION_SOURCE = 0x10c0000,
    DEVICE_3RD_IN = 0x10d0000,
    DEVICE_MIC = 0x10e0000,
    DEVICE_SPEAKER = 0x10f0000,
    DEVICE_WALLPAPER = 0x1100000,
    DEVICE_ETPZ = 0x1110000,
    DEVICE_WIRLESS_IN = 0x1120000,
    DEVICE_VIRTUAL_IN = 0x1130000,
    DEVICE_TRANSFER = 0x1140000,
    DEVICE_UVC_OUT = 0x1150000,
    DEVICE_MUTEXC = 0x1160000,
    DEVICE_SCREEN_IN = 0x1170000,
    DEVICE_USB_IN = 0x1180000,
};

// The printable name of a device type; "UNKNOWN_DEVICE_TYPE" for any other value.
VYRA_MEDIACONTROL_MEDIA_API const char *MediaDeviceTypeName(uint32_t type);

namespace MediaInterface {

class VYRA_MEDIACONTROL_MEDIA_API Interface {
public:
    // The object's service interface, null when it has none.
    virtual void *Interfaces() = 0;
    // The object's device part, null for media that are no devices.
    virtual IMediaDevice *DeviceInterface();
    virtual ~Interface();
};

class VYRA_MEDIACONTROL_MEDIA_API AsInterface {
public:
    virtual ~AsInterface();
};

} // namespace MediaInterface

class VYRA_MEDIACONTROL_MEDIA_API IMedia : public MediaInterface::Interface {
public:
    enum MediaBroadcastEvent : int32_t {
        MEDIA_BOOT_EVENT = 0,
        MEDIA_RESOURCE_EVENT = 1,
        MEDIA_RESOURCE_UPDATE = 2,
        MEDIA_CAMERA_RESOURCE_UPDATE = 3,
    };

    virtual MediaControl *OpenControl(unsigned deviceId) = 0;
    virtual void CloseControl(IMediaControl &control) = 0;
    virtual int Type() = 0;
    virtual std::string Name() = 0;
    virtual std::vector<IMediaControl *> GetController() const = 0;
    virtual IMediaControl *GetControllerById(unsigned controlId) const = 0;
    virtual std::vector<IMediaControl *> GetControllerByDeviceId(unsigned deviceId) const = 0;
    virtual std::string PrintDeviceInfo() = 0;
    virtual void OnDeviceInitialized() = 0;

    // The object registered under the class and kind of id (lower bits ignored), or null.
    static Media *GetMedia(int type);
    static void BroadcastEvent(MediaBroadcastEvent event);
};

namespace MediaObserverInfo {

typedef int32_t PriorityLevel;

// Three fields; callers that write a fourth value drop it.
struct ObserverInfo {
    bool isFlex;
    PriorityLevel priority;
    uint32_t flexType;
};

} // namespace MediaObserverInfo

// The subject part of every media object: observers carry priorities, and GetObservers hands
// them out highest priority first.
class VYRA_MEDIACONTROL_MEDIA_API MediaSubject : public Subject<IMedia> {
public:
    struct Entry {
        MediaObserverInfo::ObserverInfo info;
        Observer<IMedia> *observer;
    };

    ~MediaSubject() override;
    // Sorts the observer list in place (stable, highest priority first) and returns it. The
    // sort and the information entries are guarded by the subject's mutex; a notifier that
    // copies the list while other threads attach holds SubjectMutex() around the call and the
    // copy.
    std::vector<Observer<IMedia> *> &GetObservers() override;

    void AddObserverInfo(Observer<IMedia> *observer, const MediaObserverInfo::ObserverInfo &info);
    void DelObserverInfo(Observer<IMedia> *observer);
    void ModifyFlexPriority(unsigned flexType, MediaObserverInfo::PriorityLevel level);
    std::vector<Entry> ObserverInfos() const
    {
        std::lock_guard<std::recursive_mutex> guard(const_cast<MediaSubject *>(this)->mutex);
        return observerInfos;
    }

private:
    std::vector<Entry> observerInfos;
};

class VYRA_MEDIACONTROL_MEDIA_API MediaNotify : public Observer<IMedia> {
public:
    // An observer that observes nothing yet (the server creates its observers at load).
    MediaNotify();
    // Attaches to media at once.
    explicit MediaNotify(IMedia &media);
    ~MediaNotify() override;

    void Listen(IMedia &media, MediaObserverInfo::ObserverInfo info);
    void Quit(IMedia &media);
};

class VYRA_MEDIACONTROL_MEDIA_API Media : public IMedia, public MediaSubject {
public:
    Media(int type, const std::string &name);
    ~Media() override;

    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override;
    MediaControl *OpenControl(unsigned deviceId) override;
    void CloseControl(IMediaControl &control) override;
    int Type() override;
    std::string Name() override;
    std::vector<IMediaControl *> GetController() const override;
    IMediaControl *GetControllerById(unsigned controlId) const override;
    std::vector<IMediaControl *> GetControllerByDeviceId(unsigned deviceId) const override;
    std::string PrintDeviceInfo() override;
    void OnDeviceInitialized() override;

    virtual void OnRegisterMedia(const Parameters &params);
    virtual void onMediaLoad(Media &other);
    virtual void onBootEvent();
    virtual void OnResourceEvent(IMedia::MediaBroadcastEvent event);
    virtual void OnResourceUpdate();
    virtual void OnResourceUpdate(MediaDeviceType type);
    virtual void OnDeregisterMedia();
    virtual MediaControl *CreateControl(unsigned deviceId);
    virtual void DestoryControl(MediaControl &control);
    virtual void OnControlStatusUpdate(unsigned controlId);

    MediaControl *OpenControlById(unsigned deviceId);
    // The next free control id for the device; 0 when all 255 sequence numbers are in use.
    unsigned GenerateId(unsigned deviceId);
    void ClearController();
    // Deregisters and deletes the object, or defers that until the last control closes.
    void Shutdown();
    std::recursive_mutex &GetLock();
    bool IsShutdownPending() const { return shutdownPending; }

    static Media *GetRegisterMedia(int type);
    static void RegisterMedia(Media &media, const Parameters &params);
    static void ForceRelease(int type);
    static void OnBroadcastEvent(IMedia::MediaBroadcastEvent event);

private:
    // Takes the registry's state before a plug-in loads, to undo a failed load.
    friend class MediaRegistrySnapshot;

    static void Deregister(unsigned type);
    template <typename F> static void ForEachRegistered(F &&visit);

    bool shutdownPending = false;
    std::recursive_mutex lock;
    int type;
    std::string name;
    std::vector<IMediaControl *> controls;
    uint32_t controlSequence = 0;

    static std::vector<std::vector<Media *>> registerMedia;
};

#endif
