// What the connection-aid tests share: a recording stand-in for the main window (its key handler
// and the plain members the aids call through hooks) and the meta-object table check.
#ifndef CORVALINK_AIDS_TEST_UTIL_H
#define CORVALINK_AIDS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMetaMethod>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <vector>

#include "MainWindowHooks.h"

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

}  // namespace aids_test

#endif
