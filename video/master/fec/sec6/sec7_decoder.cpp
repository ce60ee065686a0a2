/*
 * Recovers lost blocks on two parallel sides, payload blocks in 1500-byte slots and their lengths
 * in 4-byte slots, each with its own codec, ring, sequence records and pop pointer. For each
 * group, Decode fills column 0 and runs the codec, Pop hands out the finished columns, and the
 * tick then ages everything by one column. The pop pointers depend on that order, because Pop
 * takes each call to mean that one more group has come in. The data and length entry points only
 * choose the side.
 */
#include "sec7_decoder.h"

#include <cstring>
#include <new>
#include <string>

#include "sec6_trace.h"

namespace sec6 {

namespace {

constexpr int32_t kMaxDepth = 8;

} // namespace

JbxRersDecoder::~JbxRersDecoder()
{
    Sec6TraceLine(kTraceInfo, __func__, __LINE__, "codec_data_dec %p", static_cast<void *>(dataCodec_));
    release();
}

// Frees both sides and nulls the pointers, so it can run again after a repeated or half-finished
// init.
void JbxRersDecoder::release()
{
    delete dataCodec_;
    delete lenCodec_;
    delete dataBuf_;
    delete lenBuf_;
    delete[] dataRed_;
    delete[] lenRed_;
    dataCodec_ = lenCodec_ = nullptr;
    dataBuf_ = lenBuf_ = nullptr;
    dataRed_ = lenRed_ = nullptr;
}

uint32_t JbxRersDecoder::Jbx_v_sec7_decoder_init(Jbx_v_sec7_decoder_params_t params)
{
    release();
    window_ = params.WS;
    depth_ = params.RS;
    info_ = params.MAXOC;
    parity_ = params.MAXRC;
    // Extra columns that keep a group reachable down to depth D. W = 3 and D = 4 give 2, so 5
    // columns for depths 0 to 4; W = 5 and D = 2 give 0, and the window alone sets the 5 columns.
    backward_ = depth_ - window_ + 1 >= 0 ? depth_ - window_ + 1 : 0;
    const TCodecMap map = {{"GaloisFieldExtensionDegree", "8"},
                           {"InfoPacketsPerFrame", std::to_string(info_)},
                           {"ParityPacketsPerFrame", std::to_string(parity_)},
                           {"WindowSize", std::to_string(window_)},
                           {"BackwardSteps", std::to_string(backward_)},
                           {"CodecType", "matrix_fr"}};
    const auto columns = static_cast<uint32_t>(window_ + backward_);
    const auto rows = static_cast<uint32_t>(info_ + parity_);
    frames_ = 1;
    popPointer_ = lenPopPointer_ = -1;
    int32_t result = -1;
    uint32_t err = 0;
    // A step that fails returns 1 and leaves what was built so far in the members; the next init
    // or the destructor frees it.
    dataCodec_ = new (std::nothrow) TCodec(map, result);
    if (dataCodec_ == nullptr || result != 0) {
        SEC6_TRACE_ERR("decoder codec not created: W[%d] D[%d] K[%d] R[%d]", window_, depth_, info_, parity_);
        return 1;
    }
    dataBuf_ = new (std::nothrow) TCircleVoidBuffer3D();
    if (dataBuf_ == nullptr) {
        return 1;
    }
    dataBuf_->init(columns, rows, 1500, &err);
    dataRed_ = new (std::nothrow) RedSN[columns]();
    if (err != 0 || dataRed_ == nullptr) {
        return 1;
    }
    lenCodec_ = new (std::nothrow) TCodec(map, result);
    if (lenCodec_ == nullptr || result != 0) {
        return 1;
    }
    lenBuf_ = new (std::nothrow) TCircleVoidBuffer3D();
    if (lenBuf_ == nullptr) {
        return 1;
    }
    lenBuf_->init(columns, rows, 4, &err);
    lenRed_ = new (std::nothrow) RedSN[columns]();
    return err != 0 || lenRed_ == nullptr ? 1 : 0;
}

// The pop pointers are not touched here; reinit_rers_pop_indexs sets them back to -1. The new
// window goes to the codecs alone, while the column count stays as init made it.
uint32_t JbxRersDecoder::Jbx_v_sec7_decoder_reinit(uint32_t window)
{
    if (dataCodec_ == nullptr) {
        SEC6_TRACE_ERR("decoder reinit,codec_data_dec null ptr \n");
        return 1;
    }
    if (dataBuf_ == nullptr) {
        SEC6_TRACE_ERR("decoder reinit,rxdata_data_dec null ptr \n");
        return 1;
    }
    const auto columns = static_cast<size_t>(window_ + backward_);
    for (Side s : {data(), len()}) {
        if (s.codec != nullptr) {
            s.codec->reset(window);
        }
        if (s.buffer != nullptr) {
            s.buffer->clear();
        }
        if (s.red == nullptr) {
            SEC6_TRACE_ERR("vector is null \n");
        } else {
            std::memset(s.red, 0, sizeof(RedSN) * columns);
        }
    }
    return 0;
}

void JbxRersDecoder::reinit_rers_pop_indexs() { popPointer_ = lenPopPointer_ = -1; }

// Both arrays are indexed by the decoder's own shape, K data rows and then R parity rows from
// index K, however small the group is. iLen therefore needs K + R entries, with -1 for a block
// that did not arrive.
int32_t JbxRersDecoder::Decode(Side s, const JbxvSec7Block *blocks, const int32_t *iLen,
                               const Jbx_v_sec7_decoder_params_t &p, const RedSN &red)
{
    if (blocks == nullptr) {
        SEC6_TRACE_ERR("blocks is null \n");
        return 1;
    }
    if (iLen == nullptr) {
        SEC6_TRACE_ERR("iLen is null \n");
        return 1;
    }
    if (static_cast<uint32_t>(p.OC) + p.RC > 256) {
        return 1;
    }
    if (s.codec == nullptr || s.buffer == nullptr || s.red == nullptr) {
        return 1;
    }
    // The group is written into columns of the decoder's own shape; a record asking for more
    // data rows or bytes than a slot holds is cut to what fits.
    const uint32_t K = static_cast<uint32_t>(info_);
    const uint32_t n = K + static_cast<uint32_t>(parity_);
    const uint32_t oc = p.OC < K ? p.OC : K;
    // Records run opposite to the ring: column 0, the newest, has the last entry, and column d is
    // found at reach - 1 - d.
    s.red[window_ + backward_ - 1] = red;
    TCircleVoidBuffer3D &buf = *s.buffer;
    for (uint32_t i = 0; i < n; ++i) {
        if (iLen[i] != -1) {
            buf.setMissing(0, i, false);
            if (p.BB != 0) {
                if (p.BB > 1500) {
                    SEC6_TRACE_ERR("BlockBytes [%u] is over 1500 \n", p.BB);
                    break;
                }
                if (blocks[i].data != nullptr) {
                    // The copy stops at the slot size, so the length side takes at most 4 bytes.
                    std::memcpy(buf.slot(0, i), blocks[i].data, p.BB < s.slot ? p.BB : s.slot);
                }
            }
        } else if (i >= K || i < oc) {
            // With K = 10 and OC = 6, rows 6 to 9 do not belong to the group and skip this branch;
            // counted as losses, they would make the column wait for blocks it does not have.
            buf.setMissing(0, i, true);
            if (i < K) {
                // Only data rows are counted, since Pop holds a column back while this count is
                // not zero; a lost parity row alone delays nothing.
                buf.ersPerCol(0) += 1;
                Sec6TraceLine(kTraceDebug, __func__, __LINE__, "block [%u], (*TXdata).ersPerCol(0) [%u]! \n", i,
                              static_cast<uint32_t>(buf.ersPerCol(0)));
            }
        }
    }
    buf.parityPerCol(0) = static_cast<uint32_t>(parity_);
    // Counts calls from both sides, so a group decoded for data and for lengths adds 2.
    ++frames_;
    return s.codec->decode(s.buffer, s.slot);
}

int32_t JbxRersDecoder::Jbx_v_sec7_decode(const JbxvSec7Block *blocks, const int32_t *iLen,
                                          Jbx_v_sec7_decoder_params_t params, RedSN red)
{
    return Decode(data(), blocks, iLen, params, red);
}

int32_t JbxRersDecoder::Jbx_v_sec7_decode_len(const JbxvSec7Block *blocks, const int32_t *iLen,
                                              Jbx_v_sec7_decoder_params_t params, RedSN red)
{
    return Decode(len(), blocks, iLen, params, red);
}

uint32_t JbxRersDecoder::Pop(Side s, Sec7OutRows &out, uint32_t *canRecover, uint16_t *popNum, RedSN *outRed,
                             bool depthCheck)
{
    if (s.buffer == nullptr || s.red == nullptr || popNum == nullptr || outRed == nullptr) {
        return 1;
    }
    *popNum = 0;
    // A reference to the member, so the move outlasts this call. It is the depth of the oldest
    // column not yet released, or -1 when none is pending; a new group pushes that column one
    // deeper, up to D.
    int32_t &pop = *s.pop;
    if (pop < depth_) {
        ++pop;
    }
    const int32_t b = pop;
    if (b < 0) {
        return 0;
    }
    const int32_t reach = window_ + backward_;
    // The depth must lie inside the ring and the output table, whose 9 rows take depths 0 to 8.
    if (b > kMaxDepth || b >= reach || b >= static_cast<int32_t>(kSec7OutRows)) {
        if (depthCheck) {
            SEC6_TRACE_ERR("popPointer[%d] WS_data_dec[%d] BS_data_dec[%d] WS + BS - popPointer - 1[%d] is wrong!\n", b,
                           window_, backward_, reach - b - 1);
        }
        return 1;
    }
    // The finished columns are the oldest ones up to the first that still misses data.
    int32_t stop = -1;
    // Columns leave in order, so a finished one behind a gap waits. With b = 3, columns 3 and 2
    // complete and column 1 missing data, stop is 1 and two columns go out: column 3 to row 1,
    // column 2 to row 0.
    for (int32_t d = b; d >= 0; --d) {
        if (s.buffer->ersPerCol(static_cast<uint32_t>(d)) != 0) {
            stop = d;
            break;
        }
    }
    const int32_t released = b - stop;
    for (int32_t d = b; d > stop; --d) {
        const int32_t row = d - stop - 1;
        for (int32_t i = 0; i < info_; ++i) {
            uint8_t *dst = out[row][i];
            const uint8_t *src = s.buffer->slot(static_cast<uint32_t>(d), static_cast<uint32_t>(i));
            if (dst == nullptr || src == nullptr) {
                SEC6_TRACE_ERR("memcpy fail! \n");
                return 1;
            }
            // The whole slot is copied whatever the block's length, and for all K rows, so each
            // destination needs 1500 bytes, or 4 on the length side.
            std::memcpy(dst, src, s.slot);
        }
        outRed[row] = s.red[reach - 1 - d];
    }
    // The oldest column is at depth D and still misses data. The next tick takes it beyond the
    // depth Pop looks at, so its group is given up. The flag is only ever cleared here; the caller
    // sets it beforehand.
    if (released == 0 && b == depth_ && canRecover != nullptr) {
        *canRecover = 0;
    }
    // In the example above pop falls from 3 to 1, the column that stopped the release; the next
    // call raises it to 2, where the tick has moved that column.
    pop -= released;
    *popNum = static_cast<uint16_t>(released);
    return 0;
}

uint32_t JbxRersDecoder::Jbx_v_popDatatoBlock_data(Sec7OutRows &out, Jbx_v_sec7_decoder_params_t,
                                                   uint32_t *canRecover, uint16_t *popNum, RedSN *outRed)
{
    return Pop(data(), out, canRecover, popNum, outRed, true);
}

uint32_t JbxRersDecoder::Jbx_v_popDatatoBlock_len(Sec7OutRows &out, Jbx_v_sec7_decoder_params_t,
                                                  uint32_t *canRecover, uint16_t *popNum, RedSN *outRed)
{
    return Pop(len(), out, canRecover, popNum, outRed, false);
}

// Both sides advance together, which keeps their columns on the same group.
uint32_t JbxRersDecoder::Jbx_v_sec7_decoder_tick()
{
    const auto columns = window_ + backward_;
    for (Side s : {data(), len()}) {
        if (s.buffer != nullptr) {
            s.buffer->tickCol();
        }
        if (s.codec != nullptr) {
            s.codec->tickSect();
        }
        if (s.red != nullptr && columns > 0) {
            // The oldest record drops off the front as its column ages out, and the cleared last
            // entry awaits the next group.
            std::memmove(s.red, s.red + 1, sizeof(RedSN) * static_cast<size_t>(columns - 1));
            s.red[columns - 1] = RedSN{};
        }
    }
    return 0;
}

} // namespace sec6
