// The renderer interface every window renderer implements (the adapter and the three renderers
// behind it), the marks that travel with one frame to its renderer, and the cleanup stack the
// renderers and the watermark generator release their resources with.
#ifndef DEV_RENDER_STREAM_PROXY_H
#define DEV_RENDER_STREAM_PROXY_H

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "vyra_video_vlink_render.h"

// Results of RenderFrame.
constexpr int kRenderOk = 0;
constexpr int kRenderFail = -1;
constexpr int kRenderStatusError = -2;
constexpr int kRenderWindowGone = -3;

// What the frame's deliverer says about one frame. The marks travel beside the frame, never in
// it: a frame is shared by every node downstream of its producer, so writing them into the frame
// would change what the other nodes see.
struct RenderFrameMarks {
    uint8_t mark = 0;     // bit 0: the frame comes through a running background node
    uint8_t noPacing = 0; // nonzero: draw at once, without the renderer's pacing
};
constexpr uint8_t kRenderBackgroundMark = 0x01;

class IDevRenderStreamProxy {
public:
    virtual ~IDevRenderStreamProxy() = default;
    // 0, or -1 when the renderer cannot draw into the record's window.
    virtual int Init(tagOS_S_SOFT_VO_CHN_PARAM *param) = 0;
    virtual int RenderStop() = 0;
    virtual int RenderSetParams(JbxvRenderParams &params) = 0;
    // The caller keeps its reference to the frame.
    virtual int RenderFrame(OsvGraphicBuffer *frame) = 0;

    // The marks of the next RenderFrame (set by the caller under the lock that serialises it).
    void SetFrameMarks(const RenderFrameMarks &marks) { m_frameMarks = marks; }

    bool m_running = false;
    bool m_firstFrame = false;

protected:
    RenderFrameMarks m_frameMarks;
};

// Release actions run last pushed first, once, even when two threads run the stack.
class CleanupStack {
public:
    CleanupStack() = default;
    CleanupStack(const CleanupStack &) = delete;
    CleanupStack &operator=(const CleanupStack &) = delete;
    ~CleanupStack();

    void Push(std::function<void()> action);
    void Run();

private:
    std::deque<std::function<void()>> m_actions;
    bool m_done = false;
    std::mutex m_mutex;
};

#endif
