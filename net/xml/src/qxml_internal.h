// Allocation of the simple tree through the monitored allocator, tagged with its source name.
#ifndef VYRA_QXML_INTERNAL_H
#define VYRA_QXML_INTERNAL_H

#include <stddef.h>

void *QxmlAlloc(size_t size, const char *source, unsigned line);
void QxmlRelease(void *memory, const char *source, unsigned line);
char *QxmlCopy(const char *text, size_t length, const char *source, unsigned line);

#endif
