/*
 * Gives windows their scale factor and wraps the desktop and file work they share: opening URLs
 * and folders, copying, deleting and unpacking. A scale lookup climbs from a widget to its root
 * dialog, finds the screen under it and maps that screen's DPI to a fixed step. Whatever is opened
 * ends in one detached xdg-open start, after a scheme check for URLs or a folder check for paths.
 * The decision on offering log upload is worked out on first use and kept.
 */
#include "CommenMethod.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PublicMethod.h"
#include "commen_method_internal.h"

namespace vyra {
namespace client {

// Takes the first step whose upper bound lies above dpi / 96, so the table must stay in ascending
// order. For 120 dpi the quotient is 1.25, which is not below 1.1 but is below 1.4, giving 1.25. A
// bound itself belongs to the next step, and quotients from 3.2 up give 3.5.
double ScaleFactorForDpi(double logicalDpi)
{
    static const struct {
        double below;
        double factor;
    } kSteps[] = {{1.1, 1.0}, {1.4, 1.25}, {1.6, 1.5}, {1.8, 1.75}, {2.1, 2.0},
                  {2.3, 2.25}, {2.8, 2.5}, {3.2, 3.0}};
    const double q = logicalDpi / 96.0;
    for (const auto &step : kSteps) {
        if (q < step.below) {
            return step.factor;
        }
    }
    return 3.5;
}

// Both conditions must hold: the country is China and the first UI language is exactly one of the
// listed tags. The comparison is case-sensitive and takes no prefixes, so a bare "zh" is refused.
bool UploadLogsOffered(int country, const QString &firstUiLanguage)
{
    if (country != QLocale::China) {
        return false;
    }
    static const char *const kChinese[] = {"zh-CN", "zh-HK", "zh-MO", "zh-CHS", "zh-SG", "zh-TW", "zh-CHT"};
    for (const char *lang : kChinese) {
        if (firstUiLanguage == QLatin1String(lang)) {
            return true;
        }
    }
    return false;
}

QString FirstUiLanguage()
{
    // value(0) yields an empty text when the list has no entry, which then matches no language
    // tag.
    return QLocale().uiLanguages().value(0);
}

namespace {

// The URL handler is started in a session of its own and not waited for.
bool StartUrlHandler(const QString &encodedUrl)
{
    return PublicMethod::StartDetached(QStringLiteral("xdg-open"), {encodedUrl}, QString());
}

// The desktop's URL handler on this system is xdg-open, started directly (no shell). Only web
// addresses are handed over: a URL read from a settings file must not open local files or
// start other handlers.
bool OpenWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "URL refused, scheme:" << url.scheme();
        return false;
    }
    // Full encoding turns spaces and non-ASCII characters into percent sequences, so the handler
    // receives one plain ASCII argument.
    return StartUrlHandler(url.toString(QUrl::FullyEncoded));
}

void OpenUrlLogged(const QUrl &url)
{
    qInfo() << "URL opened pre";
    const bool ok = OpenWebUrl(url);
    qInfo() << "URL opened result: " << (ok ? "true" : "false");
}

QString FolderWithSeparator(const QString &path)
{
    QString d = QDir::toNativeSeparators(path);
    if (!d.endsWith(QDir::separator())) {
        d += QDir::separator();
    }
    return d;
}

} // namespace
} // namespace client
} // namespace vyra

using namespace vyra::client;

// Falls back to the rate last applied when there is no widget or no screen under the point, so a
// failed lookup leaves the window at its present size.
double CommenMethod::getCurrentRate(QWidget *w)
{
    if (w == nullptr) {
        qWarning() << "wid is nullptr " << m_appliedRate;
        return m_appliedRate;
    }
    QWidget *root = qobject_cast<QWidget *>(findFinalParent(w));
    if (root == nullptr) {
        root = w;
    }
    QPoint pt = root->pos();
    // The lookup point is the root's top-left corner unless the window centre is asked for. With
    // left 100 and right 899 the centre's x is 499, by integer division.
    if (m_useWindowCenter) {
        const QRect g = root->geometry();
        pt = QPoint((g.left() + g.right()) / 2, (g.top() + g.bottom()) / 2);
    }
    // Caps only the height of the lookup point: y 900 becomes 720, while x still selects among
    // screens standing side by side.
    if (pt.y() >= 721) {
        pt.setY(720);
    }
    QScreen *screen = QGuiApplication::screenAt(pt);
    if (screen == nullptr) {
        qInfo() << "screen is null pt=" << pt << ",parentWid=" << root->objectName();
        return m_appliedRate;
    }
    return ScaleFactorForDpi(screen->logicalDotsPerInch());
}

// Climbs from the object itself and stops at the nearest one whose "RootDialog" property is true.
// Without such an ancestor the starting object comes back, and null gives null.
QObject *CommenMethod::findFinalParent(QObject *obj)
{
    for (QObject *o = obj; o != nullptr; o = o->parent()) {
        const QVariant root = o->property("RootDialog");
        if (root.isValid() && !root.isNull() && root.toBool()) {
            return o;
        }
    }
    return obj;
}

bool CommenMethod::isSustainUploadingLogs()
{
    // -1 means not decided yet; the judgement replaces it with 0 or 1, so later calls skip the
    // time zone and language lookup.
    if (m_uploadLogsState == -1) {
        judgmentUploadingLogsUsable();
    }
    return m_uploadLogsState != 0;
}

void CommenMethod::judgmentUploadingLogsUsable()
{
    const int country = static_cast<int>(QDateTime::currentDateTime().timeZone().country());
    qInfo() << "country = " << country;
    // The country comes from the system time zone, not from the locale. Outside China the language
    // is not even read.
    if (country != QLocale::China) {
        m_uploadLogsState = 0;
        return;
    }
    const QString lang = FirstUiLanguage();
    qInfo() << "Language  = " << lang;
    m_uploadLogsState = UploadLogsOffered(country, lang) ? 1 : 0;
}

void CommenMethod::openUrlAdapter(QUrl url)
{
    OpenUrlLogged(url);
}

bool CommenMethod::openFolderAdapter(const QString &folder)
{
    // Only an existing folder of our own is handed over, as a file URL (never a text the handler
    // could read as an option or a command).
    const QFileInfo info(folder);
    if (!info.isDir()) {
        qWarning() << "folder not opened, not a folder:" << folder;
        return false;
    }
    return StartUrlHandler(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded));
}

void CommenMethod::asyncOpenUrl(const QUrl &url)
{
    // The watcher lives in the calling thread and removes itself once the pool task is done.
    auto *watcher = new QFutureWatcher<void>();
    // Connected before setFuture, so the end of a very short task cannot be missed. The lambda
    // runs in the watcher's thread, which needs a running event loop for the signal and for
    // deleteLater.
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher] {
        qDebug() << "asyncOpenUrl Finished";
        watcher->deleteLater();
    });
    const QUrl copy = url;
    watcher->setFuture(QtConcurrent::run([copy] { OpenUrlLogged(copy); }));
}

namespace vyra {
namespace client {

// Keeps three outcomes apart so that the caller can treat a file deliberately left alone as
// success.
FileCopyResult CopyOneFile(const QString &src, const QString &dest, bool overwrite)
{
    const QByteArray path = QFile::encodeName(dest);
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing and
    // is kept or replaced like a file.
    if (::lstat(path.constData(), &st) == 0) {
        if (!overwrite) {
            return FileCopyResult::Kept;
        }
        if (S_ISDIR(st.st_mode)) {
            qWarning() << "copy refused, a folder stands at" << dest;
            return FileCopyResult::Failed;
        }
        // Removing needs only the folder's permission: the entry goes, whatever it is or
        // points to, and nothing else is touched.
        if (::unlink(path.constData()) != 0) {
            qWarning() << "copy cannot replace" << dest << ":" << std::strerror(errno);
            return FileCopyResult::Failed;
        }
    }
    // QFile::copy refuses an existing destination, which is why the old entry had to be unlinked
    // first.
    return QFile::copy(src, dest) ? FileCopyResult::Copied : FileCopyResult::Failed;
}

} // namespace client
} // namespace vyra

bool CommenMethod::copyFileFiter(QString &src, QString &dst, bool overwrite)
{
    const QFileInfo info(src);
    // Links are taken here before the folder branch, so the recursion does not descend through a
    // link and cannot loop on one that points back up.
    if (info.isFile() || info.isSymLink()) {
        const QString d = FolderWithSeparator(dst);
        if (!QDir(d).exists()) {
            QDir().mkpath(d);
        }
        const QString target = d + info.fileName();
        // A file kept because it exists and may not be overwritten is the intended outcome.
        if (vyra::client::CopyOneFile(src, target, overwrite) != vyra::client::FileCopyResult::Failed) {
            return true;
        }
        qWarning() << "copy file failed" << src << "to" << target;
        return false;
    }
    if (info.isDir()) {
        const QString s = FolderWithSeparator(src);
        QString d = FolderWithSeparator(dst);
        const QStringList entries =
            QDir(s).entryList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                              QDir::Unsorted);
        // A failed entry does not stop the loop; the remaining ones are still tried and the
        // failure shows in the result.
        bool all = true;
        for (const QString &entry : entries) {
            QString path = s + entry;
            if (!copyFileFiter(path, d, overwrite)) {
                all = false;
            }
        }
        return all;
    }
    // A source that is neither file, link nor folder, such as a missing path, counts as nothing to
    // copy.
    return true;
}

bool CommenMethod::deleteFileFiter(QString &path)
{
    if (path.isEmpty()) {
        qInfo() << "strPath isEmpty";
        return false;
    }
    const QFileInfo info(path);
    // A link to a folder is removed as a link, leaving the folder it points to and its contents in
    // place.
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
    return true;
}

bool CommenMethod::unzipWith7Z(QString &archive, QString &outDir)
{
    if (!QFileInfo::exists(archive)) {
        qInfo() << "curFileName is not exists";
        return false;
    }
    const QString program = QDir::currentPath() + QStringLiteral("/config/7z");
    // -y answers the tool's questions with yes, since nobody can reply to them here, and -o must
    // be joined to its folder without a space.
    const QStringList args = {QStringLiteral("x"), archive, QStringLiteral("-y"), QStringLiteral("-o") + outDir};
    // Blocks until the tool ends. QProcess::execute returns a negative code when it cannot start
    // or crashes, so those cases also land in the failure branch.
    const int code = QProcess::execute(program, args);
    if (code == 0) {
        return true;
    }
    qInfo() << "tgz解压 返回错误码:" << code;
    return false;
}
