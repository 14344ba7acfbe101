#pragma once
#include <QString>

namespace qv {

// The SQL dialects the builder writes: ANSI 89 joins in WHERE (inner joins only), ANSI 92 and
// PostgreSQL with [INNER | LEFT OUTER | RIGHT OUTER | FULL OUTER] JOIN ... ON.
class TacSyntaxProvider {
public:
    virtual ~TacSyntaxProvider() = default;
    virtual QString name() const = 0;
    virtual bool joinsInWhere() const { return false; }
};

class TacPGSQLSyntaxProvider : public TacSyntaxProvider {
public:
    enum IdentCaseSens { icsNonSensitive, icsSensitiveUpperCase, icsSensitiveLowerCase };
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    bool DenyIntoClause = false;
    IdentCaseSens IdentCaseSensitivity = icsNonSensitive;
};

class TacSQL92SyntaxProvider : public TacSyntaxProvider {
public:
    QString name() const override { return QStringLiteral("ANSI 92"); }
    bool UseInformationSchema = true;
};

class TacSQL89SyntaxProvider : public TacSyntaxProvider {
public:
    QString name() const override { return QStringLiteral("ANSI 89"); }
    bool joinsInWhere() const override { return true; }
};

} // namespace qv
