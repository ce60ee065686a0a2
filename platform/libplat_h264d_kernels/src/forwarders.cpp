// The SIMD names of the kernel table that have no SIMD body of their own: the intra 8x8 and
// 4x4 directional and DC predictions. They give the portable kernels' results; the "_mmx_ext"
// ones would use no MMX state anyway on this 64-bit build, and WelsEmms has nothing to reset.
#include "h264d_kernels.h"

#define H264DK_FORWARD_I8(MODE, SUF)                                                                  \
    extern "C" void WelsI8x8LumaPred##MODE##_##SUF(uint8_t *dst, int32_t topLeft, int32_t topRight, \
                                                    int32_t pitch)                                  \
    {                                                                                                \
        WelsI8x8LumaPred##MODE##_c_ext(dst, topLeft, topRight, pitch);                               \
    }
#define H264DK_FORWARD_I4(MODE, SUF)                                                                      \
    extern "C" void WelsI4x4LumaPred##MODE##_##SUF(uint8_t *dst, int32_t pitch, int32_t topRight) \
    {                                                                                                    \
        WelsI4x4LumaPred##MODE##_c_ext(dst, pitch, topRight);                                            \
    }

H264DK_FORWARD_I8(V, mmx_ext)
H264DK_FORWARD_I8(H, mmx_ext)
H264DK_FORWARD_I8(HU, mmx_ext)
H264DK_FORWARD_I8(DcTop, mmx_ext)
H264DK_FORWARD_I8(Dc, mmx_ext)
H264DK_FORWARD_I8(DDL, ssse3_ext)
H264DK_FORWARD_I8(DDR, ssse3_ext)
H264DK_FORWARD_I8(VR, ssse3_ext)
H264DK_FORWARD_I8(HD, ssse3_ext)
H264DK_FORWARD_I8(VL, ssse3_ext)

H264DK_FORWARD_I4(DDL, mmx_ext)
H264DK_FORWARD_I4(DDR, mmx_ext)
H264DK_FORWARD_I4(VR, mmx_ext)
H264DK_FORWARD_I4(HD, mmx_ext)
H264DK_FORWARD_I4(VL, mmx_ext)
H264DK_FORWARD_I4(HU, mmx_ext)

extern "C" void WelsEmms(void) {}
