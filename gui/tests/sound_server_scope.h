// PULSE_SERVER for a scope of a test: a private sound server (a null sink), or a socket nobody
// listens on; put back as it was at the scope's end. The clients of the process find the server
// through it.
#ifndef CORVALINK_SOUND_SERVER_SCOPE_H
#define CORVALINK_SOUND_SERVER_SCOPE_H

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "vyra_test_pulse.h"

class SoundServerScope {
public:
    explicit SoundServerScope(bool running)
    {
        const char *was = getenv("PULSE_SERVER");
        had_ = was != nullptr;
        if (had_) {
            was_ = was;
        }
        if (running) {
            server_ = std::make_unique<vyra::test::PulseServer>(
                std::vector<std::string>{"load-module module-null-sink sink_name=spk rate=48000"});
            setenv("PULSE_SERVER", ("unix:" + server_->Socket()).c_str(), 1);
        } else {
            setenv("PULSE_SERVER", ("unix:" + dir_.path() + "/no-server").c_str(), 1);
        }
    }
    ~SoundServerScope()
    {
        if (had_) {
            setenv("PULSE_SERVER", was_.c_str(), 1);
        } else {
            unsetenv("PULSE_SERVER");
        }
    }
    SoundServerScope(const SoundServerScope &) = delete;
    SoundServerScope &operator=(const SoundServerScope &) = delete;
    // True once the private server answers (always without one).
    bool ready() const { return server_ == nullptr || server_->ready(); }

private:
    vyra::test::TempDir dir_{"no_sound_server"};
    std::unique_ptr<vyra::test::PulseServer> server_;
    bool had_ = false;
    std::string was_;
};

#endif
