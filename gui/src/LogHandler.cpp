/*
 * Turns Qt messages into lines of one log file, flushed line by line, and can move standard output
 * to a second file. LogFilePrepare has to run first: until the file is open, outputMessage formats
 * a message and then drops it. Both take the lock in State(), which keeps lines from different
 * threads whole.
 */
#include "LogHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <mutex>

#include "ClientPaths.h"
#include "PublicMethod.h"
#include "vyra_os_tombstone.h"

namespace vyra {
namespace client {

namespace {

// Kept for the life of the process: any thread may log until the very end.
struct LogState {
    std::mutex lock;
    QFile file;
};

LogState &State()
{
    // Made on first use and not deleted, so no destructor at exit closes the file or destroys the
    // mutex while another thread still logs.
    static LogState *state = new LogState();
    return *state;
}

const char *Prefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug: ";
    case QtWarningMsg:
        return "Error: ";
    case QtCriticalMsg:
        return "Critical Error: ";
    case QtFatalMsg:
        return "Fatal Error: ";
    case QtInfoMsg:
        return "INFO: ";
    }
    return nullptr;
}

} // namespace

QString LogFolderPath()
{
    QString dir = ClientPathsGet().logDir;
    if (dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    return dir;
}

QString LogFilePath()
{
    return LogFolderPath() + QStringLiteral("/Corvalink.log");
}

void LogFilePrepare(const QString &folder, const QString &file)
{
    QDir().mkpath(folder);
    LogState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.file.close();
    s.file.setFileName(file);
    const QFileInfo info(file);
    // A missing file, or one of exactly 10485760 bytes, is appended to; 10485761 bytes start it
    // anew. The size is not looked at again while messages are written.
    const bool keep = !info.exists() || info.size() <= kLogFileKeepLimit;
    s.file.open(keep ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray utf8 = folder.toUtf8();
    OsSetTombstonePath(utf8.constData(), static_cast<unsigned int>(utf8.size() + 1));
}

void LogStandardOutputAside(const QString &folder)
{
    static std::atomic<bool> done{false};
    // The flag is set before the checks below, so a call that leaves standard output alone still
    // uses up the one try.
    if (done.exchange(true)) {
        return;
    }
    const char *keep = std::getenv("CORVALINK_STDOUT");
    if (keep != nullptr && *keep != '\0') {
        return;
    }
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kStandardOutputFile));
    struct stat st {};
    const bool keepOld = ::stat(path.constData(), &st) != 0 || st.st_size <= kLogFileKeepLimit;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | (keepOld ? O_APPEND : O_TRUNC), 0640);
    if (fd < 0) {
        return;  // standard output stays where it is: nothing is lost
    }
    // Text still in stdio's buffer has to leave for the old target first; after dup2 it would land
    // in the new file.
    std::fflush(stdout);
    (void)::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

QString LogSourceName(const char *file)
{
    if (file == nullptr) {
        return QString();
    }
    const QString path = QString::fromUtf8(file);
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString LogFunctionName(const char *signature)
{
    if (signature == nullptr) {
        return QString();
    }
    const QString sig = QString::fromUtf8(signature);
    // "void vyra::client::Run(int)" gives "Run": the name starts after the last colon and ends
    // before the first bracket. With neither of them, as in "main", the whole text is taken.
    const int start = sig.lastIndexOf(QLatin1Char(':')) + 1;
    const int paren = sig.indexOf(QLatin1Char('('));
    if (paren >= start) {
        return sig.mid(start, paren - start);
    }
    return sig.mid(start);
}

// The arguments are numbered by their order in arg(), not by their place in the line: thread 77 is
// %1 but prints after date and time, as in "INFO: [date time][77][b.cpp:12 f]--> hi".
QString LogLine(QtMsgType type, const char *file, int line, const char *function, const QString &msg, qint64 threadId,
                const QString &date, const QString &time)
{
    const char *prefix = Prefix(type);
    if (prefix == nullptr) {
        return QString();
    }
    // One substitution pass: a "%1" inside the message stays as it is.
    return QLatin1String(prefix) + QStringLiteral("[%2 %3][%1][%4:%6 %5]--> %7 \n")
                                       .arg(QString::number(threadId), date, time, LogSourceName(file),
                                            LogFunctionName(function), QString::number(line), msg);
}

} // namespace client
} // namespace vyra

void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    using namespace vyra::client;
    LogState &s = State();
    // Taken before the time is read, so a line is stamped and written before the next thread reads
    // its own time. The mutex is not recursive: code called below must not write a Qt message on
    // this thread, or it would wait for itself.
    std::lock_guard<std::mutex> guard(s.lock);
    const QString line = LogLine(type, context.file, context.line, context.function, msg,
                                 static_cast<qint64>(::syscall(SYS_gettid)),
                                 PublicMethod::GetCurrentDateQt(QStringLiteral("%1/%2/%3")),
                                 PublicMethod::GetCurrentTimeQt(QStringLiteral("%1:%2:%3:%4"), true));
    if (line.isEmpty()) {
        return;
    }
    if (s.file.isOpen()) {
        s.file.write(line.toUtf8());
        s.file.flush();
    }
}
