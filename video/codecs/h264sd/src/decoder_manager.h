// The process's decoders, one per receive channel, and the routing of the exports to them.
#ifndef H264SD_DECODER_MANAGER_H
#define H264SD_DECODER_MANAGER_H

#include <list>
#include <memory>
#include <mutex>

#include "sw_decoder.h"

constexpr uint32_t kSwDecMaxChannels = 30;
constexpr size_t kSwDecScratchBytes = 1572864;

class DecoderManager {
public:
    static DecoderManager &GetInstance();
    ~DecoderManager();

    int CreateDecoder(void **outHandle, const VyraVideoCodecDecParam *param);
    int DecoderProcessBuffer(const unsigned char *data, unsigned length, const VyraVideoCodecDecParam *param);
    int DeleteDecoder(unsigned channel);
    int DecoderReleaseBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *img);
    int PauseDecoder(unsigned channel);
    int UpdateDecoder(const VyraVideoCodecDecParam *param);
    void SetAdaptDecType(int type);
    std::shared_ptr<BaseDecoder> GetDecoder(unsigned channel);
    /* Stops and drops every decoder (the plug-in is being unloaded). */
    void ReleaseAll();
    /* Whether the manager exists now (made and not yet destroyed). */
    static bool Alive();

private:
    DecoderManager();
    static void StopBeforeUnlisting(const std::shared_ptr<BaseDecoder> &decoder);
    std::recursive_mutex m_mutex;
    std::list<std::shared_ptr<BaseDecoder>> m_decoders;
    int m_adaptType = 0;
};

#endif
