// The overlay channels of capture inputs: the video engine draws a picture or a text over one
// input's video. A capture control creates at most one channel for its input, fills it with one
// of four kinds of content, switches it on and off and destroys it. The state of each input port
// (frozen, last channel, last requested switch) is shared by every capture control of one
// plug-in library; a frozen period holds back switching on and replays the last request when it
// ends. Everything runs on the media-control server's task.
#ifndef CAPTURE_OVERLAY_H
#define CAPTURE_OVERLAY_H

#include <cstdint>

#include "media_json.h"
#include "vyra_video_interface.h"

namespace capture_overlay {

// Overlay kinds as the engine's blocks name them.
constexpr uint32_t kSiteName = 0;
constexpr uint32_t kImage = 3;
constexpr uint32_t kWatermark = 4;
constexpr uint32_t kBanner = 5;

struct PortState {
    bool frozen = false;
    uint32_t channelId = 0;
    bool enabled = false;
};

// The state of a port, made all zero on first use and kept for the library's life.
PortState &StateOf(uint32_t port);
void ClearFrozen(uint32_t port);

// The parameter blocks of the four kinds, zeroed first; -1 when the text or path does not fit
// its field with its terminator (or is missing), logged "strcpy_s error!" from function.
int BuildImageBlock(const char *function, const char *path, VyraVideoOverlayHeader &block);
int BuildWatermarkBlock(const char *function, const char *path, VyraVideoOverlayHeader &block);
int BuildSiteNameBlock(const char *function, const char *name, bool isTimeStamp, VyraVideoOverlayHeader &block);
// Every key under "textInfo" is optional and leaves its field 0 when missing.
int BuildBannerBlock(const char *function, const MediaJson &json, VyraVideoOverlayHeader &block);

// Creates a channel of overlayType on the engine input captureId and returns its picture queue;
// the channel becomes the port's and overlayChannelId. The result is the queue request's.
int CreateOverlayQueue(uint32_t captureId, uint32_t capturePort, uint32_t &overlayChannelId, unsigned &queue,
                       unsigned &channelId, unsigned overlayType);
// 0, or -1 when the block cannot be built or the engine refuses it.
int SetOverlayVirtualBackgroundParam(unsigned channelId, const char *path);
int SetOverlayWatermarkParam(unsigned channelId, const char *path);
int SetOverlaySiteNameParam(unsigned channelId, const char *name, bool isTimeStamp);
int SetOverlayBannerParam(unsigned channelId, const MediaJson &json);
// The engine's result; the channel is forgotten whatever it is.
int DestoryOverlayQueue(uint32_t capturePort, uint32_t &overlayChannelId, unsigned channelId);
// The engine's result, or 0 when switching on is held back by a frozen period.
int EnableOverlayQueue(uint32_t capturePort, unsigned channelId, bool enable);
void FreezeOverlayQueue(uint32_t capturePort, bool freeze);

} // namespace capture_overlay

#endif
