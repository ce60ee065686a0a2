// Arguments or an environment laid out as exec takes them: pointers to the strings, ended by a
// null pointer. Made before a fork: a test program has threads (timers, bus readers, workers),
// and a child that allocates can stop for good on a lock one of them held at the fork, so the
// child may only use what is ready (close, dup2, open, exec, _exit).
#ifndef VYRA_TEST_EXEC_H
#define VYRA_TEST_EXEC_H

#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vyra::test {

class ExecList {
public:
    explicit ExecList(std::vector<std::string> strings) : strings_(std::move(strings))
    {
        pointers_.reserve(strings_.size() + 1);
        for (std::string &s : strings_) {
            pointers_.push_back(s.data());
        }
        pointers_.push_back(nullptr);
    }
    // The pointers name the strings held here: neither copied nor moved.
    ExecList(const ExecList &) = delete;
    ExecList &operator=(const ExecList &) = delete;

    char *const *data() const { return pointers_.data(); }
    const char *front() const { return pointers_.front(); }

private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

// This process's environment with the given "NAME=value" entries in place of its own.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string> &settings)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string &s : settings) {
            const size_t name = s.find('=') + 1;
            replaced = replaced || std::strncmp(*e, s.c_str(), name) == 0;
        }
        if (!replaced) {
            env.emplace_back(*e);
        }
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_EXEC_H
