// Processor detection over recorded CPUID and XGETBV answers, the "Support Asm" report of each,
// and the misaligned-SSE switch over MXCSR masks.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernels/h264d_arch.h"

namespace {

// CPUID 1 EDX and ECX, CPUID 7 EBX and CPUID 0x80000001 ECX bits.
constexpr uint32_t kEdxCmov = 1u << 15, kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxFma = 1u << 12, kEcxSse41 = 1u << 19,
                   kEcxSse42 = 1u << 20, kEcxXsave = 1u << 27, kEcxOsxsave = 1u << 28;
constexpr uint32_t kEbx7Bmi1 = 1u << 3, kEbx7Avx2 = 1u << 5, kEbx7Bmi2 = 1u << 8;
// The SSE4a bit is set in the AuthenticAMD rows, yet no expected flag or name answers it, so those
// rows also show that it leaves the result unchanged.
constexpr uint32_t kExtLzcnt = 1u << 5, kExtSse4a = 1u << 6, kExtXop = 1u << 11;

// CMOV belongs to this set because detection depends on it: the row that has MMX, SSE and SSE2 but
// lacks CMOV expects only MMX, MMXEXT and SSE.
constexpr uint32_t kEdxP4 = kEdxMmx | kEdxSse | kEdxSse2 | kEdxCmov;
constexpr uint32_t kEcxModern = kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxSse42 | kEcxXsave | kEcxOsxsave | kEcxFma;

// CPUID 1 EAX of a family and model.
constexpr uint32_t Signature(uint32_t family, uint32_t model)
{
    // The base family field has four bits, so from family 15 on it stays at 15 and the rest goes
    // to the extended field.
    const uint32_t base = family < 15 ? family : 15;
    const uint32_t ext = family < 15 ? 0 : family - 15;
    // Family 0x1A, model 0x11 splits into base 15, extended family 11, extended model 1 and model
    // 1, which gives 0x00B10F10.
    return (ext << 20) | ((model >> 4) << 16) | (base << 8) | ((model & 0xF) << 4);
}

// One processor: the answers the fakes give, then the flags and report text expected from them.
// The rows of kCpus fill it by position, so a field added or moved here shifts the values in every
// row.
struct RecordedCpu {
    const char *what;
    const char *vendor;
    uint32_t maxLeaf;
    // Bits 15 to 8 of ebx1 give the cache line in units of 8 bytes: 0x00000800 holds 8, hence the
    // 64-byte line expected of the Core 2 row.
    uint32_t eax1, ebx1, ecx1, edx1;
    uint32_t ebx7;
    // Both the SSE and AVX state bits (1 and 2) must be set for AVX to count: 0x7 and 0xE7 keep
    // it, 0x3 drops AVX, AVX2 and FMA3 but not BMI1 or BMI2.
    uint32_t xcr0;
    uint32_t maxExt;
    uint32_t ecx81;
    uint32_t ecx86;
    // EAX, EBX, ECX and EDX in that order.
    uint32_t leaf2[4];
    uint32_t flags;
    // Each name is followed by a space, the last one too, so a non-empty text ends in a space.
    const char *text;
};

// The fakes take no context argument, so the current row reaches them through this pointer. It
// must be set before CpuDetect runs with them, since both dereference it.
const RecordedCpu *g_cpu = nullptr;

void FakeCpuid(uint32_t leaf, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d)
{
    const RecordedCpu &r = *g_cpu;
    *a = *b = *c = *d = 0;
    // A leaf without a case answers zero in all four registers, and so do the registers a case
    // leaves alone.
    switch (leaf) {
    case 0:
        *a = r.maxLeaf;
        // CPUID 0 spreads the vendor over EBX, EDX, ECX in that order: "GenuineIntel" becomes
        // "Genu", "ineI", "ntel". The string must have at least 12 characters.
        std::memcpy(b, r.vendor, 4);
        std::memcpy(d, r.vendor + 4, 4);
        std::memcpy(c, r.vendor + 8, 4);
        break;
    case 1: *a = r.eax1; *b = r.ebx1; *c = r.ecx1; *d = r.edx1; break;
    case 2: *a = r.leaf2[0]; *b = r.leaf2[1]; *c = r.leaf2[2]; *d = r.leaf2[3]; break;
    case 7: *b = r.ebx7; break;
    case 0x80000000u: *a = r.maxExt; break;
    case 0x80000001u: *c = r.ecx81; break;
    case 0x80000006u: *c = r.ecx86; break;
    default: break;
    }
}

// The register index is ignored, and the high half is always zero.
void FakeXgetbv(uint32_t, uint32_t *a, uint32_t *d)
{
    *a = g_cpu->xcr0;
    *d = 0;
}

using namespace h264d;

// The flags of the fullest AMD row; other rows mask bits out of it. It holds no CACHELINE bit,
// although the AMD rows report a line size in ebx1.
const uint32_t kAmdFlags = QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE | QV264D_CPU_SSE2 |
                           QV264D_CPU_SSE2_IS_FAST | QV264D_CPU_SSE3 | QV264D_CPU_SSSE3 | QV264D_CPU_SSE4 |
                           QV264D_CPU_SSE42 | QV264D_CPU_LZCNT | QV264D_CPU_AVX | QV264D_CPU_AVX2 |
                           QV264D_CPU_CMOV | QV264D_CPU_FMA3 | QV264D_CPU_BMI1 | QV264D_CPU_BMI2;

// Neighbouring rows often differ in one answer, which ties a flag to its cause. Intel family 6
// models 9, 13 and 14 expect no flags at all despite their MMX and SSE bits, and the last row
// shows that leaf 1 does not count when the highest leaf is 0.
const RecordedCpu kCpus[] = {
    {"AMD family 0x1A with AVX2 and AVX-512 (this machine kind)", "AuthenticAMD", 0x10, Signature(0x1A, 0x11),
     0x00080800, kEcxModern, kEdxP4, kEbx7Avx2 | kEbx7Bmi1 | kEbx7Bmi2, 0xE7, 0x80000028u, kExtLzcnt | kExtSse4a, 0,
     {}, kAmdFlags,
     "MMX MMXEXT SSE SSE2 SSE2_IS_FAST SSE3 SSSE3 SSE4 SSE42 LZCNT AVX AVX2 CMOV FMA3 BMI1 BMI2 "},
    {"the same with the operating system's AVX state off", "AuthenticAMD", 0x10, Signature(0x1A, 0x11),
     0x00080800, kEcxModern, kEdxP4, kEbx7Avx2 | kEbx7Bmi1 | kEbx7Bmi2, 0x3, 0x80000028u, kExtLzcnt | kExtSse4a, 0,
     {}, kAmdFlags & ~(QV264D_CPU_AVX | QV264D_CPU_AVX2 | QV264D_CPU_FMA3),
     "MMX MMXEXT SSE SSE2 SSE2_IS_FAST SSE3 SSSE3 SSE4 SSE42 LZCNT CMOV BMI1 BMI2 "},
    {"XOP on an AVX processor", "AuthenticAMD", 0xD, Signature(0x15, 0x02), 0x00080800, kEcxModern, kEdxP4,
     kEbx7Bmi1, 0x7, 0x8000001Eu, kExtLzcnt | kExtSse4a | kExtXop, 0, {},
     (kAmdFlags & ~(QV264D_CPU_AVX2 | QV264D_CPU_BMI2)) | QV264D_CPU_XOP,
     "MMX MMXEXT SSE SSE2 SSE2_IS_FAST SSE3 SSSE3 SSE4 SSE42 LZCNT AVX XOP CMOV FMA3 BMI1 "},
    {"AMD family 0x14: SSE2 slow", "AuthenticAMD", 0x6, Signature(0x14, 0x02), 0x00080800,
     kEcxSse3 | kEcxSsse3, kEdxP4, 0, 0, 0x8000001Bu, kExtLzcnt | kExtSse4a, 0, {},
     QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE | QV264D_CPU_SSE2 | QV264D_CPU_SSE2_IS_SLOW |
         QV264D_CPU_SSE3 | QV264D_CPU_SSSE3 | QV264D_CPU_LZCNT | QV264D_CPU_CMOV | QV264D_CPU_SLOW_PALIGNR,
     "MMX MMXEXT SSE SSE2 SSE2_IS_SLOW SSE3 SSSE3 LZCNT CMOV SLOW_PALIGNR "},
    {"AMD family 0x16: slow PSHUFB", "AuthenticAMD", 0xD, Signature(0x16, 0x00), 0x00080800,
     kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxSse42, kEdxP4, 0, 0, 0x8000001Eu, kExtSse4a, 0, {},
     QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE | QV264D_CPU_SSE2 | QV264D_CPU_SSE2_IS_FAST |
         QV264D_CPU_SSE3 | QV264D_CPU_SSSE3 | QV264D_CPU_SSE4 | QV264D_CPU_SSE42 | QV264D_CPU_CMOV |
         QV264D_CPU_SLOW_PSHUFB,
     "MMX MMXEXT SSE SSE2 SSE2_IS_FAST SSE3 SSSE3 SSE4 SSE42 CMOV SLOW_PSHUFB "},
    {"Intel family 6 model 9", "GenuineIntel", 0x2, Signature(6, 9), 0x00000800, 0, kEdxP4, 0, 0, 0x80000004u, 0,
     0, {}, 0, ""},
    {"Intel family 6 model 13", "GenuineIntel", 0x2, Signature(6, 13), 0x00000800, kEcxSse3, kEdxP4, 0, 0,
     0x80000008u, 0, 0, {}, 0, ""},
    {"Intel family 6 model 14", "GenuineIntel", 0xA, Signature(6, 14), 0x00000800, kEcxSse3, kEdxP4, 0, 0,
     0x80000008u, 0, 0, {}, 0, ""},
    {"Intel Core 2 (SSSE3 without SSE4): slow shuffle, line from CPUID 1", "GenuineIntel", 0xA, Signature(6, 15),
     0x00000800, kEcxSse3 | kEcxSsse3, kEdxP4, 0, 0, 0x80000008u, kExtLzcnt, 0, {},
     QV264D_CPU_CACHELINE_64 | QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE | QV264D_CPU_SSE2 |
         QV264D_CPU_SSE2_IS_FAST | QV264D_CPU_SSE3 | QV264D_CPU_SSSE3 | QV264D_CPU_LZCNT | QV264D_CPU_CMOV |
         QV264D_CPU_SLOW_SHUFFLE,
     "CACHELINE_64 MMX MMXEXT SSE SSE2 SSE2_IS_FAST SSE3 SSSE3 LZCNT CMOV SLOW_SHUFFLE "},
    {"Intel Atom (model 28), 32-byte line from CPUID 0x80000006", "GenuineIntel", 0xA, Signature(6, 28), 0,
     kEcxSse3 | kEcxSsse3, kEdxP4, 0, 0, 0x80000008u, 0, 32, {},
     QV264D_CPU_CACHELINE_32 | QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE | QV264D_CPU_SSE2 |
         QV264D_CPU_SSE2_IS_FAST | QV264D_CPU_SSE3 | QV264D_CPU_SSSE3 | QV264D_CPU_SLOW_CTZ |
         QV264D_CPU_SLOW_ATOM | QV264D_CPU_CMOV | QV264D_CPU_SLOW_PSHUFB,
     "CACHELINE_32 MMX MMXEXT SSE SSE2 SSE2_IS_FAST SSE3 SSSE3 SLOW_CTZ SLOW_ATOM CMOV SLOW_PSHUFB "},
    {"Pentium 4 without SSSE3, line from the CPUID 2 descriptors", "GenuineIntel", 0x2, Signature(15, 2), 0,
     kEcxSse3, kEdxP4, 0, 0, 0x80000004u, 0, 0, {0x665B5001u, 0, 0, 0x007A7000u},
     QV264D_CPU_CACHELINE_64 | QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE | QV264D_CPU_SSE2 |
         QV264D_CPU_SSE3 | QV264D_CPU_CMOV,
     "CACHELINE_64 MMX MMXEXT SSE SSE2 SSE3 CMOV "},
    {"descriptors in a register with bit 31 set are not read", "GenuineIntel", 0x2, Signature(15, 2), 0, kEcxSse3,
     kEdxP4, 0, 0, 0x80000004u, 0, 0, {0x00000001u, 0x8000000Au, 0, 0},
     QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE | QV264D_CPU_SSE2 | QV264D_CPU_SSE3 | QV264D_CPU_CMOV,
     "MMX MMXEXT SSE SSE2 SSE3 CMOV "},
    {"without CMOV: at most MMX, MMXEXT and SSE", "GenuineIntel", 0x1, Signature(6, 5), 0, kEcxSse3,
     kEdxMmx | kEdxSse | kEdxSse2, 0, 0, 0, 0, 0, {},
     QV264D_CPU_MMX | QV264D_CPU_MMXEXT | QV264D_CPU_SSE, "MMX MMXEXT SSE "},
    {"without MMX", "CyrixInstead", 0x1, Signature(5, 4), 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, ""},
    {"highest leaf 0", "GenuineIntel", 0, 0, 0, 0, kEdxP4, 0, 0, 0, 0, 0, {}, 0, ""},
};

// The starting values differ from the expected one call at level 2, so a log function that was
// never called cannot pass.
struct LogRecord {
    int calls = 0;
    int32_t level = -1;
    std::string format;
    std::string text;
};

void RecordLog(void *user, int32_t level, const char *format, ...)
{
    auto *r = static_cast<LogRecord *>(user);
    ++r->calls;
    r->level = level;
    // The unexpanded format is kept as well, so the test can tell a "%s" argument from text pasted
    // into the format.
    r->format = format;
    va_list ap;
    va_start(ap, format);
    // Large enough for a report of 299 characters with its prefix and newline; vsnprintf would cut
    // anything longer.
    char buf[512];
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    r->text = buf;
}

TEST(CpuDetect, RecordedProcessorsGiveTheirFlagsAndReport)
{
    for (const RecordedCpu &cpu : kCpus) {
        g_cpu = &cpu;
        const uint32_t flags = CpuDetect(CpuQuery{FakeCpuid, FakeXgetbv});
        EXPECT_EQ(flags, cpu.flags) << cpu.what << std::hex << " got 0x" << flags;
        LogRecord log;
        // The report is logged once even when no flag is set; the text is then "Support Asm: " and
        // a newline.
        EXPECT_EQ(LogAsmInfo(flags, RecordLog, &log), 0);
        EXPECT_EQ(log.calls, 1);
        EXPECT_EQ(log.level, 2);
        EXPECT_EQ(log.format, "Support Asm: %s\n");
        EXPECT_EQ(log.text, std::string("Support Asm: ") + cpu.text + "\n") << cpu.what;
    }
    g_cpu = nullptr;
}

// The report never names the bits without a name, and fits its 300 bytes with every bit set.
TEST(CpuDetect, ReportOfEveryBitFitsAndSkipsUnnamedBits)
{
    // All the names with their spaces take 238 characters, 239 bytes with the terminator.
    char text[300];
    ASSERT_EQ(AsmInfoText(0xFFFFFFFFu, text, sizeof text), 0);
    EXPECT_STREQ(text,
                 "CACHELINE_32 CACHELINE_64 ALTIVEC MMX MMXEXT SSE SSE2 SSE2_IS_SLOW SSE2_IS_FAST SSE3 SSSE3 "
                 "SHUFFLE_IS_FAST STACK_MOD4 SSE4 SSE42 SSE_MISALIGN LZCNT SLOW_CTZ SLOW_ATOM AVX AVX2 XOP CMOV "
                 "FMA3 BMI1 BMI2 SLOW_PALIGNR SLOW_PSHUFB SLOW_SHUFFLE ");
    // "SSE2_IS_FAST " needs 14 bytes with its terminator, so it cannot fit in 8.
    char small[8];
    EXPECT_NE(AsmInfoText(QV264D_CPU_SSE2_IS_FAST, small, sizeof small), 0) << "a failing concatenation is returned";
}

TEST(CpuDetect, ThisMachineHasTheFeaturesItsLibraryReports)
{
    const uint32_t flags = QV264D_CpuDetect();
    // The builtin promises only a nonzero value for a supported feature, so both sides are reduced
    // to a bool before they are compared.
    EXPECT_EQ((flags & QV264D_CPU_SSSE3) != 0, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ((flags & QV264D_CPU_SSE42) != 0, __builtin_cpu_supports("sse4.2") != 0);
    EXPECT_EQ((flags & QV264D_CPU_AVX2) != 0, __builtin_cpu_supports("avx2") != 0);
    // This fails, rather than skips, on a processor without AVX2.
    EXPECT_NE(flags & QV264D_CPU_AVX2, 0u) << "this machine kind has AVX2";
    EXPECT_EQ(flags & (QV264D_CPU_ALTIVEC | QV264D_CPU_SHUFFLE_IS_FAST | QV264D_CPU_STACK_MOD4 |
                       QV264D_CPU_SSE_MISALIGN),
              0u);
    EXPECT_EQ(QV264D_cpu_cpuid_test(), 1);
    uint32_t a, b, c, d;
    QV264D_cpu_cpuid(0, &a, &b, &c, &d);
    // AVX2 is reported in leaf 7, so a processor that has it must offer at least that leaf.
    EXPECT_GE(a, 7u);
}

// ---- Misaligned SSE ----

struct FakeMxcsr {
    uint32_t mask;
    uint32_t value;
    // Counted apart from the value, so that writing back an unchanged value is noticed too.
    int writes;
};
// The accessors below are lambdas without captures, so the state they share has to be global.
FakeMxcsr g_mxcsr;

TEST(MisalignSse, BitIsSetOnlyWhereTheMaskAllowsIt)
{
    struct Row {
        uint32_t mask;
        bool written;
    };
    // Bit 17 of the mask decides: the first two masks lack it, and the last has nothing else.
    const Row rows[] = {{0x0000FFFFu, false}, {0x0000FFBFu, false}, {0x0002FFFFu, true}, {0x00020000u, true}};
    for (const Row &r : rows) {
        g_mxcsr = {r.mask, 0x1F80, 0};
        MaskMisalignSse(MxcsrAccess{[] { return g_mxcsr.mask; }, [] { return g_mxcsr.value; },
                                    [](uint32_t v) {
                                        g_mxcsr.value = v;
                                        ++g_mxcsr.writes;
                                    }});
        EXPECT_EQ(g_mxcsr.writes, r.written ? 1 : 0) << std::hex << r.mask;
        // A permitted switch keeps the other bits: 0x1F80 becomes 0x21F80.
        EXPECT_EQ(g_mxcsr.value, r.written ? 0x1F80u | QV264D_MXCSR_MISALIGN : 0x1F80u) << std::hex << r.mask;
    }
}

TEST(MisalignSse, RealSwitchDoesNotFaultAndKeepsTheRest)
{
    // FXSAVE writes 512 bytes and faults on an address that is not 16-byte aligned.
    alignas(16) uint8_t area[512] = {};
    __builtin_ia32_fxsave(area);
    uint32_t mask;
    std::memcpy(&mask, area + 28, 4);
    // FXSAVE stores the MXCSR mask at byte 28. A stored zero stands for the default mask 0xFFBF,
    // which does not allow the misalign bit.
    mask = mask != 0 ? mask : 0xFFBF;
    const uint32_t before = __builtin_ia32_stmxcsr();
    QV264D_cpu_mask_misalign_sse();
    const uint32_t after = __builtin_ia32_stmxcsr();
    // The control register belongs to the thread, so it is restored before the checks, and later
    // tests run with the original setting.
    __builtin_ia32_ldmxcsr(before);
    EXPECT_EQ(after & ~QV264D_MXCSR_MISALIGN, before & ~QV264D_MXCSR_MISALIGN);
    // Loading MXCSR with a bit outside the mask raises a fault, so reaching this line on a
    // processor without the bit already shows that the switch respected the mask.
    EXPECT_EQ((after & QV264D_MXCSR_MISALIGN) != 0, (mask & QV264D_MXCSR_MISALIGN) != 0);
}

} // namespace
