// A library of the export check's test: its thread-local variable lives in an anonymous namespace
// and is reached through TLS descriptors, which some linkers name in the dynamic table as a local
// entry. The check must report that name as it reports an exported one.
namespace {
thread_local unsigned t_fixtureDepth[4];
}

extern "C" __attribute__((visibility("default"))) unsigned ExportFixtureTouch(unsigned i)
{
    t_fixtureDepth[i & 3u] += i;
    return t_fixtureDepth[i & 3u];
}
