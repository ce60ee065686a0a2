// A stream through the plug-in's exports as the engine drives them: a decoder made for the input,
// the stream handed over (whole or one NAL unit per call), every picture the decoder hands over
// read whole and given back, then the decoder deleted. The decoding and output threads and the
// decoder library are the plug-in's own; only the frame pace is raised so that a picture is
// handed over as soon as it is ready. The first byte picks the codec and how the engine behaves:
//   bit 0  H.265 (else H.264)        bit 1  the freeze setting turned on after the creation
//   bit 2  the 320x180 channel       bit 3  the engine refuses every picture
//   bit 4  the engine asks for a switch freeze on each picture
//   bit 5  the engine keeps its pictures until the end (the pool runs dry)
//   bit 6  one NAL unit per call
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "decoder_manager.h"
#include "vyra_video_codec_plugin.h"

namespace {

constexpr uint32_t kChannel = 3;

struct EngineSide {
    std::mutex mutex;
    std::vector<tagOS_S_VIDEO_CODEC_IMG_INFO *> held;
    bool refuse = false;
    bool markSwitch = false;
};
EngineSide g_engine;
volatile uint8_t g_sink;

// Every byte of each plane the notice describes is read: a picture smaller than it says is a
// read past the buffer.
void ReadPlanes(const VyraVideoDecImgNotice *notice)
{
    const tagOS_S_VIDEO_CODEC_IMG_INFO *img = notice->picture;
    if (img == nullptr || img->videoFrame == nullptr || img->width != notice->width ||
        img->height != notice->height || img->width == 0 || img->height == 0) {
        std::abort();
    }
    auto *buffer = static_cast<OsvGraphicBuffer *>(img->videoFrame);
    OsvGraphicBufferAddr addr{};
    OsvGraphicBufferInfo info{};
    if (buffer->GetImageAddr(addr) != 0 || buffer->GetImageInfo(info) != 0) {
        std::abort();
    }
    uint8_t x = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const uint32_t w = plane == 0 ? img->width : (img->width + 1) / 2;
        const uint32_t h = plane == 0 ? img->height : (img->height + 1) / 2;
        for (uint32_t row = 0; row < h; ++row) {
            const uint8_t *line = addr.addr[plane] + static_cast<size_t>(row) * info.stride[plane];
            for (uint32_t col = 0; col < w; ++col) {
                x ^= line[col];
            }
        }
    }
    g_sink = x;
}

int Output(int, VyraVideoDecImgNotice *notice)
{
    std::lock_guard<std::mutex> lock(g_engine.mutex);
    ReadPlanes(notice);
    if (g_engine.refuse) {
        return 1;
    }
    if (g_engine.markSwitch) {
        notice->picture->switchWord = 2;
    }
    g_engine.held.push_back(notice->picture);
    return 0;
}

int Notify(unsigned, int) { return 0; }
int Finish(unsigned, int, int) { return 0; }
int Anno(int, int, int, uintptr_t) { return 0; }

// Gives back what the engine holds (after the hand-over returned, as the engine does).
void GiveBack()
{
    std::vector<tagOS_S_VIDEO_CODEC_IMG_INFO *> pictures;
    {
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        pictures.swap(g_engine.held);
    }
    for (tagOS_S_VIDEO_CODEC_IMG_INFO *img : pictures) {
        if (VyraVideoRelaseDecBuffer(img) != 0) {
            std::abort();
        }
    }
}

template <typename Pred>
bool WaitUntil(Pred pred, bool giveBack)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        if (giveBack) {
            GiveBack();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 18)) {
        return 0;
    }
    const uint8_t opts = data[0];
    const bool keep = (opts & 32) != 0;
    {
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        g_engine.refuse = (opts & 8) != 0;
        g_engine.markSwitch = (opts & 16) != 0;
    }
    VyraVideoDecAdaptInfo dec{};
    VyraVideoCodecDecParam &p = dec.decParam;
    p.codecType = (opts & 1) != 0 ? VYRA_VIDEO_CODEC_TYPE_H265_SW : VYRA_VIDEO_CODEC_TYPE_H264_SW;
    p.channel = kChannel;
    p.decCallback.decDataOutProcess = Output;
    p.decCallback.decNotify = Notify;
    p.decCallback.reportDecFinish = Finish;
    p.decCallback.annoImgOutput = Anno;
    p.maxWidth = (opts & 4) != 0 ? 320 : 1920;
    p.maxHeight = (opts & 4) != 0 ? 180 : 1080;
    if (VyraVideoCreateDecoder(&dec) != 0) {
        std::abort();  // the decoder libraries are built beside the plug-in
    }
    auto decoder = std::dynamic_pointer_cast<SoftwareDecoder>(DecoderManager::GetInstance().GetDecoder(kChannel));
    if (!decoder) {
        std::abort();
    }
    decoder->UpdateDecFrameRate(1000000);
    p.decFreeze = (opts & 2) != 0 ? 1 : 0;
    const uint8_t *stream = data + 1;
    const size_t length = size - 1;
    if (length != 0) {
        if ((opts & 64) != 0) {
            for (const NalSpan &span : SplitChunk(stream, length)) {
                (void)VyraVideoDecOneStream(&dec, stream + span.offset, static_cast<int>(span.length));
            }
        } else {
            (void)VyraVideoDecOneStream(&dec, stream, static_cast<int>(length));
        }
    }
    // Every unit decoded (both input slots back), every picture handed over.
    if (!WaitUntil([&] { return decoder->FreeSlotCount() == kSwDecSlotCount; }, !keep) ||
        !WaitUntil([&] { return decoder->SendQueueSize() == 0; }, !keep)) {
        std::abort();
    }
    decoder.reset();
    if (VyraVideoDeleteDecoder(&dec) != 0) {
        std::abort();
    }
    // Pictures given back after their decoder went are freed there.
    GiveBack();
    return 0;
}
