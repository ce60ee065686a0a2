/*
 * Turns the kernel's sound device list into the outputs that can play. ParsePcmList bounds the
 * text, cuts it into lines and hands each to ParseLine, which checks the card and device numbers,
 * splits the rest with Fields and keeps the line only if it has a playback field. The pieces are
 * views into the caller's text until a kept name is copied into its PcmOutput. No state is shared
 * between calls.
 */
#include "pcm_list.h"

#include <cctype>

#include "vyra_mmdevice.h"

namespace vyra::mmdevice {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

/* A decimal number of at most 3 digits that fills s. */
bool Number(std::string_view s, int *out)
{
    // Three digits keep v at 999 or less, so the sum cannot overflow.
    if (s.empty() || s.size() > 3) {
        return false;
    }
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

/* Splits at " : " (the list's field separator; names may hold a lone colon). */
std::vector<std::string_view> Fields(std::string_view line)
{
    // " Analog : Analog: Front : playback 1" gives "Analog", "Analog: Front" and "playback 1";
    // text without a separator gives one field.
    std::vector<std::string_view> out;
    for (;;) {
        const size_t at = line.find(" : ");
        if (at == std::string_view::npos) {
            out.push_back(Trim(line));
            return out;
        }
        out.push_back(Trim(line.substr(0, at)));
        line.remove_prefix(at + 3);
    }
}

bool ParseLine(std::string_view line, PcmOutput *out)
{
    // "CC-DD: id : name : playback N : capture N"
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view slot = line.substr(0, colon);
    const size_t dash = slot.find('-');
    int card = 0;
    int device = 0;
    if (dash == std::string_view::npos || !Number(slot.substr(0, dash), &card) ||
        !Number(slot.substr(dash + 1), &device)) {
        return false;
    }
    const std::vector<std::string_view> fields = Fields(line.substr(colon + 1));
    // An id, a name and at least one stream field are required.
    if (fields.size() < 3) {
        return false;
    }
    bool plays = false;
    for (size_t i = 2; i < fields.size(); ++i) {
        if (fields[i].substr(0, 9) == "playback ") {
            plays = true;
        }
    }
    if (!plays) {
        return false;
    }
    std::string_view name = fields[1].empty() ? fields[0] : fields[1];
    if (name.size() >= VYRA_MMDEVICE_NAME_SIZE) {
        name = name.substr(0, VYRA_MMDEVICE_NAME_SIZE - 1);
    }
    // out is written only once the whole line has passed.
    out->card = card;
    out->device = device;
    out->name.assign(name.data(), name.size());
    return true;
}

}  // namespace

std::vector<PcmOutput> ParsePcmList(std::string_view text)
{
    std::vector<PcmOutput> outputs;
    if (text.size() > kPcmListMaxBytes) {
        text = text.substr(0, kPcmListMaxBytes);
    }
    while (!text.empty() && outputs.size() < VYRA_MMDEVICE_MAX_OUTPUTS) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline needs its own case: npos + 1 wraps to 0, which would
        // remove nothing and read the same line again.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        PcmOutput out{};
        if (ParseLine(line, &out)) {
            outputs.push_back(std::move(out));
        }
    }
    return outputs;
}

}  // namespace vyra::mmdevice
