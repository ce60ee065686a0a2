// Text helpers of the debug dumps.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

constexpr size_t kCellText = 64; // a formatted cell holds at most 63 characters

// The cell's value with its unit; empty when the type is unknown (logged).
void FormatCell(const RtpUtilDumpCell &cell, char (&out)[kCellText])
{
    const char *unit = cell.unit != nullptr ? cell.unit : "";
    int n = 0;
    switch (cell.type) {
        case RTP_DUMP_TEXT:
            n = std::snprintf(out, sizeof(out), "%s", cell.value.text != nullptr ? cell.value.text : "");
            break;
        case RTP_DUMP_UINT:
            n = std::snprintf(out, sizeof(out), "%u%s", cell.value.u, unit);
            break;
        case RTP_DUMP_HEX:
            n = std::snprintf(out, sizeof(out), "0x%x%s", cell.value.u, unit);
            break;
        case RTP_DUMP_FLOAT:
            n = std::snprintf(out, sizeof(out), "%.1f%s", static_cast<double>(cell.value.f), unit);
            break;
        case RTP_DUMP_BOOL:
            n = std::snprintf(out, sizeof(out), "%s", cell.value.u != 0 ? "ture" : "false");
            break;
        case RTP_DUMP_INT:
            n = std::snprintf(out, sizeof(out), "%d%s", cell.value.i, unit);
            break;
        default:
            n = -1;
            break;
    }
    if (n < 0) {
        out[0] = '\0';
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "snprintf_s fail: %d", n);
    }
}

size_t Width(const char *text)
{
    return text != nullptr ? std::strlen(text) : 0;
}

} // namespace

uint32_t RtpUtilAppendText(char *text, uint32_t size, const char *format, ...)
{
    if (text == nullptr || format == nullptr || size == 0) {
        return 0;
    }
    const size_t len = std::strlen(text);
    if (len + 1u >= size) {
        return 0;
    }
    const size_t room = size - len - 1u;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + len, room + 1u, format, args);
    va_end(args);
    if (n < 0) {
        text[len] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
}

uint32_t RtpUtilDumpTable(char *text, uint32_t size, const RtpUtilDumpRow *rows, uint32_t rowCount)
{
    if (text == nullptr || rows == nullptr) {
        return 0;
    }
    size_t nameWidth = 0;
    for (uint32_t r = 0; r < rowCount; ++r) {
        nameWidth = Width(rows[r].name) > nameWidth ? Width(rows[r].name) : nameWidth;
    }
    uint32_t total = 0;
    char cell[kCellText];
    for (uint32_t r = 0; r < rowCount; ++r) {
        const RtpUtilDumpRow &row = rows[r];
        if (row.cells == nullptr || row.count == 0) {
            continue;
        }
        if (row.name != nullptr) {
            total += RtpUtilAppendText(text, size, " %-*s: ", static_cast<int>(nameWidth), row.name);
        }
        for (uint32_t j = 0; j < row.count; ++j) {
            // Widest label and value of this position over all rows.
            size_t labelWidth = 0;
            size_t valueWidth = 0;
            for (uint32_t o = 0; o < rowCount; ++o) {
                if (rows[o].cells == nullptr || j >= rows[o].count) {
                    continue;
                }
                const size_t lw = Width(rows[o].cells[j].label);
                labelWidth = lw > labelWidth ? lw : labelWidth;
                FormatCell(rows[o].cells[j], cell);
                valueWidth = std::strlen(cell) > valueWidth ? std::strlen(cell) : valueWidth;
            }
            FormatCell(row.cells[j], cell);
            if (cell[0] != '\0') {
                total += RtpUtilAppendText(text, size, "%-*s = %-*s ", static_cast<int>(labelWidth),
                                           row.cells[j].label != nullptr ? row.cells[j].label : "",
                                           static_cast<int>(valueWidth), cell);
            }
        }
        total += RtpUtilAppendText(text, size, "\r\n");
    }
    return total;
}
