// The initialiser plug-in's entry points and its binding of the computing client.
#ifndef MEDIA_INIT_MODULE_ENTRY_H
#define MEDIA_INIT_MODULE_ENTRY_H

#include <cstdint>
#include <string>

// The type the initialiser reports for itself.
constexpr uint32_t kDeviceInitializer = 0xFFFFFFFFu;

// Opens the computing client beside this library and initialises its queue.
void InitComputingServer();
// The directory the computing client is looked for in ("" for this library's own).
void MediaSetComputingDirectoryForTest(const std::string &directory);

#endif
