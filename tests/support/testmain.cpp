// Shared main of every test executable: a QApplication (offscreen platform under ctest)
// and program folders that never touch the user's own.
#include "testenv.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvale for PostgreSQL"));
    ::testing::InitGoogleTest(&argc, argv);
    qv::test::TempProgramFolders folders;   // every test starts from empty folders unless it makes its own
    return RUN_ALL_TESTS();
}
