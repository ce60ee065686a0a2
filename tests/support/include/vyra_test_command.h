// Running an outside tool a test checks our output with (tshark and the like): whether it is
// installed, and what it prints, line by line.
#ifndef VYRA_TEST_COMMAND_H
#define VYRA_TEST_COMMAND_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vyra::test {

// Whether the named program is on the PATH.
inline bool HaveCommand(const std::string &name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The lines a shell command prints on its standard output, without their line ends; none when
// it cannot be started.
inline std::vector<std::string> OutputLines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return lines;
    }
    char line[4096];
    while (std::fgets(line, sizeof(line), p) != nullptr) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) {
            l.pop_back();
        }
        lines.push_back(l);
    }
    (void)pclose(p);
    return lines;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_COMMAND_H
