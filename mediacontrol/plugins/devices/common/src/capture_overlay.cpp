#include "capture_overlay.h"

#include <cstring>
#include <map>
#include <string>

#include "media_invoke_note.h"
#include "media_logger.h"

namespace capture_overlay {
namespace {

const char *const kFile = "VideoCapture";
constexpr uint32_t kNoteLimitMs = 2000;

// Site-name text style.
constexpr uint32_t kSiteFontSize = 2;
constexpr uint32_t kSiteFontColor = 0xFFFFFFFFu;
constexpr uint32_t kSiteBackground = 0xFF404040u;
constexpr uint32_t kSiteAlpha = 100;

// Copies text with its terminator into a field of size bytes; false when it does not fit.
bool CopyText(char *field, size_t size, const char *text)
{
    if (text == nullptr) {
        return false;
    }
    size_t len = strnlen(text, size);
    if (len >= size) {
        return false;
    }
    std::memcpy(field, text, len + 1);
    return true;
}

int CopyFailed(const char *function)
{
    MediaLogger::LogPrint(MediaLogger::ERROR, function, kFile, __LINE__, "strcpy_s error!");
    return -1;
}

VyraVideoOverlayTextBody *TextBody(VyraVideoOverlayHeader &block)
{
    static_assert(sizeof(VyraVideoOverlayTextBody) <= sizeof block.body, "text body fits");
    return reinterpret_cast<VyraVideoOverlayTextBody *>(block.body);
}

void Start(VyraVideoOverlayHeader &block, uint32_t type)
{
    std::memset(&block, 0, sizeof block);
    block.flag = 1;
    block.overlayType = type;
}

// Sends a built block; the failure text of the image kind differs from the others'.
int Send(const char *function, unsigned channelId, const VyraVideoOverlayHeader &block, bool image)
{
    int ret = VyraVideoSetOverlayParam(channelId, &block);
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, function, kFile, __LINE__,
                              image ? "VyraVideoSetOverlayParam fail ret [%d]" : "VyraVideoSetOverlayParam fail ret %d.",
                              ret);
        return -1;
    }
    return 0;
}

std::map<uint32_t, PortState> &States()
{
    static auto *states = new std::map<uint32_t, PortState>();
    return *states;
}

} // namespace

PortState &StateOf(uint32_t port)
{
    return States()[port];
}

void ClearFrozen(uint32_t port)
{
    StateOf(port).frozen = false;
}

int BuildImageBlock(const char *function, const char *path, VyraVideoOverlayHeader &block)
{
    Start(block, kImage);
    auto *body = reinterpret_cast<VyraVideoOverlayImageBody *>(block.body);
    if (!CopyText(body->path, sizeof body->path, path)) {
        return CopyFailed(function);
    }
    return 0;
}

int BuildWatermarkBlock(const char *function, const char *path, VyraVideoOverlayHeader &block)
{
    Start(block, kWatermark);
    VyraVideoOverlayTextBody *body = TextBody(block);
    if (!CopyText(body->text, sizeof body->text, path)) {
        return CopyFailed(function);
    }
    return 0;
}

int BuildSiteNameBlock(const char *function, const char *name, bool isTimeStamp, VyraVideoOverlayHeader &block)
{
    Start(block, kSiteName);
    VyraVideoOverlayTextBody *body = TextBody(block);
    if (!CopyText(body->text, sizeof body->text, name)) {
        return CopyFailed(function);
    }
    body->fontSize = kSiteFontSize;
    body->fontColor = kSiteFontColor;
    body->backgroundColor = kSiteBackground;
    body->alpha = kSiteAlpha;
    body->isTimeStamp = isTimeStamp ? 1 : 0;
    body->fontBold = 0;
    body->fontRule = 0;
    return 0;
}

int BuildBannerBlock(const char *function, const MediaJson &json, VyraVideoOverlayHeader &block)
{
    Start(block, kBanner);
    if (!json.IsMember("textInfo")) {
        return 0;
    }
    const MediaJson &info = json["textInfo"];
    VyraVideoOverlayTextBody *body = TextBody(block);
    if (info.IsMember("text")) {
        const std::string text = info["text"].AsString();
        // A text with an embedded NUL is cut there, as the engine would read it.
        if (!CopyText(body->text, sizeof body->text, text.c_str())) {
            return CopyFailed(function);
        }
    }
    auto u32 = [&info](const char *key, uint32_t &field) {
        if (info.IsMember(key)) {
            field = info[key].AsUInt();
        }
    };
    auto flag = [&info](const char *key, uint8_t &field) {
        if (info.IsMember(key)) {
            field = info[key].AsBool() ? 1 : 0;
        }
    };
    flag("isTimeStamp", body->isTimeStamp);
    u32("fontSize", body->fontSize);
    u32("fontColor", body->fontColor);
    flag("fontBold", body->fontBold);
    u32("fontRule", body->fontRule);
    u32("backgroundColor", body->backgroundColor);
    u32("alpha", body->alpha);
    u32("width", block.ulWidth);
    u32("height", block.ulHeight);
    u32("dstRectL", block.ulDstRectL);
    u32("dstRectT", block.ulDstRectT);
    u32("dstRectR", block.ulDstRectR);
    u32("dstRectB", block.ulDstRectB);
    return 0;
}

int CreateOverlayQueue(uint32_t captureId, uint32_t capturePort, uint32_t &overlayChannelId, unsigned &queue,
                       unsigned &channelId, unsigned overlayType)
{
    InvokeNote note(kFile, "CreateOverlayQueue", __LINE__, kNoteLimitMs);
    // A refused creation leaves the id as it stood: never an undefined value.
    uint32_t channel = channelId;
    int ret = VyraVideoCreateOverlayChannel(captureId, static_cast<uint16_t>(overlayType), &channel);
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateOverlayQueue", kFile, __LINE__,
                              "VyraVideoCreateOverlayChannel fail ret [%d]", ret);
    }
    channelId = channel;
    uint32_t handle = queue;
    ret = VyraVideoGetOverlayQueHandle(channelId, &handle);
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateOverlayQueue", kFile, __LINE__,
                              "VyraVideoGetOverlayQueHandle fail ret [%d]", ret);
    }
    queue = handle;
    overlayChannelId = channelId;
    StateOf(capturePort).channelId = channelId;
    return ret;
}

int SetOverlayVirtualBackgroundParam(unsigned channelId, const char *path)
{
    VyraVideoOverlayHeader block;
    if (BuildImageBlock("SetOverlayVirtualBackgroundParam", path, block) != 0) {
        return -1;
    }
    return Send("SetOverlayVirtualBackgroundParam", channelId, block, true);
}

int SetOverlayWatermarkParam(unsigned channelId, const char *path)
{
    VyraVideoOverlayHeader block;
    if (BuildWatermarkBlock("SetOverlayWatermarkParam", path, block) != 0) {
        return -1;
    }
    return Send("SetOverlayWatermarkParam", channelId, block, false);
}

int SetOverlaySiteNameParam(unsigned channelId, const char *name, bool isTimeStamp)
{
    VyraVideoOverlayHeader block;
    if (BuildSiteNameBlock("SetOverlaySiteNameParam", name, isTimeStamp, block) != 0) {
        return -1;
    }
    return Send("SetOverlaySiteNameParam", channelId, block, false);
}

int SetOverlayBannerParam(unsigned channelId, const MediaJson &json)
{
    VyraVideoOverlayHeader block;
    if (BuildBannerBlock("SetOverlayBannerParam", json, block) != 0) {
        return -1;
    }
    return Send("SetOverlayBannerParam", channelId, block, false);
}

int DestoryOverlayQueue(uint32_t capturePort, uint32_t &overlayChannelId, unsigned channelId)
{
    InvokeNote note(kFile, "DestoryOverlayQueue", __LINE__, kNoteLimitMs);
    int ret = VyraVideoDestroyOverlayChannel(channelId);
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "DestoryOverlayQueue", kFile, __LINE__,
                              "VyraVideoDestroyOverlayChannel fail ret %d.", ret);
    }
    StateOf(capturePort).channelId = 0;
    overlayChannelId = 0;
    return ret;
}

int EnableOverlayQueue(uint32_t capturePort, unsigned channelId, bool enable)
{
    InvokeNote note(kFile, "EnableOverlayQueue", __LINE__, kNoteLimitMs);
    MediaLogger::TracePrint(MediaLogger::INFO, "EnableOverlayQueue", kFile, __LINE__, "channelId %u, enable %d.",
                            channelId, enable ? 1 : 0);
    PortState &state = StateOf(capturePort);
    state.enabled = enable;
    if (enable && state.frozen) {
        MediaLogger::LogPrint(MediaLogger::INFO, "EnableOverlayQueue", kFile, __LINE__,
                              "freezing time, can't enable sitename, port: %u.", capturePort);
        return 0;
    }
    int ret = VyraVideoEnableOverlay(channelId, enable ? 1 : 0);
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "EnableOverlayQueue", kFile, __LINE__,
                              "VyraVideoEnableOverlay fail ret %d.", ret);
    }
    return ret;
}

void FreezeOverlayQueue(uint32_t capturePort, bool freeze)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "FreezeOverlayQueue", kFile, __LINE__,
                          "freeze overlay queue[%u] enable[%d].", capturePort, freeze ? 1 : 0);
    PortState &state = StateOf(capturePort);
    if (freeze) {
        state.frozen = true;
        return;
    }
    if (!state.frozen) {
        return;
    }
    state.frozen = false;
    (void)EnableOverlayQueue(capturePort, state.channelId, state.enabled);
}

} // namespace capture_overlay
