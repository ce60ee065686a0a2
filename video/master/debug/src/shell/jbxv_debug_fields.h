// Inside the debug shell: the printers' shared pieces - a labelled list of record fields
// accumulated into the reply (64-bit counters printed whole) and the send of what is
// accumulated.
#ifndef JBXV_DEBUG_FIELDS_H
#define JBXV_DEBUG_FIELDS_H

#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <initializer_list>

#include "vyra_video_debug_cmd.h"

namespace jbxv_dbg {

// One labelled value: a word, a 64-bit counter, a hexadecimal word or a fraction.
struct Field {
    enum Kind { kU32, kI32, kU64, kHex, kFloat };
    const char *name;
    Kind kind;
    uint64_t u;
    double f;
    Field(const char *n, uint32_t v) : name(n), kind(kU32), u(v), f(0.0) {}
    Field(const char *n, int32_t v) : name(n), kind(kI32), u(static_cast<uint32_t>(v)), f(0.0) {}
    Field(const char *n, uint64_t v) : name(n), kind(kU64), u(v), f(0.0) {}
    Field(const char *n, float v) : name(n), kind(kFloat), u(0u), f(static_cast<double>(v)) {}
    Field(const char *n, double v) : name(n), kind(kFloat), u(0u), f(v) {}
    static Field Hex(const char *n, uint32_t v)
    {
        Field x(n, v);
        x.kind = kHex;
        return x;
    }
};

// The title on a line of its own (none when null), then the fields four to a line as
// "    name[value], name[value], ...".
inline void Fields(JbxvDbgOutCtx *ctx, const char *title, std::initializer_list<Field> fields)
{
    if (title != nullptr) {
        (void)JbxvDbgPrintHelp(ctx, "%s\n", title);
    }
    char line[512];
    int used = 0;
    int inLine = 0;
    auto flushLine = [&]() {
        if (inLine > 0) {
            (void)JbxvDbgPrintHelp(ctx, "   %s.\n", line);
        }
        used = 0;
        inLine = 0;
        line[0] = '\0';
    };
    line[0] = '\0';
    for (const Field &f : fields) {
        const int room = static_cast<int>(sizeof line) - used;
        int n = 0;
        const char *sep = inLine > 0 ? "," : "";
        switch (f.kind) {
        case Field::kU32:
            n = snprintf(line + used, static_cast<size_t>(room), "%s %s[%u]", sep, f.name, static_cast<uint32_t>(f.u));
            break;
        case Field::kI32:
            n = snprintf(line + used, static_cast<size_t>(room), "%s %s[%d]", sep, f.name,
                         static_cast<int32_t>(static_cast<uint32_t>(f.u)));
            break;
        case Field::kU64:
            n = snprintf(line + used, static_cast<size_t>(room), "%s %s[%" PRIu64 "]", sep, f.name, f.u);
            break;
        case Field::kHex:
            n = snprintf(line + used, static_cast<size_t>(room), "%s %s[0x%x]", sep, f.name, static_cast<uint32_t>(f.u));
            break;
        case Field::kFloat:
            n = snprintf(line + used, static_cast<size_t>(room), "%s %s[%.2f]", sep, f.name, f.f);
            break;
        }
        if (n < 0 || n >= room) {
            line[used] = '\0';
            continue;
        }
        used += n;
        if (++inLine == 4) {
            flushLine();
        }
    }
    flushLine();
}

// Sends what is accumulated, if anything, and starts the reply buffer again.
inline void Flush(JbxvDbgOutCtx *ctx)
{
    if (ctx->used > 0) {
        JbxvDbgSend(ctx, JbxvDbgOutBuf());
    }
    ctx->used = 0;
}

// Formats the whole reply into the group's reply buffer and sends it at once; a text that does
// not fit is traced ("%s is %d." with lenName) and nothing is sent.
void Replyf(uint32_t replyA, uint32_t replyB, const char *lenName, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// A number typed as decimal digits only, at most max.
bool Digits(const char *text, uint32_t max, uint32_t *value);

// What a listing was asked for: every item, one, or a number beyond the last (argc 2 and
// argv[1]; the count itself means every item).
struct Selection {
    bool all;
    uint32_t one;
    bool beyond;
};
Selection Select(uint32_t argc, char **argv, uint32_t count);

}  // namespace jbxv_dbg

#endif
