// Slice data as the macroblock layers meet it: a valid IDR picture first, then one slice whose
// header is written here and whose data are the input's bytes. The first input byte chooses
// CAVLC or CABAC, an I or a P slice, the 8x8 transform, several reference indices and the
// decoder's freeze mode.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decoder_fixture.h"
#include "iqv264d.h"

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

constexpr int kMbW = 4, kMbH = 3;

std::vector<uint8_t> Nal(uint8_t header, const h264d_test::BitWriter &w)
{
    std::vector<uint8_t> out = {0, 0, 0, 1, header};
    const std::vector<uint8_t> e = h264d_test::RbspToEbsp(w.Bytes());
    out.insert(out.end(), e.begin(), e.end());
    return out;
}

uint32_t Feed(void *dec, std::vector<uint8_t> unit)
{
    IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
    IQV264D_OUTARGS out{};
    return IQV264D_Decode(dec, &in, &out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 1 << 14) {
        return 0;
    }
    const uint8_t control = data[0];
    const bool cabac = control & 1, pSlice = control & 2, t8 = control & 4, freeze = control & 8;
    const int refs = control & 16 ? 3 : 1;

    IQV264D_INIT_PARAM init{nullptr, 30, freeze ? 1 : 0, FuzzMalloc, FuzzFree, FuzzLog};
    void *dec = nullptr;
    if (IQV264D_Create(&dec, &init) != 0) {
        return 0;
    }
    h264d_test::SpsFields sps;
    sps.profile = 100;
    sps.widthMinus1 = kMbW - 1;
    sps.heightMinus1 = kMbH - 1;
    sps.numRefFrames = 3;
    h264d_test::PpsFields plain;
    h264d_test::PpsFields fuzzed;
    fuzzed.id = 1;
    fuzzed.cabac = cabac ? 1 : 0;
    fuzzed.tail = true;
    fuzzed.transform8x8 = t8 ? 1 : 0;
    fuzzed.l0 = refs - 1;
    fuzzed.secondChromaOffset = control & 32 ? 3 : 0;
    std::vector<uint8_t> spsNal = h264d_test::WriteSps(sps), ppsNal = h264d_test::WritePps(plain),
                         fuzzedNal = h264d_test::WritePps(fuzzed);
    for (auto *n : {&spsNal, &ppsNal, &fuzzedNal}) {
        n->insert(n->begin(), {0, 0, 0, 1});
        Feed(dec, *n);
    }
    // Three reference pictures of Intra 16x16 macroblocks without residual.
    for (int pic = 0; pic < 3; pic++) {
        h264d_test::BitWriter w;
        h264d_test::SliceFields f;
        f.nalType = pic == 0 ? 5 : 1;
        f.sliceType = pic == 0 ? 7 : 2;
        f.frameNum = pic;
        f.pocLsb = 2 * pic;
        h264d_test::WriteSliceHeaderBits(w, f);
        for (int a = 0; a < kMbW * kMbH; a++) {
            w.Ue(pic == 0 ? 3 : 3);
            w.Ue(0);
            w.Se(0);
            w.Bit(1);
        }
        w.TrailingBits();
        Feed(dec, Nal(pic == 0 ? 0x65 : 0x61, w));
    }
    h264d_test::BitWriter w;
    h264d_test::SliceFields f;
    f.nalType = 1;
    f.sliceType = pSlice ? 5 : 7;
    f.ppsId = 1;
    f.frameNum = 3;
    f.pocLsb = 6;
    f.cabac = cabac;
    f.cabacInitIdc = (control >> 6) % 3;
    h264d_test::WriteSliceHeaderBits(w, f);
    if (cabac) {
        while (w.BitCount() % 8 != 0) {
            w.Bit(1);
        }
    }
    for (size_t i = 1; i < size; i++) {
        w.Bits(data[i], 8);
    }
    std::vector<uint8_t> slice = {0, 0, 0, 1, 0x61};
    slice.insert(slice.end(), w.Bytes().begin(), w.Bytes().end());  // the input as it is, escapes and all
    Feed(dec, slice);
    IQV264D_Delete(dec);
    return 0;
}
