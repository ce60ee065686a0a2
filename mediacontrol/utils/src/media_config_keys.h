// The media-control key table: bounds and defaults of the integer settings media control reads.
#ifndef MEDIA_CONFIG_KEYS_H
#define MEDIA_CONFIG_KEYS_H

#include <cstdint>
#include <map>
#include <string>

struct MediaConfigKeyBounds {
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;
};

// The whole table (filled at load, read-only afterwards).
const std::map<std::string, MediaConfigKeyBounds> &MediaConfigKeyTable();

// A decimal text as atoi reads it, held to the int range: a number outside it saturates and
// sets *overflow (the text "4294967301" does not wrap to 5).
int32_t MediaConfigParseInt(const char *text, bool *overflow);

// The value for key: the key's default (with the log line) when the key is in the table and
// value is out of bounds or overflowed, else value.
int32_t MediaConfigApplyBounds(const std::string &key, int32_t value, bool overflow);

// Log records of the configuration access ("ConfigListener", error level).
void MediaConfigLogError(uint32_t line, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
