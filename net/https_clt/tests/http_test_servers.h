// Third-party servers the HTTP client's tests start on loopback: nginx and tinyproxy, each with
// its own configuration in a temporary folder, run as the current user and stopped by the test.
#ifndef HTTP_TEST_SERVERS_H
#define HTTP_TEST_SERVERS_H

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vyra_test_exec.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace httptest {

// A loopback port nobody listens on right now.
inline uint16_t FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

inline bool Accepts(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

inline void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process started from an argument list and stopped with SIGTERM.
// A server program in a process group of its own: stopping it ends the group, so the sessions
// and workers it forked (vsftpd's per connection, nginx's workers) go with it on every path.
class Process {
public:
    bool Start(const std::vector<std::string> &args)
    {
        const vyra::test::ExecList argv(args);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            execv(argv.front(), argv.data());
            _exit(127);
        }
        if (pid_ > 0) {
            setpgid(pid_, pid_);  // either side may run first
        }
        return pid_ > 0;
    }
    bool Running()
    {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }
    // The processes the program forked, and theirs, by parent links (found while the program
    // lives: a child that made itself a session of its own has left the group but not the tree).
    std::vector<pid_t> Descendants() const
    {
        std::vector<pid_t> out;
        if (pid_ <= 0) {
            return out;
        }
        std::vector<pid_t> parents = {pid_};
        for (size_t at = 0; at < parents.size(); ++at) {
            DIR *proc = opendir("/proc");
            if (proc == nullptr) {
                break;
            }
            while (dirent *e = readdir(proc)) {
                const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
                if (p <= 0) {
                    continue;
                }
                std::ifstream st("/proc/" + std::string(e->d_name) + "/stat");
                std::string line;
                std::getline(st, line);
                const size_t close = line.rfind(')');
                if (close == std::string::npos) {
                    continue;
                }
                std::istringstream rest(line.substr(close + 2u));
                char state = 0;
                pid_t ppid = 0;
                rest >> state >> ppid;
                if (ppid == parents[at]) {
                    parents.push_back(p);
                    out.push_back(p);
                }
            }
            closedir(proc);
        }
        return out;
    }
    void Stop()
    {
        if (pid_ > 0) {
            const std::vector<pid_t> children = Descendants();
            kill(-pid_, SIGTERM);
            kill(-pid_, SIGCONT);  // a stopped member would never see the signal
            for (pid_t c : children) {
                kill(c, SIGKILL);
                kill(c, SIGCONT);
            }
            int status = 0;
            waitpid(pid_, &status, 0);
            // Members that outlived their parent (or ignored the signal) are not waited for.
            kill(-pid_, SIGKILL);
            pid_ = -1;
        }
    }
    ~Process() { Stop(); }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// nginx serving <dir>/www, with Basic authentication below /auth/ and the connection number
// of each answer in the header "X-Conn".
class Nginx {
public:
    static constexpr const char *kBinary = "/usr/sbin/nginx";
    static bool Available() { return access(kBinary, X_OK) == 0; }

    // htpasswd: the lines of the password file ("user:{PLAIN}secret").
    bool Start(const std::string &htpasswd = "user:{PLAIN}secret\n")
    {
        const std::string d = dir_.path();
        if (d.empty()) {
            return false;
        }
        mkdir((d + "/www").c_str(), 0755);
        mkdir((d + "/www/auth").c_str(), 0755);
        WriteFile(d + "/htpasswd", htpasswd);
        port_ = FreePort();
        std::ostringstream conf;
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
             << "error_log " << d << "/error.log warn;\nevents { worker_connections 256; }\n"
             << "http {\n" << AccessLogConf(d) << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d
             << "/proxy;\n  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d
             << "/uwsgi;\n  scgi_temp_path " << d << "/scgi;\n  keepalive_requests 1000000;\n"
             << "  keepalive_timeout 120s;\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << d
             << "/www;\n    add_header X-Conn $connection always;\n";
        if (!tlsCert_.empty()) {
            tlsPort_ = FreePort();
            conf << "    listen 127.0.0.1:" << tlsPort_ << " ssl;\n    ssl_certificate " << tlsCert_
                 << ";\n    ssl_certificate_key " << tlsKey_ << ";\n    ssl_protocols TLSv1.2 TLSv1.3;\n";
            if (tlsV6_) {
                conf << "    listen [::1]:" << tlsPort_ << " ssl;\n";
            }
        }
        conf << extraServer_;
        conf
             << "    location /auth/ { auth_basic \"vyra\"; auth_basic_user_file " << d << "/htpasswd; }\n  }\n}\n";
        WriteFile(d + "/nginx.conf", conf.str());
        if (!process_.Start({kBinary, "-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf"})) {
            return false;
        }
        return vyra::test::WaitFor([&] { return Accepts(port_) || !process_.Running(); }, 10000) && process_.Running();
    }

    // Serves the same files over TLS as well (on tlsPort()), with this certificate and key.
    void SetTls(const std::string &certPath, const std::string &keyPath)
    {
        tlsCert_ = certPath;
        tlsKey_ = keyPath;
    }
    uint16_t tlsPort() const { return tlsPort_; }
    std::string dir() const { return dir_.path(); }
    // The TLS port on [::1] as well (same number).
    void ListenTlsV6() { tlsV6_ = true; }
    // Directives added to the server block (locations with fixed answers and the like).
    void AddServerConfig(const std::string &text) { extraServer_ += text; }
    // Requests logged to access.log, one line each: method, URI with its query, the token and
    // Content-Type headers.
    void EnableAccessLog() { accessLog_ = true; }
    std::string AccessLog() { return ReadFile(dir_.path() + "/access.log"); }

    void AddFile(const std::string &name, const std::string &content)
    {
        mkdir((dir_.path() + "/www").c_str(), 0755);
        mkdir((dir_.path() + "/www/auth").c_str(), 0755);
        WriteFile(dir_.path() + "/www/" + name, content);
    }
    std::string ErrorLog() { return ReadFile(dir_.path() + "/error.log"); }
    bool Running() { return process_.Running(); }
    uint16_t port() const { return port_; }

private:
    vyra::test::TempDir dir_{"httpclt_nginx"};
    Process process_;
    uint16_t port_ = 0;
    uint16_t tlsPort_ = 0;
    std::string tlsCert_;
    std::string tlsKey_;
    bool tlsV6_ = false;
    bool accessLog_ = false;
    std::string extraServer_;

    std::string AccessLogConf(const std::string &d) const
    {
        if (!accessLog_) {
            return "  access_log off;\n";
        }
        return "  log_format reqs '$request_method $request_uri token=$http_token type=$content_type';\n  access_log " + d +
               "/access.log reqs;\n";
    }
};

// tinyproxy with Basic authentication of its clients.
class Tinyproxy {
public:
    static constexpr const char *kBinary = "/usr/bin/tinyproxy";
    static bool Available() { return access(kBinary, X_OK) == 0; }

    // connectPort: the one port CONNECT may reach (0: tinyproxy's defaults).
    bool Start(const std::string &user, const std::string &password, uint16_t connectPort = 0)
    {
        const std::string d = dir_.path();
        port_ = FreePort();
        std::ostringstream conf;
        conf << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
             << "LogFile \"" << d << "/tinyproxy.log\"\nPidFile \"" << d << "/tinyproxy.pid\"\nLogLevel Info\n"
             << "BasicAuth " << user << " " << password << "\n";
        if (connectPort != 0) {
            conf << "ConnectPort " << connectPort << "\n";
        }
        if (geteuid() == 0) {
            conf << "User root\nGroup root\n";
        }
        WriteFile(d + "/tinyproxy.conf", conf.str());
        if (!process_.Start({kBinary, "-d", "-c", d + "/tinyproxy.conf"})) {
            return false;
        }
        return vyra::test::WaitFor([&] { return Accepts(port_) || !process_.Running(); }, 10000) && process_.Running();
    }
    std::string Log() { return ReadFile(dir_.path() + "/tinyproxy.log"); }
    uint16_t port() const { return port_; }

private:
    vyra::test::TempDir dir_{"httpclt_tinyproxy"};
    Process process_;
    uint16_t port_ = 0;
};

// apache2 with Digest authentication (mod_auth_digest, qop "auth") below /private/.
class Apache {
public:
    static constexpr const char *kBinary = "/usr/sbin/apache2";
    static constexpr const char *kModules = "/usr/lib/apache2/modules";
    static bool Available()
    {
        return access(kBinary, X_OK) == 0 && access((std::string(kModules) + "/mod_auth_digest.so").c_str(), R_OK) == 0;
    }

    // htdigest: the lines of the password file ("user:realm:md5 of user:realm:password").
    bool Start(const std::string &realm, const std::string &htdigest, const std::string &page)
    {
        const std::string d = dir_.path();
        // Workers of a server started by root run as nobody and must read the folder.
        chmod(d.c_str(), 0755);
        mkdir((d + "/www").c_str(), 0755);
        mkdir((d + "/www/private").c_str(), 0755);
        WriteFile(d + "/www/private/page.txt", page);
        WriteFile(d + "/htdigest", htdigest);
        chmod((d + "/htdigest").c_str(), 0644);
        port_ = FreePort();
        const std::string m = kModules;
        std::ostringstream conf;
        if (geteuid() == 0) {
            conf << "User nobody\nGroup nogroup\n";
        }
        conf << "ServerRoot " << d << "\nPidFile " << d << "/httpd.pid\nListen 127.0.0.1:" << port_
             << "\nServerName 127.0.0.1\n";
        for (const char *mod : {"mpm_event", "authn_core", "authz_core", "authn_file", "authz_user", "auth_digest"}) {
            conf << "LoadModule " << mod << "_module " << m << "/mod_" << mod << ".so\n";
        }
        conf << "ErrorLog " << d << "/error.log\nDocumentRoot " << d << "/www\n<Directory " << d
             << "/www/private>\n  AuthType Digest\n  AuthName \"" << realm
             << "\"\n  AuthDigestProvider file\n  AuthUserFile " << d << "/htdigest\n  Require valid-user\n</Directory>\n";
        WriteFile(d + "/httpd.conf", conf.str());
        if (!process_.Start({kBinary, "-X", "-f", d + "/httpd.conf"})) {
            return false;
        }
        return vyra::test::WaitFor([&] { return Accepts(port_) || !process_.Running(); }, 10000) && process_.Running();
    }
    std::string ErrorLog() { return ReadFile(dir_.path() + "/error.log"); }
    uint16_t port() const { return port_; }

private:
    vyra::test::TempDir dir_{"httpclt_apache"};
    Process process_;
    uint16_t port_ = 0;
};

} // namespace httptest

#endif
