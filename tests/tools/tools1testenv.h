#pragma once
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "support/errordialogs.h"
#include "support/scriptedprompter.h"

#include <QString>
#include <memory>

namespace qv::test {

// The database of the monitor, maintenance and master-detail tests (tests/fixtures/tools1.sql).
QString tools1Database();

// A main window stand-in on that database; the server's notices go to ServerMessages as the
// main window puts them there ("LEVEL: text").
struct Tools1Main : IFormPpal {
    explicit Tools1Main(bool superUser = false);
    ~Tools1Main() override;
    std::unique_ptr<PgConnection> connection;
    IFormPpal *previous = nullptr;
    QString value(const QString &sql, const QStringList &params = {});
    void exec(const QString &sql);
};

} // namespace qv::test
