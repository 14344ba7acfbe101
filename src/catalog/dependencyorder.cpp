/*
 * Orders items so each follows what it needs, each step taking the first remaining item whose
 * needs are all placed.
 */
#include "dependencyorder.h"

namespace qv {

QStringList OrderAfterNeeds(const QStringList &items, const QHash<QString, QStringList> &needs)
{
    QStringList left = items, ordered;
    while (!left.isEmpty()) {
        int pick = 0;   // none ready (a cycle): the first one left
        for (int i = 0; i < left.size(); ++i) {
            bool ready = true;
            // A need not among the items never holds one back.
            for (const QString &other : needs.value(left[i]))
                ready = ready && !left.contains(other);
            if (ready) {
                pick = i;
                break;
            }
        }
        ordered << left.takeAt(pick);
    }
    return ordered;
}

} // namespace qv
