// The LED capability reader on any file contents, asked for one display.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyra_video_device_info.h"
#include "vyra_video_led.h"
#include "vyra_test_temp_dir.h"

namespace {

// The static local is built on the first call only, so the directory is made and handed to
// InitVideoConfigPath once per process; later inputs reuse it.
const std::string &Dir()
{
    static const std::string dir = [] {
        const std::string made = vyra::test::MakeProgramTempDir("led_cap_fuzz");
        std::string d = !made.empty() ? made : "/tmp";
        (void)InitVideoConfigPath(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = Dir() + "/" + VIDEO_LED_CAP_FILE;
    // Mode "wb" truncates, so no bytes of a longer earlier input remain, and the close below
    // flushes the file before GetLedParam runs.
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return 0;
    }
    (void)std::fwrite(data, 1, size, fp);
    (void)std::fclose(fp);
    VideoVoMonitorInfo monitor;
    std::memset(&monitor, 0, sizeof monitor);
    // Copies four letters without a terminator; the memset above supplies the zero after them.
    std::memcpy(monitor.monitorName, "WALL", 4);
    monitor.manufacturerId[0] = 0x4C;
    monitor.manufacturerId[1] = 0x2D;
    monitor.productCode[0] = 0x01;
    monitor.productCode[1] = 0xAB;
    std::vector<LedParamInfo> params;
    std::vector<std::vector<LedResolution>> res;
    ParseLedXml parser;
    (void)parser.GetLedParam(monitor, params, res);
    return 0;
}
