// A library with thread-local variables, opened by the environment tests: each thread that first
// reaches them gets a block of its own from the dynamic linker.
thread_local long t_block[6];

extern "C" __attribute__((visibility("default"))) long *VyraTestTlsBlock()
{
    return t_block;
}
