/*
 * The installer's procedures: each step prints its failure line and is counted as the packaging
 * scripts expect; no shell ever reads a command line, and tools run by absolute path only.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kitwarden.h"
#include "vcam_internal.h"
#include "vyra_audiodev_endpoint.h"
#include "vyra_vdev.h"
#include "vyra_vdisplay.h"

namespace vyra::kitwarden {

namespace {

constexpr int kToolTimeoutMs = 60000;
constexpr char kDisplayName[] = "VyraDisplay(App)";
constexpr char kModuleName[] = "v4l2loopback";
constexpr char kPersistFile[] = "corvalink-vcamera.conf";

void Say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- The sound server ----------------------------------------------------------------------

// Both sinks at the engine's own format: nothing is resampled on either way.
constexpr char kSinkFormat[] = " rate=48000 channels=2";

// The order the modules load in; unloaded the other way round.
const char *const kAudioEndpoints[] = {VYRA_VDEV_AUDIO_MIC_SINK, VYRA_VDEV_AUDIO_MIC, VYRA_VDEV_AUDIO_SINK};

// One connection to the session's sound server for a step.
class Sound {
public:
    Sound()
    {
        int32_t err = 0;
        monitor_ = AudioDevMonitorOpen(nullptr, nullptr, &err);
    }
    ~Sound()
    {
        if (monitor_ != nullptr) {
            AudioDevMonitorClose(monitor_);
        }
    }
    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;
    AudioDevMonitor *get() const { return monitor_; }

private:
    AudioDevMonitor *monitor_ = nullptr;
};

std::string DefaultEndpoint(uint32_t flow)
{
    Sound s;
    AudioDevEndpoint e;
    if (s.get() == nullptr || AudioDevGetDefault(s.get(), flow, &e) != AUDIODEV_OK) {
        return {};
    }
    return e.name;
}

// Loads (on) or unloads the three modules: the microphone's sink before the microphone made of
// its monitor, and the microphone first on the way out.
bool SetAudioLoaded(const Context &c, bool on)
{
    Sound s;
    if (s.get() == nullptr) {
        return false;
    }
    if (!on && access(c.stateFile.c_str(), F_OK) != 0 && errno == ENOENT) {
        return true;  // nothing recorded: none of ours is loaded
    }
    bool ok = true;
    const size_t n = sizeof(kAudioEndpoints) / sizeof(kAudioEndpoints[0]);
    for (size_t i = 0; i < n; ++i) {
        const char *name = kAudioEndpoints[on ? i : n - 1 - i];
        ok = AudioDevSetVisible(s.get(), c.stateFile.c_str(), name, on ? 1 : 0) == AUDIODEV_OK && ok;
    }
    return ok;
}

bool MakeParents(const std::string &path, mode_t mode)
{
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' && mkdir(path.substr(0, i).c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool WriteFile(const std::string &path, const std::string &text, mode_t mode)
{
    if (!MakeParents(path, 0755)) {
        return false;
    }
    const std::string tmp = path + ".new";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

// The modules recorded, then loaded. What an earlier record loaded goes first: a module of the
// same endpoint with other arguments (an earlier layout) would keep the name from the new one.
bool InstallAudio(const Context &c)
{
    if (c.stateFile.empty()) {
        return false;
    }
    (void)SetAudioLoaded(c, false);
    std::string text;
    for (const std::string &line : AudioModules()) {
        text += line + "\n";
    }
    if (!WriteFile(c.stateFile, text, 0644)) {
        return false;
    }
    return SetAudioLoaded(c, true);
}

bool RemoveAudio(const Context &c)
{
    const bool unloaded = SetAudioLoaded(c, false);
    const bool forgotten = unlink(c.stateFile.c_str()) == 0 || errno == ENOENT;
    return unloaded && forgotten;
}

// Hides one endpoint of a flow (0) or not (-1). The microphone is made of the monitor of a sink
// of its own, which stays: hiding the speaker leaves the microphone.
int HideOne(Context &c, uint32_t flow, const std::string &savedDefault)
{
    const bool render = flow == AUDIODEV_FLOW_RENDER;
    Sound s;
    std::map<std::string, std::string> active;  // endpoint id -> friendly name, in id order
    if (s.get() != nullptr) {
        std::vector<AudioDevEndpoint> list(64);
        uint32_t count = 0;
        if (AudioDevListEndpoints(s.get(), flow, list.data(), static_cast<uint32_t>(list.size()), &count) == AUDIODEV_OK) {
            for (uint32_t i = 0; i < count && i < list.size(); ++i) {
                if (list[i].state == AUDIODEV_STATE_ACTIVE) {
                    active[list[i].name] = list[i].description;
                }
            }
        }
    }
    std::string found;
    for (const auto &e : active) {
        if (e.second.find(VYRA_VDEV_AUDIO_FRIENDLY) != std::string::npos) {
            found = e.first;
            break;
        }
    }
    if (found.empty()) {
        Say(render ? "Corvalink Speaker not found." : "Corvalink Microphone not found.");
        return -1;
    }
    Say(render ? "Corvalink Speaker found." : "Corvalink Microphone found.");
    c.sleep(100);
    if (!savedDefault.empty()) {
        (void)AudioDevSetDefault(s.get(), savedDefault.c_str());  // as before: not checked
    }
    c.sleep(100);
    return AudioDevSetVisible(s.get(), c.stateFile.c_str(), found.c_str(), 0) == AUDIODEV_OK ? 0 : -1;
}

// ---- The camera ----------------------------------------------------------------------------

std::vector<std::string> ModuleOptions()
{
    return {"devices=1", "exclusive_caps=1", std::string("card_label=") + VYRA_VDEV_CAMERA_LABEL};
}

std::string LoadFile(const Context &c) { return c.root + "/etc/modules-load.d/" + kPersistFile; }
std::string OptionsFile(const Context &c) { return c.root + "/etc/modprobe.d/" + kPersistFile; }

bool InstallCamera(const Context &c)
{
    std::vector<std::string> args = {c.modprobe, kModuleName};
    const std::vector<std::string> options = ModuleOptions();
    args.insert(args.end(), options.begin(), options.end());
    if (RunTool(c.modprobe, args, c.environment, kToolTimeoutMs) != 0) {
        return false;
    }
    // Loaded again at every boot with the same options.
    std::string line = std::string("options ") + kModuleName;
    for (const std::string &o : options) {
        const size_t eq = o.find('=');
        line += " " + o.substr(0, eq + 1) + "\"" + o.substr(eq + 1) + "\"";
    }
    return WriteFile(LoadFile(c), std::string(kModuleName) + "\n", 0644) && WriteFile(OptionsFile(c), line + "\n", 0644);
}

bool RemoveCameraModule(const Context &c)
{
    if (RunTool(c.modprobe, {c.modprobe, "-r", kModuleName}, c.environment, kToolTimeoutMs) != 0) {
        return false;
    }
    const bool a = unlink(LoadFile(c).c_str()) == 0 || errno == ENOENT;
    const bool b = unlink(OptionsFile(c).c_str()) == 0 || errno == ENOENT;
    return a && b;
}

// Removes every labelled node, up to 3 tries, printing each result: the last result, 0 when no
// node (or no module) is there. The Windows build ended a vendor's camera tool by name first;
// no such program exists here, and a kill by name would reach anyone's process of that name.
int DisableCamera()
{
    int last = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<int> results;
        if (!vyra::vcam::SwitchLabelledNodes(0, &results) || results.empty()) {
            break;
        }
        bool allDone = true;
        for (int err : results) {
            last = vyra::vcam::SwitchResult(err);
            std::printf("CM_Disable_DevNode ret : %d\n", last);
            std::fflush(stdout);
            allDone = allDone && last == 0;
        }
        if (allDone) {
            break;
        }
    }
    return last;
}

// Removes the labelled nodes left: true when none is left behind.
bool UninstallCameraNodes()
{
    std::vector<int> results;
    if (!vyra::vcam::SwitchLabelledNodes(0, &results)) {
        return true;  // no module: no node
    }
    for (int err : results) {
        if (err != 0) {
            return false;
        }
    }
    return true;
}

// ---- The procedures ------------------------------------------------------------------------

int Install(Context &c)
{
    int failed = 0;
    const std::string savedRender = DefaultEndpoint(AUDIODEV_FLOW_RENDER);
    if (!InstallAudio(c)) {
        Say("install CorvalinkVAudio failed!");
        ++failed;
    }
    // Read after the audio install, as it always was.
    const std::string savedCapture = DefaultEndpoint(AUDIODEV_FLOW_CAPTURE);
    c.sleep(100);
    if (!InstallCamera(c)) {
        Say("install CorvalinkVCamera failed!");
        ++failed;
    }
    c.sleep(100);
    if (!SetAudioLoaded(c, false)) {
        Say("disable CorvalinkVAudio failed!");
        ++failed;
    }
    c.sleep(100);
    if (!SetAudioLoaded(c, true)) {
        Say("enable CorvalinkVAudio failed!");
        ++failed;
    }
    if (DisableCamera() != 0) {
        Say("SetCameraDisable failed!");
        ++failed;
    }
    c.sleep(6000);
    HideEndpoints(c, 5, savedRender, savedCapture);
    return -failed;
}

int Remove(Context &c)
{
    int failed = 0;
    HideEndpoints(c, 0, "", "");
    c.sleep(100);
    if (!SetAudioLoaded(c, false)) {
        Say("remove CorvalinkVAudio failed!");
        ++failed;
    }
    c.sleep(100);
    if (!RemoveAudio(c)) {
        Say("remove CorvalinkVAudio failed!");
        ++failed;
    }
    if (DisableCamera() != 0) {
        Say("SetCameraDisable failed!");
        ++failed;
        if (!UninstallCameraNodes()) {
            Say("CameraUnistall failed!");
            ++failed;
        }
    } else {
        c.sleep(100);
        if (!RemoveCameraModule(c)) {
            ++failed;
            return -failed;  // the procedure ends here
        }
        if (!UninstallCameraNodes()) {
            Say("CameraUnistall2 failed!");
            ++failed;
        }
    }
    return -failed;
}

int RemoveDisplay()
{
    // The virtual display is a monitor the X server keeps: a leftover goes when a display is
    // reachable; without one there is nothing to remove.
    const int rc = VyraVdisplayRemove(kDisplayName);
    if (rc == VYRA_VDISPLAY_OK || rc == VYRA_VDISPLAY_ERR_DISPLAY) {
        return 0;
    }
    Say("remove vyraDisplay failed");
    return -1;
}

}  // namespace

std::vector<std::string> AudioModules()
{
    return {std::string("module-null-sink sink_name=") + VYRA_VDEV_AUDIO_MIC_SINK + kSinkFormat +
                " sink_properties=device.description=" VYRA_VDEV_AUDIO_MIC_SINK_DESCRIPTION,
            std::string("module-remap-source source_name=") + VYRA_VDEV_AUDIO_MIC + " master=" +
                VYRA_VDEV_AUDIO_MIC_SINK + ".monitor source_properties=device.description=" VYRA_VDEV_AUDIO_FRIENDLY,
            // The description has blanks: quoted for the property list inside the module's
            // argument.
            std::string("module-null-sink sink_name=") + VYRA_VDEV_AUDIO_SINK + kSinkFormat +
                " sink_properties=\"device.description='" VYRA_VDEV_AUDIO_SPEAKER_DESCRIPTION "'\""};
}

std::string DefaultStateFile()
{
    const char *set = std::getenv("VYRA_AUDIO_MODULE_STATE");
    if (set != nullptr && set[0] != '\0') {
        return set;
    }
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/Corvalink/audio_modules.state";
    }
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/Corvalink/audio_modules.state";
}

void HideEndpoints(Context &c, int attempts, const std::string &savedRender, const std::string &savedCapture)
{
    const struct {
        uint32_t flow;
        const std::string &saved;
        const char *retry;
    } steps[] = {{AUDIODEV_FLOW_RENDER, savedRender, "SetSpeakerDisable failed retry."},
                 {AUDIODEV_FLOW_CAPTURE, savedCapture, "SetMicrohoneDisable failed retry."}};
    for (const auto &step : steps) {
        for (int i = 0; i <= attempts; ++i) {
            c.sleep(100);
            if (HideOne(c, step.flow, step.saved) == 0) {
                break;
            }
            Say(step.retry);
            if (attempts > 0) {
                c.sleep(attempts * 100);
            }
        }
    }
}

int Run(const std::vector<std::string> &args, Context &c)
{
    if (args.empty()) {
        return -1;
    }
    const std::string &word = args[0];
    if (word == "remove") {
        return Remove(c);
    }
    if (word == "install") {
        return Install(c);
    }
    if (word == "enable") {
        std::vector<int> ignored;
        (void)vyra::vcam::SwitchLabelledNodes(1, &ignored);
        // Enable display: the virtual display has no adapter to enable.
        return -1;
    }
    if (word == "disable") {
        (void)DisableCamera();
        HideEndpoints(c, 0, "", "");
        return -1;
    }
    if (word == "installDisplay") {
        Say("install VyraDisplay in");  // made on demand: nothing to install
        return 0;
    }
    if (word == "removeDisplay") {
        return RemoveDisplay();
    }
    return -1;  // "enableDisplay", "disableDisplay" and every other word
}

int RunTool(const std::string &path, const std::vector<std::string> &args, const std::vector<std::string> &env,
            int timeoutMs)
{
    if (path.empty() || path[0] != '/' || access(path.c_str(), X_OK) != 0) {
        return -1;
    }
    std::vector<std::string> a = args;
    std::vector<std::string> e = env;
    std::vector<char *> argv;
    std::vector<char *> envp;
    for (std::string &s : a) {
        argv.push_back(&s[0]);
    }
    for (std::string &s : e) {
        envp.push_back(&s[0]);
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    const int64_t deadline = NowMs() + timeoutMs;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            break;
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
        if (NowMs() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        poll(nullptr, 0, 10);  // a tool's run is seconds; the check costs nothing
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vyra::kitwarden
