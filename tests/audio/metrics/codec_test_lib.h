// Opens one codec library as the engine does (dlopen with RTLD_NOW | RTLD_LOCAL) and hands out
// its operation table, and small helpers that drive the table's slots the way the managers do.
#ifndef VYRA_CODEC_TEST_LIB_H
#define VYRA_CODEC_TEST_LIB_H

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "acm_codec_ops.h"

namespace codec_test {

class CodecLib {
public:
    CodecLib(const std::string &path, const std::string &key)
    {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            return;
        }
        auto entry = reinterpret_cast<AcmCodecGetAddrFunc>(dlsym(handle_, ("JBX_" + key + "_GetAddr").c_str()));
        if (entry != nullptr && entry(&ops_) != 0) {
            ops_ = nullptr;
        }
    }
    ~CodecLib()
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    CodecLib(const CodecLib &) = delete;
    CodecLib &operator=(const CodecLib &) = delete;
    const AcmCodecOps *ops() const { return ops_; }
    void *handle() const { return handle_; }

    // Defaults, then the caller's changes, applied through the control slot.
    template <typename Change>
    AcmCodecInfo Params(Change change) const
    {
        AcmCodecInfo info;
        std::memset(&info, 0, sizeof(info));
        ops_->pGetDefaultParam(&info);
        change(info);
        return info;
    }

private:
    void *handle_ = nullptr;
    AcmCodecOps *ops_ = nullptr;
};

// The manager's object head: the codec's handle lands in its first word.
struct Object {
    void *codec = nullptr;
    unsigned char rest[504] = {};
};

}  // namespace codec_test

#endif  // VYRA_CODEC_TEST_LIB_H
