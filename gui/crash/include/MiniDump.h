// The client program's crash dump: when a thread of the program crashes, a dump file named for
// the local time lands in the log folder the client's paths helper names (wherever the program
// was started from), and the crash then goes on to the OS layer's crash handler (which writes
// its minidump) and ends the process. Every thread started after installing has its own signal
// stack, so a thread that overflows its stack still leaves a dump.
//
// The filter runs in a signal handler: it allocates nothing, takes no lock and calls only
// async-signal-safe functions. Everything it needs (the time-zone offset, the stack walker, the
// handlers it chains to) is made ready when it is installed.
#ifndef CORVALINK_MINIDUMP_H
#define CORVALINK_MINIDUMP_H

#include <signal.h>
#include <stddef.h>

// What the filter learns of a crash: the signal and what the kernel tells with it.
struct CrashPointers {
    int signalNumber;
    siginfo_t *info;
    void *context;  // ucontext_t of the crashed thread
};

class MiniDump {
public:
    // true installs the filter (once per process; later calls change nothing); false does
    // nothing. Installing also installs the OS layer's crash handler first, so that the two
    // form one chain whatever starts later, and creates the log folder.
    static void setCrashFilter(bool install);

    // The filter: 0 when a debugger is attached (no dump; the crash goes on to the debugger),
    // otherwise writes the dump and returns 1. Either way the crash then ends the process.
    static long ApplicationCrashHandler(const CrashPointers *crash);

    // Creates (or replaces) the file at path and writes the dump; the size is not used.
    static void CreateDumpFile(const char *path, size_t size, const CrashPointers *crash);

    // Formats into buffer with %s, %d, %u and zero-padded widths ("%04u"); the length written,
    // or -1 when it does not fit or the format asks for anything else. Async-signal-safe.
    static int formatDumpPath(char *buffer, size_t size, const char *format, ...);
};

#endif
