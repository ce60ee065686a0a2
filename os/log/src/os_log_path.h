// Where the local log lives: the default file, the clean-up directory, and directory creation.
#ifndef OS_LOG_PATH_H
#define OS_LOG_PATH_H

#include <string>

namespace oslog {

// ${XDG_STATE_HOME:-$HOME/.local/state}/VyraUI; false when neither variable gives an
// absolute directory.
bool VyraStateDir(std::string *out);
// <state dir>/os_log/os_log_<program>.txt. Prints the logger's error text on failure.
bool DefaultLogPath(std::string *out);
// <state dir>/vyraui_os_dectect_log; empty when there is no state directory.
std::string DefaultCleanRoot();
// The running program's file name without a ".exe" ending; empty when unknown.
std::string ProgramName();
// Creates every missing directory of an absolute or relative path with mode 0700. Prints
// "warn: create dir %s failed\n" and returns false at the first that cannot be made.
bool MakeDirs(const std::string &dir);
std::string DirName(const std::string &path);
std::string BaseName(const std::string &path);

} // namespace oslog

#endif // OS_LOG_PATH_H
