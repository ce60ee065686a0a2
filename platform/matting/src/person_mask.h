// The person's mask of a camera picture by classical means: face and upper-body cascades and a
// background model's motion seed a graph cut, which the previous mask seeds too, so that a person
// who stops moving stays in the mask. One object follows one camera; not thread-safe.
#ifndef VYRA_PERSON_MASK_H
#define VYRA_PERSON_MASK_H

#include <cstdint>
#include <memory>

namespace vyra::matting {

class PersonMask {
public:
    // cascadeDir: the folder of the OpenCV cascade files (empty: the system's); a missing file
    // leaves that cue out.
    explicit PersonMask(const char *cascadeDir = nullptr);
    ~PersonMask();
    PersonMask(const PersonMask &) = delete;
    PersonMask &operator=(const PersonMask &) = delete;

    // bgr: width x height pixels of B, G, R; mask: width x height floats 0..1. false when the
    // picture could not be worked on (the mask is then all 0).
    bool Process(const uint8_t *bgr, int width, int height, float *mask);
    // Whether the face or upper-body cascades were found.
    bool HasCascades() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vyra::matting

#endif
