// Makes the virtual image device's placeholder pictures: one planar YUV 4:2:0 file per picture
// of the table, 1920 x 1080 (1280 x 720 for the 720-line one), into every folder named on the
// command line. The art is the project's own: a grey field with a lighter band whose place and
// tint tell the pictures apart.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "virtual_image_pictures.h"

namespace {

bool Write(const std::string &path, unsigned width, unsigned height, unsigned index)
{
    std::vector<unsigned char> frame(width * height * 3 / 2);
    unsigned char *y = frame.data();
    unsigned char *u = y + width * height;
    unsigned char *v = u + (width / 2) * (height / 2);
    unsigned bandTop = height / 10 * (1 + index % 8);
    for (unsigned row = 0; row < height; ++row) {
        bool band = row >= bandTop && row < bandTop + height / 10;
        std::memset(y + row * width, index == 0 ? 16 : (band ? 180 : 60), width);
    }
    std::memset(u, 128 + static_cast<int>(index) * 4, (width / 2) * (height / 2));
    std::memset(v, 128 - static_cast<int>(index) * 4, (width / 2) * (height / 2));
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        unsigned index = 0;
        for (const VirtualPicture &picture : kVirtualPictures) {
            ++index;
            if (picture.file == nullptr) {
                continue;
            }
            bool small = std::strstr(picture.file, "_720p") != nullptr;
            if (!Write(std::string(argv[i]) + "/" + picture.file, small ? 1280 : 1920, small ? 720 : 1080, index)) {
                return 1;
            }
        }
    }
    return 0;
}
