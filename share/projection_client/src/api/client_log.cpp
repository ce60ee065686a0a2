/*
 * The library's own custom log "DataProjectionClient.log": its set-up at start-up, the
 * application's log settings, the module log function every line goes through, and the
 * masking of addresses and projection codes in log lines.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "wfd_loader.h"
#include "vyra_om_log_client.h"

namespace {

/* The custom-log entry; its file count and size may be set by the application before start-up. */
std::atomic<uint32_t> g_logFileNum{PROJECTION_LOG_FILE_NUM};
std::atomic<uint32_t> g_logFileSize{PROJECTION_LOG_FILE_SIZE};
/* Lines written before the log exists go under id 0. */
std::atomic<uint16_t> g_moduleLogId{0};
// Null while no tap is set. Atomic because it may be changed while other threads write log lines.
std::atomic<ProjectionClientLogTap> g_tap{nullptr};

constexpr uint32_t kSetLogFileSize = 1048576u;
constexpr uint32_t kSetLogDebugFileSize = 5242880u;
constexpr uint32_t kSetLogFileNum = 9u;
// An address must be shorter than this: 39 characters hold eight groups of four hex digits and
// seven colons.
constexpr uint32_t kMaskAddrMaxLen = 40u;
constexpr uint32_t kMaskCodeMaxLen = 8u;
constexpr uint32_t kMaskCodeHidden = 4u;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Returns 0 for four decimal parts of 0 to 255 and 2 for everything else. Each turn of the outer
// loop reads one part.
uint32_t ClassifyIpv4(const char *text)
{
    uint32_t parts = 0;
    const char *p = text;
    for (;;) {
        uint32_t digits = 0;
        uint32_t value = 0;
        const char *start = p;
        while (*p != '\0' && *p != '.') {
            if (!IsDigit(*p)) {
                return 2u;
            }
            value = value * 10u + static_cast<uint32_t>(*p - '0');
            ++digits;
            // Stopping at the fourth digit also keeps value far from overflow, however long the
            // text is.
            if (digits > 3u) {
                return 2u;
            }
            ++p;
        }
        // No digits means a dot at the start, at the end or doubled. A lone 0 is a valid part, 01
        // is not.
        if (digits == 0u || value > 255u || (digits > 1u && *start == '0')) {
            return 2u;
        }
        ++parts;
        if (*p == '\0') {
            break;
        }
        ++p;
    }
    return parts == 4u ? 0u : 2u;
}

// Accepts only the full form of eight groups with one to four hex digits each and returns 1. The
// shortened form with a double colon has an empty group and returns 2.
uint32_t ClassifyIpv6(const char *text)
{
    uint32_t groups = 0;
    const char *p = text;
    for (;;) {
        uint32_t digits = 0;
        while (*p != '\0' && *p != ':') {
            if (!IsHex(*p)) {
                return 2u;
            }
            ++digits;
            ++p;
        }
        if (digits == 0u || digits > 4u) {
            return 2u;
        }
        ++groups;
        if (*p == '\0') {
            break;
        }
        ++p;
    }
    return groups == 8u ? 1u : 2u;
}

}  // namespace

// Returns 0 for IPv4, 1 for IPv6 and 2 for neither. One dot anywhere sends the text to the IPv4
// check, so a mixed form with colons and dots gives 2.
uint32_t ProjectionClientClassifyAddress(const char *text)
{
    if (text == nullptr) {
        return 2u;
    }
    return std::strchr(text, '.') != nullptr ? ClassifyIpv4(text) : ClassifyIpv6(text);
}

// Returns 0 with the masked copy in out, or 1 with out untouched. len must be the exact text
// length without the zero.
uint32_t ProjectionClientMaskAddressForLog(const char *addr, uint32_t len, char *out, uint32_t outSize)
{
    if (addr == nullptr || out == nullptr || len != std::strlen(addr) || len >= kMaskAddrMaxLen || len >= outSize) {
        return 1u;
    }
    std::memcpy(out, addr, len + 1u);
    switch (ProjectionClientClassifyAddress(addr)) {
        // Hides the first and the last part: 12, 34, 56 and 78 come out as **, 34, 56 and **.
        case 0u: {
            for (uint32_t i = 0; i < len && out[i] != '.'; ++i) {
                out[i] = '*';
            }
            for (uint32_t i = len; i > 0u && out[i - 1u] != '.'; --i) {
                out[i - 1u] = '*';
            }
            break;
        }
        // Walks back from the end and stops at the fifth colon, so the last five groups are hidden
        // and the first three stay readable.
        case 1u: {
            uint32_t colons = 0;
            for (uint32_t i = len; i > 0u; --i) {
                if (out[i - 1u] == ':') {
                    if (++colons == 5u) {
                        break;
                    }
                } else {
                    out[i - 1u] = '*';
                }
            }
            break;
        }
        // Hides the front half, rounded down: 3 of 7 characters. A single character would round to
        // none, so it is hidden outright.
        default: {
            uint32_t half = len == 1u ? 1u : len / 2u;
            std::memset(out, '*', half);
            break;
        }
    }
    return 0u;
}

uint32_t ProjectionClientMaskCodeForLog(const char *code, uint32_t len, char *out, uint32_t outSize)
{
    if (code == nullptr || out == nullptr || len > kMaskCodeMaxLen || len != std::strlen(code) || len > outSize) {
        return 1u;
    }
    /* A code that fills the buffer exactly leaves no room for the zero. */
    if (len == outSize) {
        return 1u;
    }
    std::memcpy(out, code, len + 1u);
    // Hides up to four characters from the front: 123456 becomes ****56, and a code of four or
    // fewer is hidden whole.
    std::memset(out, '*', len < kMaskCodeHidden ? len : kMaskCodeHidden);
    return 0u;
}

void ProjectionClientLogPrint(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (level > PROJECTION_LOG_DEBUG || format == nullptr) {
        return;
    }
    char text[PROJECTION_LOG_LINE_LEN];
    va_list ap;
    va_start(ap, format);
    // A longer line is cut to the buffer, with its zero kept.
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    const char *name = file != nullptr ? file : "";
    const char *slash = std::strrchr(name, '/');
    if (slash != nullptr) {
        name = slash + 1;
    }
    // Loaded once into a local, so a tap removed by another thread between the test and the call
    // cannot turn into a call through null.
    ProjectionClientLogTap tap = g_tap.load();
    if (tap != nullptr) {
        tap(level, name, line, text);
    }
    // The finished text goes in as an argument of %s, so a percent sign in it is not read as a
    // format again.
    VyraOmLogModuleLogRecord(static_cast<uint8_t>(level), g_moduleLogId.load(), name,
                             static_cast<uint8_t>(std::strlen(name) & 0xFFu), line, "%s", text);
}

// Reads the file count and size once, so SetProjectionClientLog has to run earlier to affect them.
// Failures go to printf because the log does not exist yet. A failed client init is only reported;
// a failed log creation returns 1 and leaves the id at 0.
uint32_t InitLogPrint(void)
{
    uint32_t ret = VyraOmLogClientInit(PROJECTION_LOG_CLIENT_NAME,
                                       static_cast<uint32_t>(std::strlen(PROJECTION_LOG_CLIENT_NAME)));
    if (ret != 0u) {
        std::printf("VyraOmLogClientInit failed [%#x]\n", ret);
    }
    (void)VyraOmLogSetDebugLogLevel(PROJECTION_LOG_DEBUG);
    CreateLogConfig entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.maxSize = PROJECTION_LOG_MAX_SIZE;
    entry.fileNum = g_logFileNum.load();
    entry.fileSize = g_logFileSize.load();
    (void)strcpy_s(entry.name, sizeof(entry.name), PROJECTION_LOG_NAME);
    uint16_t id = 0;
    if (VyraOmLogCreateLog(&entry, &id) != 0u) {
        std::printf("VyraOmLogCreateLog failed\n");
        return 1u;
    }
    g_moduleLogId.store(id);
    return 0u;
}

// The count and size are stored before the path is looked at, so they hold even when the path is
// refused with 1.
uint32_t SetProjectionClientLog(const ProjectionLogParam *param)
{
    if (param == nullptr) {
        return 1u;
    }
    g_logFileNum.store(param->fileNum);
    g_logFileSize.store(param->fileSize);
    size_t len = strnlen(param->path, sizeof(param->path));
    if (len == 0u || len >= PROJECTION_LOG_PARAM_PATH_LEN + 1u) {
        std::printf("SetProjectionClientLog path Len error.\n");
        return 1u;
    }
    std::string dir(param->path, len);
    ProjectionClientWfdSetLogDir(dir.c_str());
    return 0u;
}

// A level of 5 or more is refused. With enable at 0 nothing changes and the result is 0. A refused
// path shows only in the printed Ret.
extern "C" uint32_t ProjectionClientSetLogParam(const LogInfo *logInfo)
{
    if (logInfo == nullptr || logInfo->level >= 5u) {
        std::printf("ProjectionClientSetLogParam PROJECTION_E_ERROR_PARAM_ERROR\n");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    if (logInfo->enable == 0u) {
        std::printf("ProjectionClientSetLogParam !logInfo.enable\n");
        return 0u;
    }
    ProjectionLogParam param;
    std::memset(&param, 0, sizeof(param));
    param.level = logInfo->level;
    param.fileSize = kSetLogFileSize;
    param.fileNum = kSetLogFileNum;
    /* The application's path field is larger than the block's: a path too long for the block
     * is left empty, which the check below refuses. */
    size_t pathLen = strnlen(logInfo->logPath, sizeof(logInfo->logPath));
    if (pathLen < sizeof(param.path)) {
        std::memcpy(param.path, logInfo->logPath, pathLen);
    } else {
        PC_LOGE("secure func return fail!ret = %d", ERANGE);
    }
    // Debug is taken down to info, and its files may grow to 5 MiB instead of 1 MiB.
    if (param.level == PROJECTION_LOG_DEBUG) {
        param.level = PROJECTION_LOG_INFO;
        param.fileSize = kSetLogDebugFileSize;
    }
    uint32_t ret = SetProjectionClientLog(&param);
    std::printf("ProjectionClientSetLogParam Ret=%u\n", ret);
    return 0u;
}

void ProjectionClientLogSeamSetTap(ProjectionClientLogTap tap)
{
    g_tap.store(tap);
}

void ProjectionClientLogSeamGetEntry(uint32_t *fileNum, uint32_t *fileSize)
{
    *fileNum = g_logFileNum.load();
    *fileSize = g_logFileSize.load();
}

// Restores only the two stored defaults; a log already created and the log directory are not
// touched.
void ProjectionClientLogSeamResetEntry(void)
{
    g_logFileNum.store(PROJECTION_LOG_FILE_NUM);
    g_logFileSize.store(PROJECTION_LOG_FILE_SIZE);
}
