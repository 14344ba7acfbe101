/*
 * Holds the whole settings file as an in-memory tree of Nodes, with values as the text of leaf
 * elements. Each path is split on backslashes and every segment is passed through elementName()
 * before lookup, so reads and writes agree on names. find() only looks, while findOrCreate() adds
 * missing sections. reload() rebuilds the tree from the file, the read and write methods touch
 * only the tree, and flush() writes the whole tree back through writeFileAtomically().
 */
#include "appxmlstorage.h"

#include "atomicfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace qv {
namespace {

const QString kRootElement = QStringLiteral("Configuration");
const QString kEncodingAttribute = QStringLiteral("encoding");
const QString kBase64 = QStringLiteral("base64");

// Only ASCII letters and "_" may start a name, so "é" or "1" in that place make elementName()
// replace the character or prefix the name.
bool isNameStartChar(QChar c) { return (c.isLetter() && c.unicode() < 128) || c == QLatin1Char('_'); }

bool isNameChar(QChar c)
{
    return isNameStartChar(c) || (c.isDigit() && c.unicode() < 128) || c == QLatin1Char('.') || c == QLatin1Char('-');
}

// XML 1.0 text carries tabs and line feeds but no carriage return (it is normalised away)
// and no other control character.
bool fitsInXmlText(const QString &value)
{
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n')
            return false;
        if (u == 0xFFFE || u == 0xFFFF)
            return false;
        if (c.isSurrogate())
            return false;   // may be a valid pair; Base64 keeps it whole either way
    }
    return true;
}

} // namespace

AppXmlStorage::AppXmlStorage(QString fileName) : m_fileName(std::move(fileName)) { m_root.name = kRootElement; }

// Each unfit character becomes "_", and a name that starts badly gets a "_" in front: "2nd pane"
// becomes "2nd_pane" and then "_2nd_pane", while "tbtDbBar.CurrentDock" stays as it is.
QString AppXmlStorage::elementName(const QString &segment)
{
    QString name;
    name.reserve(segment.size() + 1);
    for (QChar c : segment)
        name.append(isNameChar(c) ? c : QLatin1Char('_'));
    if (name.isEmpty() || !isNameStartChar(name.front()))
        name.prepend(QLatin1Char('_'));
    return name;
}

QStringList AppXmlStorage::splitPath(const QString &path)
{
    QStringList segments;
    // Empty parts are dropped, so "General\\Key", "\General\Key" and "General\Key" give the same
    // two segments. An empty path gives none, which resolves to the root.
    for (const QString &part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        segments.append(elementName(part));
    return segments;
}

const AppXmlStorage::Node *AppXmlStorage::find(const QString &path) const
{
    const Node *node = &m_root;
    for (const QString &segment : splitPath(path)) {
        const Node *next = nullptr;
        // The first child with a matching name wins, so a second element of the same name at one
        // level is never reached.
        for (const Node &child : node->children)
            if (child.name == segment) {
                next = &child;
                break;
            }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

AppXmlStorage::Node &AppXmlStorage::findOrCreate(const QString &path)
{
    Node *node = &m_root;
    for (const QString &segment : splitPath(path)) {
        Node *next = nullptr;
        for (Node &child : node->children)
            if (child.name == segment) {
                next = &child;
                break;
            }
        if (!next) {
            node->children.push_back(Node{segment, QString(), {}});
            next = &node->children.back();
        }
        node = next;
    }
    return *node;
}

bool AppXmlStorage::reload()
{
    // Cleared first so that a missing file leaves an empty store rather than the previous
    // contents.
    m_root.children.clear();
    m_lastError.clear();
    if (!QFileInfo::exists(m_fileName))
        return true;
    QString problem;
    try {
        if (parse(readWholeFile(m_fileName)))
            return true;
        problem = QStringLiteral("it is not a valid settings file");
    } catch (const FileError &e) {
        problem = QString::fromUtf8(e.what());
    }
    // parse() may have built part of the tree before it failed, so that part is dropped again.
    m_root.children.clear();
    const QString aside =
        m_fileName + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // If the rename fails, the message still reports the unreadable file but names no kept copy.
    const bool moved = QFile::rename(m_fileName, aside);
    m_lastError = QStringLiteral("The settings file \"%1\" could not be read (%2); the default layout is used.")
                      .arg(m_fileName, problem);
    if (moved)
        m_lastError += QStringLiteral(" The old file was kept as \"%1\".").arg(aside);
    return false;
}

bool AppXmlStorage::parse(const QByteArray &content)
{
    QXmlStreamReader reader(content);
    // A Node's children vector grows only while that Node is on top, and any earlier sibling it
    // might move has already been popped, so every pointer held here stays valid.
    std::vector<Node *> stack;
    std::vector<bool> base64Stack;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (stack.empty()) {
                // A second root element, or a root with another name, makes the whole file
                // invalid.
                if (sawRoot || reader.name() != kRootElement)
                    return false;
                sawRoot = true;
                stack.push_back(&m_root);
            } else {
                Node *parent = stack.back();
                parent->children.push_back(Node{reader.name().toString(), QString(), {}});
                stack.push_back(&parent->children.back());
            }
            base64Stack.push_back(reader.attributes().value(kEncodingAttribute) == kBase64);
            break;
        case QXmlStreamReader::Characters:
            // Text may arrive in several pieces, so it is appended; text outside the root is
            // ignored.
            if (!stack.empty())
                stack.back()->text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // Only a leaf's text is decoded: the Base64 characters are taken as Latin-1, decoded,
            // and read as UTF-8, the reverse of flush().
            Node *node = stack.back();
            if (!node->children.empty())
                node->text.clear();   // indentation between child elements
            else if (base64Stack.back())
                node->text = QString::fromUtf8(QByteArray::fromBase64(node->text.toLatin1()));
            stack.pop_back();
            base64Stack.pop_back();
            break;
        }
        default:
            break;
        }
    }
    // A truncated or malformed document leaves the reader in error and fails here, even after part
    // of the tree was built.
    return !reader.hasError() && sawRoot;
}

bool AppXmlStorage::valueExists(const QString &path) const
{
    const Node *node = find(path);
    // The root and any section with children are not values, so an empty path or "General" alone
    // gives false.
    return node && node != &m_root && node->children.empty();
}

QString AppXmlStorage::readString(const QString &path, const QString &defaultValue) const
{
    return valueExists(path) ? find(path)->text : defaultValue;
}

bool AppXmlStorage::readBoolean(const QString &path, bool defaultValue) const
{
    if (!valueExists(path))
        return defaultValue;
    // " yes " reads as true, while "1" or "on" fall back to the default.
    const QString text = find(path)->text.trimmed().toUpper();
    if (text == QLatin1String("TRUE") || text == QLatin1String("YES") || text == QLatin1String("Y"))
        return true;
    if (text == QLatin1String("FALSE") || text == QLatin1String("NO") || text == QLatin1String("N"))
        return false;
    return defaultValue;
}

int AppXmlStorage::readInteger(const QString &path, int defaultValue) const
{
    bool ok = false;
    // A missing value reads as an empty string, which toInt() rejects like any non-number: " 42 "
    // gives 42, while "4x" or "" give the default.
    const int value = readString(path).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void AppXmlStorage::writeString(const QString &path, const QString &value)
{
    Node &node = findOrCreate(path);
    // An empty path resolves to the root, which holds no value, so the write is dropped.
    if (&node == &m_root)
        return;
    // A section overwritten by a value loses everything below it.
    node.children.clear();
    node.text = value;
}

void AppXmlStorage::writeBoolean(const QString &path, bool value)
{
    writeString(path, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void AppXmlStorage::writeInteger(const QString &path, int value) { writeString(path, QString::number(value)); }

void AppXmlStorage::deleteSubTree(const QString &path)
{
    QStringList segments = splitPath(path);
    if (segments.isEmpty()) {
        m_root.children.clear();
        return;
    }
    const QString last = segments.takeLast();
    // The remaining segments are already mapped, so elementName() leaves them unchanged and the
    // lookup finds the same Node. The const_cast reaches a Node of m_root, which this non-const
    // method may change.
    Node *parent = const_cast<Node *>(find(segments.join(QLatin1Char('\\'))));
    if (!parent)
        return;
    // Every child with that name is removed, not only the first.
    std::erase_if(parent->children, [&](const Node &child) { return child.name == last; });
}

QStringList AppXmlStorage::childNames(const QString &path) const
{
    QStringList names;
    if (const Node *node = find(path))
        for (const Node &child : node->children)
            names.append(child.name);
    return names;
}

void AppXmlStorage::flush() const
{
    QByteArray content;
    QXmlStreamWriter writer(&content);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    // The lambda takes itself as an argument so that it can recurse. Text that XML cannot carry is
    // written as the Base64 of its UTF-8, marked with encoding="base64".
    auto writeNode = [&](auto &self, const Node &node) -> void {
        writer.writeStartElement(node.name);
        if (!node.children.empty()) {
            for (const Node &child : node.children)
                self(self, child);
        } else if (fitsInXmlText(node.text)) {
            writer.writeCharacters(node.text);
        } else {
            writer.writeAttribute(kEncodingAttribute, kBase64);
            writer.writeCharacters(QString::fromLatin1(node.text.toUtf8().toBase64()));
        }
        writer.writeEndElement();
    };
    writeNode(writeNode, m_root);
    writer.writeEndDocument();
    // Checked before anything touches the disk, so a failed serialisation leaves the old file in
    // place.
    if (writer.hasError())
        throw FileError(QStringLiteral("Cannot write the settings file \"%1\"").arg(m_fileName).toStdString());
    writeFileAtomically(m_fileName, content, true);
}

} // namespace qv
