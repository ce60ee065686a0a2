// A Wi-Fi display support library with a fixed answer (WFD_ANSWER), or without the function
// (WFD_NO_FUNCTION), for the probe's tests.
#include <stdbool.h>

#ifndef WFD_NO_FUNCTION
extern "C" __attribute__((visibility("default"))) bool IsMiracastSupportedByWlan(void)
{
    return WFD_ANSWER;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse(void)
{
    return 1;
}
#endif
