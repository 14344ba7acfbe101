#pragma once
#include <QHash>
#include <QStringList>

namespace qv {

// The items in the given order, except that an item comes after the items it needs (`needs`
// maps an item to the items it needs); items that need each other keep the given order.
QStringList OrderAfterNeeds(const QStringList &items, const QHash<QString, QStringList> &needs);

} // namespace qv
