/*
 * Drives one decoder instance from create to delete: the stream is split into NAL units, each is
 * wrapped as its own input, and each call either yields a picture, adds a refusal code or does
 * neither. Pictures are hashed right after the call that returned them, so their order is the
 * decoder's output order.
 */
#include "our_decoder.h"

#include <gtest/gtest.h>

#include "avcodec_oracle.h"
#include "iqv264d.h"
#include "kernels/h264d_arch.h"
#include "syntax/h264d_context.h"

namespace h264d_test {

std::vector<OurPicture> DecodeOurs(const Stream &stream, TestCallbacks &cb, std::vector<uint32_t> *refusals,
                                   int freeze, KernelSet kernels)
{
    IQV264D_INIT_PARAM init{};
    init.pUserData = &cb;
    init.iRsolutionInterval = 30;
    init.ifFreeze = freeze;
    init.mallocFxn = TestCallbacks::Malloc;
    init.freeFxn = TestCallbacks::Free;
    init.logFxn = TestCallbacks::Log;
    void *dec = nullptr;
    std::vector<OurPicture> pictures;
    if (IQV264D_Create(&dec, &init) != 0) {
        ADD_FAILURE() << "create";
        return pictures;
    }
    // Refills the kernel table with CPU flags of 0, before the first unit is decoded so that no
    // picture mixes two sets.
    if (kernels == KernelSet::kPortable) {
        auto *ctx = static_cast<h264d::DecObj *>(dec);
        h264d::InitArch(&ctx->kernels, &ctx->cpuFlags, 0, ctx->logFxn, ctx->userData);
    }
    for (const std::vector<uint8_t> &nal : SplitNalUnits(stream.bytes.data(), stream.bytes.size())) {
        // The split units start at their header byte, so the start code is put back.
        std::vector<uint8_t> unit = {0, 0, 0, 1};
        unit.insert(unit.end(), nal.begin(), nal.end());
        IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        IQV264D_OUTARGS out{};
        const uint32_t code = IQV264D_Decode(dec, &in, &out);
        // A concealed picture is still kept, with its code in p.code; the same code without a
        // picture is a refusal.
        if (code != 0 && !(code == IQV264D_CONCEALED && out.iHasPicture)) {
            refusals->push_back(code);
            continue;
        }
        if (out.iHasPicture) {
            OurPicture p;
            p.width = out.iWidth;
            p.height = out.iHeight;
            p.code = code;
            p.md5[0] = PlaneMd5(out.pY, out.iStride, out.iWidth, out.iHeight);
            // Chroma sizes round up: a display width of 35 gives 18 chroma samples.
            p.md5[1] = PlaneMd5(out.pU, out.iStride / 2, (out.iWidth + 1) / 2, (out.iHeight + 1) / 2);
            p.md5[2] = PlaneMd5(out.pV, out.iStride / 2, (out.iWidth + 1) / 2, (out.iHeight + 1) / 2);
            pictures.push_back(p);
        }
    }
    EXPECT_EQ(IQV264D_Delete(dec), 0u);
    return pictures;
}

}  // namespace h264d_test
