#pragma once

// INI files with the semantics programs on the original platform relied on: sections and keys
// found without regard to case, keys kept in file order, a value updated in place, integers in
// decimal, booleans as 1/0, a missing key gives the caller's default. The file is read once when
// the object is made and written as a whole (temporary file + rename) by UpdateFile(); lines the
// program did not change are written back as they were, with the file's own line breaks.
// Only a regular file (links followed) of at most MaxFileSize bytes is read: anything else (a
// FIFO, a device, a folder, a bigger file) reads as empty and UpdateFile() does not replace it.

#include <QList>
#include <QString>
#include <QStringList>

namespace zorva {

class IniFile {
public:
    enum class Encoding { Utf8, Windows1250 };

    // The largest file read. The program's INI files are a few kilobytes (a device definition
    // file, the biggest, holds a few hundred short lines), so this leaves ample room, while a
    // hostile or broken file cannot take the program's memory: its text is held several times
    // over while it is parsed.
    static constexpr qsizetype MaxFileSize = 1024 * 1024;

    explicit IniFile(const QString &path, Encoding encoding = Encoding::Utf8);

    QString path() const { return m_path; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    QStringList ReadSections() const;
    void EraseSection(const QString &section);

    // Writes the whole file; false when it cannot be written (the old file then stays as it was).
    bool UpdateFile() const;

private:
    // A line of the file. Lines that are not "key=value" (comments, blank lines, anything else) are
    // kept with an empty key; a key line read from the file keeps its text until its value changes.
    struct Entry {
        QString key;
        QString value;
        QString line;
    };
    struct Section {
        QString name;
        QString header; // the "[name]" line as written
        QList<Entry> entries;
    };

    void Parse(const QString &text);
    QString Compose() const;
    const Section *FindSection(const QString &section) const;
    const Entry *FindEntry(const QString &section, const QString &key) const;
    Section &SectionForWrite(const QString &section);

    QString m_path;
    Encoding m_encoding;
    QString m_lineBreak;
    QList<Entry> m_leadingLines; // before the first section; never looked up
    QList<Section> m_sections;
};

} // namespace zorva
