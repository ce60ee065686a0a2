/*
 * Internal seams of the thread library, for tests only (not part of the public
 * interface): the step that sleeps and the step that yields, so sleep arithmetic on
 * long durations is checked without sleeping; and the split of a command line.
 */
#ifndef VYRA_OS_THREAD_SEAM_H
#define VYRA_OS_THREAD_SEAM_H

#include <stdint.h>

#include <string>
#include <vector>

namespace vyra::os_thread {

/* Sleeps the given whole milliseconds. */
using SleepMsFn = void (*)(uint64_t ms);
/* Gives up the processor once. */
using YieldFn = void (*)();

/* Install a step (null restores the real one); each returns the previous step. */
SleepMsFn SetSleepSeam(SleepMsFn fn);
YieldFn SetYieldSeam(YieldFn fn);

/* Splits a command line into arguments: blanks and tabs separate, double quotes group,
 * 2n backslashes before a quote stand for n backslashes (the quote groups), 2n+1 for n
 * backslashes and a literal quote; other backslashes are literal. */
std::vector<std::string> SplitCommandLine(const char *cmdLine);

}  // namespace vyra::os_thread

#endif
