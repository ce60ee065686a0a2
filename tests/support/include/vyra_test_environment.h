// The environment every test program starts with, whatever the machine exports (see
// src/test_environment.cpp, linked into every test program).
#ifndef VYRA_TEST_ENVIRONMENT_H
#define VYRA_TEST_ENVIRONMENT_H

#include <sys/types.h>

namespace vyra::test {

// Variables through which a machine's session, proxies, certificate stores and toolkit settings
// would reach a test; they are removed before main.
inline constexpr const char *kMachineEnvironment[] = {
    // the user's display and session bus
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
    "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_SEAT", "XDG_VTNR",
    // per-user folders: the defaults below HOME apply
    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS",
    "XDG_DATA_DIRS",
    // proxies
    "http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
    "FTP_PROXY", "ALL_PROXY", "NO_PROXY",
    // certificate stores and TLS settings
    "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE", "OPENSSL_CONF", "OPENSSL_ENGINES",
    "SSLKEYLOGFILE",
    // toolkit settings
    "QT_SCALE_FACTOR", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
    "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_DEVICE_PIXEL_RATIO",
    "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_XCB_FORCE_SOFTWARE_OPENGL", "QT_OPENGL", "QT_IM_MODULE",
    "QT_ACCESSIBILITY", "QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN",
    "XMODIFIERS", "GTK_IM_MODULE", "LIBGL_ALWAYS_SOFTWARE", "LIBGL_ALWAYS_INDIRECT",
    "MESA_LOADER_DRIVER_OVERRIDE",
};

// The process that made this program's private XDG_RUNTIME_DIR (0 when none could be made).
pid_t RuntimeDirOwner();

}  // namespace vyra::test

#endif  // VYRA_TEST_ENVIRONMENT_H
