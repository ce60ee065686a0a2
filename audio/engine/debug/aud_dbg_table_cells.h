// The task reports' tables: a title line, then labelled cells ("| %-20s : value"), three to a
// row, a line end after every row.
#ifndef AUD_DBG_TABLE_CELLS_H
#define AUD_DBG_TABLE_CELLS_H

#include <cstdint>
#include <cstdio>

#include "vyra_audio_common.h"

class AudDbgTableCells {
public:
    explicit AudDbgTableCells(AudStrBuff *b) : b_(b) {}
    // Ends the open row and writes a title line.
    void Title(const char *t)
    {
        End();
        AudStrBuffAppend(b_, "%s\r\n", t);
    }
    void D(const char *label, int32_t v)
    {
        AudStrBuffAppend(b_, "| %-20s : %-7d", label, static_cast<int>(v));
        Next();
    }
    void U(const char *label, uint32_t v)
    {
        AudStrBuffAppend(b_, "| %-20s : %-7u", label, v);
        Next();
    }
    // A float cell in the given value format ("%-7.2f", "%-7.4f" ...).
    void F(const char *label, const char *valueFormat, float v)
    {
        char cell[32];
        (void)std::snprintf(cell, sizeof(cell), valueFormat, static_cast<double>(v));
        AudStrBuffAppend(b_, "| %-20s : %s", label, cell);
        Next();
    }
    void S(const char *label, const char *v)
    {
        AudStrBuffAppend(b_, "| %-20s : %-7s", label, v);
        Next();
    }
    // Ends the open row.
    void End()
    {
        if (n_ != 0u) {
            AudStrBuffAppend(b_, "\r\n");
        }
        n_ = 0u;
    }

private:
    void Next()
    {
        if (++n_ == 3u) {
            AudStrBuffAppend(b_, "\r\n");
            n_ = 0u;
        }
    }
    AudStrBuff *b_;
    uint32_t n_ = 0u;
};

#endif  // AUD_DBG_TABLE_CELLS_H
