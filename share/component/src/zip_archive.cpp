#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "ZipArchiveWriter.h"
#include "unzip.h"
#include "zip.h"
#include "zip_extract.h"

ZipArchiveWriter::ZipArchiveWriter(const QString &archive)
{
    handle_ = zipOpen64(QFile::encodeName(archive).constData(), APPEND_STATUS_CREATE);
    if (handle_ == nullptr) {
        ok_ = false;
    }
}

ZipArchiveWriter::~ZipArchiveWriter()
{
    close();
}

bool ZipArchiveWriter::addFile(const QString &name, const QByteArray &data)
{
    if (handle_ == nullptr) {
        ok_ = false;
        return false;
    }
    zip_fileinfo info = {};
    const QByteArray utf8 = name.toUtf8();
    // Bit 11: the entry name is UTF-8.
    int ret = zipOpenNewFileInZip4_64(handle_, utf8.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                      0, 0, 1 << 11, 1);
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

struct UnzCloser {
    void operator()(void *h) const { unzClose(h); }
};

bool IsLinkEntry(const unz_file_info64 &info)
{
    // Made on a Unix system (host 3): the high half of the external attributes is the mode.
    const unsigned host = static_cast<unsigned>(info.version >> 8);
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    return host == 3 && (mode & S_IFMT) == S_IFLNK;
}

bool EntryName(unzFile zf, unz_file_info64 &info, std::string &name)
{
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

bool ExtractCurrent(unzFile zf, const QString &path)
{
    if (unzOpenCurrentFile(zf) != UNZ_OK) {
        return false;
    }
    QFile out(path);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const int n = unzReadCurrentFile(zf, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (ok && out.write(buf.data(), n) != n) {
            ok = false;
        }
    }
    // A CRC mismatch shows here.
    if (unzCloseCurrentFile(zf) != UNZ_OK) {
        ok = false;
    }
    return ok;
}

} // namespace

ZipExtractResult ZipExtractAll(const QString &archive, const QString &target)
{
    std::unique_ptr<void, UnzCloser> zf(unzOpen64(QFile::encodeName(archive).constData()));
    if (!zf) {
        return ZipExtractResult::CannotOpen;
    }
    // First the whole directory: nothing is written from an archive holding one bad entry.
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
        ret = unzGoToNextFile(zf.get());
    }
    if (ret != UNZ_END_OF_LIST_OF_FILE) {
        return ZipExtractResult::Failed;
    }

    const QDir root(target);
    ret = unzGoToFirstFile(zf.get());
    while (ret == UNZ_OK) {
        unz_file_info64 info;
        std::string name;
        if (!EntryName(zf.get(), info, name)) {
            return ZipExtractResult::Failed;
        }
        QString rel = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = root.filePath(rel);
        if (rel.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path)) {
                return ZipExtractResult::Failed;
            }
        } else {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !ExtractCurrent(zf.get(), path)) {
                return ZipExtractResult::Failed;
            }
        }
        ret = unzGoToNextFile(zf.get());
    }
    return ret == UNZ_END_OF_LIST_OF_FILE ? ZipExtractResult::Ok : ZipExtractResult::Failed;
}

} // namespace client
} // namespace vyra
