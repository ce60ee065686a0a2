/* Names of the audio enumerations shared by the HAL configuration files, the engine and the
 * debug reports. Name to number: exact, case-sensitive; a null or unknown name gives the table's
 * last value (its _BUTT member). Number to name: kAudUnknowName ("unknow") for a negative value
 * or one past the last; null for a value without a name. */
#ifndef AUD_HAL_NAMES_H
#define AUD_HAL_NAMES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define kAudUnknowName "unknow"

/* Debug reports print output-port names without "AUDIO_" and output-equipment names without
 * "AUD_OUTPUT_E_"; these give the rest, or the whole name when it is shorter than the prefix. */
const char *AudsOutPortShortName(const char *name);
const char *AudsOutputEquipShortName(const char *name);

uint32_t AudsGetPortTypeEnum(const char *name);
const char *AudsGetPortTypeEnumName(int32_t value);
uint32_t AudsGetPcmInIdEnum(const char *name);
const char *AudsGetPcmInEnumName(int32_t value);
uint32_t AudsGetPcmOutIdEnum(const char *name);
const char *AudsGetPcmOutEnumName(int32_t value);
uint32_t AudsGetInputEquipEnum(const char *name);
const char *AudsGetInputEquipEnumName(int32_t value);
uint32_t AudsGetOutputEquipEnum(const char *name);
const char *AudsGetOutputEquipEnumName(int32_t value);
uint32_t AudsGetInputDevEnum(const char *name);
const char *AudsGetInputDevEnumName(int32_t value);
uint32_t AudsGetOutputDevEnum(const char *name);
const char *AudsGetOutputDevEnumName(int32_t value);
uint32_t AudsGetInPortEnum(const char *name);
const char *AudsGetInPortName(int32_t value);
uint32_t AudsGetOutPortEnum(const char *name);
const char *AudsGetOutPortName(int32_t value);
uint32_t AudsGetAoOutputTypeEnum(const char *name);
const char *AudsGetAoOutputTypeName(int32_t value);
uint32_t AudsGetInDataTypeEnum(const char *name);
const char *AudsGetInDataTypeName(int32_t value);
uint32_t AudsGetAndroidUpStreamPortEnum(const char *name);
const char *AudsGetAndroidUpStreamPortName(int32_t value);
#ifdef __cplusplus
}
#endif

#endif
