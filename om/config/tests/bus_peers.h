/* Peers of the configuration manager on the real bus, for tests that run the manager without
 * its service: a recorder in place of the update task, a value checker whose answer the test
 * sets, and two module tasks that record the change notices they receive. The bus comes up
 * once per test program. */
#ifndef CONFIG_TEST_BUS_PEERS_H
#define CONFIG_TEST_BUS_PEERS_H

#include "vyra_om_config_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace peers {

constexpr const char *kCheckerTask = "CHK_TASK";
constexpr const char *kModuleTaskA = "MOD_A_TASK";
constexpr const char *kModuleTaskB = "MOD_B_TASK";

struct Notice {
    std::string task;      // receiving task
    std::string package;   // package name
    std::vector<ConfigIndexedRecord> records;
};

// Brings the bus and the peer tasks up (once).
void Start();
// Wake-ups received by the stand-in update task.
uint32_t WakeUps();
// What the checker answers: a u32, or nothing at all (nullopt), or this many raw bytes.
void SetCheckerAnswer(std::optional<uint32_t> answer, uint32_t rawBytes = 4);
// Check requests the checker received (key, value).
std::vector<std::pair<std::string, std::string>> Checks();
std::vector<Notice> Notices();
bool WaitNotices(size_t n, int ms = 3000);
void Clear();

} // namespace peers

#endif
