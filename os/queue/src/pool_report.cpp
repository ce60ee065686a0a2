// The text report of a pool: three lines of name = value pairs, aligned in columns.

#include "queue_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Kind { Text, Unsigned, Hex, Float, Signed, Bool };

struct Value {
    const char *name;
    Kind kind;
    uint64_t u;
    const char *unit;
};

struct Row {
    const char *name;
    std::vector<Value> values;
};

std::string Format(const Value &v)
{
    char out[64];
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
    return out;
}

std::string Render(const std::vector<Row> &rows)
{
    size_t rowWidth = 0;
    size_t columns = 0;
    for (const Row &r : rows) {
        rowWidth = std::max(rowWidth, strlen(r.name));
        columns = std::max(columns, r.values.size());
    }
    std::vector<size_t> nameWidth(columns, 0), valueWidth(columns, 0);
    std::vector<std::vector<std::string>> texts;
    for (const Row &r : rows) {
        texts.emplace_back();
        for (size_t c = 0; c < r.values.size(); ++c) {
            texts.back().push_back(Format(r.values[c]));
            nameWidth[c] = std::max(nameWidth[c], strlen(r.values[c].name));
            valueWidth[c] = std::max(valueWidth[c], texts.back().back().size());
        }
    }
    std::string out;
    char chunk[256];
    for (size_t i = 0; i < rows.size(); ++i) {
        snprintf(chunk, sizeof(chunk), " %-*s: ", static_cast<int>(rowWidth), rows[i].name);
        out += chunk;
        for (size_t c = 0; c < rows[i].values.size(); ++c) {
            snprintf(chunk, sizeof(chunk), "%-*s = %-*s ", static_cast<int>(nameWidth[c]), rows[i].values[c].name,
                     static_cast<int>(valueWidth[c]), texts[i][c].c_str());
            out += chunk;
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

extern "C" int OsShmPrintBufferPool(void *pool, char *text, uint32_t size)
{
    if (pool == nullptr || text == nullptr || size == 0) {
        return -1;
    }
    const size_t used = strnlen(text, size);
    if (used >= size) {
        return -1;
    }
    OsShmBuffPool *p = vyra_queue::PoolOf(pool);
    uint32_t refMany = 0, refOne = 0;
    for (uint32_t index = 1; index <= p->count; ++index) {
        const uint8_t refs = OSGetBufferByIndex(pool, index)->refCount;
        refMany += refs > 1 ? 1u : 0u;
        refOne += refs == 1 ? 1u : 0u;
    }
    std::string report;
    try {
        const std::vector<Row> rows = {
            {"Pool 2K",
             {{"Total", Kind::Unsigned, p->count, ""},
              {"Free", Kind::Unsigned, p->freeQueue.buffNum, ""},
              {"Error", Kind::Unsigned, __atomic_load_n(&p->allocFail, __ATOMIC_RELAXED), ""},
              {"Testok", Kind::Unsigned, OSTestVaildBuffer(pool), ""},
              {"refBit", Kind::Unsigned, refMany, ""},
              {"refBitOne", Kind::Unsigned, refOne, ""}}},
            {"DataQueue", {{"Que0", Kind::Unsigned, p->dataQueue.buffNum, ""}}},
            {"QueueUsed", {{"Que0", Kind::Bool, p->dataQueue.active, ""}}},
        };
        report = Render(rows);
    } catch (...) {
        return -1;
    }
    // Never beyond the caller's buffer: what does not fit is cut.
    const size_t room = size - used - 1;
    const size_t n = report.size() < room ? report.size() : room;
    memcpy(text + used, report.data(), n);
    text[used + n] = '\0';
    return static_cast<int>(n);
}
