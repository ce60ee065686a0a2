// What an encoder plug-in hands to the output callbacks, on any bytes: the H.264 and H.265
// parameter-set finders of an I frame's head, the parameter-set output's split, and the H.263
// packet record with its segment table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_enc_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 262144) {
        return 0;
    }
    // A copy of exactly the output's size, so that a read past it is caught.
    std::vector<uint8_t> out(data + 1, data + size);
    const uint8_t *p = out.empty() ? nullptr : out.data();
    const auto len = static_cast<uint32_t>(out.size());
    auto rec = std::make_unique<JbxvEncMgnt>();
    std::memset(rec.get(), 0, sizeof *rec);
    switch (data[0] % 4u) {
    case 0:
        (void)JBXV_GetH264SpsPpsByFindNalType(p, len, rec.get());
        break;
    case 1:
        (void)JBXV_GetH265VpsSpsPpsByFindNalType(p, len, rec.get());
        break;
    case 2:
        (void)JbxvCodecEncOutputSetIdrParam(rec.get(), p, len);
        break;
    default: {
        auto head = std::make_unique<VyraVideoH263FrameHead>();
        uint32_t dataLen = 0u;
        const uint8_t *payload = nullptr;
        if (p != nullptr && JbxvCodecH263ReadPacket(p, len, head.get(), &dataLen, &payload) == 0) {
            // The data the header announces lies inside the output.
            volatile uint8_t last = dataLen != 0u ? payload[dataLen - 1u] : 0u;
            (void)last;
        }
        break;
    }
    }
    return 0;
}
