// What a video capture tells the controls and streams that observe it: its source changed.
// An observer implements this and attaches to the capture control (ControlNotify::Listen).
#ifndef VIDEO_CAPTURE_NOTIFY_H
#define VIDEO_CAPTURE_NOTIFY_H

#include "media_control.h"

class VideoCaptureNotify : public ControlNotify {
public:
    // updateType bits.
    static constexpr unsigned kSizeChanged = 0x1;
    static constexpr unsigned kFrameRateChanged = 0x2;
    static constexpr unsigned kOpsPlugged = 0x8;
    static constexpr unsigned kColorSpaceChanged = 0x10;

    ~VideoCaptureNotify() override = default;
    // Called with the media's lock held: the observer may call back into the media.
    virtual void RecvUpdateSource(MediaControl &capture, unsigned updateType) = 0;
};

#endif
