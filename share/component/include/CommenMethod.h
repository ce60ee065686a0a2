/* Methods every window of the client shares: the scale factor of the screen a window stands on,
 * the root dialog of a widget, whether log upload is offered, opening URLs, copying and deleting
 * files, and extracting an archive with the archive program. Also the folder and file-name
 * constants of the component. */
#ifndef VYRA_SHARE_COMMEN_METHOD_H
#define VYRA_SHARE_COMMEN_METHOD_H

#include <QString>
#include <QUrl>

#include "ClientPaths.h"
#include "libvyra_share_component_export.h"

class QObject;
class QWidget;

/* Folder and file names of the client; the folders are fixed when the library is loaded (see
 * ClientPaths.h for where they lie). */
static const QString APP_DATA_FOLDER_NAME = QStringLiteral("com.tarvek.corvalink");
static const QString AP_CONFIG_INI = QStringLiteral("APConfig.ini");
static const QString EUA_CONFIG_INI = QStringLiteral("EUAConfig.ini");
static const QString APP_WORK_PATH = vyra::client::ClientPathsGet().userDir;
static const QString CONFIG_PATH = vyra::client::ClientPathsGet().configDir;
static const QString DEFAULT_CONFIG_PATH = CONFIG_PATH;
static const QString CA_PATH = vyra::client::ClientPathsGet().caDir;

class VYRA_SHARE_COMPONENT_API CommenMethod {
public:
    CommenMethod() = default;

    /* Scale factor for the screen under the widget's root dialog (its position, or its centre
     * with m_useWindowCenter); the last applied factor when there is no widget or no screen. */
    double getCurrentRate(QWidget *w);
    /* The nearest object, from obj up through its parents, whose property "RootDialog" is true;
     * obj itself when there is none; null for null. */
    static QObject *findFinalParent(QObject *obj);

    /* Whether log upload is offered: worked out once per object. */
    bool isSustainUploadingLogs();
    void judgmentUploadingLogsUsable();

    /* Opens an http or https URL in the desktop's handler; other schemes are refused. */
    void openUrlAdapter(QUrl url);
    /* Opens an existing folder in the desktop's file manager; false when it is no folder or the
     * handler could not be started. */
    bool openFolderAdapter(const QString &folder);
    /* The same on a pool thread; returns at once. */
    void asyncOpenUrl(const QUrl &url);

    /* Copies a file, or every file of a folder tree, flat into the folder dst. */
    bool copyFileFiter(QString &src, QString &dst, bool overwrite);
    /* Removes a file or a folder tree; false only for an empty path. */
    bool deleteFileFiter(QString &path);
    /* Runs the archive program ("config/7z" under the current folder) to extract archive into
     * outDir and waits for it; true when it ended with exit code 0. */
    bool unzipWith7Z(QString &archive, QString &outDir);

private:
    int32_t m_uploadLogsState = -1; // -1 not decided, 0 not offered, 1 offered

public:
    bool m_useWindowCenter = false;

protected:
    double m_appliedRate = 0.0; // factor last applied by the styled base dialog's rescale
};

#endif
