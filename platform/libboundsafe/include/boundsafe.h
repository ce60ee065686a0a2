/*
 * Bounds-checked copy, fill and format functions.
 *
 * glibc has none of these, so the system carries its own. Every function checks its
 * destination size before writing; on a violated constraint it returns non-zero, clears
 * the destination where that is meaningful, and calls the installed constraint handler.
 */
#ifndef BOUNDSAFE_H
#define BOUNDSAFE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <errno.h>

#include "libboundsafe_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef EOK
#define EOK 0
#endif

typedef int errno_t;
typedef size_t rsize_t;

/* Larger sizes than this are taken to be negative numbers converted to size_t. */
#define BOUNDSAFE_RSIZE_MAX (SIZE_MAX >> 1)

/* Called with a message, the destination (may be null) and the error of every violation. */
typedef void (*constraint_handler_t)(const char *msg, void *ptr, errno_t error);

/* Installs a handler (null restores the default, which ignores); returns the previous one. */
BOUNDSAFE_API constraint_handler_t set_constraint_handler_s(constraint_handler_t handler);
BOUNDSAFE_API void ignore_handler_s(const char *msg, void *ptr, errno_t error);
BOUNDSAFE_API void abort_handler_s(const char *msg, void *ptr, errno_t error);

BOUNDSAFE_API errno_t memset_s(void *dest, size_t destMax, int c, size_t count);
BOUNDSAFE_API errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
BOUNDSAFE_API errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count);
BOUNDSAFE_API errno_t strcpy_s(char *dest, size_t destMax, const char *src);
BOUNDSAFE_API errno_t strncpy_s(char *dest, size_t destMax, const char *src, size_t count);
BOUNDSAFE_API errno_t strcat_s(char *dest, size_t destMax, const char *src);

/* Formatting: the number of characters written, or -1 (destination emptied) when the
 * text does not fit or an argument is invalid. */
BOUNDSAFE_API int sprintf_s(char *dest, size_t destMax, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
BOUNDSAFE_API int vsprintf_s(char *dest, size_t destMax, const char *format, va_list ap)
    __attribute__((format(printf, 3, 0)));

/* At most count characters are written. When count is smaller than destMax the text is
 * cut to count characters and -1 is returned with the cut text kept; when count is not
 * smaller, text that does not fit into destMax is an error and the destination is emptied. */
BOUNDSAFE_API int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
BOUNDSAFE_API int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list ap)
    __attribute__((format(printf, 4, 0)));

#ifdef __cplusplus
}
#endif

#endif /* BOUNDSAFE_H */
