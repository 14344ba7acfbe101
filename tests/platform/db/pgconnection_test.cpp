#include "dbtestutil.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

TEST(PgConnection, OpensAndRunsAQuery)
{
    auto c = connectOwn();
    ASSERT_TRUE(c->isConnected());
    EXPECT_EQ(c->userName(), pgServer().appUser);
    EXPECT_GE(c->serverVersion(), 150000);
    PgQuery q(c.get());
    q.setSQL(QStringLiteral("SELECT 1 AS one, 'två' AS two, NULL::int AS three"));
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldText(0), QStringLiteral("1"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("TWO")), QStringLiteral("två"));
    EXPECT_TRUE(q.isNull(2));
    EXPECT_EQ(q.fieldType(0), FieldType::ftInteger);
    q.next();
    EXPECT_TRUE(q.eof());
}
