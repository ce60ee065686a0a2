// Items of the test process, registered through the real inspection client: each answers its
// run request as its mode says and records the request texts it was given.
#ifndef INSPECT_TEST_ITEMS_H
#define INSPECT_TEST_ITEMS_H

#include <string>
#include <vector>

#include "vyra_om_inspect_client.h"

namespace insptest {

enum class Mode { Final, Running, Block };

// Registers an item (once per name in this program) with its answer mode and time-out.
void AddItem(const std::string &name, Mode mode, uint32_t timeoutMs);
// The request texts the item's handler was given.
std::vector<std::string> TextsOf(const std::string &name);
// A Block item waits in its handler until released.
void ReleaseBlocked();
bool WaitHandlerEntered(const std::string &name, size_t count);
// Reports the item's final result through the client.
void Report(const std::string &name, const char *state, const char *info);
// Asks for an item asynchronously with the request text {"name":"<name>"} (plus extra members).
int AsyncRun(const std::string &name, const std::string &extra = "");
InspectItemResult SyncRun(const std::string &text);
std::string Request(const std::string &name, const std::string &extra = "");
// The u32 answer of message 7 for an item: 1 idle or unknown, 0 otherwise.
int IdleState(const std::string &name);

}  // namespace insptest

#endif
