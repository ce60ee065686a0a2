/*
 * Writes zip archives with minizip and unpacks them below a folder. A ZipArchiveWriter opens its
 * handle when built, an add opens, fills and closes one entry, and close() finishes the archive
 * and tells whether the steps so far went well, since a failure stays in ok_. ZipExtractAll walks
 * the archive's directory twice: once to check names, link entries and declared sizes, then to
 * write, counting the bytes really unpacked against the same limit. ArchiveOutputPath only joins
 * text, so a name has to pass ZipEntryNameSafe before it gets there.
 */
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ZipArchiveWriter.h"
#include "unzip.h"
#include "zip.h"
#include "zip_extract.h"

namespace {

// Starts a deflated entry (zip64 when needed) dated modified, or now; bit 11: the entry name is
// UTF-8. An entry without a date would read as day 0 of January 1980.
int OpenEntry(void *handle, const QString &name, const QDateTime &modified)
{
    zip_fileinfo info = {};
    QDateTime local = (modified.isValid() ? modified : QDateTime::currentDateTime()).toLocalTime();
    // A zip date counts its years from 1980, so an earlier one cannot be stored: a file dated 1970
    // is entered as 1 January 1980, 00:00.
    if (local.date().year() < 1980) {
        local = QDateTime(QDate(1980, 1, 1), QTime(0, 0)); // the earliest a zip date can say
    }
    info.tmz_date.tm_sec = static_cast<unsigned>(local.time().second());
    info.tmz_date.tm_min = static_cast<unsigned>(local.time().minute());
    info.tmz_date.tm_hour = static_cast<unsigned>(local.time().hour());
    info.tmz_date.tm_mday = static_cast<unsigned>(local.date().day());
    // zip_fileinfo wants months from 0 while Qt counts them from 1; the year goes in whole, as
    // minizip takes the 1980 off itself.
    info.tmz_date.tm_mon = static_cast<unsigned>(local.date().month() - 1);
    info.tmz_date.tm_year = static_cast<unsigned>(local.date().year());
    const QByteArray utf8 = name.toUtf8();
    // Negative window bits make zlib write a bare deflate stream without its own header, which is
    // what a zip entry holds.
    return zipOpenNewFileInZip4_64(handle, utf8.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   0, 1 << 11, 1);
}

} // namespace

ZipArchiveWriter::ZipArchiveWriter(const QString &archive)
{
    handle_ = zipOpen64(QFile::encodeName(archive).constData(), APPEND_STATUS_CREATE);
    if (handle_ == nullptr) {
        ok_ = false;
    }
}

ZipArchiveWriter::~ZipArchiveWriter()
{
    // The result is lost here, so a caller who needs to know whether the archive is whole calls
    // close() first.
    close();
}

bool ZipArchiveWriter::addFile(const QString &name, const QByteArray &data, const QDateTime &modified)
{
    if (handle_ == nullptr) {
        ok_ = false;
        return false;
    }
    int ret = OpenEntry(handle_, name, modified);
    // Empty data skips the write but still leaves an entry of length 0.
    if (ret == ZIP_OK && !data.isEmpty()) {
        ret = zipWriteInFileInZip(handle_, data.constData(), static_cast<unsigned>(data.size()));
    }
    const int closeRet = zipCloseFileInZip(handle_);
    if (ret != ZIP_OK || closeRet != ZIP_OK) {
        ok_ = false;
        return false;
    }
    return true;
}

// Copies source block by block, so the data need not fit in memory as a whole. source must be open
// for reading; a read of 0 ends the entry, and a read error fails the call after the entry is
// closed.
bool ZipArchiveWriter::addFileStreamed(const QString &name, QIODevice &source, qint64 blockSize,
                                       const QDateTime &modified)
{
    if (handle_ == nullptr || blockSize <= 0) {
        ok_ = false;
        return false;
    }
    int ret = OpenEntry(handle_, name, modified);
    bool readOk = true;
    if (ret == ZIP_OK) {
        // QByteArray sizes are int, so a block is capped at 1 GiB: a blockSize of 5 GiB becomes
        // 1073741824 bytes.
        QByteArray block(static_cast<int>(qMin<qint64>(blockSize, 1 << 30)), Qt::Uninitialized);
        for (;;) {
            const qint64 n = source.read(block.data(), block.size());
            if (n < 0) {
                readOk = false;
                break;
            }
            if (n == 0) {
                break;
            }
            ret = zipWriteInFileInZip(handle_, block.constData(), static_cast<unsigned>(n));
            if (ret != ZIP_OK) {
                break;
            }
        }
    }
    // Closing writes out the last compressed bytes and the entry's CRC, so its result counts as
    // much as that of the writes.
    const int closeRet = zipCloseFileInZip(handle_);
    if (ret != ZIP_OK || closeRet != ZIP_OK || !readOk) {
        ok_ = false;
        return false;
    }
    return true;
}

// May be called again: the handle is cleared the first time, so zipClose runs once and the
// destructor adds nothing. A cleared handle also makes later adds fail. One failed entry keeps the
// result false even when zipClose succeeds.
bool ZipArchiveWriter::close()
{
    if (handle_ != nullptr) {
        if (zipClose(handle_, nullptr) != ZIP_OK) {
            ok_ = false;
        }
        handle_ = nullptr;
    }
    return ok_;
}

namespace vyra {
namespace client {

bool ZipEntryNameSafe(const std::string &name)
{
    if (name.empty() || name.find('\0') != std::string::npos) {
        return false;
    }
    if (name[0] == '/' || name[0] == '\\') {
        return false;
    }
    if (name.size() >= 2 && name[1] == ':') { // a drive letter
        return false;
    }
    if (name[0] == ':') { // the toolkit's resource paths, resolved against the current folder
        return false;
    }
    // Whole components are compared, so "a/../b" is refused (its parts are "a" at 0 to 1, then
    // ".." at 2 to 4) while "a..b" passes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

namespace {

std::atomic<qint64> g_archiveMaxBytes{kArchiveMaxBytes};

} // namespace

qint64 ArchiveMaxBytes()
{
    // Relaxed order is enough: the limit is a lone number that guards no other data.
    return g_archiveMaxBytes.load(std::memory_order_relaxed);
}

void SetArchiveMaxBytesForTest(qint64 bytes)
{
    // A test can only lower the limit: 1000 is taken as it is, while 0, a negative number or
    // anything from 268435456 up puts the normal one back.
    g_archiveMaxBytes.store(bytes > 0 && bytes < kArchiveMaxBytes ? bytes : kArchiveMaxBytes,
                            std::memory_order_relaxed);
}

QString ArchiveOutputPath(const QString &target, const std::string &name)
{
    // With the current folder /home/u, target "out" and name "a\b.txt" give /home/u/out/a/b.txt.
    QString root = target;
    if (!root.startsWith(QLatin1Char('/'))) {
        root = QDir::currentPath() + QLatin1Char('/') + root;
    }
    if (!root.endsWith(QLatin1Char('/'))) {
        root += QLatin1Char('/');
    }
    QString rel = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return root + rel;
}

namespace {

// unzFile is a plain void pointer, so the unique_ptr needs this to close the archive whichever way
// ZipExtractAll returns.
struct UnzCloser {
    void operator()(void *h) const { unzClose(h); }
};

bool IsLinkEntry(const unz_file_info64 &info)
{
    // Made on a Unix system (host 3): the high half of the external attributes is the mode.
    const unsigned host = static_cast<unsigned>(info.version >> 8);
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    // Other hosts give those bits another meaning, so the mode counts only with host 3. A mode of
    // 0120777 masked with S_IFMT leaves 0120000, a symbolic link.
    return host == 3 && (mode & S_IFMT) == S_IFLNK;
}

bool EntryName(unzFile zf, unz_file_info64 &info, std::string &name)
{
    // Asked twice: first for the length, then for the bytes. name keeps the length the archive
    // gives, so a NUL inside it stays in view for ZipEntryNameSafe.
    if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    name.assign(info.size_filename, '\0');
    if (info.size_filename > 0 &&
        unzGetCurrentFileInfo64(zf, &info, &name[0], static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
        return false;
    }
    return true;
}

// Writes the current entry to path; budget is what the archive may still write, and shrinks.
ZipExtractResult ExtractCurrent(unzFile zf, const QString &path, qint64 &budget)
{
    if (unzOpenCurrentFile(zf) != UNZ_OK) {
        return ZipExtractResult::Failed;
    }
    QFile out(path);
    // When the file cannot be created the loop is skipped, but the entry opened above is still
    // closed below.
    ZipExtractResult r = out.open(QIODevice::WriteOnly | QIODevice::Truncate) ? ZipExtractResult::Ok
                                                                               : ZipExtractResult::Failed;
    std::vector<char> buf(64 * 1024);
    while (r == ZipExtractResult::Ok) {
        const int n = unzReadCurrentFile(zf, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
            r = ZipExtractResult::Failed;
            break;
        }
        if (n == 0) {
            break;
        }
        // The sizes in the directory are the archive's word only: the data itself is counted.
        if (n > budget) {
            qWarning() << "zip entry unpacks past the limit:" << path;
            r = ZipExtractResult::TooLarge;
            break;
        }
        // The budget runs on across entries: with 256 MiB, eight files of 30 MiB fit and the ninth
        // is stopped on its way.
        budget -= n;
        if (out.write(buf.data(), n) != n) {
            r = ZipExtractResult::Failed;
        }
    }
    // A CRC mismatch shows here.
    if (unzCloseCurrentFile(zf) != UNZ_OK && r == ZipExtractResult::Ok) {
        r = ZipExtractResult::Failed;
    }
    return r;
}

} // namespace

ZipExtractResult ZipExtractAll(const QString &archive, const QString &target)
{
    std::unique_ptr<void, UnzCloser> zf(unzOpen64(QFile::encodeName(archive).constData()));
    if (!zf) {
        return ZipExtractResult::CannotOpen;
    }
    // First the whole directory: nothing is written from an archive holding one bad entry.
    const qint64 limit = ArchiveMaxBytes();
    qint64 declared = 0;
    int ret = unzGoToFirstFile(zf.get());
    while (ret == UNZ_OK) {
        unz_file_info64 info;
        std::string name;
        if (!EntryName(zf.get(), info, name)) {
            return ZipExtractResult::Failed;
        }
        if (!ZipEntryNameSafe(name) || IsLinkEntry(info)) {
            qWarning() << "zip entry refused:" << QString::fromUtf8(name.data(), static_cast<int>(name.size()));
            return ZipExtractResult::UnsafeEntry;
        }
        // declared never passes limit, so the difference is not negative and the cast keeps its
        // value. Comparing with what is left, instead of adding first, cannot overflow on a huge
        // declared size. With 200 MiB of 256 declared, a 60 MiB entry is refused.
        if (info.uncompressed_size > static_cast<ZPOS64_T>(limit - declared)) {
            qWarning() << "zip archive unpacks past the limit";
            return ZipExtractResult::TooLarge;
        }
        declared += static_cast<qint64>(info.uncompressed_size);
        ret = unzGoToNextFile(zf.get());
    }
    // Only the end of the list shows that the whole directory was checked; another code ends here,
    // with nothing written yet.
    if (ret != UNZ_END_OF_LIST_OF_FILE) {
        return ZipExtractResult::Failed;
    }

    qint64 budget = limit;
    ret = unzGoToFirstFile(zf.get());
    while (ret == UNZ_OK) {
        unz_file_info64 info;
        std::string name;
        if (!EntryName(zf.get(), info, name)) {
            return ZipExtractResult::Failed;
        }
        const QString path = ArchiveOutputPath(target, name);
        // A trailing separator marks a folder entry, also one stored as a backslash, since
        // ArchiveOutputPath has already turned it into "/".
        if (path.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path)) {
                return ZipExtractResult::Failed;
            }
        } else {
            // An archive need not list its folders, nor list them before their files, so the
            // parent is made for each file.
            if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
                return ZipExtractResult::Failed;
            }
            const ZipExtractResult written = ExtractCurrent(zf.get(), path, budget);
            if (written != ZipExtractResult::Ok) {
                return written;
            }
        }
        ret = unzGoToNextFile(zf.get());
    }
    return ret == UNZ_END_OF_LIST_OF_FILE ? ZipExtractResult::Ok : ZipExtractResult::Failed;
}

} // namespace client
} // namespace vyra
