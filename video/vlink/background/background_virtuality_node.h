// Background replacement behind a camera: while enabled, every kept camera frame is made into a
// 1280x720 B, G, R copy, a person mask of the copy comes from a segmentation engine opened at run
// time (the matting engine, or the computing engine on a 32-bit system), and the copy is composed
// with the background picture under the mask and written back into the frame before it is sent
// on. While disabled, frames pass through unchanged.
#ifndef BACKGROUND_VIRTUALITY_NODE_H
#define BACKGROUND_VIRTUALITY_NODE_H

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "vyra_computing_client.h"
#include "vyra_matting_client.h"
#include "vyra_video_vlink_node.h"

struct CMat;

struct BackgroundVirtualityParams {
    uint8_t engineParams[1024]; // the background picture's path, UTF-8, NUL-terminated
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t reserved;
};
static_assert(sizeof(BackgroundVirtualityParams) == 1040, "background record is 1040 bytes");

// A FIFO with one lock and one condition. dequeue waits once, for at most ms, when the queue is
// empty: a wake-up without an element (another taker was first, or a spurious one) gives false
// before the time is up; callers loop on their own. ms 0 never waits.
template <typename T>
class OsThreadSafeQueue {
public:
    void enqueue(const T &value)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_items.push_back(value);
        }
        m_cond.notify_one();
    }
    bool dequeue(T *out, unsigned ms)
    {
        std::unique_lock<std::mutex> g(m_lock);
        if (m_items.empty() && ms != 0) {
            (void)m_cond.wait_for(g, std::chrono::milliseconds(ms));
        }
        if (m_items.empty()) {
            return false;
        }
        if (out != nullptr) {
            *out = m_items.front();
        }
        m_items.pop_front();
        return true;
    }
    // The newest element taken back (the one its producer just put in), without waiting.
    bool takeBack(T *out)
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_items.empty()) {
            return false;
        }
        if (out != nullptr) {
            *out = m_items.back();
        }
        m_items.pop_back();
        return true;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_items.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<T> m_items;
};

class BackgroundVirtualityBaseNode : public VideoVlinkNode {
public:
    explicit BackgroundVirtualityBaseNode(uint32_t nodeId);
    ~BackgroundVirtualityBaseNode() override;
    int StartProcess() override;
    int StopProcess() override;
    virtual int SetParam(const BackgroundVirtualityParams &params);
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual int Overlayer(OsvGraphicBuffer *frame) = 0;

    // The same state gives 0 at once; true starts, false stops (a failed start keeps the flag).
    int SetEnable(bool enable);
    bool IsEnabled();
    // Whether frames are being replaced (the engine and the threads run).
    bool IsRunning() const { return m_running.load(); }
    void GetParam(BackgroundVirtualityParams &params);
    // Drops one reference.
    static void ReleaseBuffer(OsvGraphicBuffer *buffer);

protected:
    uint32_t m_taskId = 0;
    BackgroundVirtualityParams m_params{};
    bool m_enabled = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_opened{false};
    std::atomic<uint32_t> m_frameRate{0}; // the parameters' rate, read for every frame
    std::mutex m_nodeLock;
};

class BackgroundVirtualityNode : public BackgroundVirtualityBaseNode {
public:
    static constexpr uint32_t kTypeTag = 0x42474E44u; // "BGND"
    static constexpr uint32_t kMaskBytes = 1280u * 720u * 4u;
    static constexpr uint32_t kMaskPoolBlocks = 4;
    // The most mask blocks a node holds: a mask beyond them is dropped with its frame.
    static constexpr uint32_t kMaskBlocksMax = 8;
    static constexpr int kModeGpu = 0;
    static constexpr int kModeCpu = 2;
    static constexpr int kModeNone = 4;

    explicit BackgroundVirtualityNode(uint32_t nodeId);
    ~BackgroundVirtualityNode() override;
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    int SetParam(const BackgroundVirtualityParams &params) override;
    int Start() override;
    int Stop() override;
    int Overlayer(OsvGraphicBuffer *frame) override;
    int StartProcess() override;
    int StopProcess() override;

    // Frame n of a camera at fps frames a second is kept: at most 15 a second go on.
    static bool KeepFrame(uint32_t n, uint32_t fps);
    static int Compose32(uint8_t *dst, const uint8_t *src, const uint8_t *mask);
    static int Compose64(uint8_t *dst, const uint8_t *src, const float *mask);
    // This system's code page is UTF-8: the path as it is.
    static std::string Utf8ToGbk(const char *text);

    // Loads the matting engine on a thread of its own, probes its modes and calls onReady there,
    // whatever the probing found; returns at once.
    static void InitModeResource(std::function<void()> onReady);

    // ---- The segmentation engines ------------------------------------------------------------
    static int LoadMatting();
    int LoadComputing();
    static void GetModelAddr(std::string &path);
    bool CheckInterval();
    int StartMatting(const std::string &path);
    int InitMatting(const std::string &path);
    static int TrytoInitMatting(int mode, const std::string &path);
    int StartComputing(const std::string &path);
    void SetTaskParams(VyraComputingTaskParams &params, const std::string &path);
    int StopComputing();
    int Recreate();
    int ProcessForMatting(OsvGraphicBuffer *frame, OsvGraphicBuffer *copy);
    int ProcessForComputing(OsvGraphicBuffer *frame, OsvGraphicBuffer *copy);
    static void MattingCallback(const InoutDetail &detail);
    static void ComputingCallback(unsigned status, int handle, VyraComputingBufferParams result);
    void ProcessMattingCallback(const InoutDetail &detail);
    void ProcessComputingCallback(unsigned status, VyraComputingBufferParams result);

    // A kept frame's 1280x720 B, G, R copy (the caller's), and the copy composed under mask with
    // the background picture and written into the frame (or a frame of the node's own).
    int DataConvertBeforeVirtual(OsvGraphicBuffer *frame, OsvGraphicBuffer *&copy);
    int DataOverlayer(OsvGraphicBuffer *frame, float *mask, OsvGraphicBuffer *copy);

    // The engines' file name on this system, from the name they are known by.
    static std::string EngineFileName(const char *name);

    // ---- For tests ---------------------------------------------------------------------------
    // The folder the engine libraries are opened from (empty: beside this library, then the
    // system's search), the system's bitness (0: the system's own), and the engines' process
    // state forgotten (library forgotten but left loaded, modes and counters as at load).
    static void SetEngineFolderForTest(const std::string &folder);
    static void SetSystemBitsForTest(int bits);
    static void ResetEnginesForTest();
    static int MattingModeForTest();
    static int ProbedModeForTest();
    static uint32_t TimeoutCountForTest();
    uint32_t MaskBlocksForTest() const { return m_maskBlocks.load(); }
    size_t PoolSizeForTest() { return m_maskPool.size(); }
    size_t QueuedForTest();
    uint32_t BufferCountForTest() const { return m_bufferCnt.load(); }

private:
    static void *HandleBufferThread(void *self);
    void HandleOverlayBuffer();
    void EnhanceContrastRGB(OsvGraphicBuffer *copy);
    int StartEngine();
    int StopEngine();
    float *TakeMaskBlock();
    void DropFailedMask();
    bool HasOtherConsumers();
    void Register(int32_t handle);
    void DestroyWorkBuffers();
    void DrainQueues();
    void HoldFrame(OsvGraphicBuffer *frame);
    void ReleaseHeld(OsvGraphicBuffer *frame);

    // Computing client entry points.
    struct ComputingApi {
        int (*clientInit)(const char *, uint32_t);
        int (*createTask)(VyraComputingTaskParams, uint32_t, uint32_t, uint32_t, uint32_t *);
        int (*startTask)(uint32_t);
        int (*stopTask)(uint32_t);
        int (*getBuffer)(uint32_t, VyraComputingBufferParams *);
        int (*inference)(VyraComputingBufferParams, uint32_t, VyraComputingCallback, uint32_t, uint32_t);
        int (*destroyTask)(uint32_t);
        int (*queryResourceUsage)(uint32_t *);
        int (*updateTaskParams)(uint32_t, VyraComputingTaskParams);
        int (*returnBuffer)(uint32_t, VyraComputingBufferParams);
    };
    ComputingApi m_computing{};
    CMat *m_background = nullptr;
    std::mutex m_pictureLock;
    bool m_useComputing = false;
    bool m_taskCreated = false;
    uint64_t m_lastStartMs = 0;
    int32_t m_timeoutCode = 101;
    uint32_t m_timeoutLimit = 3;
    OsThreadSafeQueue<OsvGraphicBuffer *> m_sourceQueue;
    OsThreadSafeQueue<OsvGraphicBuffer *> m_copyQueue;
    OsThreadSafeQueue<float *> m_maskQueue;
    OsThreadSafeQueue<float *> m_maskPool;
    OsThreadSafeQueue<OsvGraphicBuffer *> m_overlayQueue;
    OsvGraphicBuffer *m_argbFull = nullptr;
    OsvGraphicBuffer *m_argb720 = nullptr;
    OsvGraphicBuffer *m_i420720 = nullptr;
    pthread_t m_composer{};
    bool m_composerStarted = false;
    std::thread m_overlayThread;
    uint32_t m_frameCount = 0;
    std::atomic<uint32_t> m_maskBlocks{0};
    // Frames this node holds a reference of (queued, submitted, being composed).
    std::atomic<uint32_t> m_bufferCnt{0};
    std::atomic<bool> m_loggedOwnBuffer{false};
    int32_t m_registered = -1; // the callbackMap key of this node, -1: none
    OsvGraphicBuffer *m_composed = nullptr; // composer thread: a frame of this node's own to send
};

#endif
