// A debug-shell client library of the tests' own: it records what the service registers and
// every text the service sends to the shell.
#include "vyra_config_debug.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {
// Guards everything recorded below, as the service's threads write it while a test reads it.
std::mutex g_lock;
std::string g_initName;
std::string g_lastText;
ConfigSshCmdEntry g_command{};
ConfigSshModule g_module{};
int g_registrations = 0;
} // namespace

extern "C" {
// C linkage and default visibility export the plain name, so that it can be looked up in the
// loaded library.
__attribute__((visibility("default"))) int VyraOmSshInit(const char *procName, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_initName = procName != nullptr ? procName : "";
    return 0;
}

__attribute__((visibility("default"))) void VyraOmSshSend(uint32_t, uint32_t, const char *text, int32_t len)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // A zero or negative length records an empty text.
    g_lastText.assign(text, len > 0 ? static_cast<size_t>(len) : 0u);
}

__attribute__((visibility("default"))) void VyraOmSshRegisterCmd(const ConfigSshCmdEntry *table,
                                                                 const ConfigSshModule *module, uint32_t, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Only the first command of the table is kept, so the table must hold at least one entry. The
    // count tells a test whether registration happened more than once.
    g_command = table[0];
    g_module = *module;
    ++g_registrations;
}

__attribute__((visibility("default"))) int TestShellRegistrations(ConfigSshCmdEntry *command,
                                                                  ConfigSshModule *module, char *initName,
                                                                  size_t initSize)
{
    std::lock_guard<std::mutex> lock(g_lock);
    *command = g_command;
    *module = g_module;
    std::strncpy(initName, g_initName.c_str(), initSize - 1);
    return g_registrations;
}

// Reading takes the text: a second call returns 0 and an empty string until the service sends
// again. The size must be at least 1, as the last byte is set to NUL.
__attribute__((visibility("default"))) size_t TestShellLastText(char *out, size_t size)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::strncpy(out, g_lastText.c_str(), size - 1);
    out[size - 1] = '\0';
    g_lastText.clear();
    return std::strlen(out);
}
}
