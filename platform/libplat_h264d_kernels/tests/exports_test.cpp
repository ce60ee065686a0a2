// The library's dynamic symbol table holds exactly the kernel names of the decoder's table
// and WelsEmms, read back from the built library with nm.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "vyra_test_paths.h"

namespace {

// Spells the names out independently of the library's own list macros. A name inserted twice would
// collapse in the set, which the size check in the test would reveal.
std::set<std::string> ExpectedNames()
{
    // The first digit is the horizontal quarter-sample offset, the second the vertical one. "00",
    // the whole-sample copy, must stay at index 0, because the SIMD loop below starts at 1 to skip
    // it.
    const char *pos[] = {"00", "10", "20", "30", "01", "11", "21", "31",
                         "02", "12", "22", "32", "03", "13", "23", "33"};
    std::set<std::string> s;
    for (int n : {16, 8, 4, 2}) {
        for (const char *p : pos) {
            s.insert("McDec_qpel" + std::to_string(n) + "_mc" + p + "_c_ext");
        }
    }
    // The 2-wide blocks have portable kernels only. For the other sizes the copy exists once,
    // under the sse3 name, while the 15 fractional positions come in both ssse3 and avx2: 31 names
    // per size.
    for (int n : {16, 8, 4}) {
        s.insert("McDec_qpel" + std::to_string(n) + "_mc00_sse3_ext");
        for (int k = 1; k < 16; ++k) {
            s.insert("McDec_qpel" + std::to_string(n) + "_mc" + pos[k] + "_ssse3_ext");
            s.insert("McDec_qpel" + std::to_string(n) + "_mc" + pos[k] + "_avx2_ext");
        }
    }
    for (int w : {8, 4, 2}) {
        s.insert("McDec_chroma_mc" + std::to_string(w) + "_c");
        s.insert("McDec_chroma_mc" + std::to_string(w) + "_sse3");
    }
    for (const char *n : {"DeblockLumaLt4H_c", "DeblockChromaLt4H_c_ext", "DeblockLumaLt4V_c",
                          "DeblockChromaLt4V_c_ext", "DeblockLumaEq4V_c", "DeblockChromaEq4V_c_ext",
                          "DeblockLumaEq4H_c", "DeblockChromaEq4H_c_ext", "IdctResAddPred_c_ext",
                          "IdctResAddPred8x8_c_ext", "WelsLumaDcDequantIdct_ext", "WelsChromaDcIdct_ext",
                          "IdctResAddPred_x86_ext", "IdctResAddPred8x8_x86_ext", "WelsEmms"}) {
        s.insert(n);
    }
    for (const char *m : {"V", "H", "DcNA", "Plane", "DcTop", "DcLeft", "Dc"}) {
        s.insert(std::string("WelsI16x16LumaPred") + m + "_c_ext");
        s.insert(std::string("WelsIChromaPred") + m + "_c_ext");
    }
    for (const char *m : {"V", "H", "Plane", "Dc"}) {
        s.insert(std::string("WelsDecoderI16x16LumaPred") + m + "_sse2_ext");
    }
    for (const char *m : {"V", "H", "DDL", "DDR", "VR", "HD", "VL", "HU", "DcNA", "DcLeft", "DcTop", "Dc"}) {
        s.insert(std::string("WelsI8x8LumaPred") + m + "_c_ext");
    }
    // The 8x8 SIMD names are split between two suffixes, mmx here and ssse3 below; DcNA and DcLeft
    // have just the portable form.
    for (const char *m : {"V", "H", "HU", "DcTop", "Dc"}) {
        s.insert(std::string("WelsI8x8LumaPred") + m + "_mmx_ext");
    }
    for (const char *m : {"DDL", "DDR", "VR", "HD", "VL"}) {
        s.insert(std::string("WelsI8x8LumaPred") + m + "_ssse3_ext");
    }
    for (const char *m : {"V", "H", "DDL", "DDR", "VR", "HD", "VL", "HU"}) {
        s.insert(std::string("WelsI4x4LumaPred") + m + "_c_ext");
    }
    for (const char *m : {"DDL", "DDR", "VR", "HD", "VL", "HU"}) {
        s.insert(std::string("WelsI4x4LumaPred") + m + "_mmx_ext");
    }
    s.insert("WelsDecoderIChromaPredH_mmx_ext");
    s.insert("WelsDecoderIChromaPredV_mmx_ext");
    for (const char *m : {"Plane", "DcTop", "Dc"}) {
        s.insert(std::string("WelsDecoderIChromaPred") + m + "_sse2_ext");
    }
    return s;
}

TEST(Exports, LibraryExportsExactlyTheKernelNames)
{
    // -D reads the dynamic table and --defined-only drops the symbols the library merely imports,
    // such as those from libc. The quotes keep a path with spaces in one argument.
    const std::string cmd = std::string("nm -D --defined-only '") + H264D_KERNELS_LIBRARY + "'";
    FILE *f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::set<std::string> got;
    char line[512];
    while (fgets(line, sizeof line, f) != nullptr) {
        char addr[64], type[8], name[400];
        // A defined symbol prints as address, type and name; lines without three fields are
        // skipped. Each width is one less than its buffer, leaving room for the terminator.
        if (sscanf(line, "%63s %7s %399s", addr, type, name) == 3) {
            std::string n(name);
            // Cuts a symbol version suffix, so "name@@VER" compares as "name"; without an '@',
            // find returns npos and the whole name stays.
            n = n.substr(0, n.find('@'));
            got.insert(n);
        }
    }
    // A non-zero status means the command failed, and stopping here avoids reporting every name as
    // missing.
    ASSERT_EQ(pclose(f), 0);
    const std::set<std::string> expected = ExpectedNames();
    // Guards the list itself, as an entry dropped from both the list and the library would pass
    // the two loops below. The luma motion kernels alone give 64 + 93 = 157 of the names.
    EXPECT_EQ(expected.size(), 237u);
    for (const std::string &n : expected) {
        EXPECT_TRUE(got.count(n)) << "missing " << n;
    }
    for (const std::string &n : got) {
        EXPECT_TRUE(expected.count(n)) << "exported beyond the kernel names: " << n;
    }
}

} // namespace
