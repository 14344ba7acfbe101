#pragma once
#include <QString>
#include <stdexcept>

namespace qv {

// A failure reported by the server or by libpq. what() is the primary message, followed by
// "DETAIL: ..." and "HINT: ..." lines when the server sent them.
class PgError : public std::runtime_error {
public:
    explicit PgError(const QString &message, const QString &sqlState = QString(), const QString &detail = QString(),
                     const QString &hint = QString());

    QString sqlState;        // five-character SQLSTATE ("" for client-side failures)
    QString message;         // primary message
    QString detail;
    QString hint;
    QString severity;        // "ERROR", "FATAL", ... (non-localised)
    QString context;         // the server's CONTEXT field
    int position = 0;        // 1-based character position in the statement (0 = none)
    bool connectionLost = false;   // the connection was found broken after this failure

    // The full text (message, then DETAIL and HINT lines), as what() returns it.
    QString text() const;

private:
    static std::string compose(const QString &message, const QString &detail, const QString &hint);
};

// Reading a field of a closed query, or a field index out of range.
class IndexError : public std::out_of_range {
public:
    explicit IndexError(int index);
};

// A user cancelled an operation (a value dialog); message "Operation aborted".
class OperationAborted : public std::runtime_error {
public:
    OperationAborted();
};

} // namespace qv
