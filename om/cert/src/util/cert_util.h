/*
 * Plain helpers of the certificate service: file names, writing and reading with fixed rules,
 * folder listing, text trimming and number parsing, digests, folders, copies and the backup
 * mirror of the store. They keep no state and run on the caller's thread.
 */
#ifndef CERT_UTIL_H
#define CERT_UTIL_H

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

namespace cert {

/* The one separator of every joined path. */
constexpr char kPathSeparator = '/';
/* Modes files may be written with: private files, and public certificates. */
constexpr uint32_t kModePrivate = 0600u;
constexpr uint32_t kModePublic = 0644u;
/* Candidates of generateFileName. */
constexpr uint32_t kFileNameTries = 30u;
constexpr size_t kPathMax = 512u;
/* Result of CertListFilesByExt for an empty folder path. */
constexpr uint32_t kListEmptyDir = 9u;

/* The part after the last separator (log lines name only this). */
std::string BaseName(const std::string &path);

bool CertFileExists(const std::string &path);
uint32_t generateFileName(const std::string &folder, const std::string &prefix, const std::string &ext,
                          std::string *out);
uint32_t CertBuildFileName(uint32_t n, const std::string &ext, const std::string &base, std::string *out);
uint32_t CertWriteString(const std::string &path, const std::string &text, uint32_t mode);
/* Written to a temporary name in the same folder, flushed, renamed over the path, the folder
 * flushed: a reader sees the old or the new content, never a part. */
uint32_t WriteBufToFile(const std::string &path, const uint8_t *data, size_t len, uint32_t mode);
uint32_t CertReadFile(const std::string &path, std::string *out);
uint32_t CertReadFileToBuf(const std::string &path, uint8_t *buf, uint32_t *outLen, uint32_t maxLen);
uint32_t CertReadFileQuiet(const std::string &path, std::string *out);
uint64_t CertGetFileSize(const std::string &path);
/* For key files: the read buffer is wiped before it is freed. */
uint32_t CertReadFileBytes(const std::string &path, std::string *out);
/* Whether path is a symbolic link (logged with what when it is): imports take no links. */
bool CertIsLink(const std::string &path, const char *what);
uint32_t CertIsDirectory(const std::string &path, bool *isDir);
/* Never changes the working directory of the process. */
uint32_t CertListFilesByExt(const std::string &folder, const std::string &ext, std::vector<std::string> *out);

bool CertEndsWithIgnoreCase(const std::string &name, const std::string &ext);
std::string CertToLower(const std::string &text);
std::string CertTrimSpaces(const std::string &text);
void TrimHead(std::string *text, const std::string &prefix);
uint32_t CertParseNumberSet(const std::string &text, std::set<uint32_t> *out, const char *delims, int base);
std::string CertJoinHexNumbers(const std::set<uint32_t> &numbers, const std::string &sep);
uint32_t CertStrToU32InRange(const char *text, uint32_t *value, uint32_t min, uint32_t max);
uint32_t CertMapOverdueState(uint32_t state);

/* Digest texts: 64 lower-case hexadecimal digits of SHA-256. */
uint32_t GenBufHash(const uint8_t *buf, size_t len, std::string *out);
uint32_t GenFileHash(const std::string &path, std::string *out);
bool CheckFileHash(const std::string &path, const std::string &expected);
uint32_t MultiCreateDir(const std::string &path, uint32_t mode);
uint32_t CertCopyFile(const std::string &src, const std::string &dst);

/* The store folder, the backup folder (with its trailing separator); empty without a root. */
std::string CertStoreDir();
std::string CertBackupDir();
std::string GetBackupPath(const std::string &path);
uint32_t BackupCertFile(const std::string &path);
uint32_t RemoveBackupCertFile(const std::string &path);

/* What flushes a written file and its folder (fsync); tests count the calls. Returns the
 * previous one; null restores fsync. */
using CertSyncFunc = int (*)(int fd);
CertSyncFunc CertSetSyncSeam(CertSyncFunc sync);

}  // namespace cert

#endif
