/* The rule of where the client keeps its files, without the toolkit: the one program-folder
 * lookup and the one folder rule of the process. ClientPaths.h gives the same answers to the GUI;
 * the SDK (which has no toolkit) compiles this rule into its own libraries and asks it directly.
 *
 * The installed defaults live in the program folder's "config/". While the program folder is
 * writable (a portable install) the user's settings, the CA folder and the SDK's log live beside
 * the program; otherwise the settings live under the XDG configuration folder, the CA folder
 * under the XDG data folder and the SDK's log under the XDG state folder. The GUI log always
 * lives under the XDG state folder. Every folder text ends with "/". */
#ifndef VYRA_SHARE_CLIENT_FOLDERS_H
#define VYRA_SHARE_CLIENT_FOLDERS_H

#include <functional>
#include <string>

namespace vyra {
namespace client {

/* The folder name under the XDG folders. */
inline constexpr char kClientFoldersName[] = "Corvalink";

struct ClientFolders {
    std::string programDir; // folder of the running program file
    std::string configDir;  // installed defaults: programDir + "config/"
    std::string userDir;    // user settings, the application id, the SDK's settings storage
    std::string caDir;      // trusted CA certificates
    std::string logDir;     // the GUI log
    std::string sdkLogDir;  // the SDK's log
};

/* The value of an environment variable, empty when unset. */
using ClientEnvLookup = std::function<std::string(const char *name)>;

/* The rule: folders for a program folder, an environment (XDG_CONFIG_HOME, XDG_DATA_HOME,
 * XDG_STATE_HOME, HOME) and whether the program folder can be written. */
ClientFolders ClientFoldersResolve(const std::string &programDir, const ClientEnvLookup &env,
                                   bool programDirWritable);

/* The folder of the running program file, with its slash; the current folder when the program
 * file cannot be read. */
std::string ClientProgramFolder();

/* The folders of this process: the program folder, the process environment and whether the
 * program folder can be written now. */
ClientFolders ClientFoldersOfProcess();

} // namespace client
} // namespace vyra

#endif
