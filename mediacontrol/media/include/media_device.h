// Devices and their ports. A device media object owns one or more ports, each described by a
// PortInfo record filled from the JSON description that the video or audio engine provides.
// Every port of every device is also entered into one process-wide port registry, through
// which the media-control server resolves device ids and video ports.
#ifndef MEDIA_DEVICE_H
#define MEDIA_DEVICE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libvyra_mediacontrol_Media_export.h"
#include "media.h"
#include "media_config.h"
#include "media_control.h"

class MediaJson;

struct MediaResolution {
    uint32_t width;
    uint32_t height;
    uint32_t extra;
    bool isProgressive;
};

class VYRA_MEDIACONTROL_MEDIA_API PortInfo {
public:
    enum LinkState : int32_t { LINK_DOWN = 0, LINK_UP = 1 };
    enum StreamType : int32_t { STREAM_TYPE_DEFAULT = 3 };
    enum PortLocation : int32_t { PORT_LOCATION_DEFAULT = 4 };
    enum StreamState : int32_t { STREAM_STATE_NONE = 0 };
    enum ConfigType : int32_t { CONFIG_TYPE_COUNT = 10 };

    struct CtrlCapability {
        std::string paramName;
        std::string option;
        uint32_t defaultValue;
    };
    struct CamCtrlPortCap {
        uint32_t portId;
        int32_t camCtrlType;
        std::string portName;
    };
    struct UsbDeviceInfo {
        int32_t vid;
        int32_t pid;
        int32_t bcdDevice;
        std::string manufacture;
        std::string product;
        std::string serialNumber;
    };
    struct ConfigEntry {
        std::string key;
        int32_t value;
    };

    explicit PortInfo(unsigned deviceId);

    // Applies every key of a port description that is present; absent keys keep their fields.
    void UpdateDeviceInfo(const std::string &json);

    void DeserializeGeneralInfo(const MediaJson &json);
    void DeserializeLinkState(const MediaJson &json);
    void DeserializeFormat(const MediaJson &json);
    void DeserializeStreamType(const MediaJson &json);
    void DeserializeMutexGroup(const MediaJson &json);
    void DeserializeCapability(const MediaJson &json);
    void DeserializeCtrlCapability(const MediaJson &json);
    void DeserializeCamCapability(const MediaJson &json);
    void DeserializeIsSupportGUI(const MediaJson &json);
    void DeserializeDisplayCap(const MediaJson &json);
    void DeserializeIsSupportDestroyHWC(const MediaJson &json);
    void DeserializePtzfCap(const MediaJson &json);
    void DeserializeIsSupportCursorCaptrue(const MediaJson &json);
    void DeserializeVideoPortType(const MediaJson &json);
    void DeserializePortLocation(const MediaJson &json);
    void DeserializeTifInfo(const MediaJson &json);
    void DeserializeCameraId(const MediaJson &json);
    void DeserializeUsbDevInfo(const MediaJson &json);
    void DeserializeExtendDisplay(const MediaJson &json);
    void DeserializeColorSpace(const MediaJson &json);

    uint32_t GetDeviceType() const { return deviceType; }
    uint32_t GetVideoPort() const { return videoPort; }
    uint32_t GetDeviceId() const { return deviceId; }
    bool IsSlavePort() const { return slavePort; }
    uint32_t GetPCIEPort() const { return pcieport; }
    bool IsNeedNotify() const { return needNotify; }
    void SetIsOutput(bool value) { isOutput = value; }
    bool IsOutPutPort() const { return isOutput; }
    void SetLinkState(LinkState value) { linkState = value; }
    LinkState GetLinkState() const { return linkState; }
    void SetFormat(const MediaResolution &value, uint32_t frameRate)
    {
        format = value;
        fps = frameRate;
    }
    std::pair<MediaResolution, uint32_t> GetFormat() const { return {format, fps}; }
    void SetPosition(uint32_t x, uint32_t y) { position = {x, y}; }
    std::pair<uint32_t, uint32_t> GetPosition() const { return position; }
    std::string GetDeviceName() const { return deviceName; }
    void SetStreamType(StreamType value) { streamType = value; }
    StreamType GetStreamType() const { return streamType; }
    void SetGroupId(uint32_t value) { groupId = value; }
    uint32_t GetGroupId() const { return groupId; }
    void SetColorSpace(int32_t value) { colorSpace = value; }
    int32_t GetColorSpace() const { return colorSpace; }
    std::vector<std::pair<MediaResolution, uint32_t>> GetCapability() const { return capability; }
    std::vector<CtrlCapability> GetCtrlCapability() const { return ctrlCapability; }
    uint32_t GetCtrlParamType() const { return ctrlParamType; }
    uint32_t GetCtrlParamNum() const { return ctrlParamNum; }
    uint32_t GetCamCtrlPortNum() const { return camCtrlPortNum; }
    int32_t GetCamCtrlPortType() const { return camCtrlPortType; }
    std::vector<CamCtrlPortCap> GetCamCtrlPortCap() const { return camCtrlPortCap; }
    void SetPtzfCap(uint32_t value) { ptzfCap = value; }
    uint32_t GetPtzfCap() const { return ptzfCap; }
    bool GetSupportOpenness() const { return supportOpenness; }
    void RegisterController(IMediaControl *control) { controller = control; }
    void DeRegisterController() { controller = nullptr; }
    IMediaControl *GetController() const { return controller; }
    std::string GetGroupName() const { return groupName; }
    void SetConfigKey(ConfigType type, std::string key);
    void SetConfigValue(ConfigType type, int value);
    ConfigEntry GetConfigValueKey(ConfigType type) const;
    // Setting stores s only while no state is set; clearing removes exactly the bits of s.
    void SetStreamState(StreamState s, bool set);
    StreamState GetStreamState() const { return streamState; }
    void SetMutexGroupId(uint32_t value) { mutexGroupId = value; }
    uint32_t GetMutexGroupId() const { return mutexGroupId; }
    void SetLogicLinkState(int32_t value) { logicLinkState = value; }
    int32_t GetLogicLinkState() const { return logicLinkState; }
    void SetIsSupportGUI(bool value) { isSupportGUI = value; }
    bool GetIsSupportGUI() const { return isSupportGUI; }
    void SetVoDisplayCap(uint32_t value) { voDisplayCap = value; }
    uint32_t GetVoDisplayCap() const { return voDisplayCap; }
    void SetVirtualFormat(const MediaResolution &value) { virtualFormat = value; }
    MediaResolution GetVirtualFormat() const { return virtualFormat; }
    void SetIsSupportDestroyHWC(bool value) { isSupportDestroyHWC = value; }
    bool GetIsSupportDestroyHWC() const { return isSupportDestroyHWC; }
    bool GetIsSupportDisable() const { return isSupportDisable; }
    void Enable(bool value) { isEnable = value; }
    bool GetIsEnable() const { return isEnable; }
    uint32_t GetCameraDeviceType() const { return cameraDeviceType; }
    void SetScreenId(uint32_t value) { screenId = value; }
    uint32_t GetScreenId() const { return screenId; }
    void SetCamModuleType(uint32_t value) { camModuleType = value; }
    uint32_t GetCamModuleType() const { return camModuleType; }
    void SetIsSupportCursorCaptrueCap(unsigned value) { isSupportCursorCaptrue = value != 0; }
    bool GetIsSupportCursorCaptrue() const { return isSupportCursorCaptrue; }
    void SetEngineNo(uint32_t value) { engineNo = value; }
    uint32_t GetEngineNo() const { return engineNo; }
    void SetIsSupportPrivacyCover(bool value) { isSupportPrivacyCover = value; }
    bool GetIsSupportPrivacyCover() const { return isSupportPrivacyCover; }
    void SetVideoPortType(uint32_t value) { videoPortType = value; }
    uint32_t GetVideoPortType() const { return videoPortType; }
    void SetProtLocation(PortLocation value) { portLocation = value; }
    PortLocation GetProtLocation() const { return portLocation; }
    void SetTifInputId(const std::string &value) { tifInputId = value; }
    std::string GetTifInputId() const { return tifInputId; }
    void SetTifPortId(uint32_t value) { tifPortId = value; }
    uint32_t GetTifPortId() const { return tifPortId; }
    void SetCameraId(int32_t value) { cameraId = value; }
    int32_t GetCameraId() const { return cameraId; }
    UsbDeviceInfo GetUsbDeviceInfo() const { return usbDeviceInfo; }
    void SetExtendDisplay(bool value) { isSupportExtendDisplay = value; }
    bool GetExtendDisplay() const { return isSupportExtendDisplay; }

private:
    uint32_t deviceType;
    uint32_t videoPort = 0xFFFFFFFF;
    uint32_t deviceId;
    bool slavePort = false;
    uint32_t pcieport = 0;
    bool needNotify = true;
    bool isOutput = false;
    LinkState linkState = LINK_DOWN;
    MediaResolution format{0, 0, 0, true};
    std::pair<uint32_t, uint32_t> position{0, 0};
    uint32_t fps = 0;
    std::string deviceName;
    StreamType streamType = STREAM_TYPE_DEFAULT;
    uint32_t groupId = 0;
    int32_t colorSpace = 0;
    std::vector<std::pair<MediaResolution, uint32_t>> capability;
    std::vector<CtrlCapability> ctrlCapability;
    uint32_t ctrlParamType = 0;
    uint32_t ctrlParamNum = 0;
    uint32_t camCtrlPortNum = 0;
    int32_t camCtrlPortType = 0;
    std::vector<CamCtrlPortCap> camCtrlPortCap;
    uint32_t ptzfCap = 0;
    bool supportOpenness = false;
    IMediaControl *controller = nullptr;
    std::string groupName;
    ConfigEntry configEntries[CONFIG_TYPE_COUNT] = {};
    StreamState streamState = STREAM_STATE_NONE;
    uint32_t mutexGroupId = 0;
    int32_t logicLinkState = 1;
    bool isSupportGUI = false;
    uint32_t voDisplayCap = 0;
    MediaResolution virtualFormat{0, 0, 0, true};
    bool isSupportDestroyHWC = false;
    bool isSupportDisable = false;
    bool isEnable = true;
    uint32_t cameraDeviceType = 0;
    uint32_t screenId = 0xFFFFFFFF;
    uint32_t camModuleType = 0;
    bool isSupportCursorCaptrue = false;
    uint32_t engineNo = 0xFFFFFFFF;
    bool isSupportPrivacyCover = false;
    uint32_t videoPortType = 0;
    PortLocation portLocation = PORT_LOCATION_DEFAULT;
    std::string tifInputId;
    uint32_t tifPortId = 0;
    int32_t cameraId = 0;
    UsbDeviceInfo usbDeviceInfo{0, 0, 0, "", "", ""};
    bool isSupportExtendDisplay = false;
};

class VYRA_MEDIACONTROL_MEDIA_API IMediaDevice : public MediaInterface::AsInterface {
public:
    ~IMediaDevice() override;
    virtual std::vector<PortInfo *> GetDevicePort() const = 0;
    virtual PortInfo *GetDevicePortById(unsigned deviceId) const = 0;
    virtual PortInfo *GetDevicePortByVideo(unsigned videoPort) const = 0;
    virtual void RefreshInfo() = 0;
    // value: the address of the event's record (pointer-wide).
    virtual void RecvPluginEvent(uintptr_t value) = 0;
    virtual void RecvResolutionEvent(uintptr_t value) = 0;
    virtual void OnRecvErrorEvent(unsigned deviceId, unsigned code) = 0;
    virtual std::string SerializeInfo() = 0;
    virtual std::string SerializeInfo(unsigned deviceId) = 0;
    virtual std::string SerializePluginNotifyInfo(unsigned port) = 0;
    virtual std::string SerializeResolutionNotifyInfo(unsigned port) = 0;
    virtual void OnChipInitialized() = 0;

    static PortInfo *GetDeviceInfo(unsigned deviceId);
    static PortInfo *GetPortIn(unsigned videoPort);
    static PortInfo *GetPortOut(unsigned videoPort);
};

class VYRA_MEDIACONTROL_MEDIA_API MediaDevice : public Media, public IMediaDevice, public ConfigListener {
public:
    // The video port found for a key that names none.
    static constexpr int kNoVideoPort = -1;

    MediaDevice(int type, const std::string &name);
    // Leaves the configuration registry before the ports go: the server task may be delivering
    // a change to this device meanwhile, and the removal waits for that delivery to end. A
    // derived device whose hooks use its own members removes itself the same way
    // (MediaConfigRemoveListener(*this)) first thing in its own destructor, before those
    // members go.
    ~MediaDevice() override;

    IMediaDevice *DeviceInterface() override;
    std::string PrintDeviceInfo() override;

    std::vector<PortInfo *> GetDevicePort() const override;
    PortInfo *GetDevicePortById(unsigned deviceId) const override;
    PortInfo *GetDevicePortByVideo(unsigned videoPort) const override;
    void RefreshInfo() override;
    void RecvPluginEvent(uintptr_t value) override;
    void RecvResolutionEvent(uintptr_t value) override;
    std::string SerializeInfo(unsigned deviceId) override;
    std::string SerializeInfo() override;
    void OnChipInitialized() override;
    void OnRecvErrorEvent(unsigned deviceId, unsigned code) override;
    // value: the address of a record of the device plug-in, as the events carry it.
    virtual std::string SerializeVideoInfo(uintptr_t value);
    virtual std::string SerializePluginInfo(uintptr_t value);
    virtual std::string SerializeResolutionInfo(uintptr_t value);
    std::string SerializePluginNotifyInfo(unsigned port) override;
    std::string SerializeResolutionNotifyInfo(unsigned port) override;
    virtual void NotifyPluginEvent(PortInfo &port);
    virtual void NotifyResolutionEvent(PortInfo &port);
    virtual void OnConfigNotify(PortInfo &port, int changes);
    virtual void OnPluginEvent(PortInfo &port);
    virtual void OnResolutionEvent(PortInfo &port);
    virtual void InitConfigKey(PortInfo &port);
    void OnValueChange(std::string key, std::string value) override;
    void OnMultiValueChange(std::vector<std::pair<std::string, std::string>> changes) override;
    // The video port a configuration key names; kNoVideoPort (-1) when it names none.
    virtual int GetConfigVideoPort(std::string key);
    virtual void ParseConfigKey(PortInfo &port, const std::string &key, int &changes);
    virtual void UpdateConfigValue(PortInfo &port);
    virtual void InitDevice();
    virtual unsigned GenerateDeviceId(unsigned index, int unused);
    virtual bool IsVideoTypeMatch(int type);

    PortInfo *AddDevicePort(unsigned deviceId);
    PortInfo *GetDevicePort(const std::string &json) const;
    static unsigned DeserializeVideoPort(const std::string &json);
    void ClearControllerInfo(MediaControl &control);
    // The physical port 0-15 of a video input (output) key, or -1 with the reason logged.
    int GetConfigViVideoPort(const std::string &key);
    int GetConfigVoVideoPort(const std::string &key);

    static PortInfo *GetRegisterDeviceInfo(unsigned deviceId);
    static PortInfo *GetRegisterPortIn(unsigned videoPort);
    static PortInfo *GetRegisterPortOut(unsigned videoPort);

protected:
    uint8_t ioType = 0;

private:
    // The port of a configuration key, or null with the failure logged.
    PortInfo *ConfigPort(const std::string &key);

    std::vector<PortInfo *> ports;

    static std::vector<PortInfo *> g_RegisterInfo;
};

// Parses the physical port after prefix in key (the prefix itself is not compared); -1 when the
// key is shorter than the prefix or the port lies outside 0-15, with the reason logged under
// function.
VYRA_MEDIACONTROL_MEDIA_API int MediaParseConfigVideoPort(const std::string &key, const std::string &prefix,
                                                          const char *function);

#endif
