// The encoding half of the sec7 layer: each group's data blocks and length blocks become one new
// column of two rings, and the parity rows of that column are copied out into the check packets.
#ifndef SEC6_SEC7_ENCODER_H
#define SEC6_SEC7_ENCODER_H

#include <cstdint>

#include "circle_buffer.h"
#include "matrix_codec.h"

namespace sec6 {

struct Jbx_v_sec7_encoder_params_t {
    uint8_t windowSize;  // W, columns covered by one parity
    uint8_t maxDelay;    // at init: how far back the decoder may reach (8); 0 in encode calls
    uint8_t dataNum;     // information blocks in this call
    uint8_t checkNum;    // parity rows wanted
    uint8_t parityRows;  // R per column (24)
    uint8_t infoRows;    // K per column (24), also the first parity row
    uint16_t blockLen;   // bytes per block in this call
};
static_assert(sizeof(Jbx_v_sec7_encoder_params_t) == 8, "8-byte record");

// One data block of a group, in row order.
struct Jbx_v_sec7_block_t {
    const uint8_t *data;
    uint32_t spare;
};

constexpr uint32_t kSec7DataSlot = 1500;
constexpr uint32_t kSec7LenSlot = 4;
constexpr uint32_t kSec7ListSize = 256;
// Windows up to this many columns have their parities stop at their longest block.
constexpr uint32_t kSec7RecentCols = 8;

class JbxRersEncoder {
public:
    JbxRersEncoder() = default;
    ~JbxRersEncoder();
    JbxRersEncoder(const JbxRersEncoder &) = delete;
    JbxRersEncoder &operator=(const JbxRersEncoder &) = delete;

    // 0 success, 1 failure (what was made stays until DeInit or destruction).
    uint32_t Jbx_v_sec7_encoder_init(const Jbx_v_sec7_encoder_params_t *params);
    // 0, or 1 with the rings untouched. Each output receives its first outBytes bytes of parity
    // (a sender that sends only the window's longest block asks for that many).
    uint32_t Jbx_v_sec7_encode_data(const Jbx_v_sec7_encoder_params_t *params, const Jbx_v_sec7_block_t *blocks,
                                    uint8_t *const *outputs, uint32_t blockCount, uint32_t outputCount,
                                    uint32_t outBytes = kSec7DataSlot);
    uint32_t Jbx_v_sec7_encode_len(const Jbx_v_sec7_encoder_params_t *params, const Jbx_v_sec7_block_t *blocks,
                                   uint8_t *const *outputs, uint32_t blockCount, uint32_t outputCount);
    // Information row `row` of the newest data column, for a block of exactly `bytes` bytes built
    // in it; passed back as that row's block it is not copied. Null when there is no such row.
    // What an earlier, longer block left there past `bytes` is zeroed.
    uint8_t *dataRow(uint32_t row, uint32_t bytes);
    // Both codecs restart (with window W) and both rings are emptied.
    void Jbx_v_sec7_encoder_reinit(uint32_t window);
    void Jbx_v_sec7_encoder_DeInit();

    uint32_t columns() const { return dataBuf_ ? dataBuf_->columns() : 0; }
    uint32_t backwardSteps() const { return backward_; }
    uint64_t groupsEncoded() const { return groups_; }
    const TCircleVoidBuffer3D *dataBuffer() const { return dataBuf_; }

private:
    uint32_t EncodeSide(const Jbx_v_sec7_encoder_params_t *params, const Jbx_v_sec7_block_t *blocks,
                        uint8_t *const *outputs, uint32_t blockCount, uint32_t outputCount, TCodec *codec,
                        TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t outBytes);

    // The block lengths and the information rows of the newest columns, newest at next - 1
    // (all zero after a restart).
    struct RecentLengths {
        uint32_t len[kSec7RecentCols] = {};
        uint32_t rows[kSec7RecentCols] = {};
        uint32_t next = 0;
    };
    RecentLengths dataRecent_;
    RecentLengths lenRecent_;
    TCodec *dataCodec_ = nullptr;
    TCircleVoidBuffer3D *dataBuf_ = nullptr;
    TCodec *lenCodec_ = nullptr;
    TCircleVoidBuffer3D *lenBuf_ = nullptr;
    uint32_t window_ = 0;
    uint32_t backward_ = 0;
    uint32_t info_ = 0;
    uint32_t parity_ = 0;
    uint32_t maxDelay_ = 0;
    uint64_t groups_ = 0;
};

} // namespace sec6

#endif
