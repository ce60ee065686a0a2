/*
 * The room device's CA bundle "newCA.tgz": a gzip-compressed tar stream whose regular files are
 * CA certificates. The reader takes only what it needs of each 512-byte header (name, size, type)
 * and hands complete regular files on; the store keeps an entry only when it holds CA
 * certificates, under a name of its own inside the CA folder, never over an existing file.
 */
#ifndef PROJECTION_CLIENT_CA_BUNDLE_H
#define PROJECTION_CLIENT_CA_BUNDLE_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <functional>
#include <string>

#define CA_TAR_BLOCK 512u
#define CA_TAR_NAME_LEN 100u
#define CA_TAR_SIZE_OFFSET 124u
#define CA_TAR_SIZE_DIGITS 11u
#define CA_TAR_TYPE_OFFSET 156u
#define CA_TAR_COPY_PIECE 8192u
/* Limits of what one bundle may bring: an entry's size, the certificate files kept, the headers read. */
#define CA_BUNDLE_ENTRY_MAX (1024u * 1024u)
#define CA_BUNDLE_FILES_MAX 64u
#define CA_BUNDLE_HEADERS_MAX 1024u
#define CA_BUNDLE_PATH_LEN 512u
#define CA_BUNDLE_NAME_LIMIT 508u
#define CA_BUNDLE_TIME_LEN 14u
#define CA_BUNDLE_ARCHIVE_NAME "newCA.tgz"
/* Bounds of the download: the archive's size and the whole transfer's time. */
#define CA_BUNDLE_DOWNLOAD_MAX_KIB 4096u
#define CA_BUNDLE_DOWNLOAD_SECONDS 120u
#define CA_BUNDLE_DIR_MODE 0740
#define CA_BUNDLE_FILE_MODE 0640

/* Where the archive's bytes come from (the gzip file, or memory in the tests and the fuzzer). */
class CaTarSource {
public:
    virtual ~CaTarSource() = default;
    /* Up to n bytes into buf; 0 at the end or on an error. */
    virtual size_t Read(void *buf, size_t n) = 0;
};

/* The size field of a header: up to 11 octal digits, read until the first other character. */
uint64_t CaTarParseSize(const uint8_t *header);

/* A regular file of the archive, read whole. */
using CaTarFileFn = std::function<void(const std::string &name, const std::string &data)>;
/* Walks the archive: regular files up to the size limit go to onFile, everything else is skipped
 * with its padding. Returns the number of headers read (0: the archive is empty). */
uint32_t CaTarForEachFile(CaTarSource &src, const CaTarFileFn &onFile);

/* The entry's file name without folders and without its last extension; false for names that
 * climb out of the archive (absolute, or with a ".." part) or leave nothing to name a file. */
bool CaBundleBaseName(const std::string &entryName, std::string &out);
/* True when data holds one or more PEM certificates, each of them a CA, and nothing else in PEM. */
bool CaBundleIsCaPem(const std::string &data);
/* The time text of a download: local time "YYYYmmddHHMMSS", empty when it cannot be had. */
std::string CaBundleTimeText(time_t now);

/* Unpacks the archive file into caDir: 0 when at least one certificate file was written, else -1. */
int CaBundleUnpack(const char *archivePath, const char *caDir, const std::string &timeText);
/* The same over any source (the tests and the fuzzer). */
int CaBundleUnpackFrom(CaTarSource &src, const char *caDir, const std::string &timeText);

/* ---- Seams for the tests (never exported) ---- */
typedef time_t (*ProjectionClockFunc)(void);
/* Replaces the clock that names the unpacked files (null: the real clock). */
void ProjectionClientCaBundleSeamSetClock(ProjectionClockFunc fn);
/* Replaces the download's size bound (KiB) and total time (seconds); 0 restores each. */
void ProjectionClientCaBundleSeamSetLimits(uint32_t maxKib, uint32_t totalSeconds);

#endif /* PROJECTION_CLIENT_CA_BUNDLE_H */
