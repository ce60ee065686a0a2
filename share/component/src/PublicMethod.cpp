#include "PublicMethod.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "commen_method_internal.h"
#include "public_method_internal.h"
#include "zip_extract.h"

using namespace device::vyra;

namespace vyra {
namespace client {

namespace {
std::atomic<int> g_processWaitMs{30000};
} // namespace

void SetProcessWaitForTest(int ms)
{
    g_processWaitMs.store(ms);
}

QString FormatDateQt(QString format, const QDate &date)
{
    return format.arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString FormatTimeQt(QString format, const QTime &time, bool withMs)
{
    QString text = format.arg(time.hour(), 2, 10, QLatin1Char('0'))
                       .arg(time.minute(), 2, 10, QLatin1Char('0'))
                       .arg(time.second(), 2, 10, QLatin1Char('0'));
    if (withMs) {
        text = text.arg(time.msec(), 3, 10, QLatin1Char('0'));
    }
    return text;
}

} // namespace client
} // namespace vyra

using namespace vyra::client;

namespace {

QString NativeFolder(const QString &path)
{
    QString d = QDir::toNativeSeparators(path);
    if (!d.endsWith(QDir::separator())) {
        d += QDir::separator();
    }
    return d;
}

bool StartProcess(QProcess &p, const QString &program, const QStringList &arguments)
{
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(program, arguments, QIODevice::ReadWrite);
    if (!p.waitForStarted(g_processWaitMs.load())) {
        qWarning() << "Failed to start process:" << p.errorString();
        return false;
    }
    return true;
}

void WarnCrashed(QProcess &p)
{
    qWarning() << "Failed to start process error code: " << p.exitCode() << ", details: " << p.errorString();
}

// Complete lines of buf go to lines; a line still being written stays in buf.
void TakeLines(QByteArray &buf, QStringList &lines, bool last)
{
    int start = 0;
    for (int nl = buf.indexOf('\n'); nl >= 0; nl = buf.indexOf('\n', start)) {
        QByteArray line = buf.mid(start, nl - start);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        lines << QString::fromLocal8Bit(line);
        start = nl + 1;
    }
    buf.remove(0, start);
    if (last && !buf.isEmpty()) {
        lines << QString::fromLocal8Bit(buf);
        buf.clear();
    }
}

} // namespace

QString PublicMethod::GetCurrentDateQt(QString format)
{
    return FormatDateQt(format, QDate::currentDate());
}

QString PublicMethod::GetCurrentTimeQt(QString format, bool withMs)
{
    return FormatTimeQt(format, QTime::currentTime(), withMs);
}

void PublicMethod::CovertPathToStdStyle(QString &path)
{
    if (!path.endsWith(QDir::separator())) {
        path += QDir::separator();
    }
}

bool PublicMethod::copyFilesToPath(const QString &source, const QString &target, const QStringList &suffixes,
                                   int levels, bool overwrite)
{
    if (levels < 1) {
        qInfo() << " Over Levels ";
        return false;
    }
    const QFileInfo info(source);
    if (info.isFile() || info.isSymLink()) {
        const QString folder = NativeFolder(target);
        if (!QDir(folder).exists()) {
            QDir().mkpath(folder);
        }
        const QString suffix = info.suffix();
        if (!suffixes.isEmpty() && !suffixes.contains(suffix, Qt::CaseSensitive)) {
            qInfo() << " other Files " << suffix;
            return false;
        }
        const QString dest = folder + info.fileName();
        if (CopyOneFile(source, dest, overwrite) == FileCopyResult::Failed) {
            qWarning() << "copy file failed:" << source << "to" << dest;
            return false;
        }
        return true;
    }
    if (info.isDir()) {
        const QString from = NativeFolder(source);
        const QString to = NativeFolder(target);
        const QStringList entries =
            QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                 QDir::Unsorted);
        for (const QString &entry : entries) {
            copyFilesToPath(from + entry, to, suffixes, levels - 1, overwrite);
        }
        return false;
    }
    return false;
}

bool PublicMethod::ExecuteShellCmd(const QString &program, const QStringList &arguments)
{
    QProcess p;
    if (!StartProcess(p, program, arguments)) {
        return false;
    }
    if (!p.waitForFinished(g_processWaitMs.load())) {
        qWarning() << "Failed to finish process:" << p.errorString();
        p.kill();
        p.waitForFinished(-1);
        return false;
    }
    if (p.exitStatus() == QProcess::CrashExit) {
        WarnCrashed(p);
        return false;
    }
    return true;
}

QStringList PublicMethod::ExecuteShellCmdWithOutput(const QString &program, const QStringList &arguments)
{
    QStringList lines;
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!StartProcess(p, program, arguments)) {
        return lines;
    }
    if (p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::CrashExit) {
        WarnCrashed(p);
        return lines;
    }
    // Lines are split on the whole output, so a line that arrives in pieces stays one line.
    QByteArray pending;
    while (p.waitForReadyRead(-1)) {
        pending += p.readAllStandardOutput();
        TakeLines(pending, lines, false);
    }
    p.waitForFinished(-1);
    pending += p.readAllStandardOutput();
    TakeLines(pending, lines, true);
    return lines;
}

// posix_spawn starts the program without copying this process's address space (a fork would
// copy the page tables of the whole process and make every later write fault a page in), and
// runs none of this process's code between the start and the exec, so a lock another thread
// held at that moment cannot stop the child. The child gets default signal dispositions, no
// blocked signals and none of this process's descriptors beyond the standard three; a thread of
// its own reaps it, so it never stays behind as a zombie.
bool PublicMethod::StartDetached(const QString &program, const QStringList &arguments,
                                 const QString &workingDirectory)
{
    QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> args;
    args.reserve(arguments.size());
    for (const QString &a : arguments) {
        args.push_back(a.toLocal8Bit());
    }
    std::vector<char *> argv;
    argv.push_back(path.data());
    for (QByteArray &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingDirectory);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return false;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) {
        rc = posix_spawnattr_setsigdefault(&attr, &all);
    }
    if (rc == 0) {
        rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    if (rc == 0) {
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    if (rc == 0 && !folder.isEmpty()) {
        rc = posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }
    pid_t pid = 0;
    if (rc == 0) {
        rc = posix_spawnp(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        qWarning() << "program not started:" << program << strerror(rc);
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

CertInfo PublicMethod::QCertTransToCert(QCertInfo &info)
{
    CertInfo cert{};
    cert.subject = info.user.toUtf8().toStdString();
    cert.issuer = info.issuer.toUtf8().toStdString();
    cert.startTime = QDateTimeToDate(info.begin);
    cert.endTime = QDateTimeToDate(info.end);
    return cert;
}

QCertInfo PublicMethod::CertTransToQCert(CertInfo &info)
{
    QCertInfo q;
    q.user = QString::fromUtf8(info.subject.data(), static_cast<int>(info.subject.size()));
    q.issuer = QString::fromUtf8(info.issuer.data(), static_cast<int>(info.issuer.size()));
    q.begin = DateTimeToQDate(info.startTime);
    q.end = DateTimeToQDate(info.endTime);
    return q;
}

DateTime PublicMethod::QDateTimeToDate(QDateTime &dateTime)
{
    DateTime d{};
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    d.year = date.year();
    d.month = date.month();
    d.day = date.day();
    d.hour = time.hour();
    d.minute = time.minute();
    d.second = time.second();
    d.time = 0;
    return d;
}

QDateTime PublicMethod::DateTimeToQDate(DateTime &date)
{
    return QDateTime(QDate(date.year, date.month, date.day), QTime(date.hour, date.minute, date.second, 0),
                     Qt::LocalTime);
}

bool PublicMethod::zipWriter(QString &source, const QString &archive)
{
    ZipArchiveWriter writer(archive);
    if (!writer.isOpen()) {
        qWarning() << "zipWriter open archive failed" << archive;
        return false;
    }
    int counter = 3;
    zipWriterAllFile(writer, source, counter);
    if (!writer.close()) {
        qWarning() << "zipWriter write archive failed" << archive;
        return false;
    }
    return true;
}

void PublicMethod::zipWriterAllFile(ZipArchiveWriter &writer, QString &path, int &counter)
{
    if (counter < 0) {
        return;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        qInfo() << "zipWriter info fileName " << name;
        return;
    }
    if (info.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qInfo() << "zipWriter open file " << path;
            return;
        }
        if (!writer.addFile(name, file.readAll())) {
            qWarning() << "zipWriter add file failed" << path;
        }
        return;
    }
    if (info.isDir()) {
        --counter;
        const QStringList entries = QDir(path).entryList(QDir::AllEntries, QDir::Unsorted);
        const QString folder = NativeFolder(path);
        for (const QString &entry : entries) {
            QString child = folder + entry;
            zipWriterAllFile(writer, child, counter);
        }
    }
}

bool PublicMethod::zipReader(const QString &archive, const QString &target)
{
    qInfo() << "zipReader level ";
    if (!QFileInfo::exists(archive)) {
        qWarning() << "zipReader, file does not exists";
        return false;
    }
    if (!QDir(target).exists() && !QDir().mkdir(target)) {
        qWarning() << "zipReader, destination dir not exists, mkdir failed";
        return false;
    }
    if (ZipExtractAll(archive, target) != ZipExtractResult::Ok) {
        qWarning() << "zipReader, unzip file failed";
        return false;
    }
    return true;
}

void PublicMethod::printEnvironment(QProcessEnvironment env)
{
    QStringList list;
    for (const QString &key : env.keys()) {
        list << key + QLatin1Char('=') + env.value(key);
    }
    qInfo() << "envList: " << list;
}

int PublicMethod::compareVersion(const QString &a, const QString &b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        // A component that is not a number counts as 0, as a missing one does.
        const qulonglong va = i < pa.size() ? pa[i].toULongLong() : 0;
        const qulonglong vb = i < pb.size() ? pb[i].toULongLong() : 0;
        if (va != vb) {
            return va < vb ? -1 : 1;
        }
    }
    return 0;
}
