// Stands for a program a test starts (a service of the product, a helper): built with the tree's
// sanitizers, but not a test program. It keeps a thread whose block of the library named by its
// argument's thread-local variables starts 16 bytes past a page until it exits, so that the leak
// check at its exit reads that block. Exits 0, or 2 when it could not set that up.
#include "tls_block_thread.h"

int main(int argc, char **argv)
{
    return argc == 2 && vyra::test::KeepAThreadWithALibraryBlockAtAPageStart(argv[1]) ? 0 : 2;
}
