/*
 * Kitwarden, the installer of the virtual devices: the virtual speaker and microphone (in the
 * session's sound server: the speaker a null sink of its own, the microphone a remap source of
 * the monitor of a second null sink the client writes the room device's microphone into; all
 * three recorded in the state file the client shows and hides them by), the virtual camera (the
 * v4l2loopback module, loaded by modprobe) and the virtual display (a RandR monitor made on
 * demand: nothing to install).
 * One procedure a run, named by the first argument; the exit code counts the failed steps.
 * Hidden: the program and its tests only.
 */
#ifndef KITWARDEN_H
#define KITWARDEN_H

#include <functional>
#include <string>
#include <vector>

namespace vyra::kitwarden {

/* The sound-server modules of the virtual speaker and microphone, "<module> <arguments>", in the
 * order they are loaded (the microphone's sink before the microphone made of its monitor): the
 * lines of the state file. */
std::vector<std::string> AudioModules();

struct Context {
    /* Every pause of the procedures goes through here (tests count instead of sleeping). */
    std::function<void(int ms)> sleep;
    /* The module loader, run by this absolute path with an argument vector. */
    std::string modprobe = "/usr/sbin/modprobe";
    /* Prefix of the system's module configuration folders (/etc/modules-load.d, /etc/modprobe.d). */
    std::string root;
    /* The record of the sound-server modules the client shows and hides the endpoints by. */
    std::string stateFile;
    /* The environment the tools run with. */
    std::vector<std::string> environment;
};

/* The state file the client reads: VYRA_AUDIO_MODULE_STATE, else under XDG_CONFIG_HOME, else
 * under HOME's ".config". */
std::string DefaultStateFile();

/* One run: args without the program name. The exit code as the procedures count it (0, minus the
 * failed steps, or -1). */
int Run(const std::vector<std::string> &args, Context &context);

/* Hides the virtual speaker and then the microphone, restoring the saved defaults first, with up
 * to attempts + 1 tries each. */
void HideEndpoints(Context &context, int attempts, const std::string &savedRender, const std::string &savedCapture);

/* Runs path (absolute) with args (argv[0] included) and env; its exit status, or -1 when it could
 * not run, was killed or outlived timeoutMs (it is killed then). */
int RunTool(const std::string &path, const std::vector<std::string> &args, const std::vector<std::string> &env,
            int timeoutMs);

}  // namespace vyra::kitwarden

#endif
