// The display control of an output port fed through a pair of the video engine's virtual ports:
// the composed picture goes to a second output engine (the virtual out), and a virtual input
// engine (the virtual in) feeds the port's own output engine with one full-size picture. The
// library builds it for a device whose output is a slave of an HDMI input; it is not exported.
#ifndef SLAVE_DISPLAY_CONTROL_H
#define SLAVE_DISPLAY_CONTROL_H

#include <cstdint>

#include "display_control.h"

class SlaveDisplayControl : public DisplayControl {
public:
    SlaveDisplayControl(IMedia &media, uint32_t phyPort, DisplayParamGroup *group);
    ~SlaveDisplayControl() override;

    int ClearDisplay() override;
    using DisplayControl::ClearDisplay;
    int SetFormat(const DisplayFormat &format) override;
    int SetScaleMode(uint32_t mode) override;
    void EnableHalfScreen(bool enable) override;
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    int GetVideoViewParam(DisplayViewParam &view, VyraVideoSubPicFullParam &subPic) override;
    bool IsFullScreen(const DisplayRect &rect) override;
    int TriggerSubmit(const VyraVideoOutMultiPic &multiPic) override;
    int CalScaleParam(const DisplayViewParam &in, DisplayViewParam &out) override;

    uint32_t VirtualIn() const { return virIn; }
    uint32_t VirtualOut() const { return virOut; }

private:
    int HandleVirtualPort();
    int GetVirtualPort();
    int OpenVirtualPort();
    int SubmitSlaveDisplay();
    bool IsSlavePortLinked();
    void CloseSlavePort();

    uint32_t virIn = 0;
    uint32_t viEngine = 0;
    uint32_t virOut = 0;
    uint32_t voEngine = 0;
    VyraVideoOutPortParam slaveVoParam{};
};

#endif
