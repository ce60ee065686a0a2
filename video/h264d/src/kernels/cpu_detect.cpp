// Processor detection for the kernel table: CPUID and XGETBV read into the flag word, and the
// few processor services the decoder's interface carries (fence, MMX reset, MXCSR).
#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "kernels/h264d_arch.h"

namespace h264d {
namespace {

constexpr uint32_t Bit(uint32_t reg, int bit)
{
    return (reg >> bit) & 1u;
}

// Cache line size from the CPUID 2 descriptor bytes; 0 when none names it.
uint32_t LineFromDescriptors(const CpuQuery &q)
{
    static const uint8_t k32[] = {0x0A, 0x0C, 0x41, 0x42, 0x43, 0x44, 0x45, 0x82, 0x83, 0x84, 0x85};
    static const uint8_t k64[] = {0x22, 0x23, 0x25, 0x29, 0x2C, 0x46, 0x47, 0x49, 0x60, 0x66,
                                  0x67, 0x68, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7F, 0x86, 0x87};
    uint32_t line = 0;
    uint32_t r[4];
    q.cpuid(2, &r[0], &r[1], &r[2], &r[3]);
    // The low byte of EAX says how many times CPUID 2 must run; at most a byte's worth.
    const uint32_t passes = r[0] & 0xFF;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        if (pass > 0) {
            q.cpuid(2, &r[0], &r[1], &r[2], &r[3]);
        }
        r[0] &= 0xFFFFFF00u;
        for (uint32_t reg : r) {
            if (reg & 0x80000000u) {
                continue;
            }
            for (int b = 0; b < 4; ++b) {
                const uint8_t d = static_cast<uint8_t>(reg >> (8 * b));
                for (uint8_t v : k32) {
                    line = d == v ? 32 : line;
                }
                for (uint8_t v : k64) {
                    line = d == v ? 64 : line;
                }
            }
        }
    }
    return line;
}

} // namespace

uint32_t CpuDetect(const CpuQuery &q)
{
    uint32_t eax, ebx, ecx, edx;
    q.cpuid(0, &eax, &ebx, &ecx, &edx);
    const uint32_t maxLeaf = eax;
    char vendor[13];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    vendor[12] = '\0';
    if (maxLeaf == 0) {
        return 0;
    }

    q.cpuid(1, &eax, &ebx, &ecx, &edx);
    const uint32_t eax1 = eax;
    const uint32_t ebx1 = ebx;
    if (!Bit(edx, 23)) {
        return 0;
    }
    uint32_t flags = QV264D_CPU_MMX;
    if (Bit(edx, 25)) {
        flags |= QV264D_CPU_MMXEXT | QV264D_CPU_SSE;
    }
    if (!Bit(edx, 15)) {
        return flags;
    }
    flags |= QV264D_CPU_CMOV;
    flags |= Bit(edx, 26) ? QV264D_CPU_SSE2 : 0;
    flags |= Bit(ecx, 0) ? QV264D_CPU_SSE3 : 0;
    flags |= Bit(ecx, 9) ? QV264D_CPU_SSSE3 : 0;
    flags |= Bit(ecx, 19) ? QV264D_CPU_SSE4 : 0;
    flags |= Bit(ecx, 20) ? QV264D_CPU_SSE42 : 0;
    // AVX needs the processor (XSAVE, OSXSAVE) and the operating system (XMM and YMM state).
    if (Bit(ecx, 27) && Bit(ecx, 28)) {
        uint32_t xlo, xhi;
        q.xgetbv(0, &xlo, &xhi);
        if ((xlo & 0x6) == 0x6) {
            flags |= QV264D_CPU_AVX;
            flags |= Bit(ecx, 12) ? QV264D_CPU_FMA3 : 0;
        }
    }
    if (maxLeaf >= 7) {
        q.cpuid(7, &eax, &ebx, &ecx, &edx);
        if (Bit(ebx, 5) && (flags & QV264D_CPU_AVX)) {
            flags |= QV264D_CPU_AVX2;
        }
        if (Bit(ebx, 3)) {
            flags |= QV264D_CPU_BMI1;
            flags |= Bit(ebx, 8) ? QV264D_CPU_BMI2 : 0;
        }
    }
    if (flags & QV264D_CPU_SSSE3) {
        flags |= QV264D_CPU_SSE2_IS_FAST;
    }

    const uint32_t family = ((eax1 >> 8) & 0xF) + ((eax1 >> 20) & 0xFF);
    q.cpuid(0x80000000u, &eax, &ebx, &ecx, &edx);
    const uint32_t maxExt = eax;
    if (maxExt > 0x80000000u) {
        q.cpuid(0x80000001u, &eax, &ebx, &ecx, &edx);
        flags |= Bit(ecx, 5) ? QV264D_CPU_LZCNT : 0;
        if (Bit(ecx, 6)) {
            if (family == 0x14) {
                flags &= ~(QV264D_CPU_SSE2_IS_FAST | 0xE0000000u);
                flags |= QV264D_CPU_SSE2_IS_SLOW | QV264D_CPU_SLOW_PALIGNR;
            } else {
                flags |= QV264D_CPU_SSE2_IS_FAST;
            }
            if (family == 0x16) {
                flags |= QV264D_CPU_SLOW_PSHUFB;
            }
        }
        if ((flags & QV264D_CPU_AVX) && Bit(ecx, 11)) {
            flags |= QV264D_CPU_XOP;
        }
    }

    const bool intel = std::strcmp(vendor, "GenuineIntel") == 0;
    if (intel && family == 6) {
        const uint32_t model = ((eax1 >> 4) & 0xF) + ((eax1 >> 16) & 0xF) * 16;
        if (model == 9 || model == 13 || model == 14) {
            return 0;  // these processors run only the portable kernels
        }
        if (model == 28) {
            flags |= QV264D_CPU_SLOW_CTZ | QV264D_CPU_SLOW_ATOM | QV264D_CPU_SLOW_PSHUFB;
        } else if ((flags & QV264D_CPU_SSSE3) && !(flags & QV264D_CPU_SSE4) && model < 23) {
            flags |= QV264D_CPU_SLOW_SHUFFLE;
        }
    }

    if ((intel || std::strcmp(vendor, "CyrixInstead") == 0) && !(flags & QV264D_CPU_SSE42)) {
        uint32_t line = ((ebx1 >> 8) & 0xFF) * 8;
        if (line == 0 && maxExt >= 0x80000006u) {
            q.cpuid(0x80000006u, &eax, &ebx, &ecx, &edx);
            line = ecx & 0xFF;
        }
        if (line == 0 && maxLeaf >= 2) {
            line = LineFromDescriptors(q);
        }
        flags |= line == 64 ? QV264D_CPU_CACHELINE_64 : 0;
        flags |= line == 32 ? QV264D_CPU_CACHELINE_32 : 0;
    }
    return flags;
}

void MaskMisalignSse(const MxcsrAccess &access)
{
    if ((access.mask() & QV264D_MXCSR_MISALIGN) == 0) {
        return;  // reserved on this processor: writing it would fault
    }
    access.set(access.get() | QV264D_MXCSR_MISALIGN);
}

namespace {

uint32_t MxcsrMask()
{
    alignas(16) uint8_t area[512] = {};
    _fxsave(area);
    uint32_t mask;
    std::memcpy(&mask, area + 28, 4);
    // A processor that reports 0 has the default mask.
    return mask != 0 ? mask : 0xFFBFu;
}

uint32_t GetMxcsr()
{
    return _mm_getcsr();
}

void SetMxcsr(uint32_t v)
{
    _mm_setcsr(v);
}

} // namespace
} // namespace h264d

extern "C" {

void ff_cpu_cpuid(uint32_t leaf, uint32_t *eax, uint32_t *ebx, uint32_t *ecx, uint32_t *edx)
{
    __cpuid_count(leaf, 0, *eax, *ebx, *ecx, *edx);
}

void ff_cpu_xgetbv(uint32_t reg, uint32_t *eax, uint32_t *edx)
{
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(reg));
    *eax = lo;
    *edx = hi;
}

void QV264D_cpu_cpuid(uint32_t leaf, uint32_t *eax, uint32_t *ebx, uint32_t *ecx, uint32_t *edx)
{
    QV264D_cpu_emms();
    ff_cpu_cpuid(leaf, eax, ebx, ecx, edx);
}

void QV264D_cpu_xgetbv(uint32_t reg, uint32_t *eax, uint32_t *edx)
{
    QV264D_cpu_emms();
    ff_cpu_xgetbv(reg, eax, edx);
}

uint32_t QV264D_CpuDetect(void)
{
    return h264d::CpuDetect(h264d::CpuQuery{ff_cpu_cpuid, ff_cpu_xgetbv});
}

// Every x86-64 processor has CPUID (the flags register's ID bit always toggles there).
int32_t QV264D_cpu_cpuid_test(void)
{
    return 1;
}

// The 64-bit calling convention keeps the stack 16-byte aligned at every call.
intptr_t QV264D_stack_align(intptr_t (*fn)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t), intptr_t a1,
                            intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5)
{
    return fn(a1, a2, a3, a4, a5);
}

void QV264D_cpu_sfence(void)
{
    _mm_sfence();
}

void QV264D_cpu_mask_misalign_sse(void)
{
    h264d::MaskMisalignSse(h264d::MxcsrAccess{h264d::MxcsrMask, h264d::GetMxcsr, h264d::SetMxcsr});
}

// No kernel of this build uses the MMX registers, so there is no MMX state to leave.
void QV264D_emms(void)
{
    WelsEmms();
}

void QV264D_cpu_emms(void) {}

} // extern "C"
