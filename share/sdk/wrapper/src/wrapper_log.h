// How the desktop part of the SDK controller logs: a level (1 error, 3 info, 4 debug), the
// source name ("WindowsShareServiceController", "CorvalinkGetAppHwnd", "CorvalinkMouseHook")
// and the line. The controller routes it to the SDK's log module.
#ifndef CORVALINK_WRAPPER_DESKTOP_LOG_H
#define CORVALINK_WRAPPER_DESKTOP_LOG_H

#include <functional>
#include <string>

namespace corvalink::wrapper {

using LogFn = std::function<void(int level, const char *source, const std::string &line)>;

// printf-style formatting into a string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corvalink::wrapper

#endif
