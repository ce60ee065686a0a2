// The log files of the program's services as the end-to-end runs read them: every regular file
// below a folder, each file's text as read so far. Steps poll the logs every few milliseconds for
// the whole of a run, and reading every file whole on each look cost the sanitized test a share of
// the CPU the program needs. The log store only appends to a file between rotations, so a look
// reads what was added since the last one; a file that shrank, or whose name now stands for
// another file (a rotation renames and removes files, and a new file may be given a removed one's
// number), is read anew; a file gone is dropped.
#ifndef CORVALINK_E2E_SERVICE_LOG_READER_H
#define CORVALINK_E2E_SERVICE_LOG_READER_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

class ServiceLogReader {
public:
    explicit ServiceLogReader(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Every file's text, file after file in the folder's order, as the files hold it now.
    std::string All()
    {
        Read();
        std::string all;
        for (const File &f : files_) {
            all += f.text;
        }
        return all;
    }

    // Whether a file holds the text now.
    bool Holds(const std::string &text)
    {
        Read();
        return std::any_of(files_.begin(), files_.end(),
                           [&](const File &f) { return f.text.find(text) != std::string::npos; });
    }

private:
    struct File {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        std::string text;
    };

    void Read()
    {
        namespace fs = std::filesystem;
        std::vector<File> now;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) {
                continue;
            }
            File f;
            f.path = it->path().string();
            const auto was = std::find_if(files_.begin(), files_.end(), [&](const File &o) { return o.path == f.path; });
            if (was != files_.end()) {
                f = std::move(*was);
            }
            if (AppendNew(&f)) {
                now.push_back(std::move(f));
            }
        }
        files_ = std::move(now);
    }

    // Adds to f what its file holds past what was read; the whole file when it is not the file
    // read before. False when the file is gone.
    static bool AppendNew(File *f)
    {
        const int fd = ::open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return false;
        }
        if (st.st_dev != f->device || st.st_ino != f->inode || static_cast<size_t>(st.st_size) < f->text.size() ||
            !SameStart(fd, f->text)) {
            f->device = st.st_dev;
            f->inode = st.st_ino;
            f->text.clear();
        }
        char buf[65536];
        for (;;) {
            const ssize_t n = ::pread(fd, buf, sizeof(buf), static_cast<off_t>(f->text.size()));
            if (n <= 0) {
                break;
            }
            f->text.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return true;
    }

    // Whether the file still starts as the text read from it (a look at its first bytes).
    static bool SameStart(int fd, const std::string &text)
    {
        char head[64];
        const size_t want = std::min(sizeof(head), text.size());
        return want == 0 ||
               (::pread(fd, head, want, 0) == static_cast<ssize_t>(want) && std::memcmp(head, text.data(), want) == 0);
    }

    std::filesystem::path folder_;
    std::vector<File> files_;
};

}  // namespace e2e

#endif  // CORVALINK_E2E_SERVICE_LOG_READER_H
