// The encoder plug-ins' answers about this machine.
#include "enc_os_adapt.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>

#include "codec_log.h"
#include "vyra_video_adapt_common.h"

namespace {

constexpr unsigned kMainQueueLimit = 20;
constexpr unsigned kMainSmoothingMs = 176;
constexpr unsigned kMinProcessors = 6;
constexpr size_t kNameBytes = 512;

char g_cpuName[kNameBytes];
std::atomic<uint32_t> g_memoryReleases{0};
std::once_flag g_cpuNameOnce;

// The character `offset` places after the match, or 0 when it lies beyond the name's end.
char After(const std::string &name, size_t match, size_t offset)
{
    return match + offset < name.size() ? name[match + offset] : '\0';
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address checker's allocator keeps freed blocks aside and its pages mapped: its own call
// hands them back.
extern "C" void __sanitizer_purge_allocator(void);
#endif

uint32_t EncAdaptReleaseFreedMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#else
    // The allocator raises its threshold for mapping large blocks of their own after the first
    // of them is freed, so a share's pictures and reference frames end in its arenas, which it
    // does not shrink by itself.
    (void)malloc_trim(0);
#endif
    return g_memoryReleases.fetch_add(1) + 1;
}

std::string EncAdaptReadProcessorName(const std::string &root)
{
    std::ifstream in(root + "/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 10, "model name") != 0) {
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::string();
}

bool EncAdaptSoftHighCpuFor(unsigned processors, const std::string &name)
{
    if (processors < kMinProcessors) {
        return false;
    }
    if (name.find("Intel") != std::string::npos) {
        size_t at;
        // The model number's first digit sits three places after "iN".
        if (name.find("i3") != std::string::npos) {
            return false;
        }
        if ((at = name.find("i5")) != std::string::npos) {
            char c = After(name, at, 3);
            return c != '\0' && c < '2';
        }
        if ((at = name.find("i7")) != std::string::npos) {
            char c = After(name, at, 3);
            return c != '\0' && (c < '2' || c > '7');
        }
        return name.find("i9") != std::string::npos;
    }
    if (name.find("AMD") != std::string::npos && name.size() >= 7) {
        size_t at;
        // The model number's first digit sits eight places after "Ryzen".
        if (name.find("Ryzen 3") != std::string::npos) {
            return false;
        }
        if ((at = name.find("Ryzen 5")) != std::string::npos) {
            char c = After(name, at, 8);
            return c != '\0' && c >= '4';
        }
        if ((at = name.find("Ryzen 7")) != std::string::npos) {
            char c = After(name, at, 8);
            return c != '\0' && c >= '2';
        }
        return name.find("Ryzen 9") != std::string::npos;
    }
    return false;
}

unsigned CSystemInfo::GetProcessorsNumber()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

const char *CSystemInfo::GetProcessorsName()
{
    // Several capability queries may ask at once; the name is read once.
    std::call_once(g_cpuNameOnce, [] {
        std::string name = EncAdaptReadProcessorName(std::string());
        std::strncpy(g_cpuName, name.c_str(), kNameBytes - 1);
    });
    return g_cpuName;
}

bool CSystemInfo::IsAMDProcessors()
{
    return std::strstr(GetProcessorsName(), "AMD") != nullptr;
}

bool IsSoftHighCpu()
{
    unsigned n = CSystemInfo::GetProcessorsNumber();
    CODEC_INFO("cpuNum = %u", n);
    if (n < kMinProcessors) {
        return false;
    }
    const char *name = CSystemInfo::GetProcessorsName();
    CODEC_INFO("cpuName = %s", name);
    return EncAdaptSoftHighCpuFor(n, name);
}

void EncAdaptSoftSetDelayData(const VyraVideoCodecEncParam &param, unsigned &queueLimit, unsigned &delayMs)
{
    if (param.streamKind == 0) {
        queueLimit = kMainQueueLimit;
        delayMs = kMainSmoothingMs;
    } else if (param.streamKind == 1) {
        queueLimit = 1;
        delayMs = 0;
    }
}

void EncAdaptSoftSetSourceDelayData(const VyraVideoCodecEncParam &param, bool screenSource, unsigned &queueLimit,
                                    unsigned &delayMs)
{
    EncAdaptSoftSetDelayData(param, queueLimit, delayMs);
    if (screenSource && param.streamKind == 0) {
        queueLimit = 1;
        delayMs = 0;
    }
}

bool IsOsSupportHardCodec(unsigned)
{
    return IsSupportHardCodec();
}

bool IsNeedCheckHardInSyncThread()
{
    return true;
}

void GetHardEncMaxAbility(VyraVideoCodecAbility *ability)
{
    if (ability == nullptr) {
        CODEC_ERR("ability is nullptr");
        return;
    }
    ability->maxMbPerSec = 972000;
    ability->maxWidth = 3840;
    ability->maxHeight = 2160;
}

bool IsHardEncImageWidthAlign(uint32_t)
{
    return false;
}

bool VyraVideoEncRotationFixByImage(VyraVideoEncAdaptInfo &, tagVyraVideoCodecImgInfo *, int &)
{
    return false;
}

bool IsHardEncNeedLibyuvScaleByOs()
{
    return true;
}

bool EncAdaptCheckNeedRecreate(const VyraVideoCodecEncParam &, const VyraVideoCodecEncParam &)
{
    return false;
}

bool EncAdaptHardIsNeedCheckSwtichSw()
{
    return true;
}
