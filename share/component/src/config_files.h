/* Where the client's INI files lie. */
#ifndef VYRA_SHARE_CONFIG_FILES_H
#define VYRA_SHARE_CONFIG_FILES_H

#include <QString>

namespace vyra {
namespace client {

QString UserConfigFile();    // the user's APConfig.ini
QString DefaultConfigFile(); // the installed APConfig.ini
QString EuaConfigFile();     // EUAConfig.ini
QString AppIdFile();         // ApplicationId.ini

} // namespace client
} // namespace vyra

#endif
