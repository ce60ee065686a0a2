// The log service as a test's boot list starts it: the shipped module list copied into the boot's
// configuration folder and the log properties forced (level 4, module logs under app). For
// programs that link the log service's configuration library.
#ifndef VYRA_TEST_BOOT_LOG_H
#define VYRA_TEST_BOOT_LOG_H

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "vyra_om_log_config.h"

namespace vyra::test {

// false when the module list cannot be copied or the properties are refused.
inline bool ForceBootLogService(const std::string &cfg, const std::string &app, const std::string &shippedConfigDir)
{
    std::error_code ec;
    if (!std::filesystem::copy_file(shippedConfigDir + "/om/log_config.xml", cfg + "/om/log_config.xml", ec)) {
        return false;
    }
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    props.level = 4;
    std::strncpy(props.appDataPath, app.c_str(), sizeof(props.appDataPath) - 1);
    return VyraOmLogForceSetProperties(&props) == 0;
}

} // namespace vyra::test

#endif // VYRA_TEST_BOOT_LOG_H
