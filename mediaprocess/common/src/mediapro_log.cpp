// The three log files of a media-process library in the log service.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "mediapro_toolkit_internal.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_log_client.h"

namespace {

constexpr uint32_t kModuleLogMaxSize = 512;
constexpr uint32_t kModuleLogFiles = 6;
constexpr uint32_t kModuleLogFileSize = 0x300000;
constexpr uint32_t kSideLogFiles = 2;
constexpr uint32_t kSideLogFileSize = 0x80000;

// Set once by MediaProLogInit; read by every log call.
uint16_t g_mediaLogID = 0;
uint16_t g_mediaStreamLogID = 0;
uint16_t g_mediaCallBackLogID = 0;

std::atomic<MediaProLogTap> g_tap{nullptr};

// Hands one record to the log client (and to a test's tap): the text whole ("%s"), or, for a
// slice of a long stream line (len >= 0), len characters of it on a line of their own.
void Record(uint8_t level, uint16_t logId, const char *file, uint32_t line, const char *text, int len);

uint8_t NameLen(const char *file)
{
    const size_t n = std::strlen(file);
    return static_cast<uint8_t>(n > 255u ? 255u : n);
}

// Formats into buf (size bytes); false, with the failure logged, when the format is refused.
bool Format(char *buf, size_t size, const char *file, uint32_t line, const char *format, va_list args)
{
    buf[0] = '\0';
    if (format == nullptr || std::vsnprintf(buf, size, format, args) < 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "vsnprintf_s fail, location: [%s:%u].", file, line);
        return false;
    }
    return true;
}

uint32_t CreateLog(const char *name, uint32_t files, uint32_t fileSize, uint16_t *id, bool *nameFits)
{
    CreateLogConfig config;
    std::memset(&config, 0, sizeof(config));
    config.maxSize = kModuleLogMaxSize;
    config.fileNum = files;
    config.fileSize = fileSize;
    *nameFits = name != nullptr && std::strlen(name) < sizeof(config.name);
    if (!*nameFits) {
        return 1;
    }
    std::memcpy(config.name, name, std::strlen(name));
    return VyraOmLogCreateLog(&config, id);
}

void Record(uint8_t level, uint16_t logId, const char *file, uint32_t line, const char *text, int len)
{
    const MediaProLogTap tap = g_tap.load(std::memory_order_acquire);
    if (tap != nullptr) {
        tap(logId, len < 0 ? text : std::string(text, static_cast<size_t>(len)).c_str());
    }
    if (len < 0) {
        VyraOmLogModuleLogRecord(level, logId, file, NameLen(file), line, "%s", text);
    } else {
        VyraOmLogModuleLogRecord(level, logId, file, NameLen(file), line, "\n%.*s", len, text);
    }
}

} // namespace

void MediaProLogSetTapForTest(MediaProLogTap tap)
{
    g_tap.store(tap, std::memory_order_release);
}

extern "C" uint32_t MediaProLogInit(const char *procName, const char *logName)
{
    if (procName == nullptr || VyraOmLogClientInit(procName, static_cast<uint32_t>(std::strlen(procName))) != 0) {
        return 1;
    }
    bool fits = false;
    uint16_t id = 0;
    uint32_t ret = CreateLog(logName, kModuleLogFiles, kModuleLogFileSize, &id, &fits);
    if (!fits) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "copy failed.");
        return 1;
    }
    if (ret != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "VyraOmLogCreateLog failed. ret: %#x", ret);
        return 1;
    }
    g_mediaLogID = id;
    id = 0;
    if (CreateLog(MEDIAPRO_STREAM_LOG_NAME, kSideLogFiles, kSideLogFileSize, &id, &fits) == 0) {
        g_mediaStreamLogID = id;
        MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "create process stream log success, logId %u",
                    static_cast<unsigned>(id));
    }
    id = 0;
    if (CreateLog(MEDIAPRO_CALLBACK_LOG_NAME, kSideLogFiles, kSideLogFileSize, &id, &fits) == 0) {
        g_mediaCallBackLogID = id;
        MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "create process callback log success, logId %u",
                    static_cast<unsigned>(id));
    }
    return 0;
}

extern "C" uint16_t MediaProGetLogId(void)
{
    return g_mediaLogID;
}

uint16_t MediaProStreamLogId()
{
    return g_mediaStreamLogID;
}

uint16_t MediaProCallBackLogId()
{
    return g_mediaCallBackLogID;
}

void MediaProLogV(uint8_t level, const char *file, uint32_t line, const char *format, va_list args)
{
    if (file == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "file is null.");
        return;
    }
    char text[MEDIAPRO_LOG_LINE_LEN];
    if (!Format(text, sizeof(text), file, line, format, args)) {
        return;
    }
    Record(level, g_mediaLogID, file, line, text, -1);
}

extern "C" void MediaProLog(uint8_t level, const char *module, const char *file, uint32_t line, const char *format,
                            ...)
{
    (void)module;
    va_list args;
    va_start(args, format);
    MediaProLogV(level, file, line, format, args);
    va_end(args);
}

namespace {

// The long text of a stream or callback line in this thread's buffer; null (logged) for a null
// source file or a refused format.
const char *FormatLong(const char *file, uint32_t line, const char *format, va_list args)
{
    if (file == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "file is null.");
        return nullptr;
    }
    // Initialised, so that the buffer lies in the file's thread-local data: a zero-filled one
    // alone at the head of the area made read-only after relocation can start on a page that no
    // segment maps, and the program then fails to load (binutils 2.40 lays it out so for some
    // program sizes).
    static thread_local char text[MEDIAPRO_LONG_LINE_LEN] = {'\n'};
    return Format(text, sizeof(text), file, line, format, args) ? text : nullptr;
}

} // namespace

extern "C" void MediaProStreamLog(uint8_t level, const char *module, const char *file, uint32_t line,
                                  const char *format, ...)
{
    (void)module;
    va_list args;
    va_start(args, format);
    const char *text = FormatLong(file, line, format, args);
    va_end(args);
    if (text == nullptr) {
        return;
    }
    const size_t len = std::strlen(text);
    size_t at = 0;
    do {
        const size_t n = len - at < MEDIAPRO_STREAM_RECORD_LEN ? len - at : MEDIAPRO_STREAM_RECORD_LEN;
        Record(level, g_mediaStreamLogID, file, line, text + at, static_cast<int>(n));
        at += n;
    } while (at < len);
}

extern "C" void MediaProCallBackLog(uint8_t level, const char *module, const char *file, uint32_t line,
                                    const char *format, ...)
{
    (void)module;
    if (file != nullptr && g_mediaCallBackLogID == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    const char *text = FormatLong(file, line, format, args);
    va_end(args);
    if (text != nullptr) {
        Record(level, g_mediaCallBackLogID, file, line, text, -1);
    }
}
