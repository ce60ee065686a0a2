// Output-channel records from the engine, as the preview node takes them: any sub-window count,
// repeated windows, any image numbers and flags, one record after another, with frames and
// watermark texts in between. Every window made is deleted, every frame let go, whatever the
// records say.
//
// Input: records of 2468 bytes (a short last one is padded with zeros); after each record one
// byte picks the image number of a frame, and the bytes up to the next record (at most 300) are
// a watermark text for that image number.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dev_render_stream_proxy.h"
#include "vyra_video_vlink_preview_node.h"
#include "vyra_video_vlink_render_manager.h"

namespace {

class CountingRenderer : public IDevRenderStreamProxy {
public:
    int Init(tagOS_S_SOFT_VO_CHN_PARAM *param) override { return param != nullptr && (param->window & 7) != 7 ? 0 : -1; }
    int RenderStop() override { return 0; }
    int RenderSetParams(JbxvRenderParams &params) override
    {
        return params.waterMarkText[sizeof(params.waterMarkText) - 1] == '\0' ? 0 : -1;
    }
    int RenderFrame(OsvGraphicBuffer *frame) override { return frame != nullptr ? 0 : -1; }
};

std::unique_ptr<IDevRenderStreamProxy> MakeCounting(int32_t)
{
    return std::unique_ptr<IDevRenderStreamProxy>(new CountingRenderer);
}

class DeletingTarget : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override { delete buffer; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool once = [] {
        DevRenderManager::SeamSetProxyFactory(&MakeCounting);
        return true;
    }();
    (void)once;
    static std::shared_ptr<DeletingTarget> target = std::make_shared<DeletingTarget>();
    const uint32_t before = OsvGraphicBuffer::LiveCount();
    {
        VideoPreviewNode node(77);
        size_t at = 0;
        bool first = true;
        while (at < size) {
            tagVyraVideoVoChnParam rec{};
            const size_t n = std::min(size - at, sizeof rec.bytes);
            std::memcpy(rec.bytes, data + at, n);
            at += n;
            if (first) {
                node.SetParam(rec);
                node.StartProcess();
                first = false;
            } else {
                node.UpdateParam(rec);
            }
            if (at < size) {
                const uint32_t imgNo = data[at++];
                auto *frame = new OsvGraphicBuffer(16, 16, VLINK_FORMAT_I420, false, true);
                frame->SetSrcImgNo(imgNo);
                frame->SetReleaseTarget(target);
                frame->IncreaseRef();
                if (node.HandleBuffer(frame) != 0) {
                    frame->DecreaseRef();
                }
                const size_t textLen = std::min<size_t>(size - at, 300);
                const std::string text(reinterpret_cast<const char *>(data + at), textLen);
                node.SetWaterMarkParam(imgNo, textLen % 2 == 0, text.c_str());
                at += textLen;
            }
        }
        node.StopProcess();
    }
    if (OsvGraphicBuffer::LiveCount() != before) {
        std::abort();
    }
    return 0;
}
