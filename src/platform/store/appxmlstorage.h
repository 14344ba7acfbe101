#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

// The window-layout store "ide_settings.xml": an XML file with the root element
// "Configuration" holding sections ("General\", "ParamsManager\") and values addressed by
// backslash-separated paths such as "General\tbtDbBar.CurrentDock".
//
// Layout: every path segment is one element; a value is the text of its (leaf) element.
// Characters that are not allowed in an element name are replaced by "_" (the same
// replacement is applied when reading, so a name always finds its element again).
// Booleans are written "TRUE"/"FALSE"; "TRUE", "YES", "Y" read as true and "FALSE", "NO",
// "N" as false (any letter case). A value holding characters that XML text cannot carry
// (carriage returns, control characters) is written Base64-encoded with the attribute
// encoding="base64", so every value reads back exactly as it was written.
//
// The file is read whole by reload() and written whole by flush() (temporary file and
// rename, mode 0600). Several users of the file (the main window, the parameter manager)
// each reload before they change their own section and flush, so the other sections survive.
class AppXmlStorage {
public:
    explicit AppXmlStorage(QString fileName);

    const QString &fileName() const { return m_fileName; }

    // Reads the file. A missing file gives an empty store and true. A file that cannot be
    // read or parsed gives an empty store and false; it is then renamed aside
    // ("<name>.corrupt-<timestamp>") so that the next flush does not destroy it, and
    // lastError() tells what happened and where the old file went.
    bool reload();
    const QString &lastError() const { return m_lastError; }

    bool valueExists(const QString &path) const;
    QString readString(const QString &path, const QString &defaultValue = QString()) const;
    bool readBoolean(const QString &path, bool defaultValue) const;
    int readInteger(const QString &path, int defaultValue) const;   // the default when not a number

    void writeString(const QString &path, const QString &value);
    void writeBoolean(const QString &path, bool value);
    void writeInteger(const QString &path, int value);

    // Removes a value or a whole section with everything below it.
    void deleteSubTree(const QString &path);
    // Names (as stored) of the values and sub-sections directly below a section.
    QStringList childNames(const QString &path) const;

    // Writes the whole file atomically (mode 0600); throws FileError on failure.
    void flush() const;

    // The element name a path segment is stored under.
    static QString elementName(const QString &segment);

private:
    struct Node {
        QString name;
        QString text;
        std::vector<Node> children;
    };

    static QStringList splitPath(const QString &path);
    const Node *find(const QString &path) const;
    Node &findOrCreate(const QString &path);
    bool parse(const QByteArray &content);

    QString m_fileName;
    Node m_root;
    QString m_lastError;
};

} // namespace qv
