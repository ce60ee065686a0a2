// Captures the texts of Qt messages while an object of it lives; messages may come from any
// thread. The store outlives every thread of the test program.
#ifndef CORVALINK_TEST_CAPTURED_LOG_H
#define CORVALINK_TEST_CAPTURED_LOG_H

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

class CapturedLog {
public:
    CapturedLog()
    {
        Store &s = store();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.lines.clear();
        old_ = qInstallMessageHandler(&CapturedLog::handler);
    }
    ~CapturedLog() { qInstallMessageHandler(old_); }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    std::vector<std::string> lines()
    {
        Store &s = store();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.lines;
    }
    void clear()
    {
        Store &s = store();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.lines.clear();
    }

private:
    struct Store {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    static Store &store()
    {
        static Store *s = new Store(); // outlives the threads at exit
        return *s;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        Store &s = store();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.lines.push_back(msg.toStdString());
    }
    QtMessageHandler old_ = nullptr;
};

#endif
