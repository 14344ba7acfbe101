#include "application.h"

#include <QApplication>
#include <QMainWindow>

namespace qv {

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvale for PostgreSQL"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral(" Quenvale for PostgreSQL 6.0"));
    window.showMaximized();
    return app.exec();
}

} // namespace qv
