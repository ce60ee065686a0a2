// The certificate service on the real bus as the boot leaves it: a bus named "sysctrl" whose
// task "sysctrl" records the service notices, the key-management stand-in started first, then
// the certificate service through its task main, each on a thread of its own, with the storage
// root in a temporary folder. Brought up once per test program.
#ifndef CERT_SERVICE_ENV_H
#define CERT_SERVICE_ENV_H

#include <gtest/gtest.h>

#include <string>

#include "keym_test_util.h"

namespace certsrv {

const std::string &StorageRoot();
keymtest::RecordingTask &Sysctrl();

// The service's log lines since the last clear.
void ClearServerLog();
bool ServerLogged(const std::string &text);
size_t ServerLoggedCount(const std::string &text);
// The service's log lines of its start-up, before the first test.
bool StartupLogged(const std::string &text);

}  // namespace certsrv

#endif
