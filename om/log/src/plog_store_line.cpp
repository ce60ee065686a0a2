/* The log store's line format: a cache record written as a line, the date text, a file read line
 * by line, and a line parsed back into its level, type, time and module. */

#include "plog_store_internal.h"

using namespace plog_store;

void PlogReadLogLines(FILE *fp, char *buf, uint32_t size, void (*fn)(const char *line, void *ctx), void *ctx)
{
    (void)OsFseek(fp, 0, SEEK_SET);
    for (;;) {
        long pos = OsFtell(fp);
        if (PLOG_FileGets(fp, buf, size) != PLOG_OK) {
            return;
        }
        if (buf[0] == '\0') {
            /* A tail of zero bytes left by an interrupted write: cut the file there. */
            PLOG_PRINT(1, "PLOG_FileRead bufferTmp len=%d", static_cast<int>(pos));
            (void)fflush(fp);
            if (OsFtruncate(OsFileno(fp), pos) != 0) {
                PLOG_PRINT(1, "ftruncate errno=%d", errno);
            }
            return;
        }
        fn(buf, ctx);
    }
}

namespace {

// The date text of the last second formatted on this thread: the lines of one second share it,
// and the local-time conversion runs once per second instead of once per line.
struct DateText {
    bool valid;
    uint32_t seconds;
    char text[32];
};
thread_local DateText t_date = {false, 0, {0}};

}  // namespace

void PlogFormatDate(uint32_t seconds, char *out, size_t size, const char *failText)
{
    out[0] = '\0';
    if (!t_date.valid || t_date.seconds != seconds) {
        int64_t secs = seconds;
        struct tm tmv;
        if (OsLocalTimeS(&tmv, &secs) == nullptr) {
            t_date.valid = false;
            PLOG_PRINT(1, "%s", failText);
            return;
        }
        if (OsStrFtime(t_date.text, sizeof(t_date.text), "%Y-%m-%d %H:%M:%S", &tmv) <= 0) {
            t_date.valid = false;
            return;
        }
        t_date.seconds = seconds;
        t_date.valid = true;
    }
    (void)strcpy_s(out, size, t_date.text);
}

extern "C" uint32_t LogRecordToLine(const PlogCacheRecord *rec, char *line, uint32_t size, uint32_t *len)
{
    char date[64];
    PlogFormatDate(rec->seconds, date, sizeof(date), "get localtime failed!");
    const char *module = GetModuleNameById(rec->moduleId);
    if (module == nullptr) {
        module = "UNKNOW";
    }
    const char *text = reinterpret_cast<const char *>(rec) + PLOG_RECORD_TEXT_OFFSET;
    /* "[date.ms][level][type][module seq][pid:tid][file:line][user][text]\n": the sequence number
     * and the user (when one is set) only on operation and system lines. */
    PlogLineText out(line, size);
    out.AddStamp(date, rec->microseconds / 1000u, LogGetLevelName(rec->level));
    out.AddN("][", 2u);
    out.Add(LogGetTypeName(rec->logType));
    out.AddN("][", 2u);
    out.Add(module);
    const bool numbered = rec->logType == 0u || rec->logType == 1u;
    if (numbered) {
        out.AddChar(' ');
        out.AddU32(rec->seqNo);
    }
    out.AddSite(rec->pid, rec->tid, rec->fileName, rec->line);
    if (numbered) {
        const char *user = LogGetCurrentUser();
        if (user[0] != '\0') {
            out.Add(user);
            out.AddN("][", 2u);
        }
    }
    out.Add(text);
    out.AddN("]\n", 2u);
    const size_t n = out.Finish();
    if (n >= size) {
        line[0] = '\0';
        PLOG_PRINT(1, "parse string too long:[%s]", text);
        return PLOG_ERR_TOO_LONG;
    }
    *len = static_cast<uint32_t>(n);
    return PLOG_OK;
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The offset of local time from UTC found for the last quarter hour of local wall-clock time
// converted on this thread. Zones change their offset only on quarter-hour boundaries, so the
// lines of one file, written within minutes, need the time-zone data once.
struct ZoneOffset {
    bool valid;
    int64_t slot;    // local wall-clock seconds / 900
    int64_t offset;  // local wall-clock seconds - epoch seconds
};
thread_local ZoneOffset t_zone = {false, 0, 0};

}  // namespace

int64_t PlogLocalToEpoch(struct tm *tmv)
{
    const int64_t wall = DaysFromCivil(tmv->tm_year + 1900, tmv->tm_mon + 1, tmv->tm_mday) * 86400 +
                         tmv->tm_hour * 3600 + tmv->tm_min * 60 + tmv->tm_sec;
    const int64_t slot = wall >= 0 ? wall / 900 : (wall - 899) / 900;
    if (t_zone.valid && t_zone.slot == slot) {
        return wall - t_zone.offset;
    }
    const int64_t t = OsMkTime(tmv);
    if (t == -1) {
        return -1;
    }
    t_zone.valid = true;
    t_zone.slot = slot;
    t_zone.offset = wall - t;
    return t;
}

extern "C" uint32_t LogParseStringEx(const char *line, uint8_t *level, uint16_t *type, int64_t *when, char *module,
                                     uint32_t moduleSize)
{
    return PlogParseLine(line, level, type, when, module, moduleSize, true, nullptr);
}

uint32_t PlogParseLine(const char *line, uint8_t *level, uint16_t *type, int64_t *when, char *module,
                       uint32_t moduleSize, bool report, size_t *used)
{
    size_t len = strlen(line);
    if (len > 0u) {
        len--; /* the line end */
    }
    if (len < 24u || line[0] != '[') {
        return PLOG_ERR_PARA;
    }
    static const int kDigitPos[] = {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22, 23};
    for (int p : kDigitPos) {
        if (line[p] < '0' || line[p] > '9') {
            return PLOG_ERR_PARA;
        }
    }
    if (line[5] != '-' || line[8] != '-' || line[11] != ' ' || line[14] != ':' || line[17] != ':' ||
        line[20] != '.') {
        return PLOG_ERR_PARA;
    }
    struct {
        const char *what;
        int value, lo, hi;
    } fields[] = {{"ParseTimeYear", Num(line + 1, 4), 1900, 9999}, {"ParseTimeMon", Num(line + 6, 2), 1, 12},
                  {"ParseTimeDay", Num(line + 9, 2), 1, 31},       {"ParseTimeHour", Num(line + 12, 2), 0, 23},
                  {"ParseTimeMin", Num(line + 15, 2), 0, 59},      {"ParseTimeSec", Num(line + 18, 2), 0, 59}};
    for (const auto &f : fields) {
        if (f.value < f.lo || f.value > f.hi) {
            if (report) {
                PLOG_PRINT(1, "%s atoi fail. result is %d", f.what, f.value);
            }
            return PLOG_ERR_PARA;
        }
    }
    struct tm tmv;
    memset(&tmv, 0, sizeof(tmv));
    tmv.tm_year = fields[0].value - 1900;
    tmv.tm_mon = fields[1].value - 1;
    tmv.tm_mday = fields[2].value;
    tmv.tm_hour = fields[3].value;
    tmv.tm_min = fields[4].value;
    tmv.tm_sec = fields[5].value;
    tmv.tm_isdst = -1;
    int64_t t = PlogLocalToEpoch(&tmv);
    if (t == -1) {
        if (report) {
            PLOG_PRINT(1, "logParseStringTimeNew err!");
        }
        return PLOG_ERR_PARA;
    }
    std::string_view rest(line + 24, len - 24u);
    size_t b = rest.find('[');
    if (b == std::string_view::npos || b + 1u >= rest.size()) {
        if (report) {
            PLOG_PRINT(1, "logParseStringLevel err!");
        }
        return PLOG_ERR_PARA;
    }
    static const char kLevelLetters[] = "cewid";
    const char *lv = strchr(kLevelLetters, rest[b + 1u]);
    if (lv == nullptr || rest[b + 1u] == '\0') {
        if (report) {
            PLOG_PRINT(1, "logParseStringLevel err!");
        }
        return PLOG_ERR_PARA;
    }
    uint8_t lvl = static_cast<uint8_t>(lv - kLevelLetters);
    rest.remove_prefix(b + 1u);
    b = rest.find('[');
    if (b == std::string_view::npos || b + 1u >= rest.size()) {
        if (report) {
            PLOG_PRINT(1, "logParseStringTypeNew err!");
        }
        return PLOG_ERR_PARA;
    }
    std::string_view tp = rest.substr(b + 1u);
    uint16_t ty = 0u;
    switch (tp[0]) {
        case 'C': ty = 7u; break;
        case 'D': ty = 3u; break;
        case 'E': ty = 6u; break;
        case 'R': ty = 5u; break;
        case 'S':
            if (tp.size() > 1u && tp[1] == 'y') {
                ty = 1u;
            } else if (tp.size() > 4u && tp[4] == 'f') {
                ty = 4u;
            } else if (tp.size() > 4u && tp[4] == 'r') {
                ty = 2u;
            }
            break;
        default: ty = 0u; break;
    }
    rest.remove_prefix(b + 1u);
    b = rest.find('[');
    if (b == std::string_view::npos) {
        return PLOG_ERR_PARA;
    }
    rest.remove_prefix(b + 1u);
    /* The whole field as written: for types 0 and 1 a name of up to 31 characters, a blank and
     * the sequence number. */
    size_t e = rest.find(']');
    if (e == std::string_view::npos || e >= PLOG_MODULE_FIELD_LEN || e >= moduleSize) {
        return PLOG_ERR_PARA;
    }
    if (module != nullptr) {
        memcpy(module, rest.data(), e);
        module[e] = '\0';
    }
    if (used != nullptr) {
        *used = static_cast<size_t>(rest.data() + e + 1 - line);
    }
    if (level != nullptr) {
        *level = lvl;
    }
    if (type != nullptr) {
        *type = ty;
    }
    if (when != nullptr) {
        *when = t;
    }
    return PLOG_OK;
}
