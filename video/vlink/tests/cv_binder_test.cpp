// The OpenCV binder: each function looked up once per process at its first call, names never
// called never looked up, calls forwarded with their arguments, a missing library or name
// answered without a call, first calls from many threads at once, and the real wrapper found
// through the adapter library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>
#include <vector>

#include "vyra_test_paths.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"

namespace {

struct CountingMat {
    int rows;
    int cols;
    int type;
};

void *g_counting = nullptr;
void *CountingHandle()
{
    return g_counting;
}
void *NoHandle()
{
    return nullptr;
}

class CvBinder : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_counting = dlopen(VLINK_CV_COUNTING_WRAPPER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(g_counting, nullptr) << dlerror();
        VlinkCvSeamForgetAll();
        VlinkCvSeamSetHandleSource(CountingHandle);
    }
    void TearDown() override
    {
        VlinkCvSeamSetHandleSource(nullptr);
        VlinkCvSeamForgetAll();
        dlclose(g_counting);
    }
    int Creates() { return reinterpret_cast<int (*)()>(dlsym(g_counting, "CountingCreates"))(); }
};

} // namespace

TEST_F(CvBinder, EachNameIsLookedUpOnceAndOnlyWhenCalled)
{
    auto *mat = reinterpret_cast<CountingMat *>(vlinkcv::CMatCreate(3, 5, 16));
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->rows, 3);
    EXPECT_EQ(mat->cols, 5);
    EXPECT_EQ(mat->type, 16);
    EXPECT_EQ(VlinkCvSeamLookups("CMatCreate"), 1u);
    vlinkcv::CMatDestroy(vlinkcv::CMatCreate(1, 1, 0));
    EXPECT_EQ(VlinkCvSeamLookups("CMatCreate"), 1u);
    EXPECT_EQ(Creates(), 2);
    EXPECT_EQ(VlinkCvSeamLookups("CMatDestroy"), 1u);
    EXPECT_EQ(VlinkCvSeamLookups("CResize"), 0u);
    // The constant is the wrapper's integer, read at its address.
    EXPECT_EQ(vlinkcv::C_CV_8UC3(), 4242);
    EXPECT_EQ(vlinkcv::C_CV_8UC3(), 4242);
    EXPECT_EQ(VlinkCvSeamLookups("C_CV_8UC3"), 1u);
    // A name the library lacks is answered empty and tried again at the next call.
    EXPECT_EQ(vlinkcv::CMatData(reinterpret_cast<CMat *>(mat)), nullptr);
    EXPECT_EQ(vlinkcv::CMatRows(nullptr), 0);
    vlinkcv::CResize(nullptr, nullptr, nullptr);
    EXPECT_EQ(vlinkcv::CMatData(nullptr), nullptr);
    EXPECT_EQ(VlinkCvSeamLookups("CMatData"), 2u);
    vlinkcv::CMatDestroy(reinterpret_cast<CMat *>(mat));
}

TEST_F(CvBinder, WithoutTheLibraryNothingIsCalled)
{
    VlinkCvSeamSetHandleSource(NoHandle);
    EXPECT_EQ(vlinkcv::CMatCreate(3, 5, 16), nullptr);
    EXPECT_FALSE(vlinkcv::CMatEmpty(nullptr));
    EXPECT_EQ(vlinkcv::C_CV_8UC3(), 0);
    vlinkcv::CGaussianBlur(nullptr, nullptr, nullptr, 1.0);
    EXPECT_EQ(Creates(), 0);
    // Once the library is there, the next call finds it.
    VlinkCvSeamSetHandleSource(CountingHandle);
    CMat *mat = vlinkcv::CMatCreate(3, 5, 16);
    EXPECT_NE(mat, nullptr);
    EXPECT_EQ(Creates(), 1);
    vlinkcv::CMatDestroy(mat);
}

TEST_F(CvBinder, FirstCallsFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<int> right{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < 8) {
            }
            auto *mat = reinterpret_cast<CountingMat *>(vlinkcv::CMatCreate(i, i, i));
            right.fetch_add(mat != nullptr && mat->rows == i ? 1 : 0);
            vlinkcv::CMatDestroy(reinterpret_cast<CMat *>(mat));
            right.fetch_add(vlinkcv::C_CV_8UC3() == 4242 ? 1 : 0);
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(right.load(), 16);
    EXPECT_EQ(Creates(), 8);
    EXPECT_GE(VlinkCvSeamLookups("CMatCreate"), 1u);
    EXPECT_LE(VlinkCvSeamLookups("CMatCreate"), 8u);
}

TEST_F(CvBinder, TheRealWrapperIsFoundThroughTheAdapterLibrary)
{
    VlinkCvSeamSetHandleSource(nullptr);
    if (GetOpencvHandle() == nullptr) {
        GTEST_SKIP() << "libvyra_cvwrap.so is not built in this tree";
    }
    const int type = vlinkcv::C_CV_8UC3();
    EXPECT_EQ(type, 16); // CV_8UC3
    CScalar *grey = vlinkcv::CScalarCreate(10, 20, 30, 0);
    CMat *mat = vlinkcv::CMatCreateFromScalar(4, 6, type, grey);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(vlinkcv::CMatRows(mat), 4);
    EXPECT_EQ(vlinkcv::CMatCols(mat), 6);
    EXPECT_EQ(vlinkcv::CMatChannels(mat), 3);
    const unsigned char *data = vlinkcv::CMatData(mat);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[4 * 6 * 3 - 1], 30);
    vlinkcv::CMatDestroy(mat);
    vlinkcv::CScalarDestroy(grey);
}
