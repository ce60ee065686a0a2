/*
 * Capability file, fixed platform settings and the locations of the service's files.
 *
 * Path functions build a fresh text on every call: the base directory (configuration
 * directory or storage directory of the process), a '/' unless the base already ends in '/'
 * or '\', and the relative name; the relative name alone without a base.
 */
#ifndef VYRA_CONFIG_CAPABILITY_H
#define VYRA_CONFIG_CAPABILITY_H

#include <cstdint>
#include <string>

/* Results of reading the capability file. */
enum ConfigCapabilityResult : int {
    CONFIG_CAP_OK = 0,
    CONFIG_CAP_UNREADABLE = 1, /* cannot be read or is no well-formed XML */
    CONFIG_CAP_INVALID = 2,    /* root not "ConfigCapability", or no "UseDB" */
    CONFIG_CAP_NO_ROOT = 3,
    CONFIG_CAP_NO_CFG_DIR = 18,
};

int ConfigReadCapability();
/* Reads the capability settings from the file's text: as ConfigReadCapability after the read. */
int ConfigParseCapabilityText(const char *text);
/* Logs the platform version that the device-management client reports. */
void ConfigLogPlatformVersion();
bool ConfigUseDB();
std::string ConfigProductModel();

/* Fixed settings of this platform. */
const char *ConfigSqliteLibraryName();
const char *ConfigPathSeparator();
bool ConfigCreateParentDirsFirst();
unsigned ConfigDirMode();
bool ConfigRandomApSsid();
uint32_t ConfigMonitorTime();
uint32_t ConfigHeartbeatInterval();

/* Relative names. */
#define CONFIG_MASTER_DB_NAME "data/db/config.db"
#define CONFIG_WORKING_DB_NAME "data/db/config_bak.db"
#define CONFIG_DIGEST_FILE_NAME "data/db/config_verify.txt"
#define CONFIG_DB_DIR_NAME "data/db/"
#define CONFIG_USER_FILE_NAME "data/db/config_user.csv"
#define CONFIG_RESET_IP_SAVE_NAME "mnt/reserved3/log/reset_ip_save.csv"
#define CONFIG_INSPECT_LOG_CONFIG_NAME "inspect/diag/log/config.xml"
#define CONFIG_UPDATE_VALUE_NAME "om/update_new_value.ini"
#define CONFIG_OVERRIDE_DIR_NAME "om/omconfig/"
#define CONFIG_DEFAULT_FILE_NAME "om/config_default.xml"
#define CONFIG_CAPABILITY_FILE_NAME "om/config_capability.xml"

std::string ConfigMasterDbPath();
std::string ConfigWorkingDbPath();
std::string ConfigDigestFilePath();
std::string ConfigDbDirPath();
std::string ConfigUserFilePath();
std::string ConfigResetIpSavePath();
std::string ConfigInspectLogConfigPath();
std::string ConfigUpdateValuePath();
std::string ConfigDefaultFilePath();
std::string ConfigCapabilityFilePath();
/* The export's side copy under the storage directory; empty without a storage directory. */
std::string ConfigExportCopyPath();
/* Marker of the switched web login session mode, under the storage directory. */
std::string ConfigWebSessionMarkerPath();

/* base + separator (unless base ends in '/' or '\') + name; name alone for an empty base. */
std::string ConfigJoinPath(const char *base, const char *name);

/* Test seam: the service's configuration and storage directories are these (an empty text: none
 * set) instead of the process's; null for either restores the process's own. */
void ConfigPathsSeamSetDirs(const char *cfgDir, const char *storageDir);

#endif /* VYRA_CONFIG_CAPABILITY_H */
