#pragma once
#include "platform/db/pgquery.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <optional>

namespace qv {

class PgConnection;

enum class ParamDirection { Unknown, Input, Output, InputOutput, Result };

// One parameter of a stored-function call.
struct PgProcParam {
    QString name;                  // the argument's name, "$n" when it has none, "RESULT" for the return value
    FieldType dataType = FieldType::ftUnknown;
    ParamDirection direction = ParamDirection::Unknown;
    QString typeName;              // the server's own text of the type (format_type), quoted where needed
    bool castable = true;          // false for pseudo-types (anyelement...): the value goes untyped
    bool variadic = false;
    std::optional<QString> value;  // nullopt = NULL
    int size = 0;

    bool isInput() const { return direction == ParamDirection::Input || direction == ParamDirection::InputOutput; }
    bool isOutput() const { return direction != ParamDirection::Input && direction != ParamDirection::Unknown; }
};

// A call of one stored function on a connection, chosen by its oid so that overloaded names
// call the right one. prepare() reads the function's arguments from the catalog; execute()
// runs the call with the input values as bound parameters (each cast to its argument's type,
// the type text being the server's own), leaves the returned rows in the dataset it is given
// and copies the output values and the return value back into the parameters.
class PgStoredProc : public QObject {
    Q_OBJECT
public:
    explicit PgStoredProc(QObject *parent = nullptr);

    void setConnection(PgConnection *connection);
    PgConnection *connection() const { return m_connection; }

    // The function's oid as decimal text; setting it unprepares the call.
    void setProcOid(const QString &oid);

    // Reads the function's description; throws PgError (an unknown oid included).
    void prepare();
    bool prepared() const { return m_prepared; }

    QString schemaName() const { return m_schema; }
    QString procName() const { return m_name; }

    QVector<PgProcParam> &params() { return m_params; }
    const QVector<PgProcParam> &params() const { return m_params; }
    // The parameter of that name (exact), or nullptr.
    PgProcParam *findParam(const QString &name);

    // The statement execute() sends ($1, $2... for the input values in order).
    QString callStatement() const;

    // Runs the call into `dataset` (reads the whole result); throws PgError. The outputs and
    // the return value come from the first row (NULL when there is none).
    void execute(PgQuery &dataset);

    // "IN", "OUT" or "IN/OUT" ("" for an unknown direction).
    static QString directionWord(ParamDirection direction);

private:
    bool returnsRows() const;

    QPointer<PgConnection> m_connection;
    QString m_oid;
    bool m_prepared = false;
    QString m_schema, m_name;
    QString m_kind;          // prokind: f, p, a, w
    bool m_returnsSet = false;
    QVector<PgProcParam> m_params;
};

} // namespace qv
