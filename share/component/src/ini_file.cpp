#include "ini_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QTimeZone>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vyra {
namespace client {

namespace {

// One line of the file as Qt's INI syntax has it: a quoted part may hold line ends, a backslash
// takes the next character (a line end too) with it, and ";" at the start makes a comment.
// Returns false at the end of the data.
bool NextLine(const QByteArray &data, int &pos, int &start, int &len, int &equals)
{
    const int size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (start < size && space(data.at(start))) {
        ++start;
    }
    int i = start;
    while (i < size) {
        const char ch = data.at(i++);
        if (ch == '=') {
            if (!inQuotes && equals == -1) {
                equals = i - 1;
            }
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r') {
                    ++i;
                }
                while (i < size && space(data.at(i))) {
                    ++i;
                }
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    len = i - start;
    return len > 0;
}

// A key or section name: "\" stands for "/", "%XX" and "%UXXXX" for a character; the rest is
// Latin-1.
QString UnescapedKey(const QByteArray &key, int from, int to)
{
    QString result;
    int i = from;
    while (i < to) {
        const char ch = key.at(i);
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(ch);
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (key.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const int code = first + digits > to ? 0 : key.mid(first, digits).toInt(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(static_cast<ushort>(code));
        i = first + digits;
    }
    return result;
}

void ChopTrailingSpaces(QString &s, int limit)
{
    int n = s.size();
    while (n > limit && (s.at(n - 1) == QLatin1Char(' ') || s.at(n - 1) == QLatin1Char('\t'))) {
        --n;
    }
    s.truncate(n);
}

int HexDigit(char c)
{
    static const char kDigits[] = "0123456789abcdef";
    const char *p = c == '\0' ? nullptr : std::strchr(kDigits, std::tolower(static_cast<unsigned char>(c)));
    return p == nullptr ? -1 : static_cast<int>(p - kDigits);
}

// A value: quotes keep spaces and commas, C escapes (also "\x.." and octal) stand for their
// character, unquoted commas split a list; the bytes between are UTF-8. Each text is taken as it
// stands, whatever it begins with.
QVariant UnescapedValue(const QByteArray &s, int from, int to, QTextCodec *codec)
{
    QStringList list;
    bool isList = false;
    QString text;
    bool inQuotes = false;
    bool quoted = false;
    int i = from;
    auto skipSpaces = [&] {
        while (i < to && (s.at(i) == ' ' || s.at(i) == '\t')) {
            ++i;
        }
    };
    skipSpaces();
    int chopLimit = 0;
    while (i < to) {
        const char ch = s.at(i);
        if (ch == '\\') {
            ++i;
            if (i >= to) {
                break;
            }
            const char e = s.at(i++);
            static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                               {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                               {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool simple = false;
            for (const auto &code : kEscapes) {
                if (e == code[0]) {
                    text += QLatin1Char(code[1]);
                    simple = true;
                    break;
                }
            }
            if (simple) {
                chopLimit = text.size();
                continue;
            }
            if ((e == 'x' && i < to && HexDigit(s.at(i)) >= 0) || (e >= '0' && e <= '7')) {
                const bool hex = e == 'x';
                uint code = hex ? 0 : static_cast<uint>(e - '0');
                while (i < to && (hex ? HexDigit(s.at(i)) >= 0 : (s.at(i) >= '0' && s.at(i) <= '7'))) {
                    code = hex ? (code << 4) + static_cast<uint>(HexDigit(s.at(i)))
                               : (code << 3) + static_cast<uint>(s.at(i) - '0');
                    ++i;
                }
                text += QChar(static_cast<ushort>(code));
                chopLimit = text.size();
                continue;
            }
            if (e == 'x') {
                if (i >= to) {
                    break;
                }
            } else if ((e == '\n' || e == '\r') && i < to) {
                const char e2 = s.at(i);
                if ((e2 == '\n' || e2 == '\r') && e2 != e) {
                    ++i;
                }
            }
            chopLimit = text.size();
            continue;
        }
        if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
            continue;
        }
        if (ch == ',' && !inQuotes) {
            if (!quoted) {
                ChopTrailingSpaces(text, chopLimit);
            }
            isList = true;
            list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
            continue;
        }
        int j = i + 1;
        while (j < to && s.at(j) != '\\' && s.at(j) != '"' && s.at(j) != ',') {
            ++j;
        }
        // Each run on its own: a byte-order mark inside the value is a character, not a header.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        text += codec->toUnicode(s.constData() + i, j - i, &state);
        i = j;
    }
    if (!quoted) {
        ChopTrailingSpaces(text, chopLimit);
    }
    // Qt writes a text beginning with "@" as "@@...", and one holding a null character as
    // "@String(...)".
    auto plain = [](const QString &t) {
        if (t.startsWith(QLatin1String("@@"))) {
            return t.mid(1);
        }
        if (t.startsWith(QLatin1String("@String(")) && t.endsWith(QLatin1Char(')'))) {
            return t.mid(8, t.size() - 9);
        }
        return t;
    };
    if (isList) {
        list.append(text);
        for (QString &item : list) {
            item = plain(item);
        }
        return list;
    }
    if (text == QLatin1String("@Invalid()")) {
        return QVariant();
    }
    return plain(text);
}

// What the settings writer is handed: only the kinds it writes as text, and dates that exist.
QVariant Writable(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UnknownType:
        return v;
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (t.isValid() && (t.timeSpec() != Qt::TimeZone || t.timeZone().isValid())) {
            return v;
        }
        return QString();
    }
    default:
        return v.toString();
    }
}

// Reads big-endian numbers from a bounded buffer; any read past the end fails the whole read.
class Reader {
public:
    explicit Reader(const QByteArray &b) : b_(b) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == b_.size(); }
    quint64 Number(int bytes)
    {
        if (!ok_ || b_.size() - pos_ < bytes) {
            ok_ = false;
            return 0;
        }
        quint64 v = 0;
        for (int k = 0; k < bytes; ++k) {
            v = v << 8 | static_cast<uchar>(b_.at(pos_++));
        }
        return v;
    }
    QByteArray Bytes(quint64 n)
    {
        if (!ok_ || static_cast<quint64>(b_.size() - pos_) < n) {
            ok_ = false;
            return QByteArray();
        }
        const QByteArray out = b_.mid(pos_, static_cast<int>(n));
        pos_ += static_cast<int>(n);
        return out;
    }

private:
    const QByteArray &b_;
    int pos_ = 0;
    bool ok_ = true;
};

// Qt's writer hands the UTF-8 codec one UTF-16 unit at a time, so a character outside the Basic
// Multilingual Plane (an emoji in a room name) loses both halves of its surrogate pair. Each such
// character goes to the writer as a private-use character that no value holds, and its UTF-8 is
// put in that one's place in the written bytes: a three-byte sequence of UTF-8 stands only for its
// own character, and Qt writes a key's and a serialised value's characters above ASCII otherwise.
class AstralStandIns {
public:
    // False when the values use more distinct such characters than there are free stand-ins.
    bool Prepare(const QMap<QString, QVariant> &values)
    {
        QSet<uint> astral;
        QSet<ushort> used;
        auto scan = [&](const QString &t) {
            for (int i = 0; i < t.size(); ++i) {
                const uint pair = PairAt(t, i);
                if (pair != 0) {
                    astral.insert(pair);
                    ++i;
                } else if (t.at(i).unicode() >= kFirst && t.at(i).unicode() <= kLast) {
                    used.insert(t.at(i).unicode());
                }
            }
        };
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            scan(it.key());
            if (it.value().userType() == QMetaType::QString) {
                scan(it.value().toString());
            } else if (it.value().userType() == QMetaType::QStringList) {
                for (const QString &t : it.value().toStringList()) {
                    scan(t);
                }
            }
        }
        uint next = kFirst;
        for (uint c : astral) {
            while (next <= kLast && used.contains(static_cast<ushort>(next))) {
                ++next;
            }
            if (next > kLast) {
                return false;
            }
            standIn_.insert(c, QChar(static_cast<ushort>(next++)));
        }
        return true;
    }
    bool empty() const { return standIn_.isEmpty(); }

    QVariant Replaced(const QVariant &v) const
    {
        if (standIn_.isEmpty()) {
            return v;
        }
        if (v.userType() == QMetaType::QString) {
            return Replaced(v.toString());
        }
        if (v.userType() == QMetaType::QStringList) {
            QStringList out;
            for (const QString &t : v.toStringList()) {
                out.append(Replaced(t));
            }
            return out;
        }
        return v;
    }

    // The written file's bytes with each stand-in's UTF-8 turned back into its character's.
    QByteArray Restored(QByteArray bytes) const
    {
        for (auto it = standIn_.constBegin(); it != standIn_.constEnd(); ++it) {
            bytes.replace(QString(it.value()).toUtf8(), Character(it.key()).toUtf8());
        }
        return bytes;
    }

private:
    // The character of the surrogate pair at i, 0 where none starts there (a lone half stays a unit).
    static uint PairAt(const QString &t, int i)
    {
        if (i + 1 < t.size() && t.at(i).isHighSurrogate() && t.at(i + 1).isLowSurrogate()) {
            return QChar::surrogateToUcs4(t.at(i), t.at(i + 1));
        }
        return 0;
    }
    static QString Character(uint c)
    {
        const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
        return QString(pair, 2);
    }

    QString Replaced(const QString &t) const
    {
        QString out;
        for (int i = 0; i < t.size(); ++i) {
            const uint pair = PairAt(t, i);
            if (pair != 0) {
                out += standIn_.value(pair);
                ++i;
            } else {
                out += t.at(i);
            }
        }
        return out;
    }

    static constexpr uint kFirst = 0xe000;
    static constexpr uint kLast = 0xf8ff;
    QHash<uint, QChar> standIn_;
};

} // namespace

IniFile IniFile::Parse(const QByteArray &data)
{
    IniFile file;
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    QString section;
    int pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    int start = 0;
    int len = 0;
    int equals = -1;
    while (NextLine(data, pos, start, len, equals)) {
        const char first = data.at(start);
        if (first == '[') {
            const int close = data.indexOf(']', start);
            QByteArray name = close == -1 || close >= start + len ? data.mid(start + 1, len - 1)
                                                                  : data.mid(start + 1, close - start - 1);
            name = name.trimmed();
            if (qstricmp(name.constData(), "general") == 0) {
                section.clear();
            } else {
                section = qstricmp(name.constData(), "%general") == 0 ? QString::fromLatin1(name.mid(1))
                                                                     : UnescapedKey(name, 0, name.size());
                section += QLatin1Char('/');
            }
            continue;
        }
        if (equals == -1) {
            continue;
        }
        int keyEnd = equals;
        while (keyEnd > start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t')) {
            --keyEnd;
        }
        const QString key = section + UnescapedKey(data, start, keyEnd);
        file.values_.insert(key, UnescapedValue(data, equals + 1, start + len, codec));
    }
    return file;
}

IniFile IniFile::Load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return IniFile();
    }
    return Parse(f.readAll());
}

bool IniFile::Save(const QString &path) const
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        qWarning() << "settings not written, no folder for" << path;
        return false;
    }
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open()) {
        qWarning() << "settings not written, no new file beside" << path;
        return false;
    }
    tmp.close();
    AstralStandIns astral;
    if (!astral.Prepare(values_)) {
        qWarning() << "settings not written to" << path << ": too many distinct characters beyond U+FFFF";
        return false;
    }
    {
        // A file Qt made itself and that holds nothing yet: the writer reads nothing of ours.
        QSettings s(tmp.fileName(), QSettings::IniFormat);
        s.setIniCodec("UTF-8");
        for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
            s.setValue(it.key(), astral.Replaced(Writable(it.value())));
        }
        s.sync();
        if (s.status() != QSettings::NoError) {
            qWarning() << "settings not written to" << path;
            return false;
        }
    }
    if (!astral.empty()) {
        QFile written(tmp.fileName());
        if (!written.open(QIODevice::ReadWrite)) {
            qWarning() << "settings not written to" << path;
            return false;
        }
        const QByteArray bytes = astral.Restored(written.readAll());
        if (!written.resize(0) || !written.seek(0) || written.write(bytes) != bytes.size() || !written.flush()) {
            qWarning() << "settings not written to" << path;
            return false;
        }
    }
    mode_t mode = 0644;
    struct stat st {};
    if (target.exists() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(QFile::encodeName(tmp.fileName()).constData(), mode) != 0 ||
        std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning() << "settings not written to" << path;
        return false;
    }
    tmp.setAutoRemove(false);
    return true;
}

QDateTime DateTimeFromIni(const QVariant &value, const QDateTime &fallback)
{
    if (value.userType() == QMetaType::QDateTime) {
        return value.toDateTime();
    }
    const QString text = value.userType() == QMetaType::QString ? value.toString() : QString();
    static const QLatin1String kPrefix("@DateTime(");
    if (!text.startsWith(kPrefix) || !text.endsWith(QLatin1Char(')'))) {
        return fallback;
    }
    const QString inner = text.mid(kPrefix.size(), text.size() - kPrefix.size() - 1);
    QByteArray bytes;
    bytes.reserve(inner.size());
    for (const QChar c : inner) {
        if (c.unicode() > 0xff) {
            return fallback;
        }
        bytes += static_cast<char>(c.unicode());
    }
    // Qt's stream of a date: the type, a null flag, the Julian day, the milliseconds of the
    // day, the kind of time and, by kind, the offset or the zone's name.
    Reader r(bytes);
    const quint64 type = r.Number(4);
    (void)r.Number(1);
    const qint64 day = static_cast<qint64>(r.Number(8));
    const quint64 msecs = r.Number(4);
    const quint64 spec = r.Number(1);
    if (!r.ok() || type != QMetaType::QDateTime || msecs >= 86400000u) {
        return fallback;
    }
    const QDate date = QDate::fromJulianDay(day);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
    QDateTime t;
    if (spec == Qt::LocalTime || spec == Qt::UTC) {
        t = QDateTime(date, time, static_cast<Qt::TimeSpec>(spec));
    } else if (spec == Qt::OffsetFromUTC) {
        const qint32 offset = static_cast<qint32>(r.Number(4));
        if (offset < -14 * 3600 || offset > 14 * 3600) {
            return fallback;
        }
        t = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    } else if (spec == Qt::TimeZone) {
        const quint64 n = r.Number(4);
        // A zone's name is short; UTF-16 of an even length.
        if (n > 256 || n % 2 != 0) {
            return fallback;
        }
        const QByteArray utf16 = r.Bytes(n);
        QString id;
        for (int k = 0; k + 1 < utf16.size(); k += 2) {
            id += QChar(static_cast<ushort>(static_cast<uchar>(utf16.at(k)) << 8 | static_cast<uchar>(utf16.at(k + 1))));
        }
        const QByteArray zoneId = id.toUtf8();
        if (!r.ok() || zoneId.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(zoneId)) {
            return fallback;
        }
        const QTimeZone zone(zoneId);
        if (!zone.isValid()) {
            return fallback;
        }
        t = QDateTime(date, time, zone);
    } else {
        return fallback;
    }
    if (!r.ok() || !r.atEnd() || !t.isValid()) {
        return fallback;
    }
    return t;
}

} // namespace client
} // namespace vyra
