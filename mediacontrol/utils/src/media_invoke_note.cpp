#include "media_invoke_note.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "media_clock.h"
#include "media_platform.h"
#include "media_utils_log.h"
#include "vyra_ip_mask.h"
#include "vyra_os_time.h"

namespace {

const char kSource[] = "InvokeNote";
constexpr uint8_t kLevel = 2;
constexpr uint16_t kLogType = 3;
constexpr uint64_t kPrintAfterMs = 100;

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
    VyraIpMaskText(address, out, size);
}
