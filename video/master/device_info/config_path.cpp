// The video configuration directory and the loading of its XML files.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "device_info_internal.h"
#include "video_master_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_file.h"

namespace {

// The operating-system kind this platform reports for the video adaptation library; the
// device manager that will report it is not part of this library.
constexpr uint32_t kVideoOsKind = 2u;

std::mutex g_pathLock;
std::string g_configPath;

bool HasLineBreak(const std::string &s)
{
    return s.find('\r') != std::string::npos || s.find('\n') != std::string::npos;
}

}  // namespace

int InitVideoConfigPath(const std::string &path)
{
    std::lock_guard<std::mutex> guard(g_pathLock);
    if (!path.empty()) {
        g_configPath = path;
        return 0;
    }
    if (!g_configPath.empty()) {
        return 0;
    }
    const char *base = VyraOmCustUtilGetCfgPath(0u);
    if (base == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "videoConfigPath");
        VM_LOG_ERR("%s is NULL!", "videoConfigPath");
        return 1;
    }
    const bool configSubdir = (kVideoOsKind == VIDEO_OS_KIND_CONFIG_SUBDIR);
    const char *withSlash = configSubdir ? "/video/config" : "/video";
    const char *withoutSlash = configSubdir ? "video/config" : "video";
    std::string dir(base);
    // A rejected base is not kept: a later call derives the directory again.
    if (dir.empty() || dir.size() >= VIDEO_CONFIG_PATH_LEN) {
        std::printf("Get config path failed, path len[%u]\n", static_cast<unsigned>(dir.size()));
        return 1;
    }
    if (HasLineBreak(dir)) {
        VM_LOG_INFO("video config path has invalid char");
        return 1;
    }
    dir += (dir.back() == '/') ? withoutSlash : withSlash;
    g_configPath = dir;
    std::printf("Get config path success, path len[%u]\n", static_cast<unsigned>(dir.size()));
    return 0;
}

std::string GetVideoConfigPath()
{
    std::lock_guard<std::mutex> guard(g_pathLock);
    return g_configPath;
}

int JBXV_XmlGetFullPath(const char *dir, const char *name, char *out, uint32_t outSize)
{
    const char *missing = dir == nullptr ? "tblPath" : name == nullptr ? "tblName" : out == nullptr ? "fullPath" : nullptr;
    if (missing != nullptr) {
        VM_TRACE_ERR("%s is NULL!", missing);
        VM_LOG_ERR("%s is NULL!", missing);
        return 1;
    }
    size_t total = std::strlen(dir) + std::strlen(name) + 1u;
    int n = std::snprintf(out, outSize, "%s/%s", dir, name);
    if (n < 0 || static_cast<size_t>(n) >= outSize) {
        VM_TRACE_ERR("full path totalLen = %u > pathLen = %u or snprintf_s faild", static_cast<unsigned>(total),
                     outSize);
        if (outSize > 0u) {
            out[0] = '\0';
        }
        return 1;
    }
    return 0;
}

int LoadVideoXmlFile(const char *fileName, tinyxml2::XMLDocument &doc)
{
    char path[VIDEO_CONFIG_PATH_LEN];
    if (JBXV_XmlGetFullPath(GetVideoConfigPath().c_str(), fileName, path, sizeof path) != 0) {
        VM_LOG_ERR("Can not get correct path!");
        return 1;
    }
    return LoadVideoXmlPath(path, doc, false);
}

int LoadVideoXmlPath(const char *path, tinyxml2::XMLDocument &doc, bool ledFile)
{
    FILE *fp = OsFopen(path, "rb");
    if (fp == nullptr) {
        if (ledFile) {
            VM_LOG_ERR("Failed to open file!");
        } else {
            VM_LOG_ERR("Failed to open file: %s", path);
        }
        return 1;
    }
    tinyxml2::XMLError rc = doc.LoadFile(fp);
    (void)OsFclose(fp);
    if (rc != tinyxml2::XML_SUCCESS) {
        VM_LOG_ERR("Load xml failed");
        return 1;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        VM_LOG_ERR("no root element, xml file!");
        return 1;
    }
    if (root->FirstChildElement() == nullptr) {
        VM_LOG_ERR("empty file, xml file!");
        return 1;
    }
    if (ledFile) {
        VM_LOG_INFO("Loaded xml file success!");
    } else {
        VM_LOG_INFO("Loaded xml file!");
    }
    return 0;
}

void VideoDeviceInfoSeamReset()
{
    {
        std::lock_guard<std::mutex> guard(g_pathLock);
        g_configPath.clear();
    }
    ResetDeviceRecords();
}
