// What the plug-ins of the server tests share: a control whose state follows start, stop,
// create and destroy, and the unloading of a registered type.
#ifndef SRVTEST_PLUGIN_COMMON_H
#define SRVTEST_PLUGIN_COMMON_H

#include <cstdint>
#include <functional>
#include <string>

#include "media_control.h"
#include "media_stream.h"
#include "video_capture_interface.h"

class SrvTestControl : public MediaControl {
public:
    explicit SrvTestControl(IMedia &media) : MediaControl(media, 8) {}
    int OnStart(MediaStream *) override
    {
        SetStatus(CONTROL_RUNNING);
        return 0;
    }
    int OnStop(MediaStream *) override
    {
        SetStatus(CONTROL_STOPPED);
        return 0;
    }
    int OnCreate() override
    {
        SetStatus(CONTROL_CREATED);
        return 0;
    }
    void OnDestroy() override { SetStatus(CONTROL_IDLE); }
    void SetParam(Parameters &) override {}
    std::string Print() override { return "test control " + MediaName() + "\n"; }
};

// A device parameter set: takes a JSON object and keeps its text; the owner's name is its
// plain text.
class SrvTestTextParams : public Parameters {
public:
    explicit SrvTestTextParams(std::string owner = "") : Parameters(std::move(owner)) {}
    int FromString(const std::string &value) override
    {
        if (value.empty() || value[0] != '{') {
            return -1;
        }
        text = value;
        return 0;
    }
    std::string ToString() override { return text; }
    std::string text;
};

// A video capture control that hands the adapt modes and capture sizes it is given to note,
// whose result it answers.
class SrvTestCapture : public SrvTestControl, public IVideoCapture {
public:
    SrvTestCapture(IMedia &media, std::function<int(const std::string &)> note)
        : SrvTestControl(media), note_(std::move(note))
    {
    }
    void *Interfaces() override { return static_cast<IVideoCapture *>(this); }
    int SetAdaptMode(uint32_t mode) override { return note_("adapt " + std::to_string(mode)); }
    int SetCaptureResolution(uint32_t width, uint32_t height) override
    {
        return note_("resolution " + std::to_string(width) + "x" + std::to_string(height));
    }
    uint32_t GetCaptureId() override { return 0; }
    uint32_t GetCapturePort() override { return 0; }
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    int Snapshot(uint32_t, const SnapshotFormat &) override { return 0; }
    int FullSnapshot(uint32_t, uint32_t) override { return 0; }
    uint32_t GetWidth() override { return 0; }
    uint32_t GetHeight() override { return 0; }
    void OnUpdateSource() override {}
    int SetColorSpace(uint32_t) override { return 0; }
    uint32_t GetColorSpace() override { return 0; }
    int SelectViPort(uint32_t) override { return 0; }
    int CreateOverlayQueue(unsigned &, unsigned &, unsigned) override { return 0; }
    int SetOverlayVirtualBackgroundParam(unsigned, const char *) override { return 0; }
    int SetOverlayWatermarkParam(unsigned, const char *) override { return 0; }
    int SetOverlaySiteNameParam(unsigned, const char *, bool) override { return 0; }
    int DestoryOverlayQueue(unsigned) override { return 0; }
    int EnableOverlayQueue(unsigned, bool) override { return 0; }
    void FreezeOverlayQueue(bool) override {}
    void UpdateParamWithConfig() override {}
    int SetCameraQueueid(uint32_t queueId) override { return note_("camqueue " + std::to_string(queueId)); }
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    int GetChrStatistics(VideoCaptureChrStatistics &) override { return -1; }
    int SetOverlayBannerParam(unsigned, const MediaJson &) override { return 0; }

private:
    std::function<int(const std::string &)> note_;
};

// Shuts down the stream group or the media object registered under type.
inline void SrvTestUnloadType(uint32_t type)
{
    if ((type >> 24) == 4) {
        MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(type));
        if (group != nullptr) {
            group->Shutdown();
        }
        return;
    }
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr && media->Type() == static_cast<int>(type)) {
        media->Shutdown();
    }
}

#endif
