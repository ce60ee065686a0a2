// Makes the virtual camera's placeholder picture, shown to the applications that use the room
// device's camera while the device sends none: one raw planar YUV 4:2:0 (I420) picture of
// 1920 x 1080, its planes Y, U and V one after the other, no header. The art is the project's
// own and colourless: a dark grey field with a lighter grey camera in its middle, within the
// video range, both chroma planes at their neutral 128.
//
// make_vcamera_placeholder <file>...: writes the same picture to every file named.
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr unsigned char kField = 48;   // the background
constexpr unsigned char kBody = 120;   // the camera's body and finder
constexpr unsigned char kLens = 72;    // the glass inside the lens ring
constexpr unsigned char kNeutral = 128;

bool InRect(int x, int y, int left, int top, int width, int height)
{
    return x >= left && x < left + width && y >= top && y < top + height;
}

std::vector<unsigned char> Picture()
{
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 3 / 2, kNeutral);
    const int cx = kWidth / 2, cy = kHeight / 2;
    const int bodyW = 480, bodyH = 300;
    const int ringOuter = 110, ringInner = 84;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char v = kField;
            const bool body = InRect(x, y, cx - bodyW / 2, cy - bodyH / 2, bodyW, bodyH);
            const bool finder = InRect(x, y, cx - bodyW / 2 + 40, cy - bodyH / 2 - 50, 140, 50);
            if (body || finder) {
                v = kBody;
            }
            const int dx = x - cx, dy = y - cy;
            const int r2 = dx * dx + dy * dy;
            if (r2 < ringOuter * ringOuter) {
                v = r2 < ringInner * ringInner ? kLens : kField;
            }
            frame[size_t(y) * kWidth + x] = v;
        }
    }
    return frame;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file>...\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> frame = Picture();
    for (int i = 1; i < argc; ++i) {
        FILE *file = std::fopen(argv[i], "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "cannot write %s\n", argv[i]);
            return 1;
        }
        bool ok = std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
        ok = std::fclose(file) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
