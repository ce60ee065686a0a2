// The two rings of recent lines that the debug shell reads.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "mediapro_toolkit_internal.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_time.h"

namespace {

constexpr uint32_t kRings = 2;
constexpr int32_t kSlots = MEDIAPRO_RING_SLOTS;
constexpr uint32_t kTimeLen = 20;
// Indexed by level, so the upper limit of 4 checked in MediaProSshLog has to follow the size of
// this table.
const char kLevelNames[5][10] = {"CRITI", "ERROR", "WARN", "INFO", "DEBUG"};

struct Ring {
    char slot[kSlots][MEDIAPRO_RING_LINE_LEN];
    // Index of the slot to be written next. Once the ring has filled, that slot also holds the
    // oldest line.
    int32_t next; // 0..999
};

// Static storage starts zeroed, and a slot whose first character is zero counts as empty for the
// readers.
Ring g_rings[kRings];
// One recursive lock for both rings; usable before the logs are opened.
std::recursive_mutex g_ringLock;

// The result points into file and lives only as long as it does; a path without a slash comes back
// whole.
const char *BaseName(const char *file)
{
    const char *slash = std::strrchr(file, '/');
    return slash == nullptr ? file : slash + 1;
}

// Appends one slot and its "\n"; false (logged) when it does not fit.
bool AppendSlot(const char *slot, char *text, uint32_t size)
{
    // Appending starts at the existing terminator, so the caller must pass in a terminated string,
    // empty or not.
    const size_t used = std::strlen(text);
    const size_t n = std::strlen(slot);
    // Room is needed for the line, its newline and the terminator. With size 10 and 3 characters
    // used, a line of 5 just fits and one of 6 is refused, leaving text as it was.
    if (used + n + 1u >= size) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "sprintf_s fail.");
        return false;
    }
    std::memcpy(text + used, slot, n);
    text[used + n] = '\n';
    text[used + n + 1u] = '\0';
    return true;
}

bool WalkArgsOk(uint32_t ring, int32_t newest, char *text, uint32_t size)
{
    return ring < kRings && newest >= 0 && newest < kSlots && text != nullptr && size != 0;
}

} // namespace

extern "C" void GetLocalString(char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return;
    }
    OsTimeEx now;
    std::memset(&now, 0, sizeof(now));
    OsGetTimeEx(&now);
    // Fields are not padded, so the text varies from 7 characters (9:5:3:7) to 12 (23:59:59:999),
    // which is why the slot format right-aligns it to 12.
    if (std::snprintf(text, size, "%d:%d:%d:%d", now.tm_hour, now.tm_min, now.tm_sec, now.tm_msec) < 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "sprintf_s fail.");
    }
}

extern "C" void MediaProSshLog(uint32_t level, uint32_t ring, const char *file, uint32_t line, const char *format, ...)
{
    if (level > 4u || ring >= kRings || file == nullptr || format == nullptr) {
        return;
    }
    char text[MEDIAPRO_LOG_LINE_LEN];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "vsnprintf_s fail, location: [%s:%u].", file, line);
        return;
    }
    // The text is formatted before the lock is taken to keep the hold short. The time is read
    // under it, so slots are stamped in the order they are filled.
    std::lock_guard<std::recursive_mutex> guard(g_ringLock);
    Ring &r = g_rings[ring];
    if (r.next >= kSlots || r.next < 0) {
        r.next = 0;
    }
    char now[kTimeLen];
    GetLocalString(now, sizeof(now));
    // The number printed in the line is the index plus one, the same numbering that
    // PrintAllCommandLog takes as start.
    char *slot = r.slot[r.next];
    // The slot holds at most 255 characters: a longer line is cut.
    if (std::snprintf(slot, MEDIAPRO_RING_LINE_LEN, "[%04d][%12s] %-6s [%s:%u]%s", r.next + 1, now, kLevelNames[level],
                      BaseName(file), line, text) < 0) {
        std::snprintf(slot, MEDIAPRO_RING_LINE_LEN, "snprintf_s fail");
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "strcpy_s fail");
    }
    r.next = r.next + 1 >= kSlots ? 0 : r.next + 1;
}

namespace {

// Appends count slots of the ring from first on, one step (+1 or -1) at a time, wrapping.
int32_t Walk(uint32_t ring, int32_t first, int32_t step, int32_t count, char *text, uint32_t size)
{
    int32_t lines = 0;
    int32_t slot = first;
    for (int32_t i = 0; i < count; ++i) {
        const char *line = g_rings[ring].slot[slot];
        // Empty slots are skipped but still use up count, so the returned number of lines can be
        // smaller than count.
        if (line[0] != '\0') {
            if (!AppendSlot(line, text, size)) {
                break;
            }
            ++lines;
        }
        // Adding kSlots keeps the left side from going negative when stepping back from slot 0:
        // with 1000 slots, (0 - 1 + 1000) % 1000 is 999.
        slot = (slot + step + kSlots) % kSlots;
    }
    return lines;
}

} // namespace

extern "C" int32_t PrintForwardSeq(uint32_t ring, int32_t newest, int32_t count, char *text, uint32_t size)
{
    if (!WalkArgsOk(ring, newest, text, size) || count <= 0 || count > kSlots) {
        return 0;
    }
    // Starts at the oldest wanted slot and ends on newest. With 1000 slots, newest 2 and count 5,
    // the walk starts at 998 and visits 998, 999, 0, 1, 2.
    return Walk(ring, (newest - count + kSlots + 1) % kSlots, 1, count, text, size);
}

extern "C" int32_t PrintBackwardSeq(uint32_t ring, int32_t newest, int32_t count, char *text, uint32_t size)
{
    if (!WalkArgsOk(ring, newest, text, size) || count <= 0 || count > kSlots) {
        return 0;
    }
    return Walk(ring, newest, -1, count, text, size);
}

extern "C" int32_t PrintAllCommandLog(uint32_t ring, int32_t start, int32_t count, char *text, uint32_t size)
{
    if (ring >= kRings || text == nullptr || size == 0 || start > kSlots || count > kSlots || count < -kSlots) {
        return 0;
    }
    // Held from reading next to the end of the walk, so no new line can move the ring in between.
    std::lock_guard<std::recursive_mutex> guard(g_ringLock);
    // Start is a slot number counted from 1, and 0 asks for the latest line. The stored next
    // serves directly: if it is 7, the last line written is number 7, at index 6.
    if (start == 0) {
        start = g_rings[ring].next;
    }
    // Just after a wrap next is 0, and the latest line then sits in the last slot.
    const int32_t newest = start <= 0 ? kSlots - 1 : start - 1;
    if (g_rings[ring].slot[newest][0] == '\0') {
        return 0;
    }
    // The sign of count picks the order: 3 gives the three lines ending at newest, oldest first,
    // and -3 gives the same lines newest first.
    return count >= 0 ? PrintForwardSeq(ring, newest, count, text, size)
                      : PrintBackwardSeq(ring, newest, -count, text, size);
}

void MediaProRingResetForTest()
{
    std::lock_guard<std::recursive_mutex> guard(g_ringLock);
    std::memset(g_rings, 0, sizeof(g_rings));
}
