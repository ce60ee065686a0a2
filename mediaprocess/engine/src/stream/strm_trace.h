// The stream side's trace: every line goes to the process log, and to the debug shell's print
// when the switch of its level is on.
#ifndef STRM_TRACE_H
#define STRM_TRACE_H

#include <stdint.h>

#define STRM_TRACE_ERROR 1u
#define STRM_TRACE_WARNING 2u
#define STRM_TRACE_INFO 3u
#define STRM_TRACE_FUNCTION 4u
#define STRM_TRACE_ALL 5u    // as a switch: levels 1 to 4 together
#define STRM_TRACE_LEN 1536u // a line with its head, terminator included

typedef void (*StrmTracePrintFunc)(const char *format, ...);

void StrmTrace(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Switches 0..4, or 5 for levels 1 to 4.
void StrmTraceSetSwitch(uint32_t level, bool on);
bool StrmTraceSwitch(uint32_t level);
// The debug shell's print; null leaves the current one.
void StrmTraceSetPrintFunc(StrmTracePrintFunc print);

// Seams: the time text (12 characters by default, "HH:MM:SS.mmm") and a reset of switches and print.
void StrmTraceSetTimeForTest(void (*timeText)(char *text, uint32_t room));
void StrmTraceResetForTest();

#endif
