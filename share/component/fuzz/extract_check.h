// What must hold after an extraction into target inside box: nothing beside target in box, no
// link anywhere below target, and nothing at all in the current folder, which each input gets
// fresh and empty (names the toolkit resolves against it must not land there).
#ifndef VYRA_SHARE_FUZZ_EXTRACT_CHECK_H
#define VYRA_SHARE_FUZZ_EXTRACT_CHECK_H

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <cstdlib>

// The folders of one input below root: root/box/target and an empty root/cwd made the current
// folder. The previous input's check left nothing but the target's contents, so only they go.
inline void FreshFolders(const QString &root, const QString &target)
{
    static bool made = false;
    if (made) {
        if (!QDir(target).isEmpty()) {
            QDir(target).removeRecursively();
            QDir().mkpath(target);
        }
        return;
    }
    QDir(root + QStringLiteral("/box")).removeRecursively();
    QDir(root + QStringLiteral("/cwd")).removeRecursively();
    QDir().mkpath(target);
    QDir().mkpath(root + QStringLiteral("/cwd"));
    if (::chdir(QFile::encodeName(root + QStringLiteral("/cwd")).constData()) != 0) {
        std::abort();
    }
    made = true;
}

inline void AbortUnlessInsideTarget(const QString &root, const QString &target)
{
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (!QDir(root + QStringLiteral("/cwd")).entryList(all).isEmpty()) {
        std::abort();
    }
    QDirIterator outside(root + QStringLiteral("/box"), all);
    while (outside.hasNext()) {
        if (outside.next() != target) {
            std::abort();
        }
    }
    QDirIterator inside(target, all, QDirIterator::Subdirectories);
    while (inside.hasNext()) {
        if (QFileInfo(inside.next()).isSymLink()) {
            std::abort();
        }
    }
}

#endif
