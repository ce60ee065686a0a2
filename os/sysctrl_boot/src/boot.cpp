// Entry of the service boot and the small calls around it.

#include <time.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>

#include "boot_internal.h"
#include "boundsafe.h"
#include "vyra_os_file.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"

namespace {

// A boot that failed may be tried again; once one succeeded, later calls only switch the
// local log's recording on. Concurrent calls wait for the one in progress.
std::mutex g_bootLock;
bool g_bootDone = false;

// Makes "<cfgPath>/os/bootfile" absolute in fullPath; 0 or OS_SYSCTRL_BOOT_ERR_PATH (logged).
uint32_t GetBootFile(const char *cfgPath, uint32_t pathLen, char (&fullPath)[OS_SYSCTRL_BOOT_PATH_LEN])
{
    if (cfgPath == nullptr) {
        BOOT_LOG(OS_LOG_ERROR, "cfgPath is null");
        return OS_SYSCTRL_BOOT_ERR_PATH;
    }
    // An empty directory would put the list at the root of the file system.
    if (pathLen == 0 || pathLen > OS_SYSCTRL_BOOT_PATH_LEN || cfgPath[0] == '\0') {
        BOOT_LOG(OS_LOG_ERROR, "Invalid pathLen");
        return OS_SYSCTRL_BOOT_ERR_PATH;
    }
    char path[OS_SYSCTRL_BOOT_PATH_LEN];
    int len = static_cast<int>(strnlen(cfgPath, pathLen));
    int ret = snprintf_s(path, sizeof(path), sizeof(path) - 1, "%.*s%s", len, cfgPath,
                         OS_SYSCTRL_BOOT_FILE);
    if (ret <= 0) {
        BOOT_LOG(OS_LOG_ERROR, "sprintf_s fail, ret:%d, pathLen:%d", ret, static_cast<int>(pathLen));
        return OS_SYSCTRL_BOOT_ERR_PATH;
    }
    if (OsRelPath(path, fullPath, static_cast<int>(sizeof(fullPath))) != 0) {
        BOOT_LOG(OS_LOG_ERROR, "Invalid path");
        return OS_SYSCTRL_BOOT_ERR_PATH;
    }
    if (OsAccess(fullPath, F_OK) != 0) {
        BOOT_LOG(OS_LOG_ERROR, "file not exist");
        return OS_SYSCTRL_BOOT_ERR_PATH;
    }
    return OS_SYSCTRL_OK;
}

// The signature check's lines go to the local log under its own module name.
void VerifyLog(uint32_t level, const char *func, uint32_t line, const char *text)
{
    (void)OsLogPrintf(level, "OS_VERIFY_SIG", "[%s][%u]:%s", func, line, text);
}

uint32_t Boot(const char *cfgPath, uint32_t pathLen)
{
    char fullPath[OS_SYSCTRL_BOOT_PATH_LEN] = {0};
    uint32_t ret = GetBootFile(cfgPath, pathLen, fullPath);
    if (ret != OS_SYSCTRL_OK) {
        BOOT_LOG(OS_LOG_ERROR, "GetBootFile failed! ret = 0x%x.", ret);
        return OS_SYSCTRL_BOOT_ERR_PATH;
    }
    OsRegisterSignalHandle();
    ret = vyra_boot::SysctrlInit();
    if (ret != OS_SYSCTRL_OK) {
        BOOT_LOG(OS_LOG_ERROR, "SysctrlInit failed! ret = 0x%x.", ret);
        return ret;
    }
    OsVerifySignatureRegLogFunc(VerifyLog);
    ret = OsVerifySignatureInit(cfgPath, pathLen);
    if (ret != 0) {
        BOOT_LOG(OS_LOG_ERROR, "OsVerifySignatureInit failed. ret = 0x%x.", ret);
        return OS_SYSCTRL_BOOT_ERR_PATH;
    }
    ret = vyra_boot::SysctrParseBootFile(fullPath);
    if (ret != OS_SYSCTRL_OK) {
        BOOT_LOG(OS_LOG_ERROR, "ParseBootFile failed.");
        return ret;
    }
    ret = vyra_boot::SysctrStartStaticService();
    if (ret != OS_SYSCTRL_OK) {
        BOOT_LOG(OS_LOG_ERROR, "SysctrStartStaticService failed.");
        return ret;
    }
    return OS_SYSCTRL_OK;
}

} // namespace

extern "C" uint32_t OsSysctrlSystemBoot(const char *cfgPath, uint32_t pathLen)
{
    std::lock_guard<std::mutex> guard(g_bootLock);
    if (g_bootDone) {
        OsLogRecordSwitch(1);
        return OS_SYSCTRL_OK;
    }
    BOOT_LOG(OS_LOG_ERROR, "os_sysctrl main in.");
    uint32_t ret;
    try {
        ret = Boot(cfgPath, pathLen);
    } catch (const std::bad_alloc &) {
        BOOT_LOG(OS_LOG_ERROR, "out of memory while booting");
        ret = OS_SYSCTRL_ERR_NOMEM;
    }
    g_bootDone = ret == OS_SYSCTRL_OK;
    return ret;
}

extern "C" uint32_t OsSysctrlSystemUninit(void)
{
    OsLogRecordSwitch(0);
    return OS_SYSCTRL_OK;
}

extern "C" uint64_t OSGetTimestampMs(void)
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

extern "C" uint32_t SysctrlGetPcbInfo(void) { return 0; }
extern "C" uint32_t SysctrlSignalChildHandle(void) { return 0; }
extern "C" uint32_t SysctrlServiceTimeout(void) { return 0; }
extern "C" uint32_t SysctrlStartService(void) { return 0; }
extern "C" uint32_t SysctrlStopService(void) { return 0; }
extern "C" uint32_t SysctrlGetProcStat(void) { return 0; }
extern "C" uint32_t SysctrlReboot(void) { return 0; }
