// The graph node through which the desktop enters the capture graph: it owns one screen
// capturer (desktop duplication where the desktop supports it, GDI otherwise or when that one
// cannot be set up in time), turns every captured frame into an I420 frame of a small pool of its
// own and sends it on; it switches to GDI when the duplication capturer asks, takes snapshots,
// and keeps the cursor parameters of every screen node of the process.
#ifndef VLINK_SCREEN_CAPTURE_NODE_H
#define VLINK_SCREEN_CAPTURE_NODE_H

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "virtual_vi_node.h"
#include "vyra_video_vlink_screen_capturer_base.h"

class ScreenCaptureNode : public VirtualViNode {
public:
    static constexpr uint32_t kTypeTag = 0x5343524Eu;  // "SCRN"
    static constexpr size_t kMaxConvertBuffers = 3;
    static constexpr uint32_t kProtectInitMs = 2200;
    static constexpr uint32_t kFirstScreenImgNo = 97;

    explicit ScreenCaptureNode(uint32_t nodeId);
    ~ScreenCaptureNode() override;

    int StartProcess() override;
    int StopProcess() override;
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;
    // A converted frame's last release is taken here, on the releasing thread: it only makes the
    // buffer free again. Handed to the pool as a task it woke a worker for every picture of a
    // still screen, since the capture thread, not the worker that handled the picture, is
    // usually the last to let go of it. Other frames go back through the pool as before.
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override;

    int InitCapturer(bool protect);
    int ProtectInitCapturer();
    int SendEncFrame(OsvGraphicBuffer *buf);
    int ChangeToGDI(bool isGpu);
    void ChangeViMotion(VyraVideoVlinkViMotionState state);
    void SetCaptureFps(unsigned fps);
    int SetEncodeResolution(unsigned width, unsigned height, VyraVideoCodecType codec);
    int Resize(unsigned width, unsigned height);
    OsvGraphicBuffer *GetConvertBuffer(unsigned width, unsigned height);
    /* The buffer the last changed picture was converted into, when it is of this size and nobody
     * holds it; else null. */
    OsvGraphicBuffer *LastConvertedIfFree(unsigned width, unsigned height);
    /* Frees one retired buffer nobody holds any more; under m_bufferMutex. */
    void FreeOneRetiredLocked();
    /* Repeated pictures sent in the last conversion's buffer, without converting them again. */
    uint32_t RepeatsNotConverted() const { return m_repeatsNotConverted.load(); }
    /* A converted frame says that it shows a screen, and whether it repeats the picture before. */
    static void MarkScreenFrame(OsvGraphicBuffer &frame, bool repeat);
    int SetMouseParam(const VlinkMouseParam &param);
    int GetMouseParam(VlinkMouseParam &param);
    static int SaveGlobalMouseParam(uint32_t nodeId, const VlinkMouseParam &param);
    static int GetGlobalMouseParam(uint32_t nodeId, VlinkMouseParam &param);
    int HandleEncError(int error);
    int CapturePicture(unsigned imgNo, TagVyraVideoSnapshotStorage storage);
    void AddFilterWindow(unsigned count, const unsigned *windows);
    void DeleteFilterWindow(unsigned count, const unsigned *windows);

    // Which capturers the node makes: duplication (null while none is built) and GDI, and whether
    // the desktop supports duplication. Tests hand in their own; null restores the defaults.
    using CapturerFactory = std::function<ScreenCapturer *(uint32_t id, bool duplication)>;
    static void SeamSetCapturers(CapturerFactory factory, std::function<bool()> supportsDuplication);
    // Called when a cursor-parameter call finds the operation lock held and is about to wait.
    static void SeamOnOperationWait(std::function<void()> onWait);

    // For the tests.
    size_t ConvertBufferCount();
    size_t RetiredBufferCount();
    ScreenCapturer *Capturer() const { return m_capturer.get(); }
    uint32_t SentCount() const { return m_sentCount.load(); }
    // Frames the capturer handed to the node, sent or not.
    uint32_t FramesGiven() const { return m_frameCount.load(); }
    void JoinSwitchOver();

private:
    std::unique_lock<std::recursive_mutex> LockOperation();
    int ChangeThreadFunc();
    void RetireConvertBuffers();

    std::atomic<uint32_t> m_frameCount{0};
    std::atomic<uint32_t> m_sentCount{0};
    uint32_t m_encodeWidth = 0;
    uint32_t m_encodeHeight = 0;
    std::unique_ptr<ScreenCapturer> m_capturer;
    std::list<OsvGraphicBuffer *> m_convertBuffers;
    std::list<OsvGraphicBuffer *> m_retiredBuffers;
    // Converted frames handed on whose last release has not come back yet: until it has, the
    // releasing thread may still be inside the buffer, which must not be deleted.
    std::set<OsvGraphicBuffer *> m_inFlight;
    OsvGraphicBuffer *m_lastConverted = nullptr; // under m_bufferMutex; one of m_convertBuffers or stale
    std::atomic<uint32_t> m_repeatsNotConverted{0};
    // A changed picture could not be sent: the next one goes out as a change, whatever the
    // capturer says.
    std::atomic<bool> m_changeNotSent{false};
    uint32_t m_convertWidth = 0;
    uint32_t m_convertHeight = 0;
    std::mutex m_bufferMutex;
    std::recursive_mutex m_operationMutex;
    std::thread m_changeThread;
    std::atomic<bool> m_switching{false};
    uint32_t m_missedBuffers = 0;
    std::atomic<bool> m_destroying{false};
};

#endif
