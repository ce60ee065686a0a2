#include "share_road_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_enc_frame.h"
#include "vyra_test_bytes.h"

namespace share_road {

// The NAL units of an Annex-B stream (3- and 4-byte start codes), without their start codes.
std::vector<Bytes> SplitAnnexB(const Bytes &d)
{
    std::vector<size_t> starts;  // first byte after a start code
    for (size_t i = 0; i + 3u <= d.size(); ++i) {
        if (d[i] == 0u && d[i + 1u] == 0u && d[i + 2u] == 1u) {
            starts.push_back(i + 3u);
            i += 2u;
        }
    }
    std::vector<Bytes> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1u < starts.size() ? starts[k + 1u] - 3u : d.size();
        // A 4-byte start code leaves its leading zero behind the unit before it.
        while (k + 1u < starts.size() && end > starts[k] && d[end - 1u] == 0u) {
            --end;
        }
        out.emplace_back(d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
    }
    return out;
}

// Pictures: the parameter sets and SEI in front of a slice go with it (one slice per picture).
std::vector<std::vector<Bytes>> Pictures(const std::vector<Bytes> &nals)
{
    std::vector<std::vector<Bytes>> out(1);
    for (const Bytes &n : nals) {
        out.back().push_back(n);
        const uint8_t type = n.empty() ? 0u : static_cast<uint8_t>(n[0] & 0x1Fu);
        if (type == 1u || type == 5u) {
            out.emplace_back();
        }
    }
    out.pop_back();
    return out;
}

const Stream &Clip(uint32_t width, uint32_t height)
{
    static std::map<std::pair<uint32_t, uint32_t>, Stream> clips;
    Stream &s = clips[{width, height}];
    if (!s.nals.empty()) {
        return s;
    }
    vyra::test::TempDir dir;
    const std::string file = dir.path() + "/clip.h264";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                            std::to_string(width) + "x" + std::to_string(height) +
                            ":rate=30 -frames:v 6 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -tune zerolatency "
                            "-threads 1 -bf 0 -g 30 -b:v 4M -x264-params repeat-headers=1 -f h264 " +
                            file;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        return s;
    }
    std::ifstream in(file, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s.nals = SplitAnnexB(data);
    s.pictures = Pictures(s.nals);
    s.md5 = FrameMd5(file);
    return s;
}

// The encoded-frame record of a picture: the 660-byte header (prefix lengths 0: the send task
// finds the units by their start codes), then the units with 4-byte start codes.
Bytes FrameRecord(uint32_t encPort, uint32_t ts, uint32_t seq, const std::vector<Bytes> &units)
{
    const Bytes payload = AnnexB(units);
    VyraVideoEncFrameHead h{};
    h.encNo = encPort;
    h.timeStamp = ts;
    h.payloadLen = static_cast<uint32_t>(payload.size());
    h.frameSeq = seq;
    Bytes rec(sizeof h);
    std::memcpy(rec.data(), &h, sizeof h);
    vyra::test::Append(rec, payload);
    return rec;
}

// RFC 6184 read back: single units, STAP-A aggregates and FU-A fragments.
Depacketised Depacketise(const std::vector<Bytes> &rtp)
{
    Depacketised d;
    bool inFu = false;
    for (const Bytes &p : rtp) {
        if (p.size() < 13u || (p[0] & 0xC0u) != 0x80u) {
            d.fault = "short or not RTP version 2";
            return d;
        }
        const size_t head = 12u + 4u * (p[0] & 0x0Fu);
        if (head >= p.size()) {
            d.fault = "no payload";
            return d;
        }
        const uint8_t *pl = p.data() + head;
        const size_t n = p.size() - head;
        const uint8_t type = pl[0] & 0x1Fu;
        if (type >= 1u && type <= 23u) {
            d.nals.emplace_back(pl, pl + n);
        } else if (type == 24u) {
            for (size_t at = 1u; at + 2u <= n;) {
                const size_t len = static_cast<size_t>(pl[at] << 8 | pl[at + 1u]);
                at += 2u;
                if (at + len > n) {
                    d.fault = "STAP-A unit past the packet";
                    return d;
                }
                d.nals.emplace_back(pl + at, pl + at + len);
                at += len;
            }
        } else if (type == 28u && n >= 2u) {
            const bool start = (pl[1] & 0x80u) != 0u;
            const bool end = (pl[1] & 0x40u) != 0u;
            if (start) {
                d.nals.push_back(Bytes{static_cast<uint8_t>((pl[0] & 0xE0u) | (pl[1] & 0x1Fu))});
                inFu = true;
            } else if (!inFu) {
                d.fault = "FU-A continuation without a start";
                return d;
            }
            d.nals.back().insert(d.nals.back().end(), pl + 2, pl + n);
            inFu = !end;
        } else {
            d.fault = "payload type " + std::to_string(type);
            return d;
        }
    }
    return d;
}

std::vector<std::string> FrameMd5(const std::string &file)
{
    std::vector<std::string> out;
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f h264 -i " + file + " -f framemd5 - 2>/dev/null";
    for (const std::string &l : vyra::test::OutputLines(cmd)) {
        if (!l.empty() && l[0] != '#') {
            out.push_back(l.substr(l.rfind(',') + 1u));
        }
    }
    return out;
}

Bytes AnnexB(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0u, 0u, 0u, 1u});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

}  // namespace share_road
