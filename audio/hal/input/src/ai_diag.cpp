// Diagnostics of the input library: microphone-array slot processing, the I2S counter checks
// with their event lists and bad-data stores, the PCM-file injection, the frame snapshot and the
// debug commands whose texts go back to the engine's debug shell.
#include "ai_diag.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "aud_hal_clock.h"
#include "aud_hal_report.h"
#include "vyra_audio_common.h"

namespace {

AiDiagState g_diag;
bool g_fileSetChosen = false;
uint32_t g_fileSetCount = 0;
uint32_t g_fileSetMics = 0;

const char *const kMicFiles[AI_PCM_FILE_MAX] = {
    "cap_mic1to3_16bit_48k_3c.pcm",   "cap_mic4to6_16bit_48k_3c.pcm",   "cap_mic7to9_16bit_48k_3c.pcm",
    "cap_mic10to12_16bit_48k_3c.pcm", "cap_mic13to15_16bit_48k_3c.pcm", "cap_mic16to18_16bit_48k_3c.pcm",
    "cap_mic19to21_16bit_48k_3c.pcm", "cap_mic22to24_16bit_48k_3c.pcm"};

constexpr uint32_t kReportBytes = 6072;
constexpr uint32_t kTraceRows = AI_SNAPSHOT_BYTES / (32u * sizeof(int16_t));

uint32_t Extract(uint32_t v, const AiCheckSlotParam &p)
{
    if (p.swap != 0) {
        v = __builtin_bswap32(v);
    }
    return (v & p.mask) >> (p.shift & 31u);
}

// The single byte column of rows x rowBytes whose (byte >> shift) sum is target x rows; -1 when
// none or several.
int32_t FindHeaderColumn(const uint8_t *data, uint32_t rowBytes, uint32_t target, uint32_t shift)
{
    int32_t found = -1;
    uint32_t matches = 0;
    for (uint32_t col = 0; col < rowBytes; ++col) {
        uint64_t sum = 0;
        for (uint32_t r = 0; r < AI_SLOT_ROWS; ++r) {
            sum += static_cast<uint32_t>(data[r * rowBytes + col]) >> (shift & 7u);
        }
        if (sum == static_cast<uint64_t>(target) * AI_SLOT_ROWS) {
            found = static_cast<int32_t>(col);
            ++matches;
        }
    }
    return matches == 1 ? found : -1;
}

// ---- Debug output ----------------------------------------------------------------------------

AudHalDebugSend DebugSend()
{
    return AiState().callBack.debugSendFunc;
}

void Send(uint32_t first, uint32_t second, const char *text)
{
    AudHalDebugSendText(DebugSend(), first, second, text);
}

AudStrBuff *ReportBuffer(uint32_t first, uint32_t second)
{
    return AudHalReportBuffer(DebugSend(), first, second, kReportBytes, "all audio debug string buffer failed\r\n");
}

void SendAndDestroy(uint32_t first, uint32_t second, AudStrBuff *b)
{
    AudHalSendReport(DebugSend(), first, second, b);
}

bool NoArguments(uint32_t argc, uint32_t first, uint32_t second)
{
    return AudHalNoArguments(DebugSend(), argc, first, second);
}

int32_t AudhaiSendHalAIBaseStatus1(uint32_t first, uint32_t second)
{
    AudStrBuff *b = ReportBuffer(first, second);
    if (b == nullptr) {
        return -1;
    }
    HalAIInfo &s = AiState();
    AudioTableTitle(b, "-------------------------HalAI Base Status---------------------");
    const struct {
        const char *name;
        uint32_t value;
    } cells[] = {
        {"terminalType", s.terminalType},
        {"aiThreadRunFlag", s.aiThreadRunFlag.load()},
        {"audSleepState", s.audSleepState.load()},
        {"isCodecCpu", s.isCodecCpu},
        {"is3ACpu", s.is3ACpu},
        {"isMasterCpu", s.isMasterCpu},
        {"isOpsOnCpu", s.isOpsOnCpu},
        {"srEnable", s.srEnable.load()},
        {"bLineInInsert", s.bLineInInsert.load()},
        {"bIIS1InResetFlag", s.bIIS1InResetFlag.load()},
        {"iisNeedReset", s.iisNeedReset.load()},
        {"iisReopenTest", s.iisReopenTest.load()},
        {"bAIOActiveAiThread", s.bAIOActiveAiThread.load()},
        {"bPcmReopenScheme", s.bPcmReopenScheme.load()},
        {"audMicRcvEnable", s.audMicRcvEnable.load()},
        {"arrayMicCtrl", AiCapability().arrayMicCtrl},
    };
    for (const auto &c : cells) {
        AudioTableCellAppend(b, "| %-19s : %-8u", c.name, c.value);
    }
    AudioTableCellAppend(b, "| %-19s : %-8d", "scoSample", static_cast<int>(s.scoSample));
    AudioTableCellAppend(b, "| %-19s : %-8d", "isPdmMic", static_cast<int>(s.isPdmMic));
    SendAndDestroy(first, second, b);
    return 0;
}

int32_t AudhaiSendHalAICntInfo(uint32_t first, uint32_t second)
{
    AudStrBuff *b = ReportBuffer(first, second);
    if (b == nullptr) {
        return -1;
    }
    HalAIInfo &s = AiState();
    AudioTableTitle(b, "-------------------------HalAI Count Info---------------------");
    AudioTableCellAppend(b, "| %-19s : %-10u", "iis1InProCnt", s.iis1InProCnt.load());
    AudioTableCellAppend(b, "| %-19s : %-10u", "hdmi1InProCnt", s.hdmi1InProCnt.load());
    AudioTableCellAppend(b, "| %-19s : %-10u", "uacInProCnt", s.uacInProCnt.load());
    AudioTableCellAppend(b, "| %-19s : %-10u", "iisResetCnt", s.iisResetCnt.load());
    AudioTableCellAppend(b, "| %-19s : %-10u", "driveAICnt", s.driveAICnt.load());
    AudioTableCellAppend(b, "| %-19s : %08x", "addeData", 0u);
    for (const char *name : {"deltaCnt", "addeCnt", "deltaResetCnt", "addeResetCnt"}) {
        AudioTableCellAppend(b, "| %-19s : %-10u", name, 0u);
    }
    SendAndDestroy(first, second, b);
    return 0;
}

int32_t AudhaiPrintPcmDevInfo(uint32_t first, uint32_t second, const AudPcmDevInfo *d)
{
    if (d == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "pcmDevInfoPtr");
        return -1;
    }
    AudStrBuff *b = ReportBuffer(first, second);
    if (b == nullptr) {
        return -1;
    }
    AudioTableTitle(b, "**********%s INFO****************************", d->pcmName);
    const struct {
        const char *name;
        uint32_t value;
        bool time;
    } cells[] = {
        {"pcmDevID", d->pcmDevID, false},
        {"deviceIsUsed", d->deviceIsUsed, false},
        {"pcmOpenFlag", d->pcmOpenFlag.load(), false},
        {"isReady", d->isReady.load(), false},
        {"pcmStatus", d->pcmStatus.load(), false},
        {"cardId", d->cardId, false},
        {"devicesId", d->devicesId, false},
        {"subDvcId", d->subDvcId, false},
        {"enaleTimeRecord", d->enaleTimeRecord.load(), false},
        {"threadCreated", d->threadCreated.load(), false},
        {"createTheadFiledCnt", d->createTheadFiledCnt, false},
        {"tryCreateTheadCnt", d->tryCreateTheadCnt, false},
        {"processFailedCnt", d->processFailedCnt, false},
        {"runTimes", d->runTimes, false},
        {"retNoneZreoTime", d->retNoneZreoTime, false},
        {"pcmMaxBlockTime", d->pcmMaxBlockTime, true},
        {"pcmBlockTime", d->pcmBlockTime, true},
        {"pcmCallTime", d->pcmCallTime, true},
        {"pcmMaxCallTime", d->pcmMaxCallTime, true},
        {"blockTimeOut", d->blockTimeOut, false},
        {"callTimeOut", d->callTimeOut, false},
        {"blockTimeLess", d->blockTimeLess, false},
        {"pcmReturnErrTimes", d->pcmReturnErrTimes, false},
        {"reOpenPcmDevTimes", d->reOpenPcmDevTimes, false},
        {"taskAffinity", d->taskAffinity, false},
        {"isDriver", d->isDriver.load(), false},
        {"streamProcMaxErrCnt", d->streamMaxErrCnt, false},
        {"AudioType", d->AudioType, false},
        {"pcmCfg.channels", d->pcmCfg.channels, false},
        {"pcmCfg.rate", d->pcmCfg.rate, false},
        {"reOpenCnt", d->reOpenCnt, false},
        {"pcmCfg.format", d->pcmCfg.format, false},
        {"pcmCfg.period_size", d->pcmCfg.period_size, false},
        {"pcmCfg.period_count", d->pcmCfg.period_count, false},
        {"halBlockMaxTime", d->halBlockMaxTime, true},
    };
    for (const auto &c : cells) {
        if (c.time) {
            AudioTableCellAppend(b, "| %-20s :%-9d", c.name, static_cast<int32_t>(c.value));
        } else {
            AudioTableCellAppend(b, "| %-20s :%-9u", c.name, c.value);
        }
    }
    AudStrBuffAppend(b, "\r\n");
    SendAndDestroy(first, second, b);
    return 0;
}

void SendList(uint32_t first, uint32_t second, const AudPcmDevInfo &d, const char *what, const uint32_t *values)
{
    AudHalSendIntervals(DebugSend(), first, second, d.pcmName, what, values, AUD_PCM_RECORD_NUM);
}

// ---- PCM-file injection ------------------------------------------------------------------------

bool HasDotDot(const char *path)
{
    std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) {
            end = p.size();
        }
        if (p.compare(start, end - start, "..") == 0 && end - start == 2) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Opens a file for the injection only when it lies inside the diagnostics directory: an absolute
// path without "..", the last component not a symbolic link, and the file actually opened (its
// descriptor's path) below the directory's real path.
FILE *OpenDiagFile(const char *path)
{
    const char *root = getenv(AI_DIAG_DIR_ENV);
    char rootReal[PATH_MAX];
    if (root == nullptr || root[0] == '\0' || realpath(root, rootReal) == nullptr) {
        AUD_HAL_LOG(3, "pcm injection refused for %s: no diagnostics directory (%s)", path, AI_DIAG_DIR_ENV);
        return nullptr;
    }
    if (path[0] != '/' || HasDotDot(path)) {
        AUD_HAL_LOG(3, "pcm injection refused for %s: not an absolute path without \"..\"", path);
        return nullptr;
    }
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    char link[64];
    char real[PATH_MAX];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, real, sizeof(real) - 1);
    struct stat st;
    size_t rootLen = strlen(rootReal);
    bool inside = n > 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (inside) {
        real[n] = '\0';
        inside = strncmp(real, rootReal, rootLen) == 0 && (real[rootLen] == '/' || rootReal[rootLen - 1] == '/');
    }
    if (!inside) {
        AUD_HAL_LOG(3, "pcm injection refused for %s: outside %s", path, rootReal);
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, "rb");
    if (f == nullptr) {
        close(fd);
    }
    return f;
}

bool ChooseFileSet()
{
    if (g_fileSetChosen) {
        return true;
    }
    switch (AiState().terminalType) {
        case 5:
        case 9:
            g_fileSetCount = 2;
            break;
        case 7:
            g_fileSetCount = 4;
            break;
        case 8:
            g_fileSetCount = 8;
            break;
        default:
            AUD_HAL_LOG(3, "Unsupported mic terminalType: %d", static_cast<int>(AiState().terminalType));
            return false;
    }
    g_fileSetMics = g_fileSetCount * 3;
    g_fileSetChosen = true;
    return true;
}

void InjectFileSet()
{
    HalAIInfo &s = AiState();
    for (uint32_t f = 0; f < g_fileSetCount; ++f) {
        if (g_diag.files[f] != nullptr || g_diag.fileEnded[f] != 0) {
            continue;
        }
        char path[256];
        int n = snprintf(path, sizeof(path), "%s/%s", s.pcmFolder, kMicFiles[f]);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
            AUD_HAL_ERROR("get pcm file path err for file %d", static_cast<int>(f));
            s.pcmReadEnable = 0;
            return;
        }
        g_diag.files[f] = OpenDiagFile(path);
        if (g_diag.files[f] == nullptr) {
            AUD_HAL_ERROR("Open file:%s fail", path);
            s.pcmReadEnable = 0;
            return;
        }
        AUD_HAL_INFO("Open file:%s success", path);
    }
    bool anyOpen = false;
    for (uint32_t f = 0; f < g_fileSetCount; ++f) {
        FILE *file = g_diag.files[f];
        if (file == nullptr) {
            continue;
        }
        int16_t samples[AI_PCM_FILE_SAMPLES];
        if (fread(samples, sizeof(int16_t), AI_PCM_FILE_SAMPLES, file) != AI_PCM_FILE_SAMPLES) {
            fclose(file);
            g_diag.files[f] = nullptr;
            g_diag.fileEnded[f] = 1;
            continue;
        }
        anyOpen = true;
        for (uint32_t i = 0; i < AI_PCM_FILE_SAMPLES / 3; ++i) {
            for (uint32_t c = 0; c < 3; ++c) {
                s.chanBuf32[3 * f + c][i] = samples[i * 3 + c];
            }
        }
    }
    if (!anyOpen) {
        AUD_HAL_INFO("read pcm end for %d mics", static_cast<int>(g_fileSetMics));
        s.pcmReadEnable = 0;
        AiCloseInjectionFiles();
    }
}

void InjectSingleFile()
{
    HalAIInfo &s = AiState();
    if (g_diag.singleFile == nullptr) {
        g_diag.singleFile = OpenDiagFile(s.pcmFolder);
        if (g_diag.singleFile == nullptr) {
            AUD_HAL_ERROR("Open file:%s fail", s.pcmFolder);
            s.pcmReadEnable = 0;
            return;
        }
        AUD_HAL_INFO("Open file:%s success", s.pcmFolder);
    }
    int16_t samples[AI_PCM_FILE_SAMPLES / 3];
    const size_t want = sizeof(samples) / sizeof(samples[0]);
    if (fread(samples, sizeof(int16_t), want, g_diag.singleFile) != want) {
        fclose(g_diag.singleFile);
        g_diag.singleFile = nullptr;
        AUD_HAL_INFO("read pcm end for single mics");
        s.pcmReadEnable = 0;
        return;
    }
    memcpy(s.chanBuf16[32], samples, sizeof(samples));
    memcpy(s.chanBuf16[33], samples, sizeof(samples));
}

uint32_t ArgValue(char **argv, uint32_t i, int32_t low, int32_t high, bool *ok)
{
    int32_t v = (argv != nullptr) ? AudioStrToInt(argv[i], -1) : -1;
    if (v < low || v > high) {
        *ok = false;
    }
    return static_cast<uint32_t>(v);
}

}  // namespace

AiDiagState &AiDiag()
{
    return g_diag;
}

void AiClearSlotCheckArea()
{
    memset(&g_diag.slot, 0, sizeof(g_diag.slot));
}

void AiTakeSnapshot(uint32_t id, const uint8_t *frame, uint32_t bytes)
{
    if (id >= AI_PCM_DEV_NUM || g_diag.snapshotRequest[id].load(std::memory_order_acquire) == 0) {
        return;
    }
    memcpy(g_diag.snapshot[id], frame, bytes < AI_SNAPSHOT_BYTES ? bytes : AI_SNAPSHOT_BYTES);
    g_diag.snapshotRequest[id].store(0, std::memory_order_release);
}

void AiCloseInjectionFiles()
{
    for (uint32_t f = 0; f < AI_PCM_FILE_MAX; ++f) {
        if (g_diag.files[f] != nullptr) {
            fclose(g_diag.files[f]);
            g_diag.files[f] = nullptr;
        }
        g_diag.fileEnded[f] = 0;
    }
    if (g_diag.singleFile != nullptr) {
        fclose(g_diag.singleFile);
        g_diag.singleFile = nullptr;
    }
}

extern "C" void AudHalAdaptProMicArrayInfo(const uint8_t *frame)
{
    HalAIInfo &s = AiState();
    if (AiCapability().arrayMicCtrl == 0) {
        return;
    }
    uint8_t *block = AiMicSlotBlock();
    uint8_t *data = block + 8;
    const AudsCheckSlotConfig &c = AiSlotConfig();
    if (frame == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "slotDataIIS1Ptr");
    } else {
        const uint64_t s2 = 2ull * c.slotByteNum;
        const uint64_t frameBytes = static_cast<uint64_t>(c.slotByteNum) * AI_SLOT_ROW_BYTES;
        const uint64_t from = static_cast<uint64_t>(c.frameOffset) * AI_SLOT_ROW_BYTES;
        const uint64_t to = 2ull * c.slotNum;
        const uint64_t room = AI_MIC_SLOT_BLOCK_BYTES - 8u;
        // The configuration was checked when it was read; a copy that would leave the block fails.
        if (from + s2 > room || to + frameBytes > room) {
            AUD_HAL_ERROR("memcpy ret check Failed!err[%d]", -1);
        } else {
            memmove(data, data + from, s2);
            memcpy(data + to, frame, frameBytes);
            uint32_t column;
            memcpy(&column, block, sizeof(column));
            const uint8_t header = static_cast<uint8_t>(c.checkData & 0xFFu);
            if (s.iis1InProCnt.load() > 10 && s2 != 0 && (column >= s2 || data[column] != header)) {
                int32_t found = FindHeaderColumn(data, static_cast<uint32_t>(s2), header, 0);
                if (found >= 0) {
                    column = static_cast<uint32_t>(found);
                    memcpy(block, &column, sizeof(column));
                } else {
                    uint32_t lost;
                    memcpy(&lost, block + 4, sizeof(lost));
                    ++lost;
                    memcpy(block + 4, &lost, sizeof(lost));
                }
            }
        }
    }
    if (s.audMicRcvEnable.load() != 0 && s.callBack.micArrayInfoFunc != nullptr) {
        (void)s.callBack.micArrayInfoFunc(data);
    }
    if (s.callBack.micArrayDataFunc != nullptr) {
        (void)s.callBack.micArrayDataFunc(data);
    }
}

extern "C" int32_t AudsAiCheckFrameHeader(const uint8_t *frame, uint16_t expected, uint32_t n, uint32_t shift)
{
    if (frame == nullptr || n > AI_SLOT_HISTORY_MAX_N) {
        return -1;
    }
    AiSlotCheckArea &a = g_diag.slot;
    memmove(a.history, a.history + n * AI_SLOT_ROW_BYTES, 2u * n);
    memcpy(a.history + 2u * n, frame, n * AI_SLOT_ROW_BYTES);
    a.ulSlotDataCnt++;
    if (a.ulSlotDataCnt <= 100) {
        return -1;
    }
    const uint32_t rowBytes = 2u * n;
    if (rowBytes == 0) {
        return 0;
    }
    int32_t column = a.lSlotHeadIndex;
    if (column < 0 || static_cast<uint32_t>(column) >= rowBytes ||
        (static_cast<uint32_t>(a.history[column]) >> (shift & 7u)) != expected) {
        int32_t found = FindHeaderColumn(a.history, rowBytes, expected, shift);
        if (found >= 0) {
            a.lSlotHeadIndex = found;
        } else {
            a.lLostMach++;
        }
    }
    return 0;
}

extern "C" void AudAICorrectSlotData(uint32_t input, const uint32_t *slotData, uint32_t step, uint32_t k,
                                     const AiCheckSlotParam *param)
{
    if (slotData == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "slotData");
        return;
    }
    if (input > 2) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "checkSlotInfoPtr");
        return;
    }
    if (param == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "checkParam");
        return;
    }
    AiIisCheck &c = g_diag.slot.iis[input];
    memcpy(c.counters, c.counters + AI_SLOT_ROWS, AI_SLOT_ROWS * sizeof(uint32_t));
    uint32_t *cur = c.counters + AI_SLOT_ROWS;
    for (uint32_t r = 0; r < AI_SLOT_ROWS; ++r) {
        const uint32_t *row = slotData + static_cast<size_t>(r) * step;
        uint32_t d1 = Extract(row[k], *param);
        uint32_t d0 = Extract(row[k % 8], *param);
        cur[r] = d1;
        int64_t gap = static_cast<int64_t>(d1) - static_cast<int64_t>(d0);
        if (gap < 0) {
            gap = -gap;
        }
        if (param->modulus != 0 && gap > param->modulus / 2) {
            gap = static_cast<int64_t>(param->modulus) - gap;
        }
        const int32_t g = static_cast<int32_t>(gap);
        if ((g < 0 ? -static_cast<int64_t>(g) : g) > (c.maxGap < 0 ? -static_cast<int64_t>(c.maxGap) : c.maxGap)) {
            c.maxGap = g;
            c.maxGapCnt = g_diag.slot.ulSlotDataCnt;
        }
        if (r == AI_SLOT_ROWS - 1) {
            c.gap = g;
            c.d0 = static_cast<int32_t>(d0);
            c.d1 = static_cast<int32_t>(d1);
            if (g != 0) {
                c.d0d1NotSyncCnt++;
            }
        }
    }
}

extern "C" void AudAICheckBadData(uint32_t input, uint32_t modulus)
{
    if (input > 2 || modulus == 0) {
        return;
    }
    AiIisCheck &c = g_diag.slot.iis[input];
    const uint32_t *prev = c.counters;
    const uint32_t *cur = c.counters + AI_SLOT_ROWS;
    if ((static_cast<uint64_t>(prev[AI_SLOT_ROWS - 1]) + 1) % modulus != cur[0]) {
        AudAdaptRecordEventTime(input, c.frameConnectCnt);
        AudAdaptRecBadSlotData(input, c.counters, AI_SLOT_ROWS - 1);
        c.frameConnectCnt++;
    }
    for (uint32_t i = 0; i + 1 < AI_SLOT_ROWS; ++i) {
        if ((static_cast<uint64_t>(cur[i]) + 1) % modulus != cur[i + 1]) {
            AudAdaptRecordEventTime(input + 3, c.badSlotDataCnt);
            AudAdaptRecBadSlotData(input + 3, c.counters, i);
            c.badSlotDataCnt++;
            if (g_diag.slot.ulSlotDataCnt > 10000) {
                c.continuityBadSlotCnt++;
            }
        }
    }
}

extern "C" void AudAICheckSlot(uint32_t input, const uint32_t *slotData, uint32_t step, uint32_t k,
                               const AiCheckSlotParam *param)
{
    AudAICorrectSlotData(input, slotData, step, k, param);
    if (slotData != nullptr && param != nullptr && input <= 2 && g_diag.slot.ulSlotDataCnt >= 20) {
        AudAICheckBadData(input, param->modulus);
    }
}

extern "C" void AudAdaptRecordEventTime(uint32_t type, uint32_t value)
{
    if (type >= AI_EVENT_TYPES) {
        AUD_HAL_ERROR("Bad enEventType[0x%x]", type);
        return;
    }
    AiEventEntry *list = g_diag.events[type][0];
    if (list[AI_EVENT_ENTRIES - 1].valid != 0) {
        list = g_diag.events[type][1];
    }
    memmove(list + 1, list, (AI_EVENT_ENTRIES - 1) * sizeof(AiEventEntry));
    list[0] = AiEventEntry{1, value, AiState().iis1InProCnt.load()};
}

extern "C" void AudAdaptRecBadSlotData(uint32_t type, const uint32_t *data, uint32_t length)
{
    if (type >= AI_BAD_DATA_STORES || length >= AI_SLOT_ROWS || data == nullptr) {
        return;
    }
    memcpy(g_diag.badData[type].values, data, sizeof(g_diag.badData[type].values));
    g_diag.badData[type].length = length;
}

extern "C" void AudHalAiProPcmData(void)
{
    HalAIInfo &s = AiState();
    if (!ChooseFileSet()) {
        return;
    }
    if (s.pcmReadChanged != 0) {
        s.pcmReadChanged = 0;
        if (s.pcmReadEnable == 0) {
            AiCloseInjectionFiles();
            return;
        }
    }
    if (s.pcmReadEnable == 0) {
        return;
    }
    if (s.pcmMicType == 0) {
        InjectFileSet();
    } else {
        InjectSingleFile();
    }
}

extern "C" int32_t AudhaiDbgGetVersion(uint32_t argc, char **, uint32_t first, uint32_t second)
{
    if (!NoArguments(argc, first, second)) {
        return -1;
    }
    Send(first, second, "Hal AI version: V2.1.0");
    return 0;
}

extern "C" int32_t AudhaiDbgGetHalAIInfo(uint32_t argc, char **, uint32_t first, uint32_t second)
{
    if (!NoArguments(argc, first, second)) {
        return -1;
    }
    if (AudhaiSendHalAIBaseStatus1(first, second) != 0 || AudhaiSendHalAICntInfo(first, second) != 0) {
        return -1;
    }
    return 0;
}

extern "C" int32_t AudhaiDbgGetIISInfo(uint32_t argc, char **, uint32_t first, uint32_t second)
{
    if (!NoArguments(argc, first, second)) {
        return -1;
    }
    AudStrBuff *b = ReportBuffer(first, second);
    if (b == nullptr) {
        return -1;
    }
    const AiSlotCheckArea &a = g_diag.slot;
    AudStrBuffAppend(b, "-------------------------HalAI IIS Info---------------------\r\n");
    AudStrBuffAppend(b, "ulSlotDataCnt: %u\r\n", a.ulSlotDataCnt);
    AudStrBuffAppend(b, "lSlotHeadIndex: %d\r\n", a.lSlotHeadIndex);
    AudStrBuffAppend(b, "lLostMach: %d\r\n", a.lLostMach);
    for (int i = 0; i < 3; ++i) {
        const AiIisCheck &c = a.iis[i];
        AudStrBuffAppend(b, "-----------------------------------\r\n");
        AudStrBuffAppend(b, "iis%d badSlotDataCnt : %u\r\n", i, c.badSlotDataCnt);
        AudStrBuffAppend(b, "iis%d frameConnectCnt: %u\r\n", i, c.frameConnectCnt);
        AudStrBuffAppend(b, "iis%d continuityBadSlotCnt: %u\r\n", i, c.continuityBadSlotCnt);
        AudStrBuffAppend(b, "iis%d d0d1NotSyncCnt : %u\r\n", i, c.d0d1NotSyncCnt);
        AudStrBuffAppend(b, "iis%d d0d1Gap(d1-d0) : %d %d %d\r\n", i, c.gap, c.d0, c.d1);
        AudStrBuffAppend(b, "iis%d d0d1MaxGap(d1-d0) : %d[%u]\r\n", i, c.maxGap, c.maxGapCnt);
    }
    AudStrBuffAppend(b, "\r\n");
    SendAndDestroy(first, second, b);
    return 0;
}

extern "C" int32_t AudhaiDbgShowSlotData(uint32_t argc, char **argv, uint32_t first, uint32_t second)
{
    bool ok = (argc == 2);
    uint32_t device = ok ? ArgValue(argv, 0, 0, AI_PCM_DEV_NUM - 1, &ok) : 0;
    uint32_t rows = ok ? ArgValue(argv, 1, 0, AI_SLOT_ROWS, &ok) : 0;
    if (!ok) {
        Send(first, second, "Param Fail\r\n");
        return -1;
    }
    g_diag.snapshotRequest[device].store(1, std::memory_order_release);
    AudHalSleepMs(AI_SNAPSHOT_WAIT_MS);
    if (rows > kTraceRows) {
        rows = kTraceRows;
    }
    const uint8_t *snap = g_diag.snapshot[device];
    for (uint32_t r = 0; r < rows; ++r) {
        AudStrBuff *b = AudStrBuffCreate(512);
        if (b == nullptr) {
            return 0;
        }
        AudStrBuffAppend(b, "%03u     ", r);
        for (uint32_t i = 0; i < 32; ++i) {
            int16_t v;
            memcpy(&v, snap + (r * 32 + i) * sizeof(int16_t), sizeof(v));
            AudStrBuffAppend(b, "0x%08x ", static_cast<uint32_t>(static_cast<int32_t>(v)));
            if ((i + 1) % 8 == 0) {
                AudStrBuffAppend(b, "\r\n");
            }
        }
        SendAndDestroy(first, second, b);
    }
    return 0;
}

extern "C" int32_t AudhaiDbgGetPcmDevInfo(uint32_t argc, char **argv, uint32_t first, uint32_t second)
{
    const char *mode = (argc == 1 && argv != nullptr) ? argv[0] : nullptr;
    if (mode == nullptr || (strcmp(mode, "0") != 0 && strcmp(mode, "1") != 0)) {
        Send(first, second, "invalid param\r\n");
        return -1;
    }
    const bool openOnly = strcmp(mode, "1") == 0;
    HalAIInfo &s = AiState();
    for (uint32_t id = 0; id < AI_PCM_DEV_NUM; ++id) {
        const AudPcmDevInfo &d = s.devices[id];
        if (d.deviceIsUsed == 0 || (openOnly && d.pcmOpenFlag.load() == 0)) {
            continue;
        }
        if (AudhaiPrintPcmDevInfo(first, second, &d) != 0) {
            Send(first, second, "PrintPcmDevInfo failed!\r\n");
            return -1;
        }
    }
    return 0;
}

extern "C" int32_t AudhaiDbgGetPcmCallTime(uint32_t argc, char **, uint32_t first, uint32_t second)
{
    if (!NoArguments(argc, first, second)) {
        return -1;
    }
    HalAIInfo &s = AiState();
    for (uint32_t id = 0; id < AI_PCM_DEV_NUM; ++id) {
        AudPcmDevInfo &d = s.devices[id];
        if (d.deviceIsUsed == 0 || d.pcmOpenFlag.load() == 0) {
            continue;
        }
        d.recordIndex = 0;
        d.enaleTimeRecord.store(1);
        SendList(first, second, d, "Call Interval", d.callTimes);
        SendList(first, second, d, "Block Interval", d.blockTimes);
    }
    return 0;
}
