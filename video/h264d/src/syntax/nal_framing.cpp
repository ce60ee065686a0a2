#include <cstring>

#include "syntax/h264d_mm.h"
#include "syntax/h264d_nal.h"

namespace h264d {

namespace {

int32_t StartCodeAt(const uint8_t *buf, int32_t size)
{
    if (size >= 4 && buf[0] == 0 && buf[1] == 0 && buf[2] == 0 && buf[3] == 1) {
        return 4;
    }
    if (size >= 3 && buf[0] == 0 && buf[1] == 0 && buf[2] == 1) {
        return 3;
    }
    return 0;
}

// H.264 forbids a NAL unit ending in a zero byte: zeros at the end are trailing_zero_8bits of
// the byte stream, whichever start code length came before them.
int32_t StripTrailingZeros(const uint8_t *nal, int32_t length, int32_t floor)
{
    while (length > floor && nal[length - 1] == 0) {
        length--;
    }
    return length;
}

// Room for a copy of size bytes: the scratch's block when it is large enough (a new one taking
// its place when not), else a block of the call's own in frame->copy. Every slice of a picture
// coded with emulation-prevention bytes comes here, so a fresh block each time would cost the
// caller's allocator a round trip per slice (a mapping and its first touch, with guarded pages).
uint8_t *CopyRoom(MmRecord *mm, int32_t size, NalFrame *frame, NalScratch *scratch)
{
    if (scratch != nullptr && size <= kNalScratchKeptBytes) {
        if (scratch->block != nullptr && scratch->bytes >= size) {
            return scratch->block;
        }
        auto *block = static_cast<uint8_t *>(MmMallocNotReset(mm, size, kMmAlign));
        if (block != nullptr) {
            MmFree(mm, scratch->block);
            scratch->block = block;
            scratch->bytes = size;
        }
        return block;
    }
    frame->copy = static_cast<uint8_t *>(MmMalloc(mm, size, kMmAlign));
    return frame->copy;
}

uint32_t FrameOneNal(MmRecord *mm, const LogSink &log, const IQV264D_INARGS &in, NalFrame *frame,
                     int32_t *bytesUsed, NalScratch *scratch)
{
    const int32_t sc = StartCodeAt(in.pStream, in.iStreamSize);
    if (sc == 0) {
        *bytesUsed = in.iStreamSize;
        return IQV264D_ERR_NAL;
    }
    uint8_t *nal = in.pStream + sc;
    int32_t length = StripTrailingZeros(nal, in.iStreamSize - sc, 4);
    if (length <= 0 || nal[length - 1] == 0) {
        *bytesUsed = 0;
        log.logFxn(log.userData, 0, "IHW264D_Decode : StreamSize is too small !\n");
        return IQV264D_ERR_STREAM_SIZE;
    }
    if (EbspToRbspCheck(nal + 1, length - 1)) {
        uint8_t *copy = CopyRoom(mm, in.iStreamSize, frame, scratch);
        if (copy == nullptr) {
            *bytesUsed = sc + length;
            log.logFxn(log.userData, 0, "IHW264D_Decode : stream_temp malloc failed!\n");
            return IQV264D_ERR_MEMORY;
        }
        std::memcpy(copy, in.pStream, static_cast<size_t>(in.iStreamSize));
        nal = copy + sc;
    }
    frame->nal = nal;
    frame->nalLength = length;
    frame->startCodeLength = sc;
    *bytesUsed = sc + length;
    return IQV264D_OK;
}

uint32_t SearchNal(const IQV264D_INARGS &in, NalFrame *frame, int32_t *bytesUsed)
{
    int32_t offset = 0, sc = 0;
    if (FindNalStartCode(in.pStream, in.iStreamSize, &offset, &sc) == nullptr) {
        *bytesUsed = offset;
        return IQV264D_ERR_NAL;
    }
    const int32_t nalStart = offset + sc;
    int32_t nextOffset = 0, nextSc = 0;
    if (FindNalStartCode(in.pStream + nalStart, in.iStreamSize - nalStart, &nextOffset, &nextSc) == nullptr) {
        *bytesUsed = offset;
        return IQV264D_ERR_NAL;
    }
    uint8_t *nal = in.pStream + nalStart;
    const int32_t length = StripTrailingZeros(nal, nextOffset, 1);
    frame->nal = nal;
    frame->nalLength = length;
    frame->startCodeLength = sc;
    *bytesUsed = sc + length;
    return IQV264D_OK;
}

}  // namespace

uint32_t FrameNalUnit(MmRecord *mm, const LogSink &log, const IQV264D_INARGS &in, NalFrame *frame,
                      int32_t *bytesUsed, NalScratch *scratch)
{
    frame->nal = nullptr;
    frame->nalLength = 0;
    frame->startCodeLength = 0;
    frame->copy = nullptr;
    if (in.iNalMode == 1) {
        return FrameOneNal(mm, log, in, frame, bytesUsed, scratch);
    }
    return SearchNal(in, frame, bytesUsed);
}

}  // namespace h264d
