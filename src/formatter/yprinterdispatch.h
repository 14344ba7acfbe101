#pragma once
// The dictionary of node printers: node kind -> the function that prints it.
#include <QString>
#include <QStringList>

namespace qv {

class YPrinter;
class YDataHolder;

using YNodePrinter = void (*)(YPrinter &, const YDataHolder *);

// The printer of a node kind, or none.
YNodePrinter yFindNodePrinter(const QString &kind);
// Every kind with a printer.
QStringList yPrinterKinds();

} // namespace qv
