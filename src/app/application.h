#pragma once

namespace qv {
// Program start: module initialisation, the main window, the message loop, and the stop order.
int runApplication(int argc, char **argv);
}
