// The OpenCV wrapper's functions as callable objects: the wrapper library (libvyra_cvwrap.so) is
// opened at run time by the adapter library and never linked, so each object resolves its
// function by exported name at its first call, keeps it for the process, and forwards the call.
// A missing library or name gives a null, zero or false answer; no call goes through an empty
// pointer. The seven constants answer the integer the wrapper exports under their name.
#ifndef VLINK_CV_BINDER_H
#define VLINK_CV_BINDER_H

#include <atomic>
#include <cstdint>

// The wrapper's handles, only ever passed through pointers.
struct CMat;
struct CScalar;
struct CPoint2f;
struct CRect;
struct CSize;

// The wrapper's symbol of that name, or null.
void *VlinkCvResolve(const char *name);
// For the tests: where the wrapper's handle comes from (null: the adapter library), how often a
// name was looked up, and every cached pointer forgotten.
void VlinkCvSeamSetHandleSource(void *(*source)());
uint32_t VlinkCvSeamLookups(const char *name);
void VlinkCvSeamForgetAll();

// The cache every callable object registers, so the seam can forget them.
class VlinkCvCache {
public:
    explicit VlinkCvCache(const char *name);
    void *Get() const
    {
        void *p = m_pointer.load(std::memory_order_acquire);
        if (p == nullptr) {
            // Two threads resolving at once store the same pointer.
            p = VlinkCvResolve(m_name);
            if (p != nullptr) {
                m_pointer.store(p, std::memory_order_release);
            }
        }
        return p;
    }
    void Forget() const { m_pointer.store(nullptr, std::memory_order_release); }

private:
    const char *m_name;
    mutable std::atomic<void *> m_pointer{nullptr};
};

template <typename Sig>
class CVCall;

template <typename R, typename... A>
class CVCall<R(A...)> {
public:
    explicit CVCall(const char *name) : m_cache(name) {}
    R operator()(A... args) const
    {
        void *p = m_cache.Get();
        if (p == nullptr) {
            return R();
        }
        return reinterpret_cast<R (*)(A...)>(p)(args...);
    }

private:
    VlinkCvCache m_cache;
};

// A constant of the wrapper: the integer at the resolved address, 0 without one.
class CVConst {
public:
    explicit CVConst(const char *name) : m_cache(name) {}
    int operator()() const
    {
        const void *p = m_cache.Get();
        return p == nullptr ? 0 : *static_cast<const int *>(p);
    }

private:
    VlinkCvCache m_cache;
};

namespace vlinkcv {
// clang-format off
inline const CVCall<CMat *(int, int, int)> CMatCreate{"CMatCreate"};
inline const CVCall<CMat *()> CMatCreateEmpty{"CMatCreateEmpty"};
inline const CVCall<CMat *(int, int, int, void *)> CMatCreateFromData{"CMatCreateFromData"};
inline const CVCall<CMat *(int, int, int, void *, int)> CMatCreateFromDataStep{"CMatCreateFromDataStep"};
inline const CVCall<CMat *(int, int, int, CScalar *)> CMatCreateFromScalar{"CMatCreateFromScalar"};
inline const CVCall<void(CMat *)> CMatDestroy{"CMatDestroy"};
inline const CVCall<CScalar *(double, double, double, double)> CScalarCreate{"CScalarCreate"};
inline const CVCall<void(CScalar *)> CScalarDestroy{"CScalarDestroy"};
inline const CVCall<CPoint2f *(double, double)> CPoint2fCreate{"CPoint2fCreate"};
inline const CVCall<void(CPoint2f *)> CPoint2fDestroy{"CPoint2fDestroy"};
inline const CVCall<CRect *(int, int, int, int)> CRectCreate{"CRectCreate"};
inline const CVCall<void(CRect *)> CRectDestroy{"CRectDestroy"};
inline const CVCall<CSize *(int, int)> CSizeCreate{"CSizeCreate"};
inline const CVCall<void(CSize *)> CSizeDestroy{"CSizeDestroy"};
inline const CVCall<CMat *(const char *, int)> CImread{"CImread"};
inline const CVCall<bool(CMat *)> CMatEmpty{"CMatEmpty"};
inline const CVCall<unsigned char *(CMat *)> CMatData{"CMatData"};
inline const CVCall<unsigned int(CMat *)> CMatStep{"CMatStep"};
inline const CVCall<int(CMat *)> CMatChannels{"CMatChannels"};
inline const CVCall<int(CMat *)> CMatCols{"CMatCols"};
inline const CVCall<int(CMat *)> CMatRows{"CMatRows"};
inline const CVCall<void(CMat *, CMat *, int, double, double)> CMatConvertTo{"CMatConvertTo"};
inline const CVCall<CMat *(CMat *, double)> CMatPow{"CMatPow"};
inline const CVCall<CMat *(CMat *, double)> CMatMultiplyScalar{"CMatMultiplyScalar"};
inline const CVCall<void(CMat *, CMat *)> CMatCopy{"CMatCopy"};
inline const CVCall<void(CMat *, unsigned char *, int)> CMatCopyData{"CMatCopyData"};
inline const CVCall<CMat *(CPoint2f *, double, double)> CGetRotationMatrix2d{"CGetRotationMatrix2d"};
inline const CVCall<CMat *(CMat *, CMat *, int)> CWarpAffine{"CWarpAffine"};
inline const CVCall<int(const char *, CMat *)> CImwrite{"CImwrite"};
inline const CVCall<CMat *(CMat *, CRect *)> CMatGetRoi{"CMatGetRoi"};
inline const CVCall<void(CMat *, CMat *, CSize *, double)> CGaussianBlur{"CGaussianBlur"};
inline const CVCall<void(CMat *, CMat *, CSize *)> CResize{"CResize"};
inline const CVCall<void(CMat *, CMat *, int)> CFlip{"CFlip"};
inline const CVCall<void(CMat *, CMat *, double)> CapplyCLAHE{"CapplyCLAHE"};
inline const CVConst C_CV_8UC1{"C_CV_8UC1"};
inline const CVConst C_CV_8UC3{"C_CV_8UC3"};
inline const CVConst C_CV_8UC4{"C_CV_8UC4"};
inline const CVConst C_CV_32F{"C_CV_32F"};
inline const CVConst C_CV_32FC1{"C_CV_32FC1"};
inline const CVConst C_INTER_LINEAR{"C_INTER_LINEAR"};
inline const CVConst C_IMREAD_COLOR{"C_IMREAD_COLOR"};
// clang-format on
} // namespace vlinkcv

#endif
