// Background blur or replacement behind a camera. Stand-in until the camera subsystem lands: the
// node kind, its record and the calls the graph makes, with no processing behind them.
#ifndef BACKGROUND_VIRTUALITY_NODE_H
#define BACKGROUND_VIRTUALITY_NODE_H

#include <functional>

#include "vyra_video_vlink_node.h"

struct BackgroundVirtualityParams {
    uint8_t engineParams[1024];
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t reserved;
};
static_assert(sizeof(BackgroundVirtualityParams) == 1040, "background record is 1040 bytes");

class BackgroundVirtualityBaseNode : public VideoVlinkNode {
public:
    explicit BackgroundVirtualityBaseNode(uint32_t nodeId);
    // The same state gives 0; true starts, false stops.
    int SetEnable(bool enable);
    bool IsEnabled();

protected:
    bool m_enabled = false;
};

class BackgroundVirtualityNode : public BackgroundVirtualityBaseNode {
public:
    static constexpr uint32_t kTypeTag = 0x42474E44u; // "BGND"
    explicit BackgroundVirtualityNode(uint32_t nodeId);
    int SetParam(const BackgroundVirtualityParams &params);
    void GetParam(BackgroundVirtualityParams &params);
    // Loads the segmentation model on a thread of its own, then calls onReady there; returns at once.
    static void InitModeResource(std::function<void()> onReady);

private:
    BackgroundVirtualityParams m_params{};
};

#endif
