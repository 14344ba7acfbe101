#pragma once
#include <QMetaObject>
#include <QStringList>

namespace qv::test {

// Records the statements sent to the server while it lives.
class StatementRecorder {
public:
    StatementRecorder();
    ~StatementRecorder();
    QStringList statements;   // what the program sent as the user's statements
    QStringList built;        // statements the program built itself (write-back, catalog)

private:
    QMetaObject::Connection m_connection;
    bool m_wasActive;
};

} // namespace qv::test
