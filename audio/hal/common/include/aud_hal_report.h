// The debug commands' texts back to the engine through its debug-send slot, as both HAL libraries
// send them: each text handed over in a copy of its own, the report buffer with its three-cell
// rows, and the check of a command that takes no arguments.
#ifndef AUD_HAL_REPORT_H
#define AUD_HAL_REPORT_H

#include <cstdint>

#include "vyra_audio_common.h"

using AudHalDebugSend = void (*)(uint32_t requester, uint32_t request, const char *text, uint32_t length);

// Nothing for a missing slot or an empty text.
void AudHalDebugSendText(AudHalDebugSend send, uint32_t first, uint32_t second, const char *text);
// A buffer of `bytes`; when none can be had, `failText` is sent and null returned.
AudStrBuff *AudHalReportBuffer(AudHalDebugSend send, uint32_t first, uint32_t second, uint32_t bytes,
                               const char *failText);
// Sends the buffer's text and destroys the buffer.
void AudHalSendReport(AudHalDebugSend send, uint32_t first, uint32_t second, AudStrBuff *buffer);
// A device's recorded intervals, 20 to a line under a "*****<pcm> <what>****" title, sent in
// pieces of at most about 2 KB.
void AudHalSendIntervals(AudHalDebugSend send, uint32_t first, uint32_t second, const char *pcmName, const char *what,
                         const uint32_t *values, uint32_t count);
// False, with "invalid param\r\n" sent, when the command was given arguments.
bool AudHalNoArguments(AudHalDebugSend send, uint32_t argc, uint32_t first, uint32_t second);

#endif
