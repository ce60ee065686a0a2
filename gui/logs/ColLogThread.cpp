/*
 * Packs log files into a zip on a worker thread, with a scratch folder as the staging place. run()
 * fixes the order: copies go in first, oversized files are looked for next, then one archive is
 * written and the scratch folder is removed before the finish signal goes out. The two tree walks,
 * copyRecursively() and zipWriter(), call themselves for subfolders and leave links out. run()
 * does not examine the results of its steps, so later steps and the signal follow even when one
 * gives up early. The mode is atomic because another thread may store it; the upload path is a
 * plain string and must be in place before start().
 */
#include "ColLogThread.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CommenMethod.h"
#include "LogFolders.h"
#include "ZipArchiveWriter.h"

ColLogThread::ColLogThread() : QThread(nullptr) {}

// Blocks until a running run() has returned, because destroying a QThread that still runs aborts
// the program. The wait has no time limit, so the caller can be held for the rest of the run.
ColLogThread::~ColLogThread()
{
    if (isRunning()) {
        requestInterruption();
        quit();
        wait();
    }
}

void ColLogThread::run()
{
    const QString tmp = logs::TempFolder();
    // Leftovers of a run that was cut short would otherwise be packed into the new archive.
    if (QFileInfo::exists(tmp)) {
        deleteFileOrFolder(tmp);
    }
    QDir().mkdir(tmp);
    copyRecursively(logs::LogFolder(), tmp, true);
    copyServiceLogs(tmp + QStringLiteral("/log/vyralog/logout"));
    copyDiagnosisResult(tmp + QStringLiteral("/log"));
    QThread::usleep(10);
    dealLargeFiles(tmp);
    QThread::usleep(10);
    // The mode is read only here, after all copying, so a value stored while the copies are being
    // made still decides which archive is written.
    if (m_collectMode.load() == 0) {
        doZip();
    } else {
        doSecondZip();
    }
    QThread::usleep(10);
    deleteFileOrFolder(tmp);
    qInfo() << "finish collect";
    QThread::usleep(10);
    // Emitted on the worker thread, so a receiver living in another thread gets it queued and may
    // still see isRunning() as true when it handles it.
    emit signalCollectFinish();
}

bool ColLogThread::deleteFileOrFolder(const QString &path)
{
    qInfo() << "deleteFileOrFolder level ";
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone; the second test lets
    // such a link be removed too.
    if (!info.exists() && !info.isSymLink()) {
        return false;
    }
    // Permissions do not govern removal here, so nothing is made writable for others first (a
    // file whose removal failed would otherwise stay open to every user).
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
    return true;
}

bool ColLogThread::copyRecursively(const QString &src, const QString &dst, bool overwrite)
{
    const QFileInfo info(src);
    // Must come before the other tests, since isFile() and isDir() answer for the target of a
    // link.
    if (info.isSymLink()) {
        qInfo() << "skip symlink" << src;
        return true;
    }
    if (info.isFile()) {
        // The client's one overwriting copy: a link or file at the target name is removed, never
        // followed, and no mode is changed, in the folder or outside it.
        QString from = src;
        QString folder = dst;
        if (CommenMethod().copyFileFiter(from, folder, overwrite)) {
            // The copy keeps the file's own time: the archive's entries carry it.
            QFile copy(QDir(dst).filePath(info.fileName()));
            // A file has to be open before its time can be set. Append opens it for writing
            // without truncating what was just copied.
            if (copy.open(QIODevice::Append)) {
                (void)copy.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
            }
        }
    } else if (info.isDir()) {
        QString from = QDir::toNativeSeparators(src);
        if (!from.endsWith(QDir::separator())) {
            from += QDir::separator();
        }
        QString to = QDir::toNativeSeparators(dst);
        if (!to.endsWith(QDir::separator())) {
            to += QDir::separator();
        }
        const QStringList entries =
            QDir(src).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &entry : entries) {
            // The source folder's own name becomes a level below dst: copying "/a/log" to "/t"
            // hands each entry on with "/t/log" as its destination, so "/a/log/x/y.log" lands in
            // "/t/log/x/y.log".
            copyRecursively(from + entry, to + info.fileName(), overwrite);
        }
    }
    return true;
}

void ColLogThread::copyServiceLogs(const QString &to)
{
    const QFileInfoList logs =
        QDir(logs::ServiceLogFolder()).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (const QFileInfo &log : logs) {
        if (!log.isSymLink()) {
            copyRecursively(log.filePath(), to, true);
        }
    }
}

void ColLogThread::copyDiagnosisResult(const QString &to)
{
    const QFileInfo result(logs::DiagnosisResultFile());
    // isFile() is also true for a link to a file, so links need their own test.
    if (!result.isFile() || result.isSymLink()) {
        qInfo() << "no diagnosis result file" << result.filePath();
        return;
    }
    copyRecursively(result.filePath(), to, true);
}

bool ColLogThread::dealLargeFiles(QString dir)
{
    qInfo() << "dealLargeFiles level ";
    QDir folder(dir);
    if (!folder.exists()) {
        return false;
    }
    // The list is taken before any file is split, so the parts written during the loop are not
    // visited.
    const QFileInfoList entries = folder.entryInfoList(QDir::NoFilter, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String("..")) {
            continue;
        }
        // The bound is exclusive: a file of exactly 20971520 bytes stays whole.
        if (entry.isFile() && !entry.isSymLink() && entry.size() > kLargeFileSize) {
            dealLargeFileWrite(entry.path() + QStringLiteral("/") + entry.fileName(), entry.suffix());
        }
    }
    return true;
}

// Cuts one file into numbered parts beside it, then removes the original. A file "a.log" of
// 50000000 bytes becomes a_1.log to a_3.log with 15728640 bytes each and a_4.log with the
// remaining 2814080.
bool ColLogThread::dealLargeFileWrite(QString path, QString suffix)
{
    qInfo() << "dealLargeFileWrite level ";
    if (!QFileInfo::exists(path)) {
        return false;
    }
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? path : path.left(dot)) + QStringLiteral("_");
    const QString extension = QStringLiteral(".") + suffix;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        int part = 1;
        while (!file.atEnd()) {
            QByteArray block = file.read(kPartSize);
            // A failed read returns an empty block while atEnd() can stay false, so without this
            // exit the loop might not end.
            if (block.isEmpty()) {
                break;
            }
            dealLargeFileWriteDevides(base + QString::number(part) + extension, block);
            ++part;
        }
        file.close();
    }
    deleteFileOrFolder(path);
    return true;
}

bool ColLogThread::dealLargeFileWriteDevides(QString partPath, QByteArray &data)
{
    qInfo() << "dealLargeFileWriteDevides level ";
    QFile part(partPath);
    if (part.open(QIODevice::WriteOnly | QIODevice::Append)) {
        part.write(data);
        part.close();
    }
    return true;
}

void ColLogThread::doZip()
{
    qInfo() << "Dozip########begin###";
    const QString archives = logs::ArchiveFolder();
    if (!QDir(archives).exists()) {
        QDir().mkdir(archives);
    }
    // The milliseconds in the name keep archives begun within the same second apart.
    const QString path = archives + QStringLiteral("/CorvalinkLog_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH_mm_ss_zzz")) +
                         QStringLiteral(".zip");
    {
        ZipArchiveWriter writer(path);
        zipWriter(&writer, logs::TempFolder(), QString());
    }
    qInfo() << "Dozip########end###";
}

void ColLogThread::doSecondZip()
{
    qInfo() << "doSecondZip########begin###";
    const QString upload = logs::UploadFolder();
    if (!QDir(upload).exists()) {
        QDir().mkpath(upload);
    }
    // Without a target there is nothing to write. run() still cleans up and signals the end.
    if (m_uploadZipPath.isEmpty()) {
        qWarning() << "upload zip path is empty";
        return;
    }
    ZipArchiveWriter writer(m_uploadZipPath);
    zipWriter(&writer, logs::ArchiveFolder(), QString());
}

// Adds the tree below dir to the archive, with prefix as the entry path so far. The first call
// passes an empty prefix, so folder "log" is entered with prefix "log" and its file "x.log" is
// stored as "log/x.log". Folders get no entry of their own, so an empty one leaves no trace.
void ColLogThread::zipWriter(ZipArchiveWriter *writer, QString dir, QString prefix)
{
    qInfo() << "zipWriter level " << prefix;
    if (writer == nullptr) {
        qInfo() << "zipWriter is nullptr ";
        return;
    }
    const QFileInfo dirInfo(dir);
    if (dirInfo.fileName() == QLatin1String(".") || dirInfo.fileName() == QLatin1String("..")) {
        qInfo() << "zipWriter info fileName " << dirInfo.fileName();
        return;
    }
    if (!dirInfo.exists()) {
        qWarning() << "Folder does not exist:" << dir;
        return;
    }
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = prefix.isEmpty() ? entry.fileName() : prefix + QStringLiteral("/") + entry.fileName();
        // Tested before isDir(), which is true for a link to a folder and would lead the walk out
        // of the tree.
        if (entry.isSymLink()) {
            qInfo() << "skip symlink" << entry.filePath();
            continue;
        }
        if (entry.isDir()) {
            zipWriter(writer, entry.filePath(), name);
            continue;
        }
        QFile file(entry.filePath());
        // One unreadable file is left out and the rest of the archive is still made.
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "Failed to open file:" << entry.filePath();
            continue;
        }
        writer->addFileStreamed(name, file, ZipArchiveWriter::kStreamBlock, entry.lastModified());
        file.close();
    }
}
