// The client's settings files in the user's folder, as the settings record reads them at start
// (APConfig.ini: the system, screen and certificate groups; ApplicationId.ini: the application
// id): whatever the files hold, the record comes out with an application id of 32 characters,
// and what it writes back is read again the same way. No configuration service runs: the values
// kept there stay in the files.
//
// Input: length of APConfig.ini (2 bytes, big-endian), the file, then ApplicationId.ini.
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ClientPaths.h"
#include "Config.h"
#include "client_paths_internal.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

void ReadOnce()
{
    Config *cfg = Config::getInstance();
    if (cfg == nullptr || cfg->getConfigData().uuid.size() != 32) {
        std::abort();
    }
    Config::deleteSelf();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir tmp("share_config_ini_fuzz");
    static const bool ready = [] {
        vyra::client::ClientPaths p;
        p.programDir = QString::fromStdString(tmp / "prog/");
        p.configDir = QString::fromStdString(tmp / "prog/config/");
        p.userDir = QString::fromStdString(tmp / "user/");
        p.caDir = QString::fromStdString(tmp / "prog/config/ca/");
        p.logDir = QString::fromStdString(tmp / "log/");
        vyra::client::ClientPathsSetForTest(p);
        return !tmp.path().empty() && QDir().mkpath(p.configDir) && QDir().mkpath(p.userDir);
    }();
    if (!ready || size < 2) {
        return 0;
    }
    size_t first = static_cast<size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    if (first > size) {
        first = size;
    }
    if (!vyra::test::WriteBytes(tmp / "user/APConfig.ini", data, first) ||
        !vyra::test::WriteBytes(tmp / "user/ApplicationId.ini", data + first, size - first)) {
        std::abort();
    }
    ReadOnce();
    ReadOnce(); // what the first start wrote back
    return 0;
}
