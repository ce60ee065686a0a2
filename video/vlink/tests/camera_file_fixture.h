// A file camera for the camera tests: the frames and the sidecar in a temporary directory, made
// the camera layer's one camera while the fixture lives.
#ifndef CAMERA_FILE_FIXTURE_H
#define CAMERA_FILE_FIXTURE_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "camera_internal.h"
#include "vyra_test_temp_dir.h"

// A file camera in a temporary directory: the frames' bytes and the sidecar's text.
class FileCameraFixture {
public:
    FileCameraFixture(const std::vector<uint8_t> &bytes, const std::string &sidecar)
        : m_dir(vyra::test::MakeTempDir()), m_path(m_dir + "/camera.raw")
    {
        std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
        std::ofstream(m_path + ".json") << sidecar;
        vyra::camera::SetFileCameraForTest(m_path);
    }
    ~FileCameraFixture()
    {
        vyra::camera::SetFileCameraForTest("");
        vyra::test::RemoveTree(m_dir);
    }
    std::string Link() const { return "file:" + m_path; }

private:
    std::string m_dir;
    std::string m_path;
};

#endif
