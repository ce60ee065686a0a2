// A wallpaper file's bytes cut into pictures by the H.265 frame reader: every piece lies inside
// the stream, follows the one before it and the walk ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jbxv_codec_enc_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    std::vector<uint8_t> stm(data, data + size);
    JbxvRawStmInfo raw{0u, 1u, 0u, JBXV_RAW_STM_PROTO_H265, stm.data(), static_cast<uint32_t>(size), 0u};
    size_t pieces = 0;
    while (raw.usedBytes < size) {
        const uint32_t from = raw.usedBytes;
        VyraVideoCodecEncStreamInfo f{};
        if (JBXV_CodecReadH265Stm(&raw, &f) != 0) {
            if (raw.usedBytes != size) {
                std::abort();
            }
            break;
        }
        if (raw.usedBytes <= from || raw.usedBytes > size || f.pStmBuffer < stm.data() + from ||
            f.pStmBuffer + f.stmBuffSize != stm.data() + raw.usedBytes || ++pieces > size) {
            std::abort();
        }
    }
    return 0;
}
