// One NAL unit framed out of the caller's input, its header fields and the SVC prefix NAL
// unit's header extension.
#ifndef H264D_NAL_H
#define H264D_NAL_H

#include <cstdint>

#include "iqv264d.h"
#include "syntax/h264d_bitstream.h"

namespace h264d {

struct MmRecord;

// Where the decoder's messages go: the caller's log callback with its user data.
struct LogSink {
    IQV264D_LOG_FXN logFxn;
    void *userData;
};

// NAL header and SVC prefix fields, kept in the decoder's common state.
struct NalFields {
    int32_t forbiddenZeroBit;
    int32_t nalRefIdc;
    int32_t nalUnitType;
    int32_t prevNalUnitType;

    int32_t svcExtensionFlag;
    int32_t idrFlag;
    int32_t priorityId;
    int32_t noInterLayerPredFlag;
    int32_t dependencyId;
    int32_t qualityId;
    int32_t temporalId;
    int32_t useRefBasePicFlag;
    int32_t discardableFlag;
    int32_t outputFlag;
    int32_t reservedThree2bits;
    int32_t storeRefBasePicFlag;
    int32_t additionalPrefixNalUnitExtensionFlag;
    int32_t additionalPrefixNalUnitExtensionDataFlag;
};

// The NAL unit one IQV264D_Decode call works on.
struct NalFrame {
    uint8_t *nal;          // header byte first; the caller's bytes, or the private copy
    int32_t nalLength;     // after stripping trailing zero bytes
    int32_t startCodeLength;
    uint8_t *copy;         // the private copy (stream_temp) to release, or null
};

// A decoder's block for the copies of NAL units, kept from one unit to the next.
struct NalScratch {
    uint8_t *block;
    int32_t bytes;
};
// The largest copy block a decoder keeps; a larger unit gets a block of its own for its call.
constexpr int32_t kNalScratchKeptBytes = 4 << 20;

// Frames one NAL unit by iNalMode; iBytesUsed is written on every path. In iNalMode 1 the
// caller's bytes never change (input holding emulation-prevention bytes is copied); in the
// search mode the NAL unit's emulation-prevention bytes are later removed in the caller's buffer.
// With a scratch the copy goes into its block (grown when too small, and then not in
// frame->copy); without one, or for a unit over kNalScratchKeptBytes, into a block of its own
// that frame->copy names.
uint32_t FrameNalUnit(MmRecord *mm, const LogSink &log, const IQV264D_INARGS &in, NalFrame *frame,
                      int32_t *bytesUsed, NalScratch *scratch = nullptr);

uint32_t DecodeSvcPrefixHeaderExtension(const LogSink &log, NalFields *common, const uint8_t ext[3]);
uint32_t DecodeSvcPrefixNalunitRbsp(const LogSink &log, NalFields *common, Bitstream *bs);
// A prefix NAL unit (type 14) of at least 4 bytes; the reader is started on its RBSP.
uint32_t DecodeSvcNalHeaders(const LogSink &log, NalFields *common, Bitstream *bs, uint8_t *nal,
                             int32_t length);

}  // namespace h264d

#endif
