// What the connection-aid tests share: a recording stand-in for the main window (its key handler
// and the plain members the aids call through hooks) and the meta-object table check.
#ifndef CORVALINK_AIDS_TEST_UTIL_H
#define CORVALINK_AIDS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QStringList>
#include <QTranslator>
#include <QPixmap>
#include <QWidget>

#include <vector>

#include "MainWindowHooks.h"
#include "vyra_test_qt.h"

namespace aids_test {

// Records the keys it receives and every hook call, in order ("complete:<code>", "fill:<code>",
// "move", "typed:<n>").
class RecordingMainWindow : public QWidget {
public:
    RecordingMainWindow()
    {
        setObjectName(QStringLiteral("MainWindow"));
        resize(400, 600);
    }

    AssociationHooks Hooks()
    {
        AssociationHooks h;
        h.showCodeCompletion = [this](const QString &c) { calls << QStringLiteral("complete:") + c; };
        h.fillProjectionCode = [this](const QString &c) { calls << QStringLiteral("fill:") + c; };
        h.moveAssociationDialog = [this] { calls << QStringLiteral("move"); };
        h.setTypedCount = [this](int n) {
            typedCount = n;
            calls << QStringLiteral("typed:%1").arg(n);
        };
        return h;
    }

    QStringList calls;
    std::vector<int> keys;
    int typedCount = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override { keys.push_back(e->key()); }
};

// Answers every lookup with "[context]source", so a text looked up in the wrong context shows.
class ContextTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return QStringLiteral("[%1]%2").arg(QLatin1String(context), QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
};

struct MethodRow {
    const char *signature;
    QMetaMethod::MethodType type;
};

// The class's own meta-object methods, in declaration order, are exactly rows.
inline void ExpectMethods(const QMetaObject *mo, const std::vector<MethodRow> &rows)
{
    ASSERT_EQ(static_cast<int>(rows.size()), mo->methodCount() - mo->methodOffset()) << mo->className();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QMetaMethod m = mo->method(mo->methodOffset() + static_cast<int>(i));
        EXPECT_EQ(QByteArray(rows[i].signature), m.methodSignature()) << mo->className() << " #" << i;
        EXPECT_EQ(rows[i].type, m.methodType()) << mo->className() << " " << rows[i].signature;
    }
}

// Lets layouts and repaints settle before a window is measured or photographed.
inline void Settle()
{
    vyra::test::QtWaitFor([] { return false; }, 150);
}

// Saves a photograph of w as <dir>/<name>_<dpi>.png; the file must come out.
inline void ShootInto(QWidget &w, const QString &dir, const QString &name, int dpi)
{
    Settle();
    QDir().mkpath(dir);
    const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name).arg(dpi);
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

}  // namespace aids_test

#endif
