/* Internal seam of the string file for the tests. */
#ifndef VYRA_STRFILE_INTERNAL_H
#define VYRA_STRFILE_INTERNAL_H

#include <stdint.h>

/* Called with every buffer the string file gives back, after the wipe and before the release. */
typedef void (*StrFileReleaseSeam)(const void *buffer, uint32_t capacity);
void StrFileSetReleaseSeam(StrFileReleaseSeam seam);

#endif
