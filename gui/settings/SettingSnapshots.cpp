/*
 * Stores screen thumbnails as PNG files in the user folder and loads them back as pixmaps. Saving
 * checks the raw pixels against the size limits, encodes them into a temporary file and renames it
 * over the final name, so a reader meets the old picture or a complete new one. Reading accepts
 * only a regular file of limited size and can delete it afterwards. The two sides share nothing
 * but the file, whose name both take from SettingSnapshotPath.
 */
#include "SettingSnapshots.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClientPaths.h"

namespace vyra::client {

namespace {

// At these limits a row is 15360 bytes, so the int casts in SaveSettingSnapshot cannot overflow.
constexpr uint32_t kMaxWidth = 3840;
constexpr uint32_t kMaxHeight = 2160;
// A PNG of the largest snapshot stays far below this.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;

QByteArray ReadRegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the S_ISREG test then
    // rejects it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        qInfo() << "snapshot not readable:" << path << std::strerror(errno);
        return QByteArray();
    }
    QByteArray bytes;
    struct stat st;
    // Checks the opened descriptor, not the path, so the file tested is the file read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFileBytes) {
        bytes.resize(static_cast<int>(st.st_size));
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += n;
        }
        // Drops the unfilled tail if the file shrank or a read failed.
        bytes.truncate(static_cast<int>(got));
    } else {
        qWarning() << "snapshot is not a regular file of a usable size:" << path;
    }
    ::close(fd);
    return bytes;
}

}  // namespace

QString SettingSnapshotFolder() { return ClientPathsGet().userDir; }

QString SettingSnapshotPath(device::vyra::ShareAppScreenType type)
{
    // SHARE_SCREEN_1 also maps to the second name.
    return SettingSnapshotFolder() + (type == device::vyra::SHARE_SCREEN_0 ? QStringLiteral("setting-primary.png")
                                                                            : QStringLiteral("setting-extend.png"));
}

bool SaveSettingSnapshot(device::vyra::ShareAppScreenType type, const uint8_t *data, size_t dataLen, uint32_t width,
                         uint32_t height)
{
    // Dividing avoids an overflowing product: 384 × 216 needs 331776 bytes, and one byte less
    // gives 215 rows and is refused.
    if (data == nullptr || width == 0 || height == 0 || width > kMaxWidth || height > kMaxHeight ||
        dataLen / 4u / width < height) {
        qWarning() << "snapshot refused: size" << width << "x" << height << "with" << dataLen << "bytes";
        return false;
    }
    // The image borrows the caller's buffer without copying, so data must stay valid until the
    // save ends.
    const QImage view(data, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4u),
                      QImage::Format_ARGB32);
    const QString path = SettingSnapshotPath(type);
    if (!ClientPathsMakeDir(SettingSnapshotFolder())) {
        qWarning() << "snapshot folder cannot be made:" << SettingSnapshotFolder();
        return false;
    }
    // Written to a fresh file beside the target and renamed over it: a link planted at the name
    // is replaced, never written through.
    QTemporaryFile file(SettingSnapshotFolder() + QStringLiteral("setting-snapshot-XXXXXX.part"));
    if (!file.open()) {
        qWarning() << "snapshot cannot be written:" << path << file.errorString();
        return false;
    }
    // The flush has to precede the rename, or the final name could show a partial file.
    if (!view.save(&file, "PNG") || !file.flush()) {
        qWarning() << "snapshot cannot be written:" << path << file.errorString();
        return false;
    }
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning() << "snapshot cannot be written:" << path << std::strerror(errno);
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

QPixmap ReadSettingSnapshot(device::vyra::ShareAppScreenType type, bool remove)
{
    const QString path = SettingSnapshotPath(type);
    const QByteArray bytes = ReadRegularFile(path);
    // Runs even after a failed read, so a bad file is not met again.
    if (remove) {
        // Removes a link itself, never what it points to.
        (void)::unlink(QFile::encodeName(path).constData());
    }
    QPixmap picture;
    if (!bytes.isEmpty() && !picture.loadFromData(bytes, "PNG")) {
        qWarning() << "snapshot is not a picture:" << path;
    }
    return picture;
}

}  // namespace vyra::client
