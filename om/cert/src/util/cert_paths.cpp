/*
 * The path functions and small helpers of the certificate service.
 */
#include "cert_paths.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "cert_frame.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_file.h"

namespace cert {
namespace {

constexpr size_t kPresetDirMax = 260u;
const char kSeparatorText[] = "/";

/* The configuration root joined with relative; empty when there is no root. */
std::string CfgPath(const char *relative)
{
    const char *root = VyraOmCustUtilGetCfgPath(0u);
    if (root == nullptr || root[0] == '\0') {
        return std::string();
    }
    std::string path(root);
    if (path.back() != kPathSeparator) {
        path.push_back(kPathSeparator);
    }
    return path + relative;
}

}  // namespace

std::string GetCertConfigPath() { return CertCfgFilePath(CERT_CONFIG_FILE); }
std::string GetAutoSwitchPath() { return CertCfgFilePath(CERT_AUTO_SWITCH_FILE); }
std::string GetCapabilityPath() { return CertCfgFilePath(CERT_CAPABILITY_FILE); }
std::string GetZksCaPath() { return StoragePath("data/certfile/CA/zksca.pem"); }
std::string GetSrvCertDir() { return StoragePath("data/certfile/server/"); }
std::string GetCaCertDir() { return StoragePath("data/certfile/CA/"); }
std::string GetCrlDir() { return StoragePath("data/certfile/CRL/"); }
std::string GetManagerCaCertDir() { return StoragePath("data/certfile/manager/CA/"); }
std::string GetManagerCrlDir() { return StoragePath("data/certfile/manager/CRL/"); }
std::string GetImportDhpPath() { return StoragePath("data/dhp/dhp.txt"); }
std::string GetOemCertDir() { return CfgPath("oemdata/Certfile/"); }

std::string GetProductCertDir() { return CfgPath("qv_product/etc/config/om/certfile/"); }

std::string GetPresetDhpPath()
{
    std::string path = CfgPath("om/dhp/dhp.txt");
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cfgPath fail");
    }
    return path;
}

std::string GetPresetCertDir()
{
    std::string path = CfgPath("om/certfile/");
    if (path.empty() || path.size() >= kPresetDirMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cpy non model path err");
        return std::string();
    }
    return path;
}

const char *GetPathSeparator() { return kSeparatorText; }

std::string GetBaseName(const char *path)
{
    if (path == nullptr) {
        return std::string();
    }
    const char *slash = std::strrchr(path, kPathSeparator);
    return slash != nullptr ? std::string(slash + 1) : std::string(path);
}

uint32_t GetCertFileMode(uint32_t) { return kModePrivate; }

bool IsValidSrvType(uint32_t value) { return (value >= 257u && value <= 267u) || value == 0x8000u; }

uint32_t SleepUs(uint32_t microseconds)
{
    const uint32_t ms = microseconds / 1000u;
    if (ms != 0u) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    return 0u;
}

int MakeDirIfMissing(const std::string &path, mode_t mode)
{
    if (OsAccess(path.c_str(), 0) == 0) {
        return 0;
    }
    // Its parents too: the manager folders lie a level below the certificate folder, which a
    // new device does not have yet.
    return OsMkDirs(path.c_str(), mode);
}

}  // namespace cert
