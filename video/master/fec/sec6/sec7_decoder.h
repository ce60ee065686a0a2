// The receiving half of the sec7 layer: each group's blocks (data, parity and their lengths) go
// into the newest column of two rings, the matrix codec restores what it can, and finished
// columns are released oldest first with the sequence numbers of their group.
#ifndef SEC6_SEC7_DECODER_H
#define SEC6_SEC7_DECODER_H

#include <cstdint>

#include "circle_buffer.h"
#include "matrix_codec.h"

namespace sec6 {

struct Jbx_v_sec7_decoder_params_t {
    uint8_t WS;          // window W
    uint8_t RS;          // depth D: the deepest column that may still be completed
    uint8_t OC;          // data blocks in this group
    uint8_t RC;          // check rows of this group
    uint16_t BB;         // bytes to copy per received block
    uint8_t MAXRC;       // parity rows per column R
    uint8_t MAXOC;       // information rows per column K
    uint8_t RcheckNum;   // check packets received
    uint8_t RecvdataNum; // data packets received
    uint8_t reserved[6];
};
static_assert(sizeof(Jbx_v_sec7_decoder_params_t) == 16, "16-byte record");

struct RedSN {
    uint16_t fSN; // first data packet of the group
    uint16_t lSN; // last check packet of the group
    uint32_t reserved;
    int32_t dc;   // data packets in the group
};
static_assert(sizeof(RedSN) == 12, "12-byte record");

struct JbxvSec7Block {
    const uint8_t *data;
    uint8_t row;
    uint8_t reserved[3];
};

constexpr uint32_t kSec7OutRows = 9;
constexpr uint32_t kSec7OutCols = 25;
typedef uint8_t *Sec7OutRows[kSec7OutRows][kSec7OutCols];

class JbxRersDecoder {
public:
    JbxRersDecoder() = default;
    ~JbxRersDecoder();
    JbxRersDecoder(const JbxRersDecoder &) = delete;
    JbxRersDecoder &operator=(const JbxRersDecoder &) = delete;

    uint32_t Jbx_v_sec7_decoder_init(Jbx_v_sec7_decoder_params_t params);
    uint32_t Jbx_v_sec7_decoder_reinit(uint32_t window);
    void reinit_rers_pop_indexs();
    // The codec's result (0, 1 or 2), or 1 for bad input.
    int32_t Jbx_v_sec7_decode(const JbxvSec7Block *blocks, const int32_t *iLen, Jbx_v_sec7_decoder_params_t params,
                              RedSN red);
    int32_t Jbx_v_sec7_decode_len(const JbxvSec7Block *blocks, const int32_t *iLen,
                                  Jbx_v_sec7_decoder_params_t params, RedSN red);
    // Releases the finished columns, oldest first. The oldest released column is written to out
    // row popNum - 1, the newest to row 0, and outRed likewise, whether or not every pending
    // column could be released.
    uint32_t Jbx_v_popDatatoBlock_data(Sec7OutRows &out, Jbx_v_sec7_decoder_params_t params, uint32_t *canRecover,
                                       uint16_t *popNum, RedSN *outRed);
    uint32_t Jbx_v_popDatatoBlock_len(Sec7OutRows &out, Jbx_v_sec7_decoder_params_t params, uint32_t *canRecover,
                                      uint16_t *popNum, RedSN *outRed);
    uint32_t Jbx_v_sec7_decoder_tick();

    int32_t frameCounter() const { return frames_; }
    int32_t popPointer() const { return popPointer_; }
    uint32_t columns() const { return dataBuf_ ? dataBuf_->columns() : 0; }
    MatrixFRCodec *dataCodec() const { return dataCodec_ ? dataCodec_->matrix() : nullptr; }
    const TCircleVoidBuffer3D *dataBuffer() const { return dataBuf_; }

private:
    struct Side {
        TCodec *codec;
        TCircleVoidBuffer3D *buffer;
        RedSN *red;
        int32_t *pop;
        uint32_t slot;
    };
    Side data() { return {dataCodec_, dataBuf_, dataRed_, &popPointer_, 1500}; }
    Side len() { return {lenCodec_, lenBuf_, lenRed_, &lenPopPointer_, 4}; }
    int32_t Decode(Side s, const JbxvSec7Block *blocks, const int32_t *iLen, const Jbx_v_sec7_decoder_params_t &p,
                   const RedSN &red);
    uint32_t Pop(Side s, Sec7OutRows &out, uint32_t *canRecover, uint16_t *popNum, RedSN *outRed, bool depthCheck);
    void release();

    TCodec *dataCodec_ = nullptr;
    TCodec *lenCodec_ = nullptr;
    TCircleVoidBuffer3D *dataBuf_ = nullptr;
    TCircleVoidBuffer3D *lenBuf_ = nullptr;
    RedSN *dataRed_ = nullptr;
    RedSN *lenRed_ = nullptr;
    int32_t window_ = 0;
    int32_t backward_ = 0;
    int32_t info_ = 0;
    int32_t parity_ = 0;
    int32_t depth_ = 0;
    int32_t frames_ = 0;
    int32_t lenPopPointer_ = -1;
    int32_t popPointer_ = -1;
};

} // namespace sec6

#endif
