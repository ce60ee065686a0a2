/*
 * The video service's access to its settings in the configuration service: typed reads and
 * writes of single values and of instances, the parsers that take a preset or engine number
 * out of a key, and the change callback with its dispatch lookup. Nothing is cached: every
 * read asks the configuration client and every write goes to it at once.
 */
#ifndef JBXV_CONFIGSET_COMMON_H
#define JBXV_CONFIGSET_COMMON_H

#include <stdbool.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_om_config_client.h"
#include "vyra_video_config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The computed entry of a camera preset key: local or remote. */
#define VIDEO_CFG_ID_PRESET_LOCAL 109u
#define VIDEO_CFG_ID_PRESET_REMOTE 110u
/* The change notice of the configuration client. */
#define VIDEO_CFG_CHANGE_NOTICE 0x10000u

/* A dispatch entry: the key (matched without regard to case), its id and its handler. */
typedef VideoCfgKeyEntry VideoCfgItem;

/* ---- Reads and writes --------------------------------------------------------------------- */
/* count values (instances 0.. of the bare key when count > 1): 0; 1 a single read failed;
 * -1 a bad argument, a failed instance read or a value that is not a number. */
VYRA_VIDEO_MASTER_API int VyraVideoStringGet(const char *key, uint32_t *values, uint32_t count);
VYRA_VIDEO_MASTER_API int VyraVideoStringGetDefault(const char *key, uint32_t *values, uint32_t count);
VYRA_VIDEO_MASTER_API int VyraVideoConfigStringSet(const char *key, int32_t value);
VYRA_VIDEO_MASTER_API int VyraVideoConfigStringInstSet(const char *key, const int32_t *values, uint32_t count);
VYRA_VIDEO_MASTER_API int VideoConfigSetInt32(const char *key, int32_t value);
VYRA_VIDEO_MASTER_API int VideoConfigGetInt32(const char *key, int32_t *value, bool useDefault);
VYRA_VIDEO_MASTER_API int VideoConfigInstGetInt32(const char *name, uint32_t instance, int32_t *value);
VYRA_VIDEO_MASTER_API int VideoConfigStringSet(const char *key, const char *text);
/* text: VYRA_OM_CONFIG_VALUE_LEN bytes. */
VYRA_VIDEO_MASTER_API int VideoConfigStringGet(const char *key, char *text);

/* ---- Key parsers (both strings are upper-cased in place) ---------------------------------- */
VYRA_VIDEO_MASTER_API int GetNumAfterKeyName(char *key, char *word, uint32_t *out);
VYRA_VIDEO_MASTER_API int GetKeyNamePrepos(char *key, uint32_t *out);
VYRA_VIDEO_MASTER_API int GetKeyNameInEngNo(char *key, uint32_t *out);
VYRA_VIDEO_MASTER_API int VyraVideoIsPresetCfgItem(const char *key);

/* ---- Change dispatch ------------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API int VyraVideoGetCfgItem(const char *key, VideoCfgItem *out);
VYRA_VIDEO_MASTER_API void VyraVideoCfgCallback(uint32_t msgId, uint32_t reserved1, uint32_t reserved2,
                                                ConfigCollections *list);
VYRA_VIDEO_MASTER_API void VyraVideoCtrlCfgLog(VyraOmConfigItemCollection item);

#ifdef __cplusplus
}
#endif

#endif
