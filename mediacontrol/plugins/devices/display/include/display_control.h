// The control of one video output port: it opens the port's output engine, keeps the engine's
// output parameters, and composes what the engine shows from the views of its parameter group,
// asking each view's source control (a capture, a virtual image, a video or presentation source,
// a video decoder) for its engine-side numbers.
#ifndef DISPLAY_CONTROL_H
#define DISPLAY_CONTROL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "display_control_interface.h"
#include "display_param_group.h"
#include "libvyra_mediacontrol_device_display_export.h"
#include "media_control.h"
#include "vyra_video_interface.h"

class VYRA_MEDIACONTROL_DEVICE_DISPLAY_API DisplayControl : public IDisplayControl, public MediaControl {
public:
    // group: the views of this display, not owned; null when none could be made, in which case
    // every view and submission operation fails (-1, or an empty answer).
    DisplayControl(IMedia &media, uint32_t phyPort, DisplayParamGroup *group);
    ~DisplayControl() override;

    uint32_t RequestParamId() override;
    bool IsParamIdValid(uint32_t paramId) override;
    int SetParam(uint32_t paramId, const DisplayViewParam &view) override;
    // The stored view, or a view with the defaults; valid until the next call.
    const DisplayViewParam *GetParam(uint32_t paramId) override;
    void FreeParamId(uint32_t paramId) override;
    int SubmitDisplay() override;
    int FreezeDisplay(bool freeze) override;
    int ClearDisplay() override;
    int ClearDisplay(uint32_t capHandle) override;
    int SetFormat(const DisplayFormat &format) override;
    int SetScaleMode(uint32_t mode) override;
    int GetCurrentFormat(DisplayFormat &format) override;
    uint32_t GetEngine() override;
    uint32_t GetPhyPort() override;
    uint64_t GetVirtualFormat() override;
    void SetIsSupportMemc(bool support) override;
    bool IsSupportMemc() override;
    void EnableHalfScreen(bool enable) override;
    void EnableByomSr(bool enable) override;
    bool IsSupportMemc(uint32_t controlId) override;

    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    std::unique_ptr<Parameters> GetParam() override;
    void *Interfaces() override;

    virtual int GetVideoViewParam(DisplayViewParam &view, VyraVideoSubPicFullParam &subPic);
    virtual bool IsFullScreen(const DisplayRect &rect);
    virtual int TriggerSubmit(const VyraVideoOutMultiPic &multiPic);
    virtual int CalScaleParam(const DisplayViewParam &in, DisplayViewParam &out);

    void ClearDisplayParam();
    bool CheckStartState();
    void UpdateVoParam(VyraVideoOutPortParam &param);
    int GetUserDisplayParam(VyraVideoOutMultiPic &multiPic);
    bool IsNeedDisplay(uint32_t paramId);
    int GetControlParam(MediaControl &control, VyraVideoSubPicFullParam &subPic, const DisplayViewParam &view);
    int GetVideoSourceParam(MediaControl &control, VyraVideoSubPicFullParam &subPic);
    int GetPresentationSourceParam(MediaControl &control, VyraVideoSubPicFullParam &subPic);
    int GetVirtualImageParam(MediaControl &control, VyraVideoSubPicFullParam &subPic);
    int GetVideoCaptureParam(MediaControl &control, VyraVideoSubPicFullParam &subPic);
    int GetVideoDecParam(MediaControl &control, VyraVideoSubPicFullParam &subPic, const DisplayViewParam &view);
    int GetVideoCaptureId(uint32_t capHandle, uint32_t &captureId);
    bool IsSurfaceSizeSupportMemc(const DisplayRect &rect);
    void PrintVideoDisplayViewsParam(const VyraVideoOutMultiPic &multiPic);
    void PrintDisplayParams();
    int FillInputSource(VyraVideoOutMultiPic &multiPic, uint32_t sourceNo);

    static uint32_t GetVideoShowMode(uint32_t mode);
    static uint32_t GetVideoRotationAngle(uint32_t angle);
    static uint32_t GetVideoColorSpace(uint32_t colorSpace);
    static void SetVideoRect(const DisplayRect &rect, uint32_t base[4]);
    static MediaControl *GetController(const DisplayViewParam &view);
    static bool ComparePriority(const DisplayViewParam &a, const DisplayViewParam &b);
    static bool IsSameView(const DisplayViewParam &a, const DisplayViewParam &b);
    static DisplayFormat CalcMaxFormat(const std::vector<DisplayFormat> &formats);

    // The sub-picture of entry index of a multi-picture record.
    static VyraVideoSubPicFullParam ReadEntry(const VyraVideoOutMultiPic &multiPic, uint32_t index);
    static void WriteEntry(VyraVideoOutMultiPic &multiPic, uint32_t index, const VyraVideoSubPicFullParam &subPic);

protected:
    // The port of this control's device, or null.
    PortInfo *Port();
    VyraVideoOutPortParam &VoParam() { return voParam; }
    int32_t EngineNo() const { return engineNo; }
    DisplayParamGroup *Group() { return paramGroup; }

private:
    uint32_t phyPort;
    int32_t engineNo = -1;
    VyraVideoOutPortParam voParam{};
    DisplayParamGroup *paramGroup;
    bool supportMemc = false;
    bool frozen = false;
    DisplayViewParam answered;
};

#endif
