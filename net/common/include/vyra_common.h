/*
 * String, number, UTF-8/UTF-16, error-number, clock and file helpers of the network and utility
 * libraries. Most functions are the C library's call with a null check in front; where one
 * differs from the plain call its comment says how.
 *
 * Memory returned by KSOP_StrConcat, KSOP_StrDupEx, KSOP_MemTypeMallocS, KXUP_Utf8ToUnicodeW,
 * KXUP_Utf8ToUnicodeA, KXUP_UnicodeToUtf8 and the locale conversions comes from the monitored
 * allocator and is released with KXUP_StrMemFree.
 *
 * Wide text is UTF-16 in 16-bit units, NUL-terminated.
 */
#ifndef VYRA_COMMON_H
#define VYRA_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "libvyra_common_export.h"
#include "vyra_os_file.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Log function registered by the embedding program: receives one finished text. */
typedef void (*VyraCommonLogFunc)(const char *text);
/* The registered log function; null while none is registered. */
VYRA_COMMON_API extern VyraCommonLogFunc g_commonLogFunc;

/* Comparison and search: the C library's results; the character is converted to char first. */
VYRA_COMMON_API int KSOP_StrCmp(const char *a, const char *b);
VYRA_COMMON_API int KSOP_StrNCmp(const char *a, const char *b, size_t count);
VYRA_COMMON_API int KSOP_StriCmp(const char *a, const char *b);
VYRA_COMMON_API int KSOP_StriNCmp(const char *a, const char *b, size_t count);
VYRA_COMMON_API char *KSOP_StrStr(const char *text, const char *pattern);
VYRA_COMMON_API char *KSOP_StrChr(const char *text, int c);
VYRA_COMMON_API char *KSOP_StrrChr(const char *text, int c);
VYRA_COMMON_API int KSOP_MemCmp(const void *a, const void *b, size_t length);
/* Position kept in *context, as strtok_s. */
VYRA_COMMON_API char *KSOP_StrTok_S(char *text, const char *delimiters, char **context);

/* In-place case conversion of ASCII letters; the text, or null for null. */
VYRA_COMMON_API char *KSOP_StrToUper(char *text);
VYRA_COMMON_API char *KSOP_StrToLower(char *text);
VYRA_COMMON_API char KSOP_CharToLower(char c);
VYRA_COMMON_API char KSOP_CharToUpper(char c);

/* first and every further text up to the first null or empty one, in one new text; null when
 * first is null or memory is short. The list must end with a null pointer. */
VYRA_COMMON_API char *KSOP_StrConcat(const char *first, ...);
/* A new copy; null text gives a new empty text; null when memory is short. */
VYRA_COMMON_API char *KSOP_StrDupEx(const char *text);
/* size bytes of the given memory type, every byte set to fill; null when memory is short. */
VYRA_COMMON_API void *KSOP_MemTypeMallocS(size_t size, uint8_t fill, uint32_t memType);

/* strtol in base 0 into *value: 0 when at least one character was read and the value lies
 * within 32 bits; otherwise 1 and *value is left as it was (errno is set to 0). */
VYRA_COMMON_API int KSOP_StrToInt32(const char *text, int32_t *value);
/* The decimal value as atoi reads it; 0 for null and for a value beyond the range of int. */
VYRA_COMMON_API int KSOP_StrToInt(const char *text);
VYRA_COMMON_API long KSOP_Strtol(const char *text, char **end, int base);
VYRA_COMMON_API unsigned long KSOP_Strtoul(const char *text, char **end, int base);
/* atof narrowed to single precision; 0 for null and for a finite value beyond float's range. */
VYRA_COMMON_API float KSOP_StrToFloat(const char *text);
/* Buffer of KSOP_IntToStr and KSOP_FloatToStr: 10 characters and the terminator. */
#define KSOP_NUM_TEXT_SIZE 11
/* value as "%d" into buffer (KSOP_NUM_TEXT_SIZE bytes); null when it needs more than 10
 * characters or buffer is null. */
VYRA_COMMON_API char *KSOP_IntToStr(int32_t value, char *buffer);
/* value as "%f"; null when it needs more than 10 characters. */
VYRA_COMMON_API char *KSOP_FloatToStr(float value, char *buffer);
/* value unsigned in octal (base 8), lowercase hexadecimal (16) or decimal (any other base)
 * into at most min(size, 12) - 1 characters: their count, or -1 (size 0, no room). */
VYRA_COMMON_API int KSOP_Ultostr(char *buffer, uint32_t size, uint32_t value, int base);

/* UTF-8 -> UTF-16; invalid sequences become U+FFFD; an empty text gives an empty result.
 * Null for null text or short memory. */
VYRA_COMMON_API uint16_t *KXUP_Utf8ToUnicodeW(const char *text);
/* The same result as KXUP_Utf8ToUnicodeW in a separate allocation, typed as bytes. */
VYRA_COMMON_API char *KXUP_Utf8ToUnicodeA(const char *text);
/* UTF-16 -> UTF-8 (unpaired surrogates become U+FFFD); null for null text or short memory. */
VYRA_COMMON_API char *KXUP_UnicodeToUtf8(const uint16_t *text);
/* The locale's encoding on this system is UTF-8: the conversions from and to it are copies
 * (to and from UTF-16: the two conversions above). */
VYRA_COMMON_API char *KXUP_Utf8ToLocale(const char *text);
VYRA_COMMON_API char *KXUP_LocaleToUtf8(const char *text);
VYRA_COMMON_API char *KXUP_UnicodeToLocale(const uint16_t *text);
VYRA_COMMON_API uint16_t *KXUP_LocaleToUnicodeW(const char *text);
VYRA_COMMON_API void KXUP_StrMemFree(void *memory);
/* Cuts buffer so that it ends within length bytes without a split character: walks the
 * characters by their lead bytes and writes a NUL at the start of the last one walked
 * (the last character is always lost). 1; 0 when a zero byte is met as a lead byte.
 * Null buffer or length 0: 1, nothing changed; negative length: NUL at the start, 1. */
VYRA_COMMON_API int KXUP_Utf8Check(char *buffer, int32_t length);
/* Byte count (1..6) of the first character with its code point in *codePoint, unvalidated;
 * 0 for a null pointer. */
VYRA_COMMON_API int utf8_to_unicode(const char *text, uint32_t *codePoint);
/* Display width: 1 per byte below 0x80 and per two-byte character, 2 per three- and
 * four-byte character, 1 per other byte; 0 for null. */
VYRA_COMMON_API int get_unicode_strlen(const char *text);

/* Error numbers. The socket error is the C error number on this system. */
VYRA_COMMON_API int KSOP_GetLastErr(void);
VYRA_COMMON_API void KSOP_SetLastErr(int number);
VYRA_COMMON_API int KSOP_GetLastSocketErr(void);
/* The text of number into buffer: 0, or an error number (EINVAL for a null buffer or size 0,
 * ERANGE when cut). */
VYRA_COMMON_API int KSOP_StrError_S(char *buffer, size_t size, int number);

/* Clocks. */
VYRA_COMMON_API uint64_t KSOP_GetSystemTime(void);   /* ms since 1970-01-01 UTC */
VYRA_COMMON_API uint32_t KSOP_GetSysTimeSec(void);   /* s since 1970-01-01 UTC */
/* ms since the system started, 32 bits: wraps after about 49.7 days, so callers compare with
 * unsigned differences. */
VYRA_COMMON_API uint32_t KSOP_GetSysRunTime(void);
VYRA_COMMON_API uint32_t KSOP_GetSysRunTimeSec(void);
/* UTC broken-down time of *seconds: 0, the C error number, or -1 for a null pointer. */
VYRA_COMMON_API int KSOP_GmTime_S(struct tm *out, const int32_t *seconds);

/* Files and directories: a null file or text gives the listed result without a system call. */
VYRA_COMMON_API FILE *KSOP_Fopen(const char *name, const char *mode);
VYRA_COMMON_API int KSOP_Fclose(FILE *file);                          /* null: -1 */
VYRA_COMMON_API int KSOP_Fseek(FILE *file, long offset, int origin);  /* null: -1 */
VYRA_COMMON_API long KSOP_Ftell(FILE *file);                          /* null: -1 */
VYRA_COMMON_API char *KSOP_Fgets(char *buffer, int size, FILE *file); /* null: null */
VYRA_COMMON_API int KSOP_Fputs(const char *text, FILE *file);         /* null: -1 */
VYRA_COMMON_API size_t KSOP_Fread(void *buffer, size_t size, size_t count, FILE *file);       /* 0 */
VYRA_COMMON_API size_t KSOP_Fwrite(const void *data, size_t size, size_t count, FILE *file);  /* 0 */
VYRA_COMMON_API int KSOP_Fflush(FILE *file);                          /* null: -1 */
VYRA_COMMON_API int KSOP_Feof(FILE *file);                            /* null: -1 */
VYRA_COMMON_API int KSOP_Fcntl(int fd, int command, ...);             /* does nothing: 0 */
VYRA_COMMON_API int KSOP_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Removes the file: 0; -1 for a null or empty path or a failed removal (errno kept);
 * 1 when the path is not UTF-8 text. */
VYRA_COMMON_API int KSOP_Remove(const char *path);
VYRA_COMMON_API OsDir *KSOP_OpenDir(const char *path);
VYRA_COMMON_API OsDirent *KSOP_ReadDir(OsDir *dir);
/* The next entry into *entry (its name valid until the next read or the close): 0, or -1 at
 * the end or for a null argument. */
VYRA_COMMON_API int KSOP_ReadDir_S(OsDir *dir, OsDirent *entry);
VYRA_COMMON_API int KSOP_CloseDir(OsDir *dir);

/* Registers the log function (null unregisters) and returns it. */
VYRA_COMMON_API VyraCommonLogFunc VYRA_CommonRegisterLog(VyraCommonLogFunc func);
/* Formats at most 511 characters and hands them to the registered function, if any. */
VYRA_COMMON_API void CommonBlankPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif /* VYRA_COMMON_H */
