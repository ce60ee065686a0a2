/*
 * The service program: its command-line words, its systemd units and how a start chooses to run.
 */
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "autorun_service.h"
#include "vdev_internal.h"

extern char **environ;

namespace vyra::autorun {

namespace {

constexpr uint32_t kEFail = 0x80004005u;
// An absolute path, so PATH has no say in which program runs.
constexpr char kSystemctl[] = "/usr/bin/systemctl";
// Goes into the Description= line of each unit and must stay on one line, since a newline would
// end the setting.
constexpr char kDescription[] = "Corvalink Autorun Service: shows the virtual camera and makes the virtual display for local users";

// Compares whole words, so "RegServer" does not match "RegServerPerUser". The casts are needed
// because tolower is undefined for negative char values.
bool SameWord(const std::string &a, const char *b)
{
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Digits only, so a sign or a space is refused. Seven of them reach at most 9999999, which fits an
// int, so atoi cannot overflow. *out is untouched on failure.
bool Number(const std::string &text, int *out)
{
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *out = std::atoi(text.c_str());
    return true;
}

// The name is the same for the system and the user; only the folder from UnitDir tells the two
// registrations apart.
std::string ServiceUnit(bool) { return std::string(kServiceName) + ".service"; }
std::string SocketUnit() { return std::string(kServiceName) + ".socket"; }
std::string WantsDir(const Options &o, bool perUser, const char *target)
{
    return UnitDir(o, perUser) + "/" + target + ".wants";
}

// lstat does not follow links, so a unit that is a dangling link still counts as present and gets
// deleted.
bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Makes each level in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 keeps the leading slash
// from producing an empty name.
bool MakeDirs(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

// Writes beside the target and renames over it, so a reader finds either the old unit or the whole
// new one. The inner block closes the stream before the file is renamed.
bool WriteUnit(const std::string &path, const std::string &text)
{
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // The flush brings out a write error, such as a full disk, while the old unit is still in
        // place.
        if (!out.flush()) {
            return false;
        }
    }
    return chmod(tmp.c_str(), 0644) == 0 && rename(tmp.c_str(), path.c_str()) == 0;
}

// A file that is already gone counts as removed, which lets DeleteEntry try links that were never
// made.
bool RemoveFile(const std::string &path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

// systemctl against the running manager, by absolute path and argument vector: its exit status,
// or -1 when it cannot run.
int Systemctl(bool perUser, const std::vector<std::string> &words)
{
    std::vector<std::string> args = {kSystemctl};
    if (perUser) {
        args.push_back("--user");
    }
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (access(kSystemctl, X_OK) != 0 || posix_spawn(&pid, kSystemctl, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A systemctl ended by a signal has no exit status and is reported as -1, like one that could
    // not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Steps U: stop and delete whatever this service registered; nothing registered is success.
bool DeleteEntry(const Options &o, bool perUser)
{
    // Works on files alone when a root is set; the running manager is told only when it is empty.
    const std::string dir = UnitDir(o, perUser);
    const std::string service = dir + "/" + ServiceUnit(perUser);
    const std::string socket = dir + "/" + SocketUnit();
    if (!Exists(service) && !Exists(socket)) {
        return true;
    }
    if (o.root.empty()) {
        // The socket is stopped together with the service, because a socket still listening would
        // start the service again at the next connection.
        if (Systemctl(perUser, {"stop", SocketUnit(), ServiceUnit(perUser)}) != 0) {
            std::fprintf(stderr, "%s: Could not stop service\n", kServiceName);  // the deletion goes on
        }
        (void)Systemctl(perUser, {"disable", SocketUnit(), ServiceUnit(perUser)});
    }
    const char *target = perUser ? "default.target" : "multi-user.target";
    // The links of both kinds of registration are tried, since the kind that was written is not
    // looked up.
    bool ok = RemoveFile(WantsDir(o, perUser, target) + "/" + ServiceUnit(perUser));
    // The removal stands before "&& ok" so that it runs even after an earlier one failed; the
    // other way round, the first failure would skip the rest.
    ok = RemoveFile(WantsDir(o, perUser, "sockets.target") + "/" + SocketUnit()) && ok;
    ok = RemoveFile(service) && ok;
    ok = RemoveFile(socket) && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: Could not delete service\n", kServiceName);
    }
    if (o.root.empty()) {
        (void)Systemctl(perUser, {"daemon-reload"});
    }
    return ok;
}

// Makes one word of a path with spaces in the unit's command line. A path such as a"b becomes
// "a\"b".
std::string Quoted(const std::string &path)
{
    std::string q = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') {
            q += '\\';
        }
        q += c;
    }
    return q + "\"";
}

// Only the socket path is carried into ExecStart; --idle-ms and --read-ms given at registration
// are not, so a start from the unit uses their defaults. The leading space lets the result be
// appended directly.
std::string SocketOption(const Options &o)
{
    return o.socket.empty() ? "" : " --socket " + Quoted(o.socket);
}

// The link that enables a unit, as systemctl makes it: from the target's wants folder to the unit.
bool Enable(const Options &o, bool perUser, const char *target, const std::string &unit)
{
    const std::string wants = WantsDir(o, perUser, target);
    const std::string link = wants + "/" + unit;
    // The link must hold the path as seen once the root is the real one: with root "/tmp/r", the
    // folder "/tmp/r/etc/systemd/system" is written as "/etc/systemd/system".
    const std::string to = (o.root.empty() ? UnitDir(o, perUser) : UnitDir(o, perUser).substr(o.root.size())) + "/" + unit;
    if (!MakeDirs(wants)) {
        return false;
    }
    (void)unlink(link.c_str());
    // symlink fails on an existing name, which is why any earlier link is unlinked first.
    return symlink(to.c_str(), link.c_str()) == 0;
}

// Writes one unit for a service, or a socket and service pair for an on-demand server. A failure
// to write a unit returns at once, while a failure to enable one is kept in rc so that the manager
// is still reloaded.
uint32_t RegisterServer(const Options &o, const std::string &program, bool asService, bool perUser)
{
    // Steps A: whatever was registered goes first, so a "RegServer" after "Service" leaves a
    // plain on-demand server.
    if (!DeleteEntry(o, perUser)) {
        return kEFail;
    }
    const std::string dir = UnitDir(o, perUser);
    if (!MakeDirs(dir)) {
        std::fprintf(stderr, "%s: Could not open Service Manager\n", kServiceName);
        return kEFail;
    }
    const std::string exec = "ExecStart=" + Quoted(program) + SocketOption(o) + "\n";
    uint32_t rc = 0;
    if (asService) {
        // RegisteredMode looks for the X-LocalService line to tell the two kinds apart, so its
        // spelling here and there must stay the same. systemd ignores keys that begin with "X-".
        const std::string text = "[Unit]\nDescription=" + std::string(kDescription) +
                                 "\n\n[Service]\nType=simple\n" + exec +
                                 "X-LocalService=" + kServiceName + "\n\n[Install]\nWantedBy=" +
                                 (perUser ? "default.target" : "multi-user.target") + "\n";
        if (!WriteUnit(dir + "/" + ServiceUnit(perUser), text)) {
            std::fprintf(stderr, "%s: Could not start service\n", kServiceName);
            return kEFail;
        }
        // Steps B: started at boot; failures here are the manager's, as before.
        if (!Enable(o, perUser, perUser ? "default.target" : "multi-user.target", ServiceUnit(perUser))) {
            std::fprintf(stderr, "%s: Could not open Service Manager\n", kServiceName);
            rc = kEFail;
        }
    } else {
        // systemd expands %t to the runtime directory, which for a user manager is that user's
        // own. A path from --socket replaces either default and is also passed on in ExecStart.
        const std::string listen = o.socket.empty()
                                       ? (perUser ? std::string("%t/Corvalink/vdev.sock") : vyra::vdev::kSystemSocketPath)
                                       : o.socket;
        const std::string socket = "[Unit]\nDescription=" + std::string(kDescription) +
                                   "\n\n[Socket]\nListenStream=" + listen +
                                   "\nSocketMode=0666\nDirectoryMode=0755\n\n[Install]\nWantedBy=sockets.target\n";
        // Has no X-LocalService line, so RegisteredMode reports a local server, and no [Install]
        // section, because the socket unit is what gets enabled and starts it.
        const std::string service = "[Unit]\nDescription=" + std::string(kDescription) +
                                    "\nRequires=" + SocketUnit() + "\n\n[Service]\nType=simple\n" + exec;
        if (!WriteUnit(dir + "/" + SocketUnit(), socket) || !WriteUnit(dir + "/" + ServiceUnit(perUser), service)) {
            std::fprintf(stderr, "%s: Could not start service\n", kServiceName);
            return kEFail;
        }
        if (!Enable(o, perUser, "sockets.target", SocketUnit())) {
            rc = kEFail;
        }
    }
    // The manager does not see new unit files until it reloads. Nothing is started here: the
    // enabled unit comes up with its target.
    if (o.root.empty()) {
        (void)Systemctl(perUser, {"daemon-reload"});
    }
    return rc;
}

volatile sig_atomic_t g_signal = 0;
// Points at the Server in Main's frame only while it runs, and is null otherwise, so a signal
// outside that time does not reach a destroyed object.
Server *g_server = nullptr;

// Runs as a signal handler and so does no more than store a number and let Stop write its byte;
// Run then returns in the normal flow.
void OnStop(int sig)
{
    g_signal = sig;
    if (g_server != nullptr) {
        g_server->Stop();
    }
}

// Uses write because printf may not be called from a signal handler. The "- 1" leaves out the
// terminating zero. With this handler in place, a hang-up does not end the process.
void OnHangUp(int)
{
    static const char kText[] = "Bad service request\n";
    (void)!write(STDOUT_FILENO, kText, sizeof kText - 1);
}

void Event(const char *text, bool alsoStdout)
{
    syslog(LOG_INFO, "%s", text);
    if (alsoStdout) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
}

// The socket handed over by the service manager (fd 3), when it is meant for this process.
int InheritedSocket()
{
    // Children inherit these variables, so the process id has to match before descriptor 3 is
    // taken as ours. Any result of -1 sends Main to the units written on disk.
    const char *fds = std::getenv("LISTEN_FDS");
    const char *pid = std::getenv("LISTEN_PID");
    if (fds == nullptr || pid == nullptr || std::atoi(fds) < 1 || std::atol(pid) != static_cast<long>(getpid())) {
        return -1;
    }
    // Removed so that no program started later takes the socket for its own.
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDNAMES");
    struct stat st;
    if (fstat(3, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr, "%s: the socket handed over is not a socket\n", kServiceName);
        return -1;
    }
    return 3;
}

}  // namespace

// Works on a copy and assigns it at the end, so *out is unchanged on failure and fields not named
// on the command line, such as helper, keep their values.
bool ParseCommandLine(const std::vector<std::string> &args, Options *out)
{
    Options o = *out;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool valued = a == "--root" || a == "--socket" || a == "--idle-ms" || a == "--read-ms";
        // Guards each args[i + 1] and args[++i] below. The value is taken as it stands, even with
        // a leading '-' or '/': "--root /RegServer" sets the root and gives no verb.
        if (valued && i + 1 >= args.size()) {
            return false;
        }
        if (a == "--root") {
            o.root = args[++i];
        } else if (a == "--socket") {
            o.socket = args[++i];
        } else if (a == "--idle-ms" || a == "--read-ms") {
            if (!Number(args[i + 1], a == "--idle-ms" ? &o.idleMs : &o.readMs)) {
                return false;
            }
            ++i;
        } else if (!a.empty() && (a[0] == '-' || a[0] == '/')) {
            // Takes off one character only: "/RegServer" and "-RegServer" both give "RegServer",
            // while "--RegServer" gives "-RegServer", which matches nothing. Unknown words and
            // words without a prefix are ignored.
            words.push_back(a.substr(1));
        }
    }
    o.verb = Verb::kNone;
    const struct {
        const char *word;
        Verb verb;
    } first[] = {{"UnregServer", Verb::kUnregServer},
                 {"RegServer", Verb::kRegServer},
                 {"UnregServerPerUser", Verb::kUnregServerPerUser},
                 {"RegServerPerUser", Verb::kRegServerPerUser}};
    // The outer loop follows the command line, so its first matching word wins and not the first
    // table entry: "/RegServer /UnregServer" registers.
    for (const std::string &w : words) {
        for (const auto &f : first) {
            if (o.verb == Verb::kNone && SameWord(w, f.word)) {
                o.verb = f.verb;
            }
        }
    }
    // Reached with no verb only when no registration word was given, so "/Service /RegServer" ends
    // as RegServer whatever the order.
    for (const std::string &w : words) {
        if (o.verb == Verb::kNone && SameWord(w, "Service")) {
            o.verb = Verb::kService;
        }
    }
    *out = o;
    return true;
}

// With a root set, the user folder is a fixed place below it and the environment is not read:
// "/tmp/r" gives "/tmp/r/home/.config/systemd/user".
std::string UnitDir(const Options &options, bool perUser)
{
    if (!perUser) {
        return options.root + "/etc/systemd/system";
    }
    if (!options.root.empty()) {
        return options.root + "/home/.config/systemd/user";
    }
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is passed over and HOME is used instead.
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/systemd/user";
    }
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/systemd/user";
}

// Without a verb nothing is touched and the result is 0, the same as success.
uint32_t Register(const Options &options, const std::string &program)
{
    switch (options.verb) {
    case Verb::kRegServer:
        return RegisterServer(options, program, false, false);
    case Verb::kRegServerPerUser:
        return RegisterServer(options, program, false, true);
    case Verb::kService:
        return RegisterServer(options, program, true, false);
    case Verb::kUnregServer:
        return DeleteEntry(options, false) ? 0 : kEFail;
    case Verb::kUnregServerPerUser:
        return DeleteEntry(options, true) ? 0 : kEFail;
    case Verb::kNone:
        break;
    }
    return 0;
}

// The system unit is read first and wins over the user's. A missing or empty file yields no line,
// and the search goes on to the next folder.
Mode RegisteredMode(const Options &options)
{
    for (bool perUser : {false, true}) {
        std::ifstream in(UnitDir(options, perUser) + "/" + ServiceUnit(perUser));
        std::string line;
        bool found = false;
        while (std::getline(in, line)) {
            found = true;
            // The whole line has to match, which it does as RegisterServer writes it; a trailing
            // space would turn the service into a local server.
            if (line == std::string("X-LocalService=") + kServiceName) {
                return Mode::kService;
            }
        }
        if (found) {
            return Mode::kLocalServer;
        }
    }
    return Mode::kUnregistered;
}

int Main(int argc, char **argv, Devices *devices)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // This is the display child started by the system devices. It has to branch off before the
    // destroy request below, which would otherwise start another child from each child.
    if (!args.empty() && args[0] == kDisplayRequestWord) {
        return args.size() == 4 ? RunDisplayRequest(args[1], args[2], args[3]) : 2;
    }
    openlog(kServiceName, LOG_PID, LOG_DAEMON);
    Options options;
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. The path
    // serves both as ExecStart in the units and as the helper for display requests.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    options.helper = program;
    // Declared before the server and so destroyed after it: the server's destructor waits for
    // threads that may still be using the devices.
    std::unique_ptr<Devices> own;
    if (devices == nullptr) {
        own = MakeSystemDevices(program);
        devices = own.get();
    }
    // A virtual display left by an earlier run goes at every start, before anything else.
    (void)devices->DestroyVirtualDisplay(Peer{getpid(), geteuid(), getegid()});
    if (!ParseCommandLine(args, &options)) {
        std::fprintf(stderr, "usage: %s [/RegServer|/Service|/UnregServer|/RegServerPerUser|/UnregServerPerUser] "
                             "[--root DIR] [--socket PATH] [--idle-ms N] [--read-ms N]\n", kServiceName);
        return 1;
    }
    // A start with a verb only changes the registration and then ends; it never serves.
    if (options.verb != Verb::kNone) {
        const uint32_t hr = Register(options, program);
        if (hr != 0) {
            std::fprintf(stderr, "%s: registration failed: 0x%08X\n", kServiceName, hr);
        }
        return hr == 0 ? 0 : 1;
    }
    // A socket handed over settles the mode without reading the units. Otherwise a start needs a
    // registration on disk, and without one it ends with status 1.
    const int inherited = InheritedSocket();
    const Mode mode = inherited >= 0 ? Mode::kLocalServer : RegisteredMode(options);
    if (mode == Mode::kUnregistered) {
        std::fprintf(stderr, "%s: cannot open registration: 0x%08X\n", kServiceName, 0x80070002u);
        return 1;
    }
    Server server(devices, options);
    if (inherited >= 0) {
        server.Adopt(inherited);
    } else if (!server.Listen()) {
        Event("Handler not installed", true);
        return 1;
    }
    // Set before the handlers are installed, so the first signal they catch already finds the
    // server.
    g_server = &server;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = OnHangUp;
    sigaction(SIGHUP, &sa, nullptr);
    // Without this, output to a closed pipe would end the whole process instead of failing that
    // one write.
    signal(SIGPIPE, SIG_IGN);
    const bool asService = mode == Mode::kService;
    Event("Service started/resumed", !asService);
    // Only an on-demand server may end when idle, since its socket unit can start it again; a
    // registered service runs until it is stopped.
    server.Run(!asService);
    // Cleared while the server still exists; its destructor runs at the return below and may wait
    // for clients, and a signal in that time must not reach it.
    g_server = nullptr;
    Event("Service stopped", !asService);
    return 0;
}

}  // namespace vyra::autorun
