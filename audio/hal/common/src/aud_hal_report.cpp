/*
 * Sends text replies through a callback, passing the caller's two numbers along unchanged. Each
 * text travels as a temporary heap copy whose reported length includes the terminator, so "ok" is
 * sent as 3 bytes. Longer replies are gathered in a string buffer first, which the final send
 * destroys.
 */
#include "aud_hal_report.h"

#include <cstring>

void AudHalDebugSendText(AudHalDebugSend send, uint32_t first, uint32_t second, const char *text)
{
    if (send == nullptr || text == nullptr || text[0] == '\0') {
        return;
    }
    const size_t n = strlen(text) + 1;
    auto *copy = static_cast<char *>(AUDIO_MALLOC(n));
    if (copy == nullptr) {
        return;
    }
    memcpy(copy, text, n);
    // The copy is freed as soon as send returns, so a callback that needs the text later must keep
    // its own.
    send(first, second, copy, static_cast<uint32_t>(n));
    AUDIO_FREE(copy);
}

AudStrBuff *AudHalReportBuffer(AudHalDebugSend send, uint32_t first, uint32_t second, uint32_t bytes,
                               const char *failText)
{
    AudStrBuff *b = AudStrBuffCreate(bytes);
    if (b == nullptr) {
        // A null result means failText has already been offered to send, so the caller has just to
        // return.
        AudHalDebugSendText(send, first, second, failText);
        return nullptr;
    }
    AudioTableRowCells(b, 3);
    return b;
}

void AudHalSendReport(AudHalDebugSend send, uint32_t first, uint32_t second, AudStrBuff *buffer)
{
    AudHalDebugSendText(send, first, second, AudStrBufStr(buffer));
    AudStrBuffDestroy(buffer);
}

void AudHalSendIntervals(AudHalDebugSend send, uint32_t first, uint32_t second, const char *pcmName, const char *what,
                         const uint32_t *values, uint32_t count)
{
    constexpr uint32_t kListBytes = 2048;
    constexpr uint32_t kListFlushAt = 2037;
    AudStrBuff *b = AudStrBuffCreate(kListBytes);
    if (b == nullptr) {
        AudHalDebugSendText(send, first, second, "Malloc Mem Fail\r\n");
        return;
    }
    AudStrBuffAppend(b, "\r\n*****%s %s****: \r\n", pcmName, what);
    for (uint32_t i = 0; i < count; ++i) {
        AudStrBuffAppend(b, "%u ", values[i]);
        // With 45 values the line breaks follow the 20th and the 40th; a flush in between does not
        // restart the count.
        if ((i + 1) % 20 == 0) {
            AudStrBuffAppend(b, "\r\n");
        }
        if (AudStrBufLen(b) > kListFlushAt) {
            AudHalDebugSendText(send, first, second, AudStrBufStr(b));
            AudStrBuffReset(b);
        }
    }
    AudHalDebugSendText(send, first, second, AudStrBufStr(b));
    AudStrBuffDestroy(b);
}

bool AudHalNoArguments(AudHalDebugSend send, uint32_t argc, uint32_t first, uint32_t second)
{
    if (argc != 0) {
        AudHalDebugSendText(send, first, second, "invalid param\r\n");
        return false;
    }
    return true;
}
