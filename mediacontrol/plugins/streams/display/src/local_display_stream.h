// The local display stream: one local video input of the device shown in display views on the
// device's own display, with the input's audio played locally; it switches its source, keeps
// a short history of earlier sources, follows one camera-like port in camera preview (with a
// placeholder picture from the virtual input while that port is the current video source or
// unplugged) and runs the JSON commands of the server: snapshot, camera preview and the notice
// of the application shown.
#ifndef LOCAL_DISPLAY_STREAM_H
#define LOCAL_DISPLAY_STREAM_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "display_control_interface.h"
#include "media_config.h"
#include "media_device_notify.h"
#include "media_json.h"
#include "media_stream.h"
#include "video_capture_interface.h"
#include "video_capture_notify.h"

constexpr uint32_t kStreamLocalDisplay = 0x41a0000;

// One JSON command of the server's clients, as read from its text.
struct LocalDisplayCommand {
    enum Kind { NONE, SNAPSHOT, CAMERA_PREVIEW, NOTICE, UNKNOWN };
    Kind kind = NONE;
    std::string cmd;
    // "snapshot": the members or their defaults.
    uint32_t queueId = 0;
    int32_t format = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    // "cameraPreview": whether "operation" is "addListenPort".
    bool addListenPort = false;
    // The application notice (both members present).
    std::string packageName;
    std::string className;
};

// Reads a command: -1 when the text is no JSON; 0 with the command otherwise.
int LocalDisplayParseCommand(const std::string &text, LocalDisplayCommand &command);

class LocalDisplayStream : public MediaStream, public VideoCaptureNotify, public MediaDeviceNotify, public ConfigListener {
public:
    LocalDisplayStream(MediaStreamGroup &group, unsigned streamId);
    ~LocalDisplayStream() override;

    int Start() override;
    void Suspend() override;
    int Stop() override;
    int Release() override;
    int SetParameters(Parameters &params) override;
    int UpdateSource(unsigned id) override;
    std::vector<unsigned> GetSourceHistory() const override;
    int StartPreview(Parameters &params) override;
    int SetDisplayParam(Parameters &params) override;
    int EraseDisplayParam(unsigned long long surface) override;
    int StopPreview() override;
    std::string PrintStream() override;

    // The video input's notice of a changed source (the input's SourceUpdate).
    void RecvUpdateSource(MediaControl &control, unsigned updateType) override;
    // A video input asks the stream observers for a fresh frame.
    void RecvFrashFrameRequest(MediaControl &control);
    void OnValueChange(std::string key, std::string value) override;
    void OnSourceChange(IMedia *media, uint32_t oldId, uint32_t newId) override;
    void OnDevResolution(IMedia *media, uint32_t deviceId, const MediaResolution &resolution, uint32_t fps) override;
    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t state) override;

    int CreateController(unsigned deviceId);
    int CreateControllerFromSource(int sourceType);
    void SetAudioLocalPlay(bool play);
    int OnSnapshot(const LocalDisplayCommand &command);
    int Snapshot(uint32_t queueId, const SnapshotFormat &request);
    int OnCameraPreview(const LocalDisplayCommand &command);
    void InitCameraPreview();
    int AddListenPort(uint32_t deviceId);
    int RefreshCameraPreview(uint32_t deviceId);
    MediaControl *GetPreviewControl(uint32_t deviceId);
    MediaControl *GetPhyPortControl(uint32_t deviceId);
    MediaControl *GetVirtualInControl(uint32_t deviceId);
    void UpdateDisplay(uint32_t deviceId);
    void UpdateCameraPreviewSource(uint32_t id);
    void UpdateDisplayByCameraState();
    void OnVideoSourceChange(uint32_t oldId, uint32_t newId);
    void StopCameraPreview();
    void QuitListenPort(uint32_t type);
    uint32_t GetLinkState(uint32_t deviceId);

private:
    struct DisplayRecord {
        uint32_t paramId;
        DisplayViewParam view;
    };

    int SourceUpdate(MediaControl &control, unsigned updateType);
    static uint32_t GetDeviceIdByType(uint32_t type);
    bool GetDevicePortIsVideoSource(uint32_t deviceId);
    int GetVideoPortByDeviceId(uint32_t deviceId);
    IDisplayControl *GetDisplayInterface();
    void AddDisplayParam(Parameters &params);
    int SetPreviewParam();
    void ResizeDisplayParam(DisplayRect &rect);
    void RefreshDisplay();
    void RefreshAudioPlay(MediaControl &control, unsigned updateType);
    void PreviewStatusNotify(bool on);
    void UpdateMotionFluencyDisplayMode();
    void OnMinipcModeChange(int value);
    void SubscribePortMedia(uint32_t type);
    void QuitPortMedia(uint32_t type);
    void AppendHistory(uint32_t deviceId);

    // Written on the media-event and configuration threads as well as on the request task:
    // these are atomic, the history and the display records are under the observer lock.
    std::atomic<bool> displayApplied{false};
    std::atomic<bool> cameraPreview{false};
    std::atomic<uint32_t> m_previewDeviceId{0xFFFFFFFFu};
    std::atomic<uint32_t> previewLinkState{0};
    std::atomic<int32_t> videoSourceState{0};
    std::vector<DisplayRecord> records;
    std::atomic<uint32_t> localPlayPort{0xFFFFFFFFu};
    std::atomic<int32_t> motionFluency{0};
};

#endif
