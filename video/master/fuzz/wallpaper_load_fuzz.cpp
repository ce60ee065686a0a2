// VRMS's wallpaper load over two files made of the input (the first byte splits it): a load
// either succeeds with both frame counts within the 500 frame nodes, or fails with nothing
// loaded; a failed or successful load never sends a frame for a location not started.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "conf_internal.h"

namespace {

std::string TempFile(const char *tag)
{
    const char *base = std::getenv("TMPDIR");
    return std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/wpload_" + std::to_string(getpid()) +
           "_" + tag + ".hevc";
}

bool Write(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    static const std::string left = TempFile("l");
    static const std::string right = TempFile("r");
    static const bool cleanup = std::atexit([] {
        (void)std::remove(left.c_str());
        (void)std::remove(right.c_str());
    }) == 0;
    (void)cleanup;
    const size_t cut = 1u + (size - 1u) * data[0] / 255u;
    if (!Write(left, data + 1, cut - 1u) || !Write(right, data + cut, size - cut)) {
        return 0;
    }
    char block[512] = {};
    std::memcpy(block, left.c_str(), left.size());
    std::memcpy(block + 256, right.c_str(), right.size());
    JbxvWallpaperMnt *mnt = JBXV_GetWallpaperMntPtr();
    const uint32_t rc = JbxvLoadWallpaper265Stm(block);
    if (rc == 0u) {
        if (mnt->wallpaperMnt.load() != 1u) {
            std::abort();
        }
        for (const JbxvWallpaperBuff &b : mnt->buff) {
            if (b.valid != 1u || b.frameNum == 0u || b.frameNum > 500u || b.nodeIndex.load() != 0u) {
                std::abort();
            }
        }
    } else if (rc != 1u || mnt->wallpaperMnt.load() != 0u) {
        std::abort();
    }
    if (JBXV_SendOneFrameWallpaperStm() != 0u) { // no location is started: nothing to send
        std::abort();
    }
    return 0;
}
