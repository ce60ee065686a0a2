// The debug shell's switches, plain data the shell writes and the paths read.
#include "vyra_video_debug_switches.h"

uint32_t g_bCloseEnc = 0u;
uint32_t g_bCloseDec = 0u;
uint32_t g_bCodecRunTime = 0u;
