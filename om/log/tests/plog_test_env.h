// Shared fixtures of the log service tests: one application-data folder per test process
// (the forced log properties keep the first path), a configuration folder, captured service
// lines and record builders.
#ifndef PLOG_TEST_ENV_H
#define PLOG_TEST_ENV_H

#include <stdint.h>

#include <string>
#include <vector>

#include "plog_internal.h"

namespace plogtest {

// The application-data folder of this process (created and registered on first use).
const std::string &AppDir();
// AppDir() + "/vyralog": the full-mode log root.
std::string LogRoot();
// The configuration folder; the service reads <CfgDir>/om/log_config.xml.
const std::string &CfgDir();

// Drops all service state, empties the application-data folder and the captured lines.
void ResetService();

// Creates both registries and registers the module "config" (id 1), as most fixtures need.
void StartRegistries();

// Service lines printed since the last reset (the print level is raised to 4 by ResetService).
std::vector<std::string> Lines();
bool HasLine(const std::string &part);

// A configuration with every type in AppDir()/vyralog/t<i>, given cache and file sizes.
PlogConfig MakeConfig(uint32_t cacheSize, uint32_t fileSize, uint32_t fileNum);
// Makes the type folders of a configuration.
void MakeTypeDirs(const PlogConfig &cfg);

PLogInfo MakeRecord(uint16_t type, const std::string &text, uint8_t moduleId = 1, uint32_t seconds = 1765791005u,
                    uint32_t line = 42u);

std::vector<std::string> ListDir(const std::string &dir);  // sorted, without "." and ".."
std::string ReadFile(const std::string &path);
std::vector<std::string> ReadLines(const std::string &path);
void WriteFile(const std::string &path, const std::string &data);
void SetMtime(const std::string &path, int64_t seconds);

// Writes <CfgDir>/om/log_config.xml.
void WriteConfigXml(const std::string &xml);
// A valid configuration text; `extraModules` go inside <modules>, `tail` after </modules>.
std::string ConfigXml(const std::string &modeElem = "", const std::string &extraModules = "",
                      const std::string &tail = "");

// A custom-log entry as the configuration gives it (line size 512).
CreateLogConfig CustomEntry(const std::string &name, uint32_t fileNum = 3, uint32_t fileSize = 524288);

// Fuzz targets: abort with the broken rule when ok is false.
void FuzzCheck(bool ok, const char *target, const char *what);
// Fuzz targets write and remove folders on every input: in memory when /dev/shm is writable.
void FuzzUseMemoryTemp();

// A fixed clock for file names and ageing.
void SetClock(int64_t seconds);

// "YYYY-MM-DD HH:MM:SS" of the given seconds in local time, as strftime gives it.
std::string LocalStamp(uint32_t seconds);

}  // namespace plogtest

#endif
