#include "media_invoke_note.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "media_clock.h"
#include "media_platform.h"
#include "media_utils_log.h"
#include "vyra_os_time.h"

namespace {

const char kSource[] = "InvokeNote";
constexpr uint8_t kLevel = 2;
constexpr uint16_t kLogType = 3;
constexpr uint64_t kPrintAfterMs = 100;
constexpr unsigned int kMaskedMin = 46;

uint64_t OsClock()
{
    return OsGetSystemTime();
}

std::atomic<MediaClockSeam> g_clock{OsClock};

struct Record {
    std::recursive_mutex lock;
    std::string text = " ";
    bool started = false;
    uint64_t start = 0;
};

Record &Rec()
{
    static Record *rec = new Record();
    return *rec;
}

// Splits text at separator; runs of separators count as one.
std::vector<std::string> SplitRuns(const char *text, char separator, size_t maxParts)
{
    std::vector<std::string> parts;
    const char *p = text;
    while (*p != '\0' && parts.size() < maxParts) {
        while (*p == separator) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        const char *end = p;
        while (*end != '\0' && *end != separator) {
            ++end;
        }
        parts.emplace_back(p, static_cast<size_t>(end - p));
        p = end;
    }
    return parts;
}

bool MaskIpv4(const char *address, size_t len, char *out, unsigned int size)
{
    if (len < 7 || len > 15) {
        return false;
    }
    std::vector<std::string> parts = SplitRuns(address, '.', 4);
    if (parts.size() < 4) {
        return false;
    }
    for (const std::string &part : parts) {
        if (part.size() > 3) {
            return false;
        }
    }
    (void)std::snprintf(out, size, "%s.%s.%s.%s", parts[0].c_str(), "**", "**", parts[3].c_str());
    return true;
}

void MaskIpv6(const char *address, size_t len, char *out, unsigned int size)
{
    if (len < 15 || len > 45) {
        return;
    }
    std::vector<std::string> parts = SplitRuns(address, ':', 12);
    for (const std::string &part : parts) {
        if (part.size() > 4) {
            return;
        }
    }
    const char *m = "****";
    if (parts.size() == 8) {
        (void)std::snprintf(out, size, "%s:%s:%s:%s:%s:%s:%s:%s", parts[0].c_str(), parts[1].c_str(), m, m, m, m,
                            parts[6].c_str(), parts[7].c_str());
    } else if (parts.size() == 10) {
        (void)std::snprintf(out, size, "%s:%s:%s:%s:%s:%s:%s:%s:%s:%s", parts[0].c_str(), parts[1].c_str(), m, m, m,
                            m, parts[6].c_str(), parts[7].c_str(), parts[8].c_str(), parts[9].c_str());
    }
}

} // namespace

uint64_t MediaClockNowMs()
{
    return g_clock.load()();
}

void MediaClockSetForTest(MediaClockSeam clock)
{
    g_clock.store(clock == nullptr ? OsClock : clock);
}

bool NoteRecordStartedForTest()
{
    Record &rec = Rec();
    std::lock_guard<std::recursive_mutex> guard(rec.lock);
    return rec.started;
}

std::string NoteRecordTextForTest()
{
    Record &rec = Rec();
    std::lock_guard<std::recursive_mutex> guard(rec.lock);
    return rec.text;
}

InvokeNote::InvokeNote(const char *file, const char *function, uint32_t line, uint32_t limitMs)
    : start_(MediaClockNowMs()), limit_(limitMs), file_(file == nullptr ? "" : file),
      function_(function == nullptr ? "" : function), line_(line)
{
}

InvokeNote::InvokeNote() : start_(MediaClockNowMs()), limit_(2000), line_(0) {}

InvokeNote::~InvokeNote()
{
    const uint64_t elapsed = MediaClockNowMs() - start_;
    const size_t slash = file_.rfind('/');
    const std::string file = slash == std::string::npos ? file_ : file_.substr(slash + 1);
    if (elapsed > limit_ && !file.empty() && !function_.empty()) {
        MediaUtilsGeneralLog(kLevel, kLogType, kSource, __LINE__, "timeout warning over 2000ms");
    }
    NoteRecord("[" + function_ + "]" + file + ":" + std::to_string(line_) + ":" + std::to_string(elapsed));
}

void InitNoteRecord(std::string name)
{
    Record &rec = Rec();
    std::lock_guard<std::recursive_mutex> guard(rec.lock);
    rec.start = MediaClockNowMs();
    rec.text = name + ";";
    rec.started = true;
}

void NoteRecord(std::string note)
{
    Record &rec = Rec();
    std::lock_guard<std::recursive_mutex> guard(rec.lock);
    if (MediaPlatformIsMultiProcess() && rec.started) {
        rec.text += note + ";";
    }
}

void PrintNoteRecord()
{
    Record &rec = Rec();
    std::lock_guard<std::recursive_mutex> guard(rec.lock);
    const uint64_t elapsed = MediaClockNowMs() - rec.start;
    if (elapsed >= kPrintAfterMs && rec.started) {
        rec.started = false;
        MediaUtilsGeneralLog(kLevel, kLogType, kSource, __LINE__, "media timeout warning[%u]",
                             static_cast<unsigned int>(elapsed));
        size_t begin = 0;
        while (begin < rec.text.size()) {
            size_t end = rec.text.find(';', begin);
            if (end == std::string::npos) {
                end = rec.text.size();
            }
            MediaUtilsGeneralLog(kLevel, kLogType, kSource, __LINE__, "%s", rec.text.substr(begin, end - begin).c_str());
            begin = end + 1;
        }
    }
    rec.text.clear();
}

extern "C" void MediaCtrlIpAdapterFilterIpStr(const char *address, char *out, unsigned int size)
{
    if (address == nullptr || out == nullptr || size < kMaskedMin) {
        return;
    }
    const size_t len = std::strlen(address);
    if (std::strchr(address, '.') != nullptr) {
        std::memset(out, 0, size);
        if (MaskIpv4(address, len, out, size)) {
            return;
        }
    }
    if (std::strchr(address, ':') != nullptr) {
        std::memset(out, 0, size);
        MaskIpv6(address, len, out, size);
    }
}
