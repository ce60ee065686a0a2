// Writes a minidump ("MDMP") of the running process for a crash caught by the tombstone handlers.
//
// The writer runs on the watchdog thread while the crashing thread waits in its handler, so it
// allocates nothing: every buffer is reserved when the handlers are registered, memory of the
// process is copied with process_vm_readv (a bad address gives an error, never a second fault),
// and the file is written with plain write(2).
#ifndef VYRA_OS_TOMBSTONE_MINIDUMP_WRITER_H
#define VYRA_OS_TOMBSTONE_MINIDUMP_WRITER_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <ucontext.h>

namespace vyra::tombstone {

// What the crashing thread hands to the watchdog.
struct CrashRecord {
    pid_t threadId = 0;        // the crashing thread
    uint32_t exceptionCode = 0; // Windows-style code (0xC0000005 access violation, ...)
    uint64_t exceptionAddress = 0;
    int signalNumber = 0;       // 0 for an invalid parameter
    int signalCode = 0;
    uint64_t faultAddress = 0;
    bool haveContext = false;
    ucontext_t context{};
    struct _libc_fpstate fpState{}; // ucontext's float state lives outside the record
};

// The exception code that stands for a signal in the dump.
uint32_t ExceptionCodeForSignal(int signalNumber, int signalCode);

// Reserves the writer's buffers; call once while the process is healthy.
bool MinidumpWriterInit();

// Calls fn for every entry of a directory other than "." and "..", without allocating
// (safe while another thread has crashed, possibly inside the allocator).
void ForEachDirEntry(const char *path, void (*fn)(const char *name, void *ctx), void *ctx);

// Writes the dump of the current process for `crash` to the open descriptor `fd`.
// Returns true when the whole dump was written.
bool WriteMinidump(int fd, const CrashRecord &crash);

} // namespace vyra::tombstone

#endif
