// The H.263 bit-stream analyser of the RFC 2190 packer: reads an encoded baseline picture far
// enough to know where each group of blocks starts (byte and bit), its number and quantiser, and
// how many macroblocks each group holds. One per packer, on the send task only.
#ifndef H263_PROCESSOR_H
#define H263_PROCESSOR_H

#include <cstdint>

constexpr uint32_t MAX_NUMBER_OF_H263_GOB = 32u;
constexpr uint32_t kH263MaxMbs = 6336u;
constexpr uint32_t kH263MbBufferSize = 3u * kH263MaxMbs * 4u;

class H263StreamProcessor {
public:
    H263StreamProcessor() = default;
    virtual ~H263StreamProcessor();
    H263StreamProcessor(const H263StreamProcessor &) = delete;
    H263StreamProcessor &operator=(const H263StreamProcessor &) = delete;

    // The macroblock buffer: 0, or 1 when it cannot be allocated.
    uint32_t InitH263Params();
    virtual void ClearParams();
    // 0 when the picture has been analysed (picture header, every GOB start and its MB count).
    uint32_t CheckEncInfo(const uint8_t *data, uint32_t length);
    uint32_t InitH263Info(const uint8_t *data, uint32_t length);
    bool SeekGobInfo(const uint8_t *data, uint32_t length);
    // Whether a GOB start code begins at bit 1..7 of `before` (followed by the zero byte,
    // `after` and `next`): its start bit and GN.
    static bool HandleGroupNum(uint8_t before, uint8_t after, uint8_t next, uint8_t *startBit, uint8_t *gn);
    bool UpdateMbBuffer();
    // The index of a GOB's first macroblock, -1 for a GOB not found.
    int32_t GetMbOffset(uint32_t gob) const;

    // The macroblock layer, walked only for a GOB that needs cutting: 0 when the end bit of every
    // macroblock of GOB `gob` is known (walked now or before), 1 on failure.
    uint32_t CheckMB(const uint8_t *data, uint32_t length, uint32_t gob);
    bool FindMBs(const uint8_t *data, uint32_t gob, uint32_t length);
    // Walks `count` macroblocks from index `firstMb`, the reader at bit `baseBit` of the picture.
    bool WrapMacroData(const uint8_t *data, uint32_t firstMb, uint32_t count, uint32_t baseBit, uint32_t length);
    bool CheckNextGobAndPic(const uint8_t *data, uint32_t gob, uint32_t lastMb, uint32_t length);
    // One syntax element each at the reader's position: false when no code of its table matches
    // (or the picture ends). The chroma pattern gives the type and chroma bits, the luma one the
    // luma bits as coded.
    bool SeekCodedBlockPatternChrom(uint32_t *mbType, uint32_t *cbpc, bool *stuffing);
    bool SeekCodedBlockPatternLum(uint32_t *cbpy);
    bool SeekMotionVecData(int8_t *value);
    bool GetCoefficient(bool intra, bool coded);
    bool SeekTransCoefficient(bool *last);

    // Bit positions in the picture (from its first byte): where GOB `gob`'s first macroblock
    // starts (after the picture or GOB header) and where macroblock `mb` of the picture ends;
    // the first macroblock's motion-vector difference.
    uint32_t GobDataBit(uint32_t gob) const { return gob < m_countOfGobs ? m_gobDataBit[gob] : 0u; }
    uint32_t MbEndBit(uint32_t mb) const { return mb < m_mbCountOfFormat ? m_mbBitOffsets[mb] : 0u; }
    int8_t MbMvdX(uint32_t mb) const { return mb < m_mbCountOfFormat ? m_mbMvdX[mb] : 0; }
    int8_t MbMvdY(uint32_t mb) const { return mb < m_mbCountOfFormat ? m_mbMvdY[mb] : 0; }

    uint32_t GobCount() const { return m_countOfGobs; }
    uint32_t GobByte(uint32_t gob) const { return gob <= m_countOfGobs ? m_gobBufferArr[gob] : 0u; }
    uint8_t GobStartBit(uint32_t gob) const { return gob < m_countOfGobs ? m_gobStartBit[gob] : 0u; }
    uint8_t GobNumber(uint32_t gob) const { return gob < m_countOfGobs ? m_gobNumber[gob] : 0u; }
    uint8_t GobQuant(uint32_t gob) const { return gob < m_countOfGobs ? m_gquant[gob] : 0u; }
    // The tables under the accessors above: macroblocks per GOB, end bit per macroblock.
    const uint16_t *MbCounts() const { return m_mbsPerGob; }
    const uint32_t *MbEndBits() const { return m_mbBitOffsets; }
    uint16_t MbsInGob(uint32_t gob) const { return gob < m_countOfGobs ? m_mbsPerGob[gob] : 0u; }
    uint8_t SourceFormat() const { return m_srcFormat; }
    uint8_t PictureFlags() const { return m_picFlags; }
    uint8_t PQuant() const { return m_pquant; }
    uint16_t PictureMbs() const { return m_mbCountOfFormat; }
    bool Inter() const { return m_picCodingType == 1u; }
    bool Cpm() const { return m_cpm != 0u; }

private:
    uint32_t m_bitPos = 0u;
    uint8_t m_lookAhead[3] = {};
    uint16_t m_mbCountOfFormat = 0u;
    uint8_t m_cpm = 0u;
    uint8_t m_picCodingType = 0u;
    uint32_t m_mbBufferSize = 0u;
    uint32_t *m_mbBitOffsets = nullptr;
    int8_t *m_mbMvdX = nullptr;
    int8_t *m_mbMvdY = nullptr;
    uint8_t m_srcFormat = 0u;
    uint8_t m_picFlags = 0u;
    uint8_t m_pquant = 0u;
    uint8_t m_countOfGobs = 0u;
    uint16_t m_mbsPerGob[MAX_NUMBER_OF_H263_GOB] = {};
    uint32_t m_gobBufferArr[MAX_NUMBER_OF_H263_GOB + 1u] = {};
    uint8_t m_gobNumber[MAX_NUMBER_OF_H263_GOB] = {};
    uint8_t m_gobStartBit[MAX_NUMBER_OF_H263_GOB] = {};
    uint8_t m_gquant[MAX_NUMBER_OF_H263_GOB] = {};
    uint32_t m_largestMbCount = 0u;
    uint8_t *m_mbBuffer = nullptr;
    // The reader's bound (bits of the picture) and where each GOB's macroblocks begin.
    const uint8_t *m_walkData = nullptr;
    uint32_t m_endBit = 0u;
    uint32_t m_gobDataBit[MAX_NUMBER_OF_H263_GOB] = {};

    uint32_t Peek(uint32_t n) const;
    bool Skip(uint32_t n);
};

#endif
