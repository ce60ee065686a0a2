// The log file is ready before main runs, so that the first message of the program lands in it.
#include "LogHandler.h"

namespace {

const bool g_logFilePrepared = [] {
    vyra::client::LogFilePrepare(vyra::client::LogFolderPath(), vyra::client::LogFilePath());
    return true;
}();

} // namespace
