// Stream bytes as the decoder receives them: the first byte picks the framing mode and a read
// script, the rest is the buffer. The framed NAL unit is read to its end by the bit reader's
// every kind of read, and a type-14 unit goes through the SVC prefix parser.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "syntax/h264d_mm.h"
#include "syntax/h264d_nal.h"

namespace {

void *FuzzMalloc(void *, int32_t size)
{
    return std::malloc(static_cast<size_t>(size));
}

void FuzzFree(void *, void *p)
{
    std::free(p);
}

void FuzzLog(void *, int32_t, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 1 << 20) {
        return 0;
    }
    const uint8_t control = data[0];
    // Exactly the input's bytes, so a read beyond them is caught.
    std::vector<uint8_t> buf(data + 1, data + size);
    if (buf.size() < 6) {
        return 0;
    }
    h264d::MmRecord mm{};
    h264d::InitMm(&mm, nullptr, FuzzMalloc, FuzzFree);
    const h264d::LogSink log{FuzzLog, nullptr};
    IQV264D_INARGS in{buf.data(), static_cast<int32_t>(buf.size()), (control & 1) ? 1 : 0};
    h264d::NalFrame frame{};
    int32_t used = 0;
    if (h264d::FrameNalUnit(&mm, log, in, &frame, &used) == IQV264D_OK && frame.nalLength > 0) {
        h264d::Bitstream bs{};
        int32_t type = 0, ref = 0;
        h264d::PVAVCDecGetNALType(frame.nal, frame.nalLength, &type, &ref);
        if (type == 14 && frame.nalLength >= 4) {
            h264d::NalFields common{};
            h264d::DecodeSvcNalHeaders(log, &common, &bs, frame.nal, frame.nalLength);
        } else {
            h264d::BsInit(&bs, frame.nal + 1, frame.nalLength - 1);
            uint32_t script = control >> 1;
            for (int i = 0; i < 4096 && bs.iConsumedBits < 8 * bs.iRbspLength; i++) {
                uint32_t v = 0;
                int32_t len = 0;
                int32_t s = 0;
                switch ((script + static_cast<uint32_t>(i)) % 8) {
                case 0: h264d::BsReadNbits(&bs, 1 + static_cast<int32_t>((script + i) % 32), &v); break;
                case 1: h264d::UeV(&bs, &v); break;
                case 2: h264d::SeV(&bs); break;
                case 3: h264d::GetEgBitString32Bit(&bs, &len, &v); break;
                case 4: h264d::MoreRbspData(&bs); h264d::BsRead1Bits(&bs, &v); break;
                case 5: h264d::BsByteAlign(&bs, i & 1); h264d::BsShowBits(&bs, 32, &v); break;
                case 6: h264d::TeV(&bs, &v, static_cast<uint32_t>(i % 4)); break;
                default: h264d::SeV32Bit(&bs, &s); break;
                }
            }
        }
    }
    h264d::MmDestroy(&mm);
    return 0;
}
