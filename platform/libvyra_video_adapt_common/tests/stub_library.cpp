// A library that exports one function, for the tests of opening libraries by name.
extern "C" __attribute__((visibility("default"))) int AdaptStubLibraryMark(void)
{
    return 42;
}
