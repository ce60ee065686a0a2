/*
 * The share encoder's fit to this computer (see projection_client_desktop_adapter.h).
 */
#include "projection_client_desktop_adapter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "corvalink_projection_records.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

// Works out how strongly this computer can encode in software, and from that the frame-adjust
// table, picture size and frame rate of a share. ProjectionClientAuxEncodePolicy joins the parts:
// it fits the screen, lets AdjPolicyCapsParam choose the size, fills a PolicyRateInputs from the
// session and the processor, and asks ProjectionClientPolicyFrameRate for the rate. Those steps
// must run in this order, since the rate is scaled to the chosen size. The processor name is
// cached under a lock, while the forced processor count and the pen-move counter are atomics. The
// pen sampler at the end takes no part in the encoding policy.
constexpr uint32_t kStrongCpuMinProcessors = 6u;
// 3840 x 2160 is 8294400 pixels, or 32400 blocks of 256. 8294655 is the last count that still
// divides down to 32400, so "greater than" here means at least one whole block more than 4K.
constexpr uint64_t kScreen4KPixels = 8294655u;
constexpr uint64_t kFrameSize4KPixels = 8294400u;

// While read is false, name is stale and must be read again from root. The lock guards the three
// other fields together.
struct CpuInfo {
    std::mutex lock;
    std::string root;
    bool read = false;
    std::string name;
};

// The object is allocated once and not deleted, so it stays usable while other static objects are
// destroyed at exit.
CpuInfo &Cpu()
{
    static CpuInfo *info = new CpuInfo;
    return *info;
}

// 0 stands for "not forced", so a count of zero processors cannot be forced.
std::atomic<uint32_t> g_cpuCount{0};

/* The character `offset` places after the start of `key` in name, or 0 when the name ends before. */
char CharAfter(const std::string &name, size_t at, size_t offset)
{
    const size_t index = at + offset;
    return index < name.size() ? name[index] : '\0';
}

bool Has(const std::string &name, const char *key, size_t *at = nullptr)
{
    const size_t pos = name.find(key);
    if (pos == std::string::npos) {
        return false;
    }
    if (at != nullptr) {
        *at = pos;
    }
    return true;
}

// The '\0' that CharAfter gives for a short name fails here. Without this test it would pass a
// rule such as c < '2', and a letter would pass one such as c >= '4'.
bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// The i5 and i7 rules look at the first model digit, three places after the "i": i5-12400 gives
// '1' and is strong, i5-8400 gives '8' and is not; i7-8700 passes and i7-7700 fails. The first
// family found decides, so the Ultra names are tried only when no "i" family matches.
bool IntelStrong(const std::string &name)
{
    size_t at = 0;
    if (Has(name, "i3")) {
        return false;
    }
    if (Has(name, "i5", &at)) {
        const char c = CharAfter(name, at, 3u);
        return Digit(c) && c < '2';
    }
    if (Has(name, "i7", &at)) {
        const char c = CharAfter(name, at, 3u);
        return Digit(c) && (c < '2' || c > '7');
    }
    if (Has(name, "i9")) {
        return true;
    }
    return Has(name, "Ultra 5") || Has(name, "Ultra 7") || Has(name, "Ultra 9");
}

// "Ryzen 5 " is eight characters long, so offset 8 is the first model digit: Ryzen 5 5600X gives
// '5' and is strong, Ryzen 5 3600 gives '3' and is not. In "Ryzen 7 PRO 4750U" that place holds
// 'P', which is no digit, so the name is not strong.
bool AmdStrong(const std::string &name)
{
    size_t at = 0;
    if (Has(name, "Ryzen 3")) {
        return false;
    }
    if (Has(name, "Ryzen 5", &at)) {
        const char c = CharAfter(name, at, 8u);
        return Digit(c) && c >= '4';
    }
    if (Has(name, "Ryzen 7", &at)) {
        const char c = CharAfter(name, at, 8u);
        return Digit(c) && c >= '2';
    }
    return Has(name, "Ryzen 9");
}

// With an empty root the path is the system's /proc/cpuinfo. A file that cannot be opened gives an
// empty name, which matches neither vendor and so counts as not strong.
std::string ReadCpuName(const std::string &root)
{
    std::ifstream in(root + "/proc/cpuinfo");
    if (!in) {
        return std::string();
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ProjectionClientCpuNameFromInfo(text.str());
}

uint32_t ProcessorCount()
{
    const uint32_t forced = g_cpuCount.load();
    if (forced != 0u) {
        return forced;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; one processor is then assumed, which is below the strong
    // limit.
    return n > 0 ? static_cast<uint32_t>(n) : 1u;
}

std::atomic<uint32_t> g_penMoves{0};

}  // namespace

std::string ProjectionClientCpuNameFromInfo(const std::string &cpuinfo)
{
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // compare with position 0 is valid on lines shorter than ten characters too: they simply
        // compare unequal.
        if (line.compare(0, 10, "model name") != 0) {
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t start = colon + 1u;
        while (start < line.size() && line[start] == ' ') {
            ++start;
        }
        // start may equal the line's length, for which substr gives an empty string. An empty
        // value on the first matching line with a colon ends the search.
        return line.substr(start, CPU_NAME_MAX);
    }
    return std::string();
}

bool ProjectionClientCpuIsStrong(const std::string &name, uint32_t processors)
{
    if (processors < kStrongCpuMinProcessors) {
        return false;
    }
    if (Has(name, "Intel")) {
        return IntelStrong(name);
    }
    if (Has(name, "AMD")) {
        return AmdStrong(name);
    }
    return false;
}

bool IsSoftHighCpu(void)
{
    const uint32_t n = ProcessorCount();
    PC_LOGI("cpuNum = %u", n);
    // A computer with too few processors is settled here, without reading the processor file.
    if (n < kStrongCpuMinProcessors) {
        return false;
    }
    std::string name;
    {
        // The lock is held across the first read, so a second caller waits for the name and does
        // not read the file again. The name is copied out so that logging and judging run without
        // the lock. A failed read is cached as well.
        CpuInfo &cpu = Cpu();
        std::lock_guard<std::mutex> guard(cpu.lock);
        if (!cpu.read) {
            cpu.name = ReadCpuName(cpu.root);
            cpu.read = true;
        }
        name = cpu.name;
    }
    PC_LOGI("cpuName = %s", name.c_str());
    return ProjectionClientCpuIsStrong(name, n);
}

void ProjectionClientSeamSetCpuRoot(const char *root)
{
    CpuInfo &cpu = Cpu();
    std::lock_guard<std::mutex> guard(cpu.lock);
    cpu.root = root != nullptr ? root : "";
    cpu.read = false;
}

void ProjectionClientSeamSetCpuCount(uint32_t count)
{
    g_cpuCount.store(count);
}

bool ProjectionClientSupports4K(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    // Any stored value other than 1 counts as no 4K support.
    return m != nullptr && m->support4K.load() == 1u;
}

// The size handed back is in bytes, not rows: the table for a strong processor and a 4K device
// gives 105 * sizeof(FrameAdjustRow). It comes from sizeof on the arrays, so their bounds must
// stay visible in the header.
const FrameAdjustRow *ProjectionClientFrameAdjustTableFor(bool strongCpu, bool device4K, uint32_t *bytes)
{
    const FrameAdjustRow *table = nullptr;
    uint32_t size = 0;
    if (strongCpu) {
        PC_LOGI("IsSoftHighCpu ");
        if (device4K) {
            PC_LOGI("IsSoftHighCpu g_auxSoftHighCpuFrameSet");
            table = g_auxSoftHighCpuFrameSet;
            size = sizeof(g_auxSoftHighCpuFrameSet);
        } else {
            PC_LOGI("IsSoftHighCpu g_auxSoftHighCpuFrameSetBase");
            table = g_auxSoftHighCpuFrameSetBase;
            size = sizeof(g_auxSoftHighCpuFrameSetBase);
        }
    } else {
        PC_LOGI("IsSoft LowCPU");
        if (device4K) {
            PC_LOGI("IsSoft LowCPU g_auxHighFrameSet");
            table = g_auxHighFrameSet;
            size = sizeof(g_auxHighFrameSet);
        } else {
            PC_LOGI("IsSoft LowCPU g_auxFrameSet");
            table = g_auxFrameSet;
            size = sizeof(g_auxFrameSet);
        }
    }
    if (bytes != nullptr) {
        *bytes = size;
    }
    return table;
}

bool ProjectionClientScreenFrameLimit(uint32_t width, uint32_t height, bool newTerminal, bool highResolution,
                                      uint32_t *outWidth, uint32_t *outHeight)
{
    if (width == 0u || height == 0u) {
        PC_LOGE("screen size error! width = %d, height = %d. ", static_cast<int>(width), static_cast<int>(height));
        return false;
    }
    uint64_t w = width;
    uint64_t h = height;
    if (newTerminal) {
        /* Landscape fits 1920 x 1080, upright 1080 x 1920, keeping the aspect ratio. */
        const uint64_t limW = w > h ? 1920u : 1080u;
        // A square screen is not wider than high, so it takes the upright limits.
        const uint64_t limH = w > h ? 1080u : 1920u;
        if (w > limW || h > limH) {
            // Cross-multiplying compares the aspect ratios without fractions. 3440 x 1440 is
            // flatter than 16:9 (2764800 < 3715200), so the width becomes 1920 and the height 1440
            // * 1920 / 3440 = 803. 2560 x 1600 takes the other branch and becomes 1728 x 1080.
            // Each branch must compute the scaled side before it overwrites the other one.
            if (h * limW < w * limH) {
                h = h * limW / w;
                w = limW;
            } else {
                w = w * limH / h;
                h = limH;
            }
        }
        PC_LOGI("Frame limit result width = %u, height = %u", static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    }
    // A size fitted for a new terminal is far below this bound, so the step matters for other
    // terminals. The aspect ratio is not kept: 5120 x 3200 becomes 3840 x 2160.
    if (w * h > kScreen4KPixels) {
        w = 3840u;
        h = 2160u;
    }
    if (!highResolution) {
        w = 1280u;
        h = 720u;
    }
    *outWidth = static_cast<uint32_t>(w);
    *outHeight = static_cast<uint32_t>(h);
    return true;
}

// Case 3 takes the screen and case 4 the level's size when bandwidth is at least 128 and the level
// limits are known. Otherwise case 1 takes the screen if it has fewer blocks than the format, and
// case 2 takes the format.
uint32_t AdjPolicyCapsParam(uint32_t bandwidth, const H264LevelLimits &limits, uint32_t screenW, uint32_t screenH,
                            uint32_t formatW, uint32_t formatH, uint32_t *outW, uint32_t *outH)
{
    const uint64_t screenMb = static_cast<uint64_t>(screenW) * screenH / 256u;
    uint32_t which = 0;
    uint32_t w = 0;
    uint32_t h = 0;
    if (bandwidth > 127u && limits.maxFs != 0u) {
        if (limits.maxFs >= screenMb) {
            w = screenW;
            // Clearing the lowest bit makes the height even, so 803 becomes 802. The width is
            // passed on as it is.
            h = screenH & ~1u;
            which = 3u;
        } else {
            // An upright screen swaps the level's width and height.
            w = screenW < screenH ? limits.height : limits.width;
            h = screenW < screenH ? limits.width : limits.height;
            which = 4u;
        }
    } else if (screenMb < static_cast<uint64_t>(formatW) * formatH / 256u) {
        w = screenW;
        h = screenH;
        which = 1u;
    } else {
        w = formatW;
        h = formatH;
        which = 2u;
    }
    PC_LOGI(" %u use screen", which);
    // 704 x 576 is 405504 pixels, so a smaller level or format size is raised to it. This also
    // catches a format size left at 0 x 0. Sizes taken from the screen are not raised.
    if ((which == 2u || which == 4u) && static_cast<uint64_t>(w) * h <= 405503u) {
        w = 704u;
        h = 576u;
    }
    PC_LOGI("AdjPolicyCapsParam, width * height = %u x %u ", w, h);
    *outW = w;
    *outH = h;
    return which;
}

uint32_t ProjectionClientPolicyFrameRate(const PolicyRateInputs &in)
{
    const uint32_t p = in.protocol;
    uint64_t rate = 30u;
    if (in.width != 0u && in.height != 0u) {
        // The rate grows as the picture shrinks: a 1920 x 1080 format at 30 fps encoded at 1280 x
        // 720 gives 62208000 / 921600 = 67. The test above keeps a zero size from dividing by
        // zero, and the rate then stays 30.
        rate = static_cast<uint64_t>(in.formatW) * in.formatH * in.frameRate /
               (static_cast<uint64_t>(in.width) * in.height);
    }
    // These caps by picture size hold for computers with up to three processors, unless the
    // conference case below applies.
    uint32_t base = 15u;
    uint32_t small = 30u;
    uint32_t large = 5u;
    if (in.inConference && !in.deviceTranscodes && !in.hardwareFlag) {
        base = 30u;
        small = 30u;
        large = p == 3u ? 15u : 30u;
    } else if (in.processors > 3u) {
        base = (p == 2u || p == 3u) ? 30u : 60u;
        small = base;
        large = p == 2u ? 30u : (p == 3u ? 15u : 60u);
    }
    // Rates from 35 up are rounded down to tens and rates from 15 to 34 to fives, so 67 becomes 60
    // and 33 becomes 30. Lower rates stay as they are.
    if (rate > 34u) {
        rate -= rate % 10u;
    } else if (rate > 14u) {
        rate -= rate % 5u;
    }
    const uint64_t pixels = static_cast<uint64_t>(in.width) * in.height;
    uint32_t cap = large;
    // The bounds follow whole blocks of 256 pixels: 1920 x 1080 still takes large, 1280 x 720
    // takes base, and 704 x 576 takes small.
    if (pixels > 2073855u) {
        cap = p == 3u ? 4u : 30u;
    } else if (pixels <= 921855u) {
        cap = pixels < 405760u ? small : base;
    }
    uint32_t fps = static_cast<uint32_t>(std::min<uint64_t>(rate, cap));
    const uint32_t sizeCap = pixels < kFrameSize4KPixels ? 60u : (in.device4K ? 30u : 15u);
    fps = std::min(fps, sizeCap);
    if (in.strongCpu && in.bandwidth > 4096u) {
        if (in.hardwareChosen) {
            PC_LOGI("user set hard codec");
        } else {
            // This replaces the result of all the caps above. Only the new-terminal limit below
            // can still lower it, to 30.
            fps = 60u;
        }
    } else {
        PC_LOGI(in.strongCpu ? "low bandwidth" : "low cpu");
    }
    if (in.newTerminal) {
        fps = std::min(fps, 30u);
    }
    return fps;
}

bool ProjectionClientGetScreenFrameLimit(uint32_t *width, uint32_t *height)
{
    uint32_t w = 0u;
    uint32_t h = 0u;
    ProjectionClientDisplayScreenSize(&w, &h);
    /* No switch of the configuration withholds high resolution. */
    return ProjectionClientScreenFrameLimit(w, h, ProjectionClientIsNewTerminalType(), true, width, height);
}

uint32_t ProjectionClientAuxEncodePolicy(const AuxEncCaps *caps, uint32_t ignored, uint32_t hardware,
                                         AuxEncPolicy *out)
{
    (void)ignored;
    if (caps == nullptr || out == nullptr) {
        PC_LOGE("pAuxEncCaps or  pPolicyEncCap is NULL");
        return 1u;
    }
    *out = AuxEncPolicy{0u, 0u, 30u, 0u, 0u, 0u};
    PC_LOGI("Screencap  Branch");
    uint32_t screenW = 0u;
    uint32_t screenH = 0u;
    (void)ProjectionClientGetScreenFrameLimit(&screenW, &screenH);
    PC_LOGI(" pAuxEncCaps, uiProtocol = %d, uiH264Level = %d, uiH264Profile = %d,format =%d , frameRate =%d , "
            "uiBandWidth =%d screenWidth=%u screenHeight=%u",
            static_cast<int>(caps->protocol), static_cast<int>(caps->level), static_cast<int>(caps->profile),
            static_cast<int>(caps->format), static_cast<int>(caps->frameRate), static_cast<int>(caps->bandwidth),
            screenW, screenH);
    // Zeroed first because the lookup's result is ignored: a maxFs of 0 tells AdjPolicyCapsParam
    // that the level gives no limits.
    H264LevelLimits limits{};
    (void)ProjectionClientGetH264LevelLimits(caps->level, &limits);
    uint32_t formatW = 0u;
    uint32_t formatH = 0u;
    (void)ConvertFormat2WidthHight(static_cast<int32_t>(caps->format), &formatW, &formatH);
    (void)AdjPolicyCapsParam(caps->bandwidth, limits, screenW, screenH, formatW, formatH, &out->width, &out->height);

    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // Zeroed so that hardwareChosen stays false when there is no configuration.
    PolicyRateInputs in{};
    in.protocol = caps->protocol;
    in.formatW = formatW;
    in.formatH = formatH;
    in.frameRate = caps->frameRate;
    in.bandwidth = caps->bandwidth;
    in.width = out->width;
    in.height = out->height;
    in.processors = ProcessorCount();
    // Without a connection manager the share counts as outside a conference, and the device as not
    // transcoding.
    in.inConference = m != nullptr && m->confState.load() != 0u;
    in.deviceTranscodes = m != nullptr && ProjectionClientCurrentDevCaps(m).transcode != 0u;
    in.hardwareFlag = hardware != 0u;
    in.device4K = ProjectionClientSupports4K();
    in.strongCpu = IsSoftHighCpu();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
    } else {
        in.hardwareChosen = cfg->hardEncoderMode != 0u && ProjectionClientIsSupportH264HardEncode() != 0u;
    }
    in.newTerminal = ProjectionClientIsNewTerminalType();
    out->frameRate = ProjectionClientPolicyFrameRate(in);
    return 0u;
}

// While sampling, the 10th, 15th and so on up to the 60th move each ask for a check. Later moves
// ask for none until a pen-down seen while sampling, or a reset, restarts the count. A pen-down
// asks for a check in any detector state.
PenAction ProjectionClientPenSample(uint32_t kind, const PenDetectorView &detector)
{
    const bool sampling = detector.idle && detector.mode == 3u;
    switch (kind) {
        case PEN_EVENT_DOWN:
            if (sampling) {
                g_penMoves.store(0u);
            }
            return PenAction::kRequestCheck;
        case PEN_EVENT_MOVE: {
            if (!sampling) {
                return PenAction::kNone;
            }
            // fetch_add returns the value before the addition, so adding 1 gives this move's own
            // number, even with several threads calling.
            const uint32_t n = g_penMoves.fetch_add(1u) + 1u;
            return n >= 10u && n <= 60u && n % 5u == 0u ? PenAction::kRequestCheck : PenAction::kNone;
        }
        case PEN_EVENT_UP:
            return PenAction::kMarkTime;
        default:
            return PenAction::kNone;
    }
}

void ProjectionClientPenSamplerReset(void)
{
    g_penMoves.store(0u);
}
