// Files a GUI test program changes and puts back.
#ifndef CORVALINK_GUI_TEST_FILES_H
#define CORVALINK_GUI_TEST_FILES_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

namespace gui_test {

// Keeps one file as it was before the test: its bytes are put back, or the file removed when it
// did not exist.
class FileGuard {
public:
    explicit FileGuard(QString path) : path_(std::move(path))
    {
        QFile f(path_);
        existed_ = f.open(QIODevice::ReadOnly);
        if (existed_) {
            bytes_ = f.readAll();
        }
    }
    ~FileGuard()
    {
        if (existed_) {
            QFile f(path_);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes_);
        } else {
            QFile::remove(path_);
        }
    }
    FileGuard(const FileGuard &) = delete;
    FileGuard &operator=(const FileGuard &) = delete;

    QByteArray Now() const
    {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    const QString &Path() const { return path_; }
    const QByteArray &Before() const { return bytes_; }

private:
    QString path_;
    bool existed_ = false;
    QByteArray bytes_;
};

}  // namespace gui_test

#endif
