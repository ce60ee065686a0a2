/* The client's log: every Qt message of the program becomes one line of the GUI log file. */
#ifndef CORVALINK_LOG_HANDLER_H
#define CORVALINK_LOG_HANDLER_H

#include <QString>
#include <QtGlobal>

namespace vyra {
namespace client {

/* The GUI log file and its folder (under the XDG state folder). */
QString LogFolderPath();
QString LogFilePath();

/* The size up to which the log file is appended to at start; a larger file starts anew. */
constexpr qint64 kLogFileKeepLimit = 10485760;

/* Makes the folder, opens the file (appending or starting anew by its size) for the handler and
 * points the crash records at the folder. Run once as the program loads. */
void LogFilePrepare(const QString &folder, const QString &file);

/* What the process prints on standard output (its libraries and services: the program's own
 * messages go to the log file) goes to kStandardOutputFile in the folder, appended, started anew
 * past kLogFileKeepLimit, so the terminal that started the program stays quiet. With
 * CORVALINK_STDOUT set and not empty standard output stays where it is. Once per process; later
 * calls do nothing. */
constexpr const char *kStandardOutputFile = "Corvalink.out";
void LogStandardOutputAside(const QString &folder);

/* The source file name after its last "/" or "\". */
QString LogSourceName(const char *file);
/* The function name out of a function signature. */
QString LogFunctionName(const char *signature);
/* One line of the log for a message, or an empty text for an unknown message type. */
QString LogLine(QtMsgType type, const char *file, int line, const char *function, const QString &msg, qint64 threadId,
                const QString &date, const QString &time);

} // namespace client
} // namespace vyra

/* The program's Qt message handler. */
void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);

#endif
