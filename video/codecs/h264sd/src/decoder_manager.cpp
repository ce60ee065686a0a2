// The registry of decoders: lookups copy the reference and work outside the lock, so a delete
// racing with a decode call only unregisters the decoder; it goes when the call returns.
#include "decoder_manager.h"

#include <atomic>
#include <cstring>

#include "sd_log.h"

// Keeps a list of decoders, at most one per channel, and routes calls to the one whose channel
// matches. The mutex guards the list and the adapter type, while the decoders do their stream,
// pause and release work outside it; creation is the exception and holds it until the new decoder
// is listed. Deletion stops the threads first, unlists second and drops the reference last, and a
// picture that returns later is freed here. SplitChunk cuts the incoming data into the units that
// a decoder takes one by one.
DecoderManager &DecoderManager::GetInstance()
{
    static DecoderManager manager;
    return manager;
}

namespace {
// Lives outside the manager so that it can be read before the manager is built and after it is
// destroyed.
std::atomic<bool> g_managerAlive{false};
}

DecoderManager::DecoderManager()
{
    g_managerAlive.store(true);
}

DecoderManager::~DecoderManager()
{
    // The decoders are released while the list and mutex still exist, and the flag falls only
    // afterwards, so Alive stays true during the shutdown.
    ReleaseAll();
    g_managerAlive.store(false);
}

bool DecoderManager::Alive()
{
    return g_managerAlive.load();
}

// A decoder's threads end while it is still listed: a picture the engine gives back meanwhile
// reaches the decoder that made it, under its release lock, instead of being freed as an orphan
// beside a hand-over its output thread has not finished.
void DecoderManager::StopBeforeUnlisting(const std::shared_ptr<BaseDecoder> &decoder)
{
    (void)decoder->StopReceiveStream();
    // The cast gives null for a decoder of another type, which is then only told to stop
    // receiving.
    if (auto *sw = dynamic_cast<SoftwareDecoder *>(decoder.get())) {
        sw->StopThreads();
    }
}

// Threads are stopped from a copy of the list with the lock free. A picture given back meanwhile
// needs GetDecoder and thus this lock, so holding it while waiting for a thread could block both
// sides.
void DecoderManager::ReleaseAll()
{
    std::list<std::shared_ptr<BaseDecoder>> listed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        listed = m_decoders;
    }
    for (auto &decoder : listed) {
        StopBeforeUnlisting(decoder);
    }
    std::list<std::shared_ptr<BaseDecoder>> dropped;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        dropped.swap(m_decoders);
    }
    // Both lists hold references, so the decoders go only when both are empty, and their
    // destructors run without the lock. A call still under way keeps its decoder a little longer.
    listed.clear();
    dropped.clear();
}

std::shared_ptr<BaseDecoder> DecoderManager::GetDecoder(unsigned channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A plain search is enough, since CreateDecoder admits only channels 0 to 29 and refuses
    // duplicates.
    for (auto &decoder : m_decoders) {
        if (decoder->Channel() == channel) {
            return decoder;
        }
    }
    return nullptr;
}

void DecoderManager::SetAdaptDecType(int type)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_adaptType = type;
}

int DecoderManager::CreateDecoder(void **outHandle, const VyraVideoCodecDecParam *param)
{
    CODEC_INFO("DecoderManager::CreateDecoder start");
    // The first missing item is the one named in the log. The callback tests read param, so its
    // null test has to come before them. All four callbacks are required.
    const char *missing = nullptr;
    if (outHandle == nullptr) {
        missing = "outDecoder";
    } else if (param == nullptr) {
        missing = "decParam";
    } else if (param->decCallback.decDataOutProcess == nullptr) {
        missing = "decParam->decCallback.decDataOutProcess";
    } else if (param->decCallback.decNotify == nullptr) {
        missing = "decParam->decCallback.decNotify";
    } else if (param->decCallback.reportDecFinish == nullptr) {
        missing = "decParam->decCallback.reportDecFinish";
    } else if (param->decCallback.annoImgOutput == nullptr) {
        missing = "decParam->decCallback.annoImgOutput";
    }
    if (missing != nullptr) {
        CODEC_ERR("%s is NULL!", missing);
        return -1;
    }
    if (param->channel >= kSwDecMaxChannels) {
        SD_ERR_T("max channel num[%d] <= channelId(%u)!", static_cast<int>(kSwDecMaxChannels), param->channel);
        return -1;
    }
    if (param->codecType < 1 || param->codecType > 4) {
        SD_ERR_T("codecType = %d, not H264 or H265!", static_cast<int>(param->codecType));
        return -1;
    }
    // Held from the duplicate test to the push_back, so two creates for one channel cannot both
    // pass. Lookups from other threads wait while CodecInit runs.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto &decoder : m_decoders) {
        if (decoder->Channel() == param->channel) {
            SD_ERR_T("Decoder %u has already created.", param->channel);
            return -1;
        }
    }
    // The decoder is given a copy of the parameters, so the caller's record may change or go away
    // after the call.
    std::unique_ptr<VyraVideoCodecDecParam> copy(new VyraVideoCodecDecParam(*param));
    auto decoder = std::make_shared<SoftwareDecoder>(param->channel, static_cast<VyraVideoCodecTypes>(param->codecType));
    decoder->SetAdaptDecType(m_adaptType);
    if (decoder->CodecInit(copy, outHandle) != 0) {
        SD_ERR_T("init decoder channel[%u] failed.", param->channel);
        return -1;
    }
    m_decoders.push_back(decoder);
    return 0;
}

int DecoderManager::DecoderProcessBuffer(const unsigned char *data, unsigned length,
                                         const VyraVideoCodecDecParam *param)
{
    if (param == nullptr) {
        CODEC_ERR("%s is NULL!", "decParam");
        return -1;
    }
    if (param->channel >= kSwDecMaxChannels) {
        SD_ERR_T("process buffer, but send an error channelId %u!", param->channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(param->channel);
    if (!decoder) {
        SD_ERR_T("process buffer when tmpDecoder is null");
        return -1;
    }
    // The engine switches the freeze by changing decFreeze in the record it sends with the stream;
    // the decoder is told only when the value differs from its own.
    if ((param->decFreeze != 0) != decoder->GetPreviewStrategy()) {
        decoder->UpdateDecFreeze(param->decFreeze != 0);
    }
    // Each call has its own buffer, so calls for different channels do not share it and the
    // caller's const chunk is not handed to the decoder. A unit of exactly 1572864 bytes still
    // fits.
    std::unique_ptr<unsigned char[]> scratch(new unsigned char[kSwDecScratchBytes]);
    int last = 0;
    for (const NalSpan &span : SplitChunk(data, length)) {
        if (span.length > kSwDecScratchBytes) {
            // Never cut a unit short into the decoder: it is lost, and the sender asked for a
            // fresh picture.
            SD_ERR_T("decoder[%u] unit of %zu bytes exceeds the %zu-byte buffer, dropped", param->channel,
                     span.length, kSwDecScratchBytes);
            if (auto *sw = dynamic_cast<SoftwareDecoder *>(decoder.get())) {
                (void)sw->RequestIFrame();
            }
            last = -1;
            continue;
        }
        std::memcpy(scratch.get(), data + span.offset, span.length);
        // Holds the result of the latest unit, so the call reports on the final one: results of -1
        // and then 0 give 0.
        last = decoder->ProcessBuffer(scratch.get(), static_cast<unsigned>(span.length));
    }
    if (last != 0) {
        CODEC_ERR("ProcessBuffer fail");
        return -1;
    }
    return 0;
}

int DecoderManager::DeleteDecoder(unsigned channel)
{
    CODEC_INFO("DecoderManager DeleteDecoder start");
    if (channel > kSwDecMaxChannels - 1) {
        SD_ERR_T("delete an error decoder, channelId %u", channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(channel);
    if (!decoder) {
        CODEC_ERR("%s is NULL!", "decoder");
        return -1;
    }
    StopBeforeUnlisting(decoder);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Removal compares the reference, not the channel number, so it takes out this very
        // decoder and does nothing if another delete was quicker.
        m_decoders.remove(decoder);
    }
    decoder.reset();
    return 0;
}

int DecoderManager::DecoderReleaseBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *img)
{
    if (img == nullptr) {
        CODEC_ERR("%s is NULL!", "buffer");
        return -1;
    }
    auto *pic = reinterpret_cast<SwDecPicture *>(img);
    // The cast relies on the image record lying at the start of SwDecPicture. The notice holding
    // the same address marks a picture as made here; on a mismatch nothing is freed.
    if (pic->notice.picture != img) {
        CODEC_ERR("ReleaseFrameBuffer: not a picture of this decoder");
        return -1;
    }
    if (img->channel >= kSwDecMaxChannels) {
        SD_ERR_T("ReleaseFrameBuffer error, channelId %u", img->channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(img->channel);
    auto *sw = dynamic_cast<SoftwareDecoder *>(decoder.get());
    // A channel number can be used again, so the generation must match too. If channel 3 is
    // deleted and created anew, a picture from the first decoder finds the second one under that
    // number; the ids differ and it is freed instead of entering the wrong pool.
    if (sw == nullptr || sw->GenId() != img->genId) {
        // The decoder that made the picture is gone: the picture is freed here rather than lost.
        CODEC_ERR("%s is NULL!", "decoder");
        // The pixel buffer is reached through pic, so it has to be deleted before the record.
        delete pic->Buffer();
        delete pic;
        return 0;
    }
    return decoder->ReleaseBuffer(img);
}

int DecoderManager::PauseDecoder(unsigned channel)
{
    CODEC_INFO("DecoderManager pause decode %u", channel);
    if (channel > kSwDecMaxChannels - 1) {
        SD_ERR_T("Pause an error decoder, channelId %u", channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(channel);
    if (!decoder) {
        CODEC_ERR("%s is NULL!", "decoder");
        return -1;
    }
    int rc = decoder->PauseDecoder();
    if (rc != 0) {
        CODEC_ERR("Decoder[%u] pause fail, ret[%d]", channel, rc);
        return -1;
    }
    CODEC_INFO("DecoderManager decode channel %u", channel);
    return 0;
}

int DecoderManager::UpdateDecoder(const VyraVideoCodecDecParam *param)
{
    if (param == nullptr) {
        CODEC_ERR("%s is NULL!", "decParam");
        return -1;
    }
    SD_ERR_T("Update decoder start %u!", param->channel);
    CODEC_INFO("UpdateDecoder winHandle=%llu", static_cast<unsigned long long>(param->winHandle));
    if (param->channel >= kSwDecMaxChannels) {
        CODEC_TRACE(1u, "update an error decoder, channelId %u", param->channel);
        return -1;
    }
    std::shared_ptr<BaseDecoder> decoder = GetDecoder(param->channel);
    if (!decoder) {
        SD_ERR_T("update decoder %u, but it is null", param->channel);
        return -1;
    }
    // A return of 0 means that the decoder was found and given this copy; the result of
    // UpdateParam is not looked at.
    std::unique_ptr<VyraVideoCodecDecParam> copy(new VyraVideoCodecDecParam(*param));
    (void)decoder->UpdateParam(copy);
    return 0;
}

// Cuts in front of start codes, which stay part of their units, so the spans follow one another
// without gaps and add up to length. Bytes before the first code form a unit of their own, and an
// empty chunk gives an empty list. For example, 00 00 00 01 67 00 00 01 68 gives offset 0 with
// length 5 and offset 5 with length 4.
std::vector<NalSpan> SplitChunk(const uint8_t *data, size_t length)
{
    std::vector<NalSpan> units;
    // Length of the start code at p, or 0 if there is none; the bounds are tested before the bytes
    // are read.
    auto codeAt = [&](size_t p) -> size_t {
        if (p + 4 <= length && data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 0 && data[p + 3] == 1) {
            return 4;
        }
        if (p + 3 <= length && data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 1) {
            return 3;
        }
        return 0;
    };
    size_t i = 0;
    while (i < length) {
        // The search begins behind the unit's own code, or it would end there at once. Without a
        // code it still moves on by one byte.
        size_t j = i + std::max<size_t>(codeAt(i), 1);
        size_t end = length;
        for (; j + 3 <= length; ++j) {
            if (data[j] == 0 && data[j + 1] == 0 && data[j + 2] == 1) {
                // A zero before the three-byte match belongs to a four-byte code, so the cut moves
                // back by one. In 65 00 00 00 01 the match is at 2 and the unit ends at 1.
                end = (j > i && data[j - 1] == 0) ? j - 1 : j;
                break;
            }
        }
        // A unit needs at least one byte, or i would stand still and the loop would not end.
        if (end <= i) {
            end = length;
        }
        units.push_back(NalSpan{i, end - i});
        i = end;
    }
    return units;
}
