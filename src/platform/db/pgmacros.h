#pragma once
#include <QString>
#include <QVector>

namespace qv {

// A text macro of a statement: `&name` outside quotes, comments and dollar-quoted bodies,
// name = a letter or '_' followed by letters, digits or '_' (`&&` and `& x` are not macros).
// Before a statement runs, each macro is replaced by its value as plain text (an unset macro
// by the empty text). Macro values are the user's own text for the user's own statement.
struct PgMacro {
    QString name;
    QString value;
};

class PgMacros {
public:
    // Finds the macros of the text, in order of first appearance (names compare
    // case-insensitively). Values of macros that stay keep their value.
    void scan(const QString &sql);

    int count() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    PgMacro &operator[](int i) { return m_items[i]; }
    const PgMacro &operator[](int i) const { return m_items[i]; }
    PgMacro *find(const QString &name);
    QVector<PgMacro>::iterator begin() { return m_items.begin(); }
    QVector<PgMacro>::iterator end() { return m_items.end(); }

    // The text with every macro replaced by its value.
    QString expand(const QString &sql) const;

    // The macro names of a text, in order.
    static QStringList namesIn(const QString &sql);

private:
    QVector<PgMacro> m_items;
};

} // namespace qv
