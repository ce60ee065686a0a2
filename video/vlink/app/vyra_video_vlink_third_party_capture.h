// Frames produced outside the library: the engine hands in a pull function, which a capture thread
// calls at the encoder's rate with one image header out of a ring of 16. Each image is checked
// against what its format needs, copied or converted to I420 into a buffer of the library's own,
// and sent down the graph by the outside-source node; the header goes back to the ring when the
// frame comes back.
#ifndef VLINK_THIRD_PARTY_CAPTURE_H
#define VLINK_THIRD_PARTY_CAPTURE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "vyra_video_vlink_node.h"

struct ThirdPartyCaptureParams {
    uint32_t imgNo;
    uint32_t portId;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t dstFrameRate;
    VlinkThirdPartyPullFunc m_thirdpartyHandler;
    VlinkViStatusFunc statusNotify; // kept, not called here
};

struct tagThirdpartyCaptureParams {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t portId;
};

// 0 when the header describes an image whose bytes the library may read: a known format, a size
// within the capture limits, even sides, strides and byte count covering every row it will read.
int VlinkCheckThirdPartyImage(const VyraVideoImgHeader &header);

class ThirdPartyCapture {
public:
    static constexpr size_t kCacheSize = 16;

    explicit ThirdPartyCapture(uint32_t uniqueId);
    virtual ~ThirdPartyCapture();
    ThirdPartyCapture(const ThirdPartyCapture &) = delete;
    ThirdPartyCapture &operator=(const ThirdPartyCapture &) = delete;

    int Init(VlinkThirdPartyPullFunc handler);
    int SetCaptureCallback(std::function<int(VyraVideoImgHeader *)> callback);
    int CaptureStart(const tagThirdpartyCaptureParams &params);
    int CaptureStop();
    void SetCaptureFrameRate(uint32_t rate);
    void ReleaseBuffer(void *data);

    // One pull, as a tick of the capture thread does it.
    int ThirdpartyCaptureProcess();
    uint32_t FrameRate() const { return m_frameRate.load(); }
    size_t HeadersInUse();

private:
    void InitCache();
    void ReleaseCache();
    VyraVideoImgHeader *GetFreeCache();
    static void ReleaseImgHeader(VyraVideoImgHeader *header);
    static int CopyYuv420(VyraVideoImgHeader *header);
    static int ArgbTransToYuv420(VyraVideoImgHeader *header);
    static int Rgb888TransToYuv420(VyraVideoImgHeader *header);
    void ThirdPartyCaptureThreadFunc();

    tagThirdpartyCaptureParams m_param{};
    uint32_t m_uniqueId;
    std::function<int(VyraVideoImgHeader *)> m_callback;
    VlinkThirdPartyPullFunc m_thirdpartyHandler = nullptr;
    std::atomic<bool> m_initialised{false};
    std::atomic<uint8_t> m_running{0};
    std::thread m_thread;
    size_t m_lastUsed = 0;
    std::vector<VyraVideoImgHeader *> m_imgCache;
    // Images still in the graph when their ring was released: freed when they come back.
    std::set<uint8_t *> m_orphanData;
    std::recursive_mutex m_mutex;
    std::atomic<uint32_t> m_frameRate{0};
    uintptr_t m_qiHandle = 0;
};

class ThirdPartyCaptureNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54504341u; // "TPCA"

    explicit ThirdPartyCaptureNode(uint32_t uniqueId);
    ~ThirdPartyCaptureNode() override;

    int StartProcess() override;
    int StopProcess() override;
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;
    virtual int SetParam(const ThirdPartyCaptureParams &param);
    int CheckParam(const ThirdPartyCaptureParams &param);
    void SetThirdPartyHander(VlinkThirdPartyPullFunc handler);
    void SetCaptureFrameRate(uint32_t rate);
    static uint32_t ToVlinkFormat(const uint32_t &format);

    int OnCaptureCbkFrame(VyraVideoImgHeader *header);
    int SendEncFrame(OsvGraphicBuffer *buffer);
    ThirdPartyCapture *Capturer() { return m_capture.get(); }
    uint32_t SentCount() const { return m_sendCount.load(); }

private:
    int Init();

    std::recursive_mutex m_nodeMutex;
    std::atomic<uint32_t> m_recvCount{0};
    std::atomic<uint32_t> m_sendCount{0};
    ThirdPartyCaptureParams m_param{};
    VlinkThirdPartyPullFunc m_handler = nullptr;
    std::unique_ptr<ThirdPartyCapture> m_capture;
    bool m_isOpen = false;
};

#endif
