// The text report of a pool: three lines of name = value pairs, aligned in columns.

#include "queue_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Appends a pool's figures to whatever text the caller's buffer already holds. The exported call
// at the end checks its arguments, looks the pool up among those this process has mapped, counts
// buffer references and fills a table of rows. Rendering then takes two passes over that table:
// the first formats the values and measures the columns, the second pads and appends them. The
// offset of the text's end runs through it all and must stay below the buffer's size.
enum class Kind { Text, Unsigned, Hex, Float, Signed, Bool };

constexpr size_t kMaxValues = 6;
constexpr size_t kValueText = 64;

// The integer kinds print only the low 32 bits of u. For Text, unit is the whole output and u is
// ignored, so unit is never null: "" means no suffix.
struct Value {
    const char *name;
    Kind kind;
    uint64_t u;
    const char *unit;
};

// Entries of values from count on have a null name and unit, so loops must stop at count.
struct Row {
    const char *name;
    size_t count;
    Value values[kMaxValues];
};

void Format(const Value &v, char (&out)[kValueText])
{
    switch (v.kind) {
    case Kind::Unsigned:
        snprintf(out, sizeof(out), "%u%s", static_cast<unsigned>(v.u), v.unit);
        break;
    case Kind::Hex:
        snprintf(out, sizeof(out), "0x%x%s", static_cast<unsigned>(v.u), v.unit);
        break;
    case Kind::Signed:
        snprintf(out, sizeof(out), "%d%s", static_cast<int>(v.u), v.unit);
        break;
    case Kind::Float:
        snprintf(out, sizeof(out), "%.1f%s", static_cast<double>(v.u), v.unit);
        break;
    case Kind::Bool:
        // The report has always spelt it this way; readers of the report match on it.
        snprintf(out, sizeof(out), "%s", v.u != 0 ? "ture" : "false");
        break;
    case Kind::Text:
    default:
        snprintf(out, sizeof(out), "%s", v.unit);
        break;
    }
}

// Appends to text (size bytes, already holding used characters) what fits; returns the
// characters appended.
size_t Append(char *text, size_t size, size_t used, const char *piece)
{
    // Needs used < size, or the subtraction wraps. One byte is kept for the terminator: with size
    // 16 and used 10, room is 5, so an 8-character piece loses 3 and the terminator lands at index
    // 15.
    const size_t room = size - used - 1;
    const size_t len = strlen(piece);
    const size_t n = len < room ? len : room;
    memcpy(text + used, piece, n);
    text[used + n] = '\0';
    return n;
}

template <size_t N>
size_t Render(const Row (&rows)[N], char *text, size_t size, size_t used)
{
    size_t rowWidth = 0;
    size_t nameWidth[kMaxValues] = {};
    size_t valueWidth[kMaxValues] = {};
    char texts[N][kMaxValues][kValueText];
    for (size_t i = 0; i < N; ++i) {
        // Widths are shared by all rows: "DataQueue" makes this 9, so "Pool 2K" gets two spaces
        // before its colon.
        rowWidth = std::max(rowWidth, strlen(rows[i].name));
        for (size_t c = 0; c < rows[i].count; ++c) {
            Format(rows[i].values[c], texts[i][c]);
            nameWidth[c] = std::max(nameWidth[c], strlen(rows[i].values[c].name));
            valueWidth[c] = std::max(valueWidth[c], strlen(texts[i][c]));
        }
    }
    const size_t start = used;
    char chunk[256];
    for (size_t i = 0; i < N; ++i) {
        snprintf(chunk, sizeof(chunk), " %-*s: ", static_cast<int>(rowWidth), rows[i].name);
        used += Append(text, size, used, chunk);
        for (size_t c = 0; c < rows[i].count; ++c) {
            snprintf(chunk, sizeof(chunk), "%-*s = %-*s ", static_cast<int>(nameWidth[c]), rows[i].values[c].name,
                     static_cast<int>(valueWidth[c]), texts[i][c]);
            used += Append(text, size, used, chunk);
        }
        used += Append(text, size, used, "\r\n");
    }
    return used - start;
}

} // namespace

extern "C" int OsShmPrintBufferPool(void *pool, char *text, uint32_t size)
{
    if (pool == nullptr || text == nullptr || size == 0) {
        return -1;
    }
    const size_t used = strnlen(text, size);
    // No terminator within size bytes means there is no end to append at.
    if (used >= size) {
        return -1;
    }
    vyra_queue::PoolView view;
    if (!vyra_queue::FindPool(pool, &view)) {
        return -1;
    }
    OsShmBuffPool *p = view.region;
    uint32_t refMany = 0, refOne = 0;
    // Indexes start at 1. The pool's lock is not held here, so buffers may change hands during the
    // count.
    for (uint32_t index = 1; index <= view.count; ++index) {
        const uint8_t refs = vyra_queue::LoadRefs(vyra_queue::BufferAt(view, index));
        refMany += refs > 1 ? 1u : 0u;
        refOne += refs == 1 ? 1u : 0u;
    }
    const Row rows[] = {
        {"Pool 2K",
         6,
         {{"Total", Kind::Unsigned, view.count, ""},
          {"Free", Kind::Unsigned, p->freeQueue.buffNum, ""},
          {"Error", Kind::Unsigned, __atomic_load_n(&p->allocFail, __ATOMIC_RELAXED), ""},
          {"Testok", Kind::Unsigned, OSTestVaildBuffer(pool), ""},
          {"refBit", Kind::Unsigned, refMany, ""},
          {"refBitOne", Kind::Unsigned, refOne, ""}}},
        {"DataQueue", 1, {{"Que0", Kind::Unsigned, p->dataQueue.buffNum, ""}}},
        {"QueueUsed", 1, {{"Que0", Kind::Bool, p->dataQueue.active, ""}}},
    };
    // Never beyond the caller's buffer: what does not fit is cut.
    return static_cast<int>(Render(rows, text, size, used));
}
