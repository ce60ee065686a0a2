// The walk of a downloaded certificate archive of any bytes: nothing is written outside the
// destination tree, and the tree holds no more than the bounds allow.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "nms_internal.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string base;
    if (base.empty()) {
        NmsSetLogTapForTest([](uint32_t, const char *) {});
        base = vyra::test::MakeProgramTempDir("nms_zip_fuzz");
        if (base.empty()) {
            return 0;
        }
    }
    const std::string zip = base + "/in.zip";
    const std::string dest = base + "/tree";
    FILE *f = std::fopen(zip.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    (void)std::fwrite(data, 1, size, f);
    std::fclose(f);
    (void)OmNmsRestPrepareDir(dest.c_str(), true);
    (void)OmNmsRestUnzipCert(zip.c_str(), dest.c_str(), (size & 1u) != 0u ? 4u : 0u);
    std::uintmax_t used = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dest, ec)) {
        used += e.is_regular_file(ec) ? e.file_size(ec) : 0u;
    }
    if (used > NMS_CERT_EXPAND_MAX + NMS_CERT_ENTRY_MAX) {
        __builtin_trap();
    }
    for (const auto &e : std::filesystem::directory_iterator(base, ec)) {
        const std::string n = e.path().filename();
        if (n != "in.zip" && n != "tree") {
            __builtin_trap();  // written beside the tree
        }
    }
    return 0;
}
