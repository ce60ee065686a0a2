// Clocks, system queries, the machine's identity and the libraries opened by name.
#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "adapt_internal.h"
#include "vyra_os_file.h"

namespace {

std::atomic<VyraOmLogTap> g_logTap{nullptr};

// ---- System kind and terminal type ---------------------------------------------------------------
// This platform answers kind 2 and terminal 201. For tests only, VYRA_VIDEO_SYSTEM_OS and
// VYRA_VIDEO_TERM_TYPE replace them; they are read once and logged when used.
constexpr int kSystemOs = 2;
constexpr int kTermType = 201;

std::mutex g_queryMutex;
bool g_queriesRead = false;
int g_systemOs = kSystemOs;
std::atomic<int> g_termType{kTermType};

bool EnvNumber(const char *name, int *value)
{
    const char *text = std::getenv(name);
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > INT_MAX) {
        ADAPT_WARN("%s=\"%s\" is not a number; ignored", name, text);
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

void ReadQueriesOnce()
{
    std::lock_guard<std::mutex> lock(g_queryMutex);
    if (g_queriesRead) {
        return;
    }
    g_queriesRead = true;
    int v;
    g_systemOs = kSystemOs;
    if (EnvNumber("VYRA_VIDEO_SYSTEM_OS", &v)) {
        g_systemOs = v;
        ADAPT_WARN("system kind %d from VYRA_VIDEO_SYSTEM_OS (test override)", v);
    }
    int term = kTermType;
    if (EnvNumber("VYRA_VIDEO_TERM_TYPE", &v)) {
        term = v;
        ADAPT_WARN("terminal type %d from VYRA_VIDEO_TERM_TYPE (test override)", v);
    }
    g_termType.store(term);
}

// ---- The machine's identity --------------------------------------------------------------------
std::mutex g_rootMutex;
std::string g_systemRoot;

std::string ReadDmi(const std::string &root, const char *name)
{
    std::string path = root + "/sys/class/dmi/id/" + name;
    FILE *f = std::fopen(path.c_str(), "re");
    if (f == nullptr) {
        return std::string();
    }
    char buf[256];
    size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    std::string text(buf, n);
    // One line: the firmware's text without its end of line and trailing blanks.
    size_t eol = text.find('\n');
    if (eol != std::string::npos) {
        text.resize(eol);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

// The value of the first line of path (under root) that starts with key, up to the line's end
// and without surrounding blanks and quotes; empty when there is none.
std::string ReadKeyedLine(const std::string &root, const char *path, const char *key)
{
    std::string full = root + path;
    FILE *f = std::fopen(full.c_str(), "re");
    if (f == nullptr) {
        return std::string();
    }
    char line[512];
    std::string value;
    const size_t keyLen = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, keyLen) != 0) {
            continue;
        }
        value = line + keyLen;
        break;
    }
    std::fclose(f);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == ':'; };
    while (!value.empty() && blank(value.back())) {
        value.pop_back();
    }
    size_t start = 0;
    while (start < value.size() && blank(value[start])) {
        ++start;
    }
    return value.substr(start);
}

std::string SystemRoot()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_systemRoot;
}

// ---- Libraries opened by name ------------------------------------------------------------------
enum LibIndex { kLibH264Enc, kLibH264Dec, kLibH265Dec, kLibOpencv, kLibCount };
// The file names the libraries are installed under.
const char *const kLibNames[kLibCount] = {
    "libJbx_Video_H264E.so",
    "libJbx_Video_H264D.so",
    "libJbx_Video_H265D.so",
    "libvyra_cvwrap.so",
};

std::mutex g_libMutex;
std::string g_libFolder; // empty: our own folder, then the system's search
void *g_libHandles[kLibCount] = {};
bool g_libTried[kLibCount] = {};

void *OpenByName(LibIndex index)
{
    std::lock_guard<std::mutex> lock(g_libMutex);
    if (g_libTried[index]) {
        return g_libHandles[index];
    }
    g_libTried[index] = true;
    const char *name = kLibNames[index];
    void *handle = nullptr;
    if (!g_libFolder.empty()) {
        handle = OsDLibraryOpen((g_libFolder + "/" + name).c_str());
    } else {
        char dir[PATH_MAX];
        if (OsDLibraryDir(reinterpret_cast<const void *>(&OpenByName), dir, sizeof(dir)) == 0) {
            handle = OsDLibraryOpen((std::string(dir) + "/" + name).c_str());
        }
        if (handle == nullptr) {
            handle = OsDLibraryOpen(name);
        }
    }
    if (handle == nullptr) {
        ADAPT_WARN("%s is not available", name);
    } else {
        ADAPT_INFO("%s loaded", name);
    }
    g_libHandles[index] = handle;
    return handle;
}

} // namespace

VyraOmLogTap AdaptLogTap()
{
    return g_logTap.load(std::memory_order_relaxed);
}

void AdaptSeamSetLogTap(VyraOmLogTap tap)
{
    g_logTap.store(tap);
}

void AdaptSeamResetQueries()
{
    std::lock_guard<std::mutex> lock(g_queryMutex);
    g_queriesRead = false;
}

void AdaptSeamSetSystemRoot(const std::string &root)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_systemRoot = root;
}

void AdaptSeamSetLibraryFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(g_libMutex);
    g_libFolder = folder;
    for (int i = 0; i < kLibCount; ++i) {
        if (g_libHandles[i] != nullptr) {
            (void)OsDLibraryClose(g_libHandles[i]);
        }
        g_libHandles[i] = nullptr;
        g_libTried[i] = false;
    }
}

std::string SysInfoManager::GetSystemString()
{
    std::string root;
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        root = g_systemRoot;
    }
    std::string vendor = ReadDmi(root, "sys_vendor");
    std::string product = ReadDmi(root, "product_name");
    if (vendor.empty() && product.empty()) {
        return std::string();
    }
    // The model's words are joined by '_' like the parts ("Dell Inc._Vostro_3420_0B6A").
    for (char &c : product) {
        if (c == ' ') {
            c = '_';
        }
    }
    return vendor + "_" + product + "_" + ReadDmi(root, "product_sku");
}

extern "C" {

uint64_t OsVLinkGetTimestampNs(void)
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t OsVLinkGetTimestampUs(void)
{
    return OsVLinkGetTimestampNs() / 1000ull;
}

uint64_t OsVLinkGetTimestampMs(void)
{
    return OsVLinkGetTimestampNs() / 1000000ull;
}

int CommGetSystemOs(void)
{
    ReadQueriesOnce();
    std::lock_guard<std::mutex> lock(g_queryMutex);
    return g_systemOs;
}

int CommGetTermType(void)
{
    ReadQueriesOnce();
    return g_termType.load();
}

void CommSetTermType(int termType)
{
    ReadQueriesOnce();
    g_termType.store(termType);
}

bool CommPublicUseSingleThreadRender(void)
{
    // Each window draws on a render thread of its own, off the node's lock.
    return true;
}

int CommPublicEnableVi(uint32_t port, uint32_t enable)
{
    if (port >= 100u) {
        ADAPT_ERR("enable vi: invalid port %u", port);
        return 1;
    }
    ADAPT_INFO("enable vi[%u] %u: nothing to switch on this platform", port, enable);
    return 0;
}

bool IsTargetCpu(const char *cpuName)
{
    if (cpuName == nullptr || cpuName[0] == '\0') {
        return false;
    }
    std::string model = ReadKeyedLine(SystemRoot(), "/proc/cpuinfo", "model name");
    return !model.empty() && model.find(cpuName) != std::string::npos;
}

bool IsTargetOs(const char *osName)
{
    if (osName == nullptr || osName[0] == '\0') {
        return false;
    }
    std::string name = ReadKeyedLine(SystemRoot(), "/etc/os-release", "NAME=");
    std::string want(osName);
    for (char &c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (char &c : want) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return !name.empty() && name.find(want) != std::string::npos;
}

void *GetH264SwEncHandle(void)
{
    return OpenByName(kLibH264Enc);
}

void *GetH264SwDecHandle(void)
{
    return OpenByName(kLibH264Dec);
}

void *GetH265SwDecHandle(void)
{
    return OpenByName(kLibH265Dec);
}

void *GetOpencvHandle(void)
{
    return OpenByName(kLibOpencv);
}

} // extern "C"
