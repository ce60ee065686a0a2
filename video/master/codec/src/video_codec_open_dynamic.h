// The loader of the codec plug-ins: reads the codec list for the local CPU, opens each named
// library and binds its exports into one function table per codec slot. Callers copy one slot's
// table out before each call and test every member they use.
#ifndef VIDEO_CODEC_OPEN_DYNAMIC_H
#define VIDEO_CODEC_OPEN_DYNAMIC_H

#include <cstdint>
#include <memory>

#include "vyra_video_codec_plugin.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

#define VYRA_VIDEO_CODEC_LIB_XML "vyra_video_codec_lib.xml"

class VyraVideoDlopen {
public:
    explicit VyraVideoDlopen(const char *listPath);
    ~VyraVideoDlopen();
    VyraVideoDlopen(const VyraVideoDlopen &) = delete;
    VyraVideoDlopen &operator=(const VyraVideoDlopen &) = delete;

    void GetCodecLibPath(const char *listPath);
    // Fills the names from a loaded list.
    void ParseCodecLibDoc(const tinyxml2::XMLDocument &doc);
    // 0 when the whole element was read, 1 when a bad name ended the parse.
    int ParseCodecLibXml(const tinyxml2::XMLElement *cpuElement);
    int InitEncDynamicFunction();
    int InitDecDynamicFunction();
    int InitCbDynamicFunction();
    int InitDynamicFunction();

    int UseEncDynamicFunction(VyraVideoCodecTypes type, VideoCodecDynamicFun *out) const;
    int UseDecDynamicFunction(VyraVideoCodecTypes type, VideoCodecDynamicFun *out) const;
    int UseCbDynamicFunction(VideoCodecDynamicFun *out) const;

    // What the tests look at.
    const char *EncLibName(uint32_t type) const { return encLibName_[type]; }
    const char *DecLibName(uint32_t type) const { return decLibName_[type]; }
    const char *CbLibName() const { return cbLibName_; }
    void *EncLibHandle(uint32_t type) const { return encLib_[type]; }
    void *DecLibHandle(uint32_t type) const { return decLib_[type]; }
    const VideoCodecDynamicFun &EncTable(uint32_t type) const { return codecEncFun_[type]; }
    const VideoCodecDynamicFun &DecTable(uint32_t type) const { return codecDecFun_[type]; }

private:
    char encLibName_[VYRA_VIDEO_CODEC_SLOT_NUM][VYRA_VIDEO_CODEC_LIB_NAME_LEN];
    char decLibName_[VYRA_VIDEO_CODEC_SLOT_NUM][VYRA_VIDEO_CODEC_LIB_NAME_LEN];
    char cbLibName_[VYRA_VIDEO_CODEC_LIB_NAME_LEN];
    void *encLib_[VYRA_VIDEO_CODEC_SLOT_NUM];
    void *decLib_[VYRA_VIDEO_CODEC_SLOT_NUM];
    void *cbLib_;
    VideoCodecDynamicFun codecEncFun_[VYRA_VIDEO_CODEC_SLOT_NUM];
    VideoCodecDynamicFun codecDecFun_[VYRA_VIDEO_CODEC_SLOT_NUM];
    VideoCodecDynamicFun codecBufferFun_;
};

// The installed loader or null.
VyraVideoDlopen *GetDlHandle();
// Takes ownership of the given loader; the one installed before is destroyed.
void SetDlHandle(std::unique_ptr<VyraVideoDlopen> &handle);
// Installs the loader once: 0 on success or when one is installed, 1 on a null path or a failed
// allocation.
int JbxvCodecInitDlopen(const char *listPath);
// Destroys the installed loader, closing its libraries. Only after every encoder and decoder is
// deleted and the codec thread pool has ended: plug-in threads run code of those libraries. At
// process exit the loader is left alone, the libraries stay mapped.
void JbxvCodecDeInitDlopen();
// The name a library is opened by: on this system the name as written.
const char *ReplaceSoExtWithDll(const char *name);

#endif
