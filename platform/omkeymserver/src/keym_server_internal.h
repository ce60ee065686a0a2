/*
 * Inside the key-management service: its log helper and what the tests reach.
 */
#ifndef KEYM_SERVER_INTERNAL_H
#define KEYM_SERVER_INTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the text of every log line of the service. */
typedef void (*KeymServerLogTap)(uint32_t level, const char *text);
void KeymServerTestSetLogTap(KeymServerLogTap tap);

/* Drops the keys held in memory and opens the store again from the storage directory, as a
 * restart of the service would; 0 when the store is ready afterwards. */
uint32_t KeymServerReloadStore(void);

void KeymServerLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#define KEYM_SRV_LOG(level, ...) KeymServerLog((level), __FILE__, __LINE__, __VA_ARGS__)

#endif
