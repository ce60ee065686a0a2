#include "boundsafe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static constraint_handler_t g_handler = ignore_handler_s;

constraint_handler_t set_constraint_handler_s(constraint_handler_t handler)
{
    constraint_handler_t previous = __atomic_load_n(&g_handler, __ATOMIC_ACQUIRE);
    __atomic_store_n(&g_handler, handler != NULL ? handler : ignore_handler_s, __ATOMIC_RELEASE);
    return previous;
}

void ignore_handler_s(const char *msg, void *ptr, errno_t error)
{
    (void)msg;
    (void)ptr;
    (void)error;
}

void abort_handler_s(const char *msg, void *ptr, errno_t error)
{
    (void)ptr;
    fprintf(stderr, "bounds violation: %s (%d)\n", msg, error);
    abort();
}

static errno_t violation(const char *msg, void *ptr, errno_t error)
{
    constraint_handler_t handler = __atomic_load_n(&g_handler, __ATOMIC_ACQUIRE);
    handler(msg, ptr, error);
    return error;
}

/* A fill the compiler may not drop, so wiping secrets really happens. */
static void *(*volatile g_memsetFn)(void *, int, size_t) = memset;

static int overlaps(const void *a, size_t alen, const void *b, size_t blen)
{
    uintptr_t pa = (uintptr_t)a;
    uintptr_t pb = (uintptr_t)b;
    return (pa < pb + blen) && (pb < pa + alen);
}

errno_t memset_s(void *dest, size_t destMax, int c, size_t count)
{
    if (dest == NULL) {
        return violation("memset_s: dest is null", dest, EINVAL);
    }
    if (destMax == 0 || destMax > BOUNDSAFE_RSIZE_MAX) {
        return violation("memset_s: destMax out of range", dest, ERANGE);
    }
    if (count > destMax) {
        g_memsetFn(dest, c, destMax);
        return violation("memset_s: count exceeds destMax", dest, ERANGE);
    }
    g_memsetFn(dest, c, count);
    return EOK;
}

static errno_t copy_checked(const char *name, void *dest, size_t destMax, const void *src,
                            size_t count, int allowOverlap)
{
    if (dest == NULL) {
        return violation(name, dest, EINVAL);
    }
    if (destMax == 0 || destMax > BOUNDSAFE_RSIZE_MAX) {
        return violation(name, dest, ERANGE);
    }
    if (src == NULL) {
        memset(dest, 0, destMax);
        return violation(name, dest, EINVAL);
    }
    if (count > destMax) {
        memset(dest, 0, destMax);
        return violation(name, dest, ERANGE);
    }
    if (count == 0) {
        return EOK;
    }
    if (allowOverlap) {
        memmove(dest, src, count);
        return EOK;
    }
    if (overlaps(dest, count, src, count)) {
        memset(dest, 0, destMax);
        return violation(name, dest, EINVAL);
    }
    memcpy(dest, src, count);
    return EOK;
}

errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    return copy_checked("memcpy_s: invalid argument", dest, destMax, src, count, 0);
}

errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count)
{
    return copy_checked("memmove_s: invalid argument", dest, destMax, src, count, 1);
}

/* Checks a string destination; empties it when the later checks fail. */
static errno_t check_str_dest(const char *name, char *dest, size_t destMax)
{
    if (dest == NULL) {
        return violation(name, dest, EINVAL);
    }
    if (destMax == 0 || destMax > BOUNDSAFE_RSIZE_MAX) {
        return violation(name, dest, ERANGE);
    }
    return EOK;
}

static errno_t copy_string(const char *name, char *dest, size_t destMax, const char *src,
                           size_t count)
{
    errno_t ret = check_str_dest(name, dest, destMax);
    if (ret != EOK) {
        return ret;
    }
    if (src == NULL) {
        dest[0] = '\0';
        return violation(name, dest, EINVAL);
    }
    size_t len = strnlen(src, count < destMax ? count : destMax);
    if (len >= destMax) {
        dest[0] = '\0';
        return violation(name, dest, ERANGE);
    }
    if (overlaps(dest, len + 1, src, len + 1)) {
        dest[0] = '\0';
        return violation(name, dest, EINVAL);
    }
    memcpy(dest, src, len);
    dest[len] = '\0';
    return EOK;
}

errno_t strcpy_s(char *dest, size_t destMax, const char *src)
{
    return copy_string("strcpy_s: invalid argument", dest, destMax, src, SIZE_MAX);
}

errno_t strncpy_s(char *dest, size_t destMax, const char *src, size_t count)
{
    return copy_string("strncpy_s: invalid argument", dest, destMax, src, count);
}

errno_t strcat_s(char *dest, size_t destMax, const char *src)
{
    static const char name[] = "strcat_s: invalid argument";
    errno_t ret = check_str_dest(name, dest, destMax);
    if (ret != EOK) {
        return ret;
    }
    if (src == NULL) {
        dest[0] = '\0';
        return violation(name, dest, EINVAL);
    }
    size_t used = strnlen(dest, destMax);
    if (used == destMax) {
        dest[0] = '\0';
        return violation(name, dest, EINVAL);
    }
    size_t room = destMax - used;
    size_t len = strnlen(src, room);
    if (len >= room) {
        dest[0] = '\0';
        return violation(name, dest, ERANGE);
    }
    if (overlaps(dest, destMax, src, len + 1)) {
        dest[0] = '\0';
        return violation(name, dest, EINVAL);
    }
    memcpy(dest + used, src, len);
    dest[used + len] = '\0';
    return EOK;
}

int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list ap)
{
    static const char name[] = "vsnprintf_s: invalid argument";
    if (check_str_dest(name, dest, destMax) != EOK) {
        return -1;
    }
    if (format == NULL) {
        dest[0] = '\0';
        violation(name, dest, EINVAL);
        return -1;
    }
    int truncateAllowed = count < destMax;
    size_t limit = truncateAllowed ? count + 1 : destMax;
    int n = vsnprintf(dest, limit, format, ap);
    if (n < 0) {
        dest[0] = '\0';
        violation(name, dest, EINVAL);
        return -1;
    }
    if ((size_t)n >= limit) {
        if (truncateAllowed) {
            return -1; /* cut text kept, as asked for */
        }
        dest[0] = '\0';
        violation("vsnprintf_s: text does not fit", dest, ERANGE);
        return -1;
    }
    return n;
}

int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf_s(dest, destMax, count, format, ap);
    va_end(ap);
    return n;
}

int vsprintf_s(char *dest, size_t destMax, const char *format, va_list ap)
{
    return vsnprintf_s(dest, destMax, destMax, format, ap);
}

int sprintf_s(char *dest, size_t destMax, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vsprintf_s(dest, destMax, format, ap);
    va_end(ap);
    return n;
}
