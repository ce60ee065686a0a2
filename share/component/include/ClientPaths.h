/* Where the client keeps its files on this system: one answer for the SDK, the GUI and the
 * projection library's CA folder.
 *
 * The installed defaults live in the program folder's "config/". The user's settings, the
 * application id and the trusted CA folder live beside the program while its folder is
 * writable (a portable install), otherwise under the XDG configuration and data folders. The GUI
 * log lives under the XDG state folder. Every folder text ends with "/". */
#ifndef VYRA_SHARE_CLIENT_PATHS_H
#define VYRA_SHARE_CLIENT_PATHS_H

#include <QProcessEnvironment>
#include <QString>

#include "libvyra_share_component_export.h"

namespace vyra {
namespace client {

struct VYRA_SHARE_COMPONENT_API ClientPaths {
    QString programDir; // folder of the running program file
    QString configDir;  // installed defaults: programDir + "config/"
    QString userDir;    // user settings and the application id
    QString caDir;      // trusted CA certificates
    QString logDir;     // the GUI log
};

/* The folder name under the XDG folders. */
VYRA_SHARE_COMPONENT_API extern const char *const kClientFolderName;

/* The rule itself: folders for a program folder, an environment (XDG_CONFIG_HOME, XDG_DATA_HOME,
 * XDG_STATE_HOME, HOME) and whether the program folder can be written. */
VYRA_SHARE_COMPONENT_API ClientPaths ClientPathsResolve(const QString &programDir, const QProcessEnvironment &env,
                                                        bool programDirWritable);

/* The folders of this process, worked out on first use from the program file's folder and the
 * process environment, then kept. */
VYRA_SHARE_COMPONENT_API const ClientPaths &ClientPathsGet();

/* Creates the folder with its missing parents; true when it exists afterwards. */
VYRA_SHARE_COMPONENT_API bool ClientPathsMakeDir(const QString &dir);

} // namespace client
} // namespace vyra

#endif
