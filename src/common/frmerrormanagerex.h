#pragma once
#include <QString>

namespace qv {

// Shows the modal "Error Manager" dialog with the message (the program's standard way to
// report a failure). Goes through the prompt interface, so tests can answer it.
void ShowErrorDialog(const QString &message);

} // namespace qv
