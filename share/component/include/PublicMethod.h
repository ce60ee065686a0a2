/* Utility operations of the client: dates and times as text, folder paths, flat file copies,
 * program runs, certificate record conversions, zip archives and the process environment. */
#ifndef VYRA_SHARE_PUBLIC_METHOD_H
#define VYRA_SHARE_PUBLIC_METHOD_H

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "Config.h"
#include "corvalink_sdk_types.h"
#include "ZipArchiveWriter.h"
#include "libvyra_share_component_export.h"

class VYRA_SHARE_COMPONENT_API PublicMethod {
public:
    PublicMethod() {}
    ~PublicMethod() {}

    /* Fills the markers %1, %2, %3 with year (4 digits at least), month and day. */
    static QString GetCurrentDateQt(QString format);
    /* Fills %1..%3 with hour, minute, second and, with withMs, %4 with the millisecond. */
    static QString GetCurrentTimeQt(QString format, bool withMs);
    /* Appends the native separator unless the path ends with it. */
    static void CovertPathToStdStyle(QString &path);
    /* Copies source (a file, or the files of a folder tree down to levels - 1 below it) flat into
     * target, keeping only the suffixes listed (all when the list is empty). */
    static bool copyFilesToPath(const QString &source, const QString &target, const QStringList &suffixes, int levels,
                                bool overwrite);
    /* Runs a program directly (no shell) and waits up to 30 s to start and 30 s to end; true
     * unless it could not start, did not end or crashed. */
    static bool ExecuteShellCmd(const QString &program, const QStringList &arguments);
    /* Runs a program until it ends and returns the lines of its standard output. */
    static QStringList ExecuteShellCmdWithOutput(const QString &program, const QStringList &arguments);
    /* Starts a program directly (no shell; a name without '/' is looked up in PATH) in a session
     * of its own, in workingDirectory when one is given, and does not wait for it: it outlives
     * the caller. False, with a logged reason, when it could not be started (a working folder
     * that cannot be entered included). */
    static bool StartDetached(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory);
    static device::vyra::CertInfo QCertTransToCert(QCertInfo &info);
    static QCertInfo CertTransToQCert(device::vyra::CertInfo &info);
    static device::vyra::DateTime QDateTimeToDate(QDateTime &dateTime);
    static QDateTime DateTimeToQDate(device::vyra::DateTime &date);
    /* Writes the files of source (a file or a folder walk limited to four folders) flat into a
     * new zip archive; false when the archive could not be written whole. */
    static bool zipWriter(QString &source, const QString &archive);
    static void zipWriterAllFile(ZipArchiveWriter &writer, QString &path, int &counter);
    /* Extracts archive below target (made when missing; its parent must exist). An archive with
     * an absolute or ".." entry name or a link entry is refused whole. */
    static bool zipReader(const QString &archive, const QString &target);
    static void printEnvironment(QProcessEnvironment env);
    /* Compares two version texts ("3.10.0.2") by their numeric components, a missing component
     * counting as 0: negative, 0 or positive as a is older than, the same as or newer than b. */
    static int compareVersion(const QString &a, const QString &b);
};

#endif
