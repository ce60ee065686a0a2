/*
 * Small text, number and file utilities of the configuration service.
 *
 * Free functions on the caller's thread, without state; failures are reported by the result
 * and logged at level 1. Paths use '/' as the directory separator.
 *
 * Files that the service writes go through a temporary file in the same directory, are
 * flushed to disk and then renamed over the target, so a reader sees the old or the new
 * content, never a torn one; such files and the directories made for them are private to
 * the user (0600 / 0700).
 */
#ifndef VYRA_CONFIG_COMMON_H
#define VYRA_CONFIG_COMMON_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vyra_config_common {

/* Mode of directories that the service creates. */
constexpr unsigned kDirMode = 0700;
/* Mode of files that the service writes. */
constexpr unsigned kFileMode = 0600;

std::string TrimSpaces(std::string text);
std::string ToUpperCopy(const std::string &text);
const char *BoolToText(int flag);
bool StartsWithNoCase(const std::string &text, const std::string &prefix);
bool EndsWithNoCase(const std::string &text, const std::string &suffix);
void SplitString(const std::string &text, const std::string &delimiters, std::vector<std::string> &out);

/* Strict decimal conversion to a signed 32-bit integer. After a failure the output may hold
 * a partial result and must not be used. */
bool String2Int(const std::string &text, int32_t &out);
bool IsInt32Text(const std::string &text);
bool StringsToInts(const std::vector<std::string> &texts, std::vector<int32_t> &out);

bool FileExists(const std::string &path);
bool RemoveFile(const std::string &path);
/* True only when every byte reached the destination and the destination was replaced. A
 * missing source creates nothing. */
bool CopyFile(const char *source, const char *destination);
bool MakeParentDirs(const std::string &path);
/* True only when the whole text was written and the file replaced. */
bool WriteTextFile(const std::string &path, const std::string &text);
std::string ReadTextFile(const std::string &path);
bool ReadKeyValueFile(const std::string &path, std::map<std::string, std::string> &out);
/* Entries whose key holds a comma, CR or LF, or whose value holds CR or LF, would forge other
 * entries on reading: they are logged and left out, and the result is false. */
bool WriteKeyValueFile(const std::string &path, const std::map<std::string, std::string> &entries);
void FsyncFile(const std::string &path);
/* Whole file plus a NUL, from the monitored allocator (free with OSMemTypeFreeMon, type 0);
 * null on failure. */
char *ReadWholeFile(const char *path);

/* Writes data to path through a temporary file in the same directory (mode 0600), fsync
 * and rename. The parent directory must exist. */
bool WriteFileAtomically(const std::string &path, const void *data, size_t len);

} // namespace vyra_config_common

#endif /* VYRA_CONFIG_COMMON_H */
