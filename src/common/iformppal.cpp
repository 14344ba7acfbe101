#include "iformppal.h"

#include <QWidget>

namespace qv {

IFormPpal *formppal = nullptr;

void IFormPpal::addDocumentWindow(QWidget *window)
{
    window->show();
}

bool IFormPpal::isSystemSchema(const QString &schemaName) const
{
    return schemaName.startsWith(QLatin1String("pg_")) || schemaName == QLatin1String("information_schema");
}

} // namespace qv
