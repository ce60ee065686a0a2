// A source that stands in for a camera or screen: one picture read from a file (BMP, JPEG or raw
// I420 named ".dat"), a black picture when the file cannot be used, sent twice a second from a
// cache of 16 buffers over the same picture memory until the node is stopped.
#ifndef VLINK_TEST_NODE_H
#define VLINK_TEST_NODE_H

#include <memory>
#include <thread>
#include <vector>

#include "vlink_buffer_reclaimer.h"
#include "vyra_video_vlink_node.h"

struct TestDevInfo {
    uint32_t imgNo;
    uint32_t portId;
    uint32_t frameRate;
    uint32_t reserved; // stays 0
    uint32_t pictureKind;
    uint32_t width;
    uint32_t height;
    char fileName[1024];
};

class TestInputInputNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54455354u; // "TEST"
    static constexpr size_t kCacheSize = 16;
    static constexpr uint32_t kSendIntervalMs = 500;

    explicit TestInputInputNode(uint32_t nodeId);
    ~TestInputInputNode() override;

    int StartProcess() override;
    int StopProcess() override;
    virtual int SetParam(const TestDevInfo &param);
    virtual int CheckParam(const TestDevInfo &param);

    // For the tests.
    TestDevInfo Param();
    size_t CacheCount();
    bool SenderRunning();

private:
    int ReadImage(const char *path);
    int ReadImageFile(const char *path, uint8_t **data, uint32_t &width, uint32_t &height);
    static int CreateBlackPicture(uint8_t **data, uint32_t &width, uint32_t &height);
    int InitCache();
    OsvGraphicBuffer *GetFreeCache();
    // 0 when every cache buffer was free (they and the picture are gone), 1 when one is held.
    int ReleaseCache();
    // The cache and picture go to the reclaimer, which frees each held buffer on its last release
    // and the picture after the last of them; the node starts a new one.
    void HandOverCache();
    void SendTestImgFunc();
    void JoinSender();

    TestDevInfo m_param{};
    std::thread m_sender;
    std::atomic<bool> m_senderRunning{false};
    uint8_t *m_picture = nullptr;
    size_t m_lastSent = 0;
    std::vector<OsvGraphicBuffer *> m_cache;
    std::shared_ptr<VlinkBufferReclaimer> m_reclaimer;
};

#endif
