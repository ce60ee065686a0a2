/*
 * A jitter buffer for frames on their way to a window: frames pushed from the graph's threads
 * are shown by the buffer's own thread in the order they came, at an even pace when smoothing is
 * on. The buffer does not hold references of its own: for every frame pushed it calls exactly
 * one of output-then-release (shown) or release alone (dropped, or pending when the thread
 * stops), so the caller's reference travels with the frame and is let go in release.
 */
#ifndef OSV_JITTER_BUFFER_H
#define OSV_JITTER_BUFFER_H

#include <cstdint>
#include <functional>
#include <memory>

#include "libvyra_video_adapt_common_export.h"
#include "osv_graphic_buffer.h"

class VYRA_VIDEO_ADAPT_COMMON_API VideoJitterBuffer {
public:
    using FrameFunc = std::function<void(OsvGraphicBuffer *frame)>;

    /* Frames queued at most; a push past it drops the oldest queued frame (released unshown). */
    static constexpr uint32_t kMaxQueued = 8u;

    explicit VideoJitterBuffer(uint32_t uniqueId);
    /* Stops the thread as StopJitterThread does. */
    ~VideoJitterBuffer();
    VideoJitterBuffer(const VideoJitterBuffer &) = delete;
    VideoJitterBuffer &operator=(const VideoJitterBuffer &) = delete;

    /* smooth true: frames leave at the mean spacing of their arrivals (bursts are spread out, a
     * queue of more than two frames is caught up at once); false: each leaves as soon as the
     * thread takes it. Takes effect for the next frame. */
    void SetParam(bool smooth);
    /* The two calls of the buffer's thread; set before StartJitterThread (later calls are
     * refused while the thread runs). */
    int SetBufferCallback(FrameFunc output, FrameFunc release);
    /* Starts the thread ("Jitter<id>"): 0, or 1 when it runs already or a callback is missing. */
    int StartJitterThread();
    /* Queues a frame: 0, 1 for a null frame, 2 when the thread does not run. A refused frame is
     * the caller's again. */
    int PushJitterProcess(OsvGraphicBuffer *frame);
    /* Ends the thread after the frame it shows; every frame still queued is released unshown.
     * Returns once no callback runs any more. A later StartJitterThread starts over. */
    void StopJitterThread();

    uint32_t GetUniqueId() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

#endif
