// The key-management service on the real bus as the boot leaves it: a bus named "sysctrl"
// whose task "sysctrl" records the service notices, the service started through its task
// main on a thread of its own with its storage directory in a temporary folder, and the
// key-management client started. Brought up once per test program.
#ifndef KEYM_SERVICE_FIXTURE_H
#define KEYM_SERVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "keym_test_util.h"

namespace keymsrv {

// The folder holding the service's key directory.
const std::string &StorageDir();
// The service's key directory and its two files.
std::string KeyDir();
std::string MasterDir();
std::string MasterFile();
std::string StoreFile();

// The service notices and the start events seen, and how long the service took to report.
keymtest::RecordingTask &Sysctrl();
keymtest::RecordingTask &EventSink();
std::chrono::milliseconds TimeToReport();

// The service's log lines since the last clear.
void ClearServerLog();
bool ServerLogged(const std::string &text);

std::vector<uint8_t> ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace keymsrv

#endif
