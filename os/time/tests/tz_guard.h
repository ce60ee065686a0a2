// Sets the process's TZ for one test and puts the previous value back afterwards.
#ifndef VYRA_OS_TIME_TZ_GUARD_H
#define VYRA_OS_TIME_TZ_GUARD_H

#include <cstdlib>
#include <ctime>
#include <string>

class TzGuard {
public:
    explicit TzGuard(const char *zone)
    {
        const char *old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TzGuard()
    {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TzGuard(const TzGuard &) = delete;
    TzGuard &operator=(const TzGuard &) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

#endif
