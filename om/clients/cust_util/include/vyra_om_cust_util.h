/*
 * Configuration and storage directories of the process.
 *
 * The host sets them once at start; the services read them: the configuration directory is
 * where they find their configuration and data files (the boot list among them), the
 * storage directory is where they write. Each directory is stored as a full path with '/'
 * as separator (every '\' of a given path becomes '/') and must exist when it is set.
 *
 * The getters return one buffer per directory that every call rewrites: copy the text
 * before the next call. None of these calls takes a lock; the values are written during the
 * host's start, before the services read them.
 */
#ifndef VYRA_OM_CUST_UTIL_H
#define VYRA_OM_CUST_UTIL_H

#include <stdint.h>
#include "libvyra_om_cust_util_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_OM_CUST_PATH_LEN 512u /* longest path length a setter accepts */

/* Setter results. */
#define VYRA_OM_CUST_OK 0u
#define VYRA_OM_CUST_ERR_COPY 1u   /* the path does not fit (512 characters or more) */
#define VYRA_OM_CUST_ERR_NULL 4u   /* no path */
#define VYRA_OM_CUST_ERR_PATH 5u   /* length above 512, no full path, or no such directory */

/* The configuration directory ("" until set), or null when it cannot be copied. The
 * argument (a path type some callers pass) is not used. */
#ifdef __cplusplus
VYRA_OM_CUST_UTIL_API const char *VyraOmCustUtilGetCfgPath(uint32_t pathType = 0u);
#else
VYRA_OM_CUST_UTIL_API const char *VyraOmCustUtilGetCfgPath(uint32_t pathType);
#endif
/* Sets the configuration directory from path (len: its length, at most 512). */
VYRA_OM_CUST_UTIL_API uint8_t VyraOmCustUtilSetCfgPath(const char *path, uint32_t len);
/* The storage directory ("" until set), or null when it cannot be copied. */
VYRA_OM_CUST_UTIL_API const char *VyraOmCustUtilGetStoragePath(void);
VYRA_OM_CUST_UTIL_API uint8_t VyraOmCustUtilSetStoragePath(const char *path, uint32_t len);
/* Turns every '\' of the first len bytes of text into '/' in place; returns text (unchanged
 * for a null text or len 0). */
VYRA_OM_CUST_UTIL_API char *VyraOmCustUtiNormalizePath(char *text, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_CUST_UTIL_H */
