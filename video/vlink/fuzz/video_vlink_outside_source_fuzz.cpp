// Images handed in by an outside source's pull function: whatever the header claims about size,
// strides and format, the capturer reads no byte past the image and a frame it passes on can be
// read whole by a consumer.
//
// Input: width (u16), height (u16), luma stride (u16), chroma stride (i16), format (u8), valid (u8),
// then the image bytes; the header's size is the number of those bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_third_party_capture.h"

namespace {

VyraVideoImgHeader g_next;
std::vector<uint8_t> g_bytes;

long Pull(VyraVideoImgHeader *header)
{
    const uint32_t inUse = header->inUse;
    *header = g_next;
    header->inUse = inUse;
    header->data = g_bytes.empty() ? nullptr : g_bytes.data();
    return 0;
}

uint16_t U16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 10) {
        return 0;
    }
    g_next = VyraVideoImgHeader{};
    g_next.width = U16(data);
    g_next.height = U16(data + 2);
    g_next.lumaStride = U16(data + 4);
    g_next.chromaStride = static_cast<int16_t>(U16(data + 6));
    g_next.imgFormat = data[8];
    g_next.valid = data[9];
    // Exactly the claimed bytes on the heap: a read past them is caught.
    g_bytes.assign(data + 10, data + size);
    g_next.size = static_cast<uint32_t>(g_bytes.size());

    static ThirdPartyCapture *capture = [] {
        auto *c = new ThirdPartyCapture(1);
        c->Init(Pull);
        return c;
    }();
    capture->SetCaptureCallback([](VyraVideoImgHeader *header) {
        // A consumer reads every plane of the frame as the outside-source node describes it.
        const uint32_t w = header->width;
        const uint32_t h = header->height;
        OsvGraphicBuffer frame(header->data, header->size);
        OsvGraphicBufferInfo info{};
        info.width = w;
        info.height = h;
        info.stride[0] = header->lumaStride;
        info.stride[1] = static_cast<uint32_t>(header->chromaStride);
        info.stride[2] = static_cast<uint32_t>(header->chromaStride);
        info.size = header->size;
        info.format = VLINK_FORMAT_I420;
        OsvGraphicBufferAddr addr{};
        addr.addr[0] = header->data;
        addr.addr[1] = header->data + static_cast<size_t>(w) * h;
        addr.addr[2] = addr.addr[1] + static_cast<size_t>(w) * h / 4;
        if (frame.SetImageInfo(info) == 0 && frame.SetImageAddr(addr) == 0) {
            OsvGraphicBuffer small(8, 8, 8, VLINK_FORMAT_I420);
            I420Scale(&frame, &small);
        }
        capture->ReleaseBuffer(header->data);
        return 0;
    });
    capture->ThirdpartyCaptureProcess();
    if (capture->HeadersInUse() != 0) {
        abort(); // every pull's header is back
    }
    return 0;
}
