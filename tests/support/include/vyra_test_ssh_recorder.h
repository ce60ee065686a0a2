// The recording debug-shell client (tests/support/recording_ssh) from a test program: loaded by
// its path before the code under test binds "libvyra_om_ssh_client.so" by name, so that bind finds
// the recorder (the loader matches the name against the object already loaded); then what the
// code sent, registered and switched, read back.
#ifndef VYRA_TEST_SSH_RECORDER_H
#define VYRA_TEST_SSH_RECORDER_H

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vyra_om_ssh_client.h"

namespace vyra::test {

struct SshSent {
    uint32_t h1, h2;
    std::string text;
};

class SshRecorder {
public:
    // Loads the recorder at path (once per process; the object is never unloaded); false on failure.
    bool Load(const char *path)
    {
        if (lib_ == nullptr) {
            lib_ = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
        }
        return lib_ != nullptr && Sym<void (*)()>("VyraTestSshReset") != nullptr;
    }
    void Reset() const { Sym<void (*)()>("VyraTestSshReset")(); }
    std::vector<SshSent> Sends() const
    {
        auto num = Sym<uint32_t (*)()>("VyraTestSshSendNum");
        auto get = Sym<int32_t (*)(uint32_t, uint32_t *, uint32_t *, char *, int32_t)>("VyraTestSshSendGet");
        std::vector<SshSent> out;
        const uint32_t n = num();
        for (uint32_t i = 0; i < n; ++i) {
            SshSent s{0u, 0u, {}};
            const int32_t len = get(i, nullptr, nullptr, nullptr, 0);
            if (len < 0) {
                break;
            }
            s.text.resize(static_cast<size_t>(len));
            (void)get(i, &s.h1, &s.h2, s.text.data(), len);
            out.push_back(std::move(s));
        }
        return out;
    }
    // The texts sent with the handles (h1, h2), in order.
    std::vector<std::string> SendsTo(uint32_t h1, uint32_t h2) const
    {
        std::vector<std::string> out;
        for (SshSent &s : Sends()) {
            if (s.h1 == h1 && s.h2 == h2) {
                out.push_back(std::move(s.text));
            }
        }
        return out;
    }
    // Every text sent, joined.
    std::string Joined() const
    {
        std::string all;
        for (const SshSent &s : Sends()) {
            all += s.text;
        }
        return all;
    }
    struct Registration {
        VyraOmSshModule module;
        uint32_t count, level;
        bool hadTable;
    };
    std::vector<Registration> Registrations() const
    {
        auto num = Sym<uint32_t (*)()>("VyraTestSshRegisterNum");
        auto get = Sym<int (*)(uint32_t, VyraOmSshModule *, uint32_t *, uint32_t *, int *)>("VyraTestSshRegisterGet");
        std::vector<Registration> out;
        for (uint32_t i = 0, n = num(); i < n; ++i) {
            Registration r{};
            int had = 0;
            if (get(i, &r.module, &r.count, &r.level, &had) == 0) {
                r.hadTable = had != 0;
                out.push_back(r);
            }
        }
        return out;
    }
    // The trace switches asked for: {handle, on}.
    std::vector<std::pair<uint32_t, uint32_t>> Switches() const
    {
        auto num = Sym<uint32_t (*)()>("VyraTestSshSwitchNum");
        auto get = Sym<int (*)(uint32_t, uint32_t *, uint32_t *)>("VyraTestSshSwitchGet");
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0, n = num(); i < n; ++i) {
            uint32_t h = 0u, on = 0u;
            if (get(i, &h, &on) == 0) {
                out.emplace_back(h, on);
            }
        }
        return out;
    }

private:
    template <typename F> F Sym(const char *name) const
    {
        return lib_ != nullptr ? reinterpret_cast<F>(dlsym(lib_, name)) : nullptr;
    }
    void *lib_ = nullptr;
};

}  // namespace vyra::test

#endif
