/* The H.264 decoder's interface (the log callback only, until the interface records land). */
#ifndef IQV264D_H
#define IQV264D_H

#include <stdint.h>

typedef void (*IQV264D_LOG_FXN)(void *pUserData, int32_t iLevel, const char *pFormat, ...);

#endif
