// The sliding-window matrix codec: parity rows of each frame column are Cauchy combinations of
// the information rows of that column and the W-1 columns before it; the decoder solves for
// missing information rows window position by window position over B+W columns.
#ifndef SEC6_MATRIX_CODEC_H
#define SEC6_MATRIX_CODEC_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cauchy_rs.h"
#include "circle_buffer.h"

namespace sec6 {

// The coefficient matrix has 120 row points and 120 column points.
constexpr uint32_t kCauchyPoints = 120;

// a mod b in 0 .. b-1, also for negative a; 0 when b is 0.
int32_t ModNeg(int32_t a, int32_t b);
// 1 / (x xor (120 + y)): row x, column y of the coefficient matrix.
uint8_t CauchyCoefficient(const CauchyRS &rs, uint32_t x, uint32_t y);

struct TagMatrixFRCodecInitParms {
    uint32_t infoPackets;
    uint32_t parityPackets;
    uint32_t windowSize;
    uint32_t backwardSteps;
    uint32_t fieldDegree;
    uint32_t sectStart;
};
static_assert(sizeof(TagMatrixFRCodecInitParms) == 24, "six words");

class CoreCodec {
public:
    virtual ~CoreCodec() = default;
    virtual bool init(const TagMatrixFRCodecInitParms *parms) = 0;
    // usedBytes: where the rows of the window's columns end (zeros after it); 0 for the whole slot.
    virtual void encode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t usedBytes = 0) = 0;
    virtual int32_t decode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes) = 0;
    virtual void insertPacket(TCircleVoidBuffer3D *buffer, const uint8_t *src, uint32_t k, uint32_t row,
                              uint32_t slotBytes) = 0;
    virtual void tickSect() = 0;
    virtual void reset(uint32_t window) = 0;
    virtual void initCauchyRs(uint32_t m) = 0;
    virtual void delCauchyRs() = 0;
};

class MatrixFRCodec : public CoreCodec {
public:
    MatrixFRCodec() = default;
    ~MatrixFRCodec() override;
    MatrixFRCodec(const MatrixFRCodec &) = delete;
    MatrixFRCodec &operator=(const MatrixFRCodec &) = delete;

    bool init(const TagMatrixFRCodecInitParms *parms) override;
    void encode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t usedBytes = 0) override;
    // The newest column's first `count` parity rows, their first `bytes` bytes, written straight
    // into outputs (not added, so they need no zeroing) and not into the column: for a sender,
    // whose parities go out at once and are never read back from the ring. False when the
    // buffer does not fit the code or an output is missing; the outputs are then untouched.
    bool encodeInto(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t bytes,
                    uint8_t *const *outputs);
    // The same for a sender that knows which rows hold information: present[s] for each of the
    // window's columns s (newest first), rows 0 .. present[s] - 1 (the others zero, flags not
    // read). A section's coefficient block is kept while the window's shape stays the same.
    bool encodeWindow(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t bytes,
                      uint8_t *const *outputs, const uint32_t *present);
    // Makes the room encodeWindow keeps its coefficient blocks in (at most 14.4 KB and the keys),
    // for a sender at its start; without it each group builds its block. False when it could
    // not be made.
    bool keepWindowCoefficients();
    // 0 done, 1 not enough usable parities at a window position, 2 a singular system.
    int32_t decode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes) override;
    void insertPacket(TCircleVoidBuffer3D *buffer, const uint8_t *src, uint32_t k, uint32_t row,
                      uint32_t slotBytes) override;
    void tickSect() override;
    // Section back to its start; a non-zero window up to the one given at init replaces W.
    void reset(uint32_t window) override;
    void initCauchyRs(uint32_t m) override;
    void delCauchyRs() override;
    // Whether the newest column, with receivedInfo information and receivedParity parity rows
    // arrived, leaves every column of the reach repairable.
    bool canRecover(const TCircleVoidBuffer3D *buffer, uint32_t receivedInfo, uint32_t receivedParity);

    uint32_t window() const { return WS; }
    uint32_t section() const { return sect; }
    const uint8_t *coefficientRow(uint32_t x) const { return G != nullptr && x < rmax * W0 ? G[x] : nullptr; }

private:
    friend struct MatrixFRCodecProbe; // the tests reach the equation matrix through it
    bool buffersFit(const TCircleVoidBuffer3D *buffer, uint32_t slotBytes) const;
    void updateThisParity(TCircleVoidBuffer3D *buffer, uint32_t k, uint32_t row, uint32_t slotBytes);
    // Adds into the first `count` parity rows of the newest column, those not flagged missing,
    // the products of the window's information rows; with outputs, writes them there instead
    // (every one of the `count`), leaving the column's parity rows as they are.
    bool addNewestParities(TCircleVoidBuffer3D *buffer, uint32_t count, uint32_t slotBytes, uint8_t *const *outputs);
    void updateParities(TCircleVoidBuffer3D *buffer, uint32_t k, uint32_t row, uint32_t slotBytes);
    void composeMatr(const TCircleVoidBuffer3D *buffer, uint32_t p, uint32_t &rows, uint32_t &nuc);
    void writeMatrRow(const TCircleVoidBuffer3D *buffer, uint32_t e, uint32_t p, uint32_t t, uint32_t r, uint32_t nuc);
    bool invMatr(uint32_t count);
    void DecodeSubFunc(uint32_t count, uint32_t p, TCircleVoidBuffer3D *buffer, uint32_t slotBytes);
    void freeAll();
    // The coefficient block of section sectRow for `count` parities over the columns' present
    // rows: the kept one when its shape matches, else built (and kept when there is room).
    const uint8_t *windowCoefficients(uint32_t sectRow, uint32_t count, uint32_t steps, const uint32_t *present,
                                      uint32_t nSrc, uint8_t *scratch);

    uint8_t **G = nullptr;
    uint32_t n = 0;
    uint32_t k0 = 0;
    uint32_t rmax = 0;
    uint32_t WS = 0;
    uint32_t BS = 0;
    uint32_t sect = 0;
    uint32_t sectStart = 0;
    uint8_t **matr = nullptr;
    uint32_t *ibr = nullptr;
    int32_t *ibk = nullptr;
    CauchyRS *cRs_opt = nullptr;
    int32_t W0 = 0;
    uint32_t matrRows_ = 0;
    uint32_t matrCols_ = 0;
    // The sender's kept coefficient blocks, one a section (made by keepWindowCoefficients): each block
    // rmax x (k0 * W0) bytes, each key {count, steps, present[W0]} (count 0: nothing kept).
    uint8_t *coefKept_ = nullptr;
    uint32_t *coefKey_ = nullptr;
};

typedef std::map<std::string, std::string> TCodecMap;

class TCodec {
public:
    // result becomes 0 when a codec exists, -1 otherwise.
    TCodec(const TCodecMap &map, int32_t &result);
    ~TCodec();
    TCodec(const TCodec &) = delete;
    TCodec &operator=(const TCodec &) = delete;

    void encode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes, uint32_t count, uint32_t usedBytes = 0);
    int32_t decode(TCircleVoidBuffer3D *buffer, uint32_t slotBytes);
    void insertPacket(TCircleVoidBuffer3D *buffer, const uint8_t *src, uint32_t k, uint32_t row, uint32_t slotBytes);
    void tickSect();
    void reset(uint32_t window);
    // The matrix codec, null when creation failed.
    MatrixFRCodec *matrix() const { return matrix_; }

    static uint32_t GetIntFromMap(TCodecMap map, const std::string &key);
    static std::string GetStrFromMap(TCodecMap map, const std::string &key);

private:
    int32_t createMatrixCodec(const TCodecMap &map);

    std::string codecType_;
    CoreCodec *actualCodec_ = nullptr;
    MatrixFRCodec *matrix_ = nullptr;
};

} // namespace sec6

#endif
