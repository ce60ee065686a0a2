// A stand-in for the OpenCV wrapper with two of its functions and one constant, counting the
// calls, for the binder's tests.
#include <atomic>

struct CMat {
    int rows;
    int cols;
    int type;
};

namespace {
std::atomic<int> g_creates{0};
std::atomic<int> g_destroys{0};
} // namespace

extern "C" {

__attribute__((visibility("default"))) extern const int C_CV_8UC3;
const int C_CV_8UC3 = 4242;

__attribute__((visibility("default"))) CMat *CMatCreate(int rows, int cols, int type)
{
    g_creates.fetch_add(1);
    return new CMat{rows, cols, type};
}

__attribute__((visibility("default"))) void CMatDestroy(CMat *mat)
{
    g_destroys.fetch_add(1);
    delete mat;
}

__attribute__((visibility("default"))) int CountingCreates()
{
    return g_creates.load();
}

__attribute__((visibility("default"))) int CountingDestroys()
{
    return g_destroys.load();
}
}
