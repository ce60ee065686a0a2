// What must hold after an extraction into target inside box: nothing beside target in box, and
// no link anywhere below target.
#ifndef VYRA_SHARE_FUZZ_EXTRACT_CHECK_H
#define VYRA_SHARE_FUZZ_EXTRACT_CHECK_H

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>

#include <cstdlib>

inline void AbortUnlessInsideTarget(const QString &box, const QString &target)
{
    QDirIterator outside(box, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    while (outside.hasNext()) {
        if (outside.next() != target) {
            std::abort();
        }
    }
    QDirIterator inside(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (inside.hasNext()) {
        if (QFileInfo(inside.next()).isSymLink()) {
            std::abort();
        }
    }
}

#endif
