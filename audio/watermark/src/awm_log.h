// The library's one log sink: every refusal is reported here once, where it is detected.
#ifndef SOUNDSEAL_AWM_LOG_H
#define SOUNDSEAL_AWM_LOG_H

namespace AWM {

// Every report goes out at this level.
constexpr int kReportLevel = 3;
// Text room of one report; a longer message is dropped whole.
constexpr int kReportBuffer = 512;

// unitPath: the reporting unit; its name is the text after the last '\' or, without one, the
// last '/'.
void Report(const char *unitPath, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace AWM

#define AWM_REPORT(unit, ...) ::AWM::Report(unit, __LINE__, __VA_ARGS__)

#endif
