// Labelled cells of the engine's site reports: "%-20s: %-20s", a line end after every third.
#ifndef AUDS_DBG_CELLS_H
#define AUDS_DBG_CELLS_H

#include <cstdio>

#include "aud_dbg_args.h"
#include "vyra_audio_common.h"

class AudsDbgCells {
public:
    explicit AudsDbgCells(AudStrBuff *b) : b_(b) {}
    void Text(const char *label, const char *value)
    {
        AudStrBuffAppend(b_, "%-20s: %-20s", label, value);
        if (++n_ % 3u == 0u) {
            AudStrBuffAppend(b_, "\r\n");
        }
    }
    void U(const char *label, uint32_t v)
    {
        char t[24];
        (void)std::snprintf(t, sizeof(t), "%u", v);
        Text(label, t);
    }
    void I(const char *label, int32_t v)
    {
        char t[24];
        (void)std::snprintf(t, sizeof(t), "%d", v);
        Text(label, t);
    }
    void Hex(const char *label, uint32_t v)
    {
        char t[24];
        (void)std::snprintf(t, sizeof(t), "0x%x", v);
        Text(label, t);
    }
    void F(const char *label, float v)
    {
        char t[32];
        (void)std::snprintf(t, sizeof(t), "%f", static_cast<double>(v));
        Text(label, t);
    }
    // Text outside the cells; the next cell starts a line.
    void Raw(const char *text)
    {
        AudStrBuffAppend(b_, "%s", text);
        n_ = 0;
    }
    // Sends what was built as one reply text and starts again.
    void Send(void *rc1, void *rc2)
    {
        AudDbgReply(rc1, rc2, AudStrBufStr(b_));
        AudStrBuffReset(b_);
        n_ = 0;
    }

private:
    AudStrBuff *b_;
    uint32_t n_ = 0;
};

#endif  // AUDS_DBG_CELLS_H
