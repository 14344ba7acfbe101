#pragma once
// The formatter's two word lists, compiled in: the predefined PL/SQL exception
// names and the built-in package names. The printer uses them only to choose
// the letter case of a name. Look-ups ignore the case of ASCII letters and
// compare the whole name.

#include <QStringView>

namespace qv {

enum class YNameClass { Package, Exception, Other };

bool isPackageName(QStringView name);
bool isExceptionName(QStringView name);
// The package list is searched first, then the exception list.
YNameClass classifyName(QStringView name);

int exceptionNameCount(); // 20
int packageNameCount();   // 396

} // namespace qv
