/* The client's INI files (the user and default settings, EUAConfig.ini, ApplicationId.ini) read
 * and written without letting Qt decode what they hold.
 *
 * The files lie in folders the user can write, and Qt's settings reader decodes its own forms of
 * values ("@Variant(...)", "@DateTime(...)", "@ByteArray(...)", "@Rect(...)" ...) from serialised
 * data: a corrupt form makes it allocate without bound, a date of a zone that does not exist makes
 * its writer fail. The client keeps only texts, numbers and its certificate dates there, so the
 * files are read here with Qt's INI syntax (sections, escaped keys, quoted and escaped values,
 * comma lists) and every value comes out as a plain text or list of texts: "@@x" is the text "@x",
 * "@String(x)" the text x, any other value beginning with "@" the text as it stands. They are written by Qt's own writer
 * into a new file, so the format stays Qt's: a text beginning with "@" is written as "@@...".
 *
 * A certificate date is kept in Qt's form "@DateTime(...)"; DateTimeFromIni decodes that form with
 * checked lengths and only for a date, a time and a zone that exist. */
#ifndef VYRA_SHARE_INI_FILE_H
#define VYRA_SHARE_INI_FILE_H

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

namespace vyra {
namespace client {

class IniFile {
public:
    /* The file's keys ("GROUP/key", a key of no group as it stands); a missing or unreadable
     * file holds none. Each value is a QString, a QStringList (a value with commas) or an
     * invalid QVariant ("@Invalid()", Qt's empty list). */
    static IniFile Load(const QString &path);
    static IniFile Parse(const QByteArray &text);

    bool contains(const QString &key) const { return values_.contains(key); }
    QVariant value(const QString &key, const QVariant &absent = QVariant()) const
    {
        return values_.value(key, absent);
    }
    /* Texts, numbers, booleans and dates; anything else is stored as its text. */
    void setValue(const QString &key, const QVariant &value) { values_.insert(key, value); }
    const QMap<QString, QVariant> &values() const { return values_; }

    /* Writes every key to path, in UTF-8, through a new file put in the old one's place (its
     * permissions kept); false when the file could not be written (the old one then stays). */
    bool Save(const QString &path) const;

private:
    QMap<QString, QVariant> values_;
};

/* The date of a value written from a QDateTime ("@DateTime(...)"), else fallback. */
QDateTime DateTimeFromIni(const QVariant &value, const QDateTime &fallback);

} // namespace client
} // namespace vyra

#endif
