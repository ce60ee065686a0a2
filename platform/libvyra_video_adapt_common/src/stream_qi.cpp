// Stream statistics: per-stream counters of units in and out, printed when the stream ends.
//
// Handles are numbers, never addresses: a stale or foreign handle finds nothing.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "adapt_internal.h"

namespace {

// Keeps a table of per-stream counters, addressed by numeric handles. StreamQiCreate adds a
// record, StreamQiIn and StreamQiOut both go through Count to add units and bytes, and
// StreamQiDelete removes the record and reports its totals. One mutex covers the table and the
// handle counter, so the calls may come from different threads. A handle that is not in the table
// changes nothing and gives a failure result.
struct StreamQi {
    StreamQiPrintFunc print;
    uint32_t ownerId;
    uint32_t kind;
    std::string name;
    uint64_t in = 0;
    uint64_t out = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t created = 0;
};

std::mutex g_qiMutex;
std::map<uintptr_t, StreamQi> g_qis;
// Starts at 1 because StreamQiCreate returns 0 for failure. It only counts up, so a deleted
// stream's handle does not pass to the next one.
uintptr_t g_nextHandle = 1;

// Adds one unit and its bytes to one direction. Two input calls of 1000 and 500 bytes leave in at
// 2 and bytesIn at 1500.
int Count(uintptr_t handle, uint32_t bytes, bool in)
{
    std::lock_guard<std::mutex> lock(g_qiMutex);
    auto it = g_qis.find(handle);
    if (it == g_qis.end()) {
        return 1;
    }
    if (in) {
        ++it->second.in;
        it->second.bytesIn += bytes;
    } else {
        ++it->second.out;
        it->second.bytesOut += bytes;
    }
    return 0;
}

} // namespace

bool AdaptSeamStreamQiCounters(uintptr_t handle, uint64_t *in, uint64_t *out)
{
    std::lock_guard<std::mutex> lock(g_qiMutex);
    auto it = g_qis.find(handle);
    if (it == g_qis.end()) {
        return false;
    }
    *in = it->second.in;
    *out = it->second.out;
    return true;
}

extern "C" {

uintptr_t StreamQiCreate(const StreamQiCreateParam *param)
{
    if (param == nullptr) {
        ADAPT_ERR("StreamQiCreate: no record");
        return 0;
    }
    StreamQi qi;
    qi.print = param->print;
    qi.ownerId = param->ownerId;
    qi.kind = param->kind;
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    qi.name.assign(param->name, strnlen(param->name, sizeof(param->name)));
    qi.created = OsVLinkGetTimestampMs();
    std::lock_guard<std::mutex> lock(g_qiMutex);
    uintptr_t handle = g_nextHandle++;
    g_qis.emplace(handle, std::move(qi));
    return handle;
}

int StreamQiIn(uintptr_t handle, uint32_t bytes, uint32_t flag)
{
    (void)flag;
    return Count(handle, bytes, true);
}

int StreamQiOut(uintptr_t handle, uint32_t bytes, uint32_t flag)
{
    (void)flag;
    return Count(handle, bytes, false);
}

// Returns 1 for an unknown handle, which includes a second delete of the same one.
int StreamQiDelete(uintptr_t handle)
{
    StreamQi qi;
    {
        std::lock_guard<std::mutex> lock(g_qiMutex);
        auto it = g_qis.find(handle);
        if (it == g_qis.end()) {
            return 1;
        }
        // The record leaves the table under the lock but is printed after it, so the print
        // function may itself use these calls without deadlock.
        qi = std::move(it->second);
        g_qis.erase(it);
    }
    // A stream created without a print function ends silently.
    if (qi.print != nullptr) {
        qi.print("StreamQi[%s] owner[%u] kind[%u] in[%llu] out[%llu] bytes in[%llu] out[%llu] lived[%llu ms]",
                 qi.name.c_str(), qi.ownerId, qi.kind, static_cast<unsigned long long>(qi.in),
                 static_cast<unsigned long long>(qi.out), static_cast<unsigned long long>(qi.bytesIn),
                 static_cast<unsigned long long>(qi.bytesOut),
                 static_cast<unsigned long long>(OsVLinkGetTimestampMs() - qi.created));
    }
    return 0;
}

void StreamQiPrint(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    // Longer messages are cut to 511 characters plus the terminator.
    char text[512];
    va_list ap;
    va_start(ap, format);
    (void)std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    // Passed as an argument, not as the format, so percent signs in the finished text are not
    // interpreted again.
    ADAPT_INFO("%s", text);
}

} // extern "C"
