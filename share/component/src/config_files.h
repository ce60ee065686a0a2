/* Where the client's INI files lie. */
#ifndef VYRA_SHARE_CONFIG_FILES_H
#define VYRA_SHARE_CONFIG_FILES_H

#include <QString>
#include <QVariant>

#include <functional>

#include "Config.h"

namespace vyra {
namespace client {

QString UserConfigFile();    // the user's APConfig.ini
QString DefaultConfigFile(); // the installed APConfig.ini
QString EuaConfigFile();     // EUAConfig.ini
QString AppIdFile();         // ApplicationId.ini

/* EUAConfig.ini read into a record (a port at or above 1949003493, taken unsigned, reads as 0)
 * and written from one. */
void ReadEuaFile(const QString &path, EuaData &eua);
/* The record from the values the settings reader found ("SYSTEM/upgrade-url", ...; each may be
 * a text, a list, a number or invalid when absent): the reading ReadEuaFile does. */
void ReadEuaValues(const std::function<QVariant(const char *key)> &value, EuaData &eua);
void WriteEuaFile(const QString &path, const EuaData &eua);

} // namespace client
} // namespace vyra

#endif
