/* The "configget" command of the debug shell and the binding of the shell's client library. */
#include "vyra_config_debug.h"

#include "boundsafe.h"
#include "config_log.h"
#include "vyra_config_service.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_os_file.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {
std::mutex g_bindLock;
std::string g_pathOverride;
void *g_library = nullptr;
ConfigSshInitFunc g_init = nullptr;
ConfigSshSendFunc g_send = nullptr;
ConfigSshRegisterCmdFunc g_register = nullptr;

const char kExample[] = "Example:\r\n"
                        " omconfig configget <param> <configName>\r\n"
                        "   >> <param> : [0|1], 0: get current value, 1: get default value\r\n"
                        "   >> <configName> : configuration item name\r\n";

const ConfigSshCmdEntry kCommands[1] = {
    {1, 0, "configget", "get single value by key", kExample, ConfigGetCmd, 3},
};

void Reply(uint32_t handle1, uint32_t handle2, const std::string &text)
{
    ConfigSshSendFunc send = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_bindLock);
        send = g_send;
    }
    if (send != nullptr) {
        send(handle1, handle2, text.c_str(), static_cast<int32_t>(text.size()));
    }
}

std::string LibraryPath()
{
    if (!g_pathOverride.empty()) {
        return g_pathOverride;
    }
    // Never searched for: the library is taken from this library's own directory only.
    char dir[4096] = {};
    if (OsDLibraryDir(reinterpret_cast<const void *>(&ConfigDebugShellBind), dir, sizeof(dir)) != 0) {
        return std::string();
    }
    return std::string(dir) + "/" + CONFIG_DEBUG_SHELL_LIBRARY;
}
} // namespace

void ConfigDebugShellSeamSetPath(const char *path)
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    g_pathOverride = path != nullptr ? path : "";
}

void ConfigDebugShellBind()
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    if (g_library != nullptr) {
        return;
    }
    const std::string path = LibraryPath();
    if (path.empty()) {
        return;
    }
    g_library = OsDLibraryOpen(path.c_str());
    if (g_library == nullptr) {
        return;
    }
    g_init = reinterpret_cast<ConfigSshInitFunc>(OsDLibrarySym(g_library, "VyraOmSshInit"));
    g_send = reinterpret_cast<ConfigSshSendFunc>(OsDLibrarySym(g_library, "VyraOmSshSend"));
    g_register = reinterpret_cast<ConfigSshRegisterCmdFunc>(OsDLibrarySym(g_library, "VyraOmSshRegisterCmd"));
}

void ConfigDebugShellUnbind()
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    if (g_library != nullptr) {
        (void)OsDLibraryClose(g_library);
    }
    g_library = nullptr;
    g_init = nullptr;
    g_send = nullptr;
    g_register = nullptr;
}

bool ConfigDebugShellBound()
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    return g_library != nullptr;
}

void ConfigDebugShellStart()
{
    ConfigSshInitFunc init = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_bindLock);
        init = g_init;
    }
    if (init == nullptr) {
        return;
    }
    (void)init(VYRA_OM_CONFIG_PROC_NAME, 1);
    ConfigDebugShellRegister();
}

void ConfigDebugShellRegister()
{
    auto *module = static_cast<ConfigSshModule *>(std::calloc(1, sizeof(ConfigSshModule)));
    if (module == nullptr) {
        CFG_LOG_ERR("malloc pModule fail");
        return;
    }
    if (strcpy_s(module->szProcName, sizeof(module->szProcName), VYRA_OM_CONFIG_PROC_NAME) != 0) {
        CFG_LOG_ERR("strncpy_s szProcName failed");
    }
    if (strcpy_s(module->szModuleName, sizeof(module->szModuleName), VYRA_OM_CONFIG_PROC_NAME) != 0) {
        CFG_LOG_ERR("strncpy_s szModuleName failed");
    }
    if (strcpy_s(module->szModuleHelp, sizeof(module->szModuleHelp), "cmd register") != 0) {
        CFG_LOG_ERR("strncpy_s szModuleHelp failed");
    }
    module->cmdCount = 1;
    ConfigSshRegisterCmdFunc reg = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_bindLock);
        reg = g_register;
    }
    if (reg != nullptr) {
        reg(kCommands, module, 1, 1);
    }
    std::free(module);
}

int ConfigGetCmd(uint32_t paramCount, char **params, uint32_t handle1, uint32_t handle2)
{
    if (paramCount != 2 || params == nullptr || params[0] == nullptr || params[1] == nullptr) {
        Reply(handle1, handle2, "Invalid input param count");
        return 0;
    }
    const char kBadParam[] = "Invalid param, please check debug param";
    if (std::strlen(params[0]) != 1) {
        Reply(handle1, handle2, kBadParam);
        return 0;
    }
    int32_t which = -1;
    if (VyraConfigStrToIntValue(params[0], &which) != 0) {
        CFG_LOG_ERR("VyraConfigStrToIntValue failed.");
        Reply(handle1, handle2, kBadParam);
        return 0;
    }
    if (which != 0 && which != 1) {
        Reply(handle1, handle2, kBadParam);
        return 0;
    }
    vyra_config_mgr *mgr = ConfigServiceManager();
    std::string value;
    uint8_t encrypted = 0;
    int ret = 9;
    if (mgr != nullptr) {
        // The shell calls from its own thread: reads are taken under the values' lock.
        std::lock_guard<std::recursive_mutex> lock(mgr->ValuesLock());
        ret = mgr->GetValue(params[1], value, which == 1);
        if (ret == 0) {
            ret = mgr->GetEncrypted(params[1], encrypted);
        }
    }
    if (ret != 0) {
        CFG_LOG_ERR("VyraOmConfigGet get enc error");
        Reply(handle1, handle2, "Invalid input item name, please check debug item name");
        return 0;
    }
    if (encrypted != 0) {
        CFG_LOG_ERR("Ssh unsupport to view item");
        Reply(handle1, handle2, "View is not supported");
        return 0;
    }
    Reply(handle1, handle2, value);
    return 0;
}
