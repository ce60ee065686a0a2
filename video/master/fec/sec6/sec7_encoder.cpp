#include "sec7_encoder.h"

#include <cstring>
#include <new>
#include <string>

#include "sec6_trace.h"

namespace sec6 {

JbxRersEncoder::~JbxRersEncoder() { Jbx_v_sec7_encoder_DeInit(); }

void JbxRersEncoder::Jbx_v_sec7_encoder_DeInit()
{
    delete dataCodec_;
    delete dataBuf_;
    delete lenCodec_;
    delete lenBuf_;
    dataCodec_ = lenCodec_ = nullptr;
    dataBuf_ = lenBuf_ = nullptr;
}

uint32_t JbxRersEncoder::Jbx_v_sec7_encoder_init(const Jbx_v_sec7_encoder_params_t *params)
{
    if (params == nullptr) {
        return 1;
    }
    Jbx_v_sec7_encoder_DeInit();
    window_ = params->windowSize;
    maxDelay_ = params->maxDelay;
    dataRecent_ = RecentLengths{};
    lenRecent_ = RecentLengths{};
    info_ = params->infoRows;
    parity_ = params->parityRows;
    const int32_t reach = static_cast<int32_t>(maxDelay_) - static_cast<int32_t>(window_);
    backward_ = reach >= -1 ? static_cast<uint32_t>(reach + 1) : 0;
    groups_ = 0;

    const TCodecMap map = {{"GaloisFieldExtensionDegree", "8"},
                           {"InfoPacketsPerFrame", std::to_string(info_)},
                           {"ParityPacketsPerFrame", std::to_string(parity_)},
                           {"WindowSize", std::to_string(window_)},
                           {"BackwardSteps", std::to_string(backward_)},
                           {"CodecType", "matrix_fr"}};
    const uint32_t columns = window_ + backward_;
    const uint32_t rows = info_ + parity_;
    int32_t result = -1;
    uint32_t err = 0;
    dataCodec_ = new (std::nothrow) TCodec(map, result);
    if (dataCodec_ == nullptr || result != 0) {
        SEC6_TRACE_ERR("data codec not created: W[%u] B[%u] K[%u] R[%u]", window_, backward_, info_, parity_);
        return 1;
    }
    dataBuf_ = new (std::nothrow) TCircleVoidBuffer3D();
    if (dataBuf_ == nullptr) {
        return 1;
    }
    dataBuf_->init(columns, rows, kSec7DataSlot, &err);
    if (err != 0) {
        return 1;
    }
    // The coefficients each section's parities take are kept while the groups' sizes stay.
    // Without the room for them every group builds its own: slower, the same bytes.
    if (dataCodec_->matrix() != nullptr && !dataCodec_->matrix()->keepWindowCoefficients()) {
        SEC6_TRACE_ERR("no room kept for the data codec's coefficients");
    }
    lenCodec_ = new (std::nothrow) TCodec(map, result);
    if (lenCodec_ == nullptr || result != 0) {
        return 1;
    }
    lenBuf_ = new (std::nothrow) TCircleVoidBuffer3D();
    if (lenBuf_ == nullptr) {
        return 1;
    }
    lenBuf_->init(columns, rows, kSec7LenSlot, &err);
    if (lenCodec_->matrix() != nullptr && !lenCodec_->matrix()->keepWindowCoefficients()) {
        SEC6_TRACE_ERR("no room kept for the length codec's coefficients");
    }
    return err != 0 ? 1 : 0;
}

uint32_t JbxRersEncoder::EncodeSide(const Jbx_v_sec7_encoder_params_t *params, const Jbx_v_sec7_block_t *blocks,
                                    uint8_t *const *outputs, uint32_t blockCount, uint32_t outputCount,
                                    TCodec *codec, TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t outBytes)
{
    if (params == nullptr || blocks == nullptr || outputs == nullptr) {
        return 1;
    }
    const uint32_t data = params->dataNum;
    const uint32_t check = params->checkNum;
    if (data == 0 || check == 0 || params->blockLen == 0 || data + check > kSec7ListSize) {
        return 1;
    }
    // The column has K information and R parity rows of one slot each: a larger group or block
    // would be written past it.
    if (codec == nullptr || buffer == nullptr || data > info_ || check > parity_ ||
        params->blockLen > slotBytes || data > blockCount || check > outputCount) {
        SEC6_TRACE_ERR("group refused: data[%u] check[%u] len[%u] rows K[%u] R[%u] slot[%u]", data, check,
                       params->blockLen, info_, parity_, slotBytes);
        return 1;
    }
    for (uint32_t i = 0; i < data; ++i) {
        if (blocks[i].data == nullptr) {
            return 1;
        }
    }
    for (uint32_t r = 0; r < check; ++r) {
        if (outputs[r] == nullptr) {
            return 1;
        }
    }
    // A block may lie in the slot it goes to: one built there in place (dataRow) is not copied,
    // one overlapping it is moved once.
    for (uint32_t i = 0; i < data; ++i) {
        uint8_t *slot = buffer->writeSlot(0, i, params->blockLen);
        if (slot != blocks[i].data) {
            std::memmove(slot, blocks[i].data, params->blockLen);
        }
    }
    // The rows a short group leaves empty stay zero (the column was zeroed when it became the
    // newest): flagged as holding nothing, every parity of this and the next columns passes them
    // by instead of adding zero products.
    buffer->setMissingRows(0, data, info_, true);
    // Past the longest block of the window's columns every row holds zeros (each column was
    // zeroed when it became the newest), and so do the parities: the products stop there.
    RecentLengths &recent = buffer == dataBuf_ ? dataRecent_ : lenRecent_;
    recent.len[recent.next % kSec7RecentCols] = params->blockLen;
    recent.rows[recent.next % kSec7RecentCols] = data;
    const uint32_t window = codec->matrix() != nullptr ? codec->matrix()->window() : kSec7RecentCols + 1;
    uint32_t used = slotBytes;
    uint32_t present[kSec7RecentCols];
    if (window <= kSec7RecentCols) {
        used = 0;
        for (uint32_t w = 0; w < window; ++w) {
            const uint32_t at = (recent.next + kSec7RecentCols - w) % kSec7RecentCols;
            used = recent.len[at] > used ? recent.len[at] : used;
            present[w] = recent.rows[at];
        }
    }
    // The parities are sent, never read back from the ring: they are written straight into the
    // outputs, and past `used` an output only receives the zeros the code gives there.
    const uint32_t products = used < outBytes ? used : outBytes;
    // The rows each column holds are known here (those of its group), so the codec need not
    // read them from the flags, and keeps a section's coefficients while the groups' sizes stay.
    MatrixFRCodec *matrix = codec->matrix();
    const bool done = matrix != nullptr && (window <= kSec7RecentCols
                                                ? matrix->encodeWindow(buffer, slotBytes, check, products, outputs, present)
                                                : matrix->encodeInto(buffer, slotBytes, check, products, outputs));
    if (!done) {
        SEC6_TRACE_ERR("group not encoded: data[%u] check[%u] len[%u]", data, check, params->blockLen);
        return 1;
    }
    for (uint32_t r = 0; r < check && products < outBytes; ++r) {
        std::memset(outputs[r] + products, 0, outBytes - products);
    }
    buffer->tickCol();
    codec->tickSect();
    ++recent.next;
    return 0;
}

uint8_t *JbxRersEncoder::dataRow(uint32_t row, uint32_t bytes)
{
    if (dataBuf_ == nullptr || row >= info_ || bytes > kSec7DataSlot) {
        return nullptr;
    }
    return dataBuf_->reuseSlot(0, row, bytes);
}

uint32_t JbxRersEncoder::Jbx_v_sec7_encode_data(const Jbx_v_sec7_encoder_params_t *params,
                                                const Jbx_v_sec7_block_t *blocks, uint8_t *const *outputs,
                                                uint32_t blockCount, uint32_t outputCount, uint32_t outBytes)
{
    if (outBytes > kSec7DataSlot) {
        return 1;
    }
    return EncodeSide(params, blocks, outputs, blockCount, outputCount, dataCodec_, dataBuf_, kSec7DataSlot,
                      outBytes);
}

uint32_t JbxRersEncoder::Jbx_v_sec7_encode_len(const Jbx_v_sec7_encoder_params_t *params,
                                               const Jbx_v_sec7_block_t *blocks, uint8_t *const *outputs,
                                               uint32_t blockCount, uint32_t outputCount)
{
    const uint32_t r = EncodeSide(params, blocks, outputs, blockCount, outputCount, lenCodec_, lenBuf_,
                                  kSec7LenSlot, params != nullptr ? params->blockLen : 0);
    if (r == 0) {
        ++groups_;
    }
    return r;
}

void JbxRersEncoder::Jbx_v_sec7_encoder_reinit(uint32_t window)
{
    if (dataCodec_ != nullptr) {
        dataCodec_->reset(window);
    }
    if (lenCodec_ != nullptr) {
        lenCodec_->reset(window);
    }
    if (dataBuf_ != nullptr) {
        dataBuf_->clear();
    }
    if (lenBuf_ != nullptr) {
        lenBuf_->clear();
    }
    dataRecent_ = RecentLengths{};
    lenRecent_ = RecentLengths{};
}

} // namespace sec6
