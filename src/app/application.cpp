#include "application.h"

#include "frmppal.h"

#include "common/exceptionstack.h"
#include "common/qvapplication.h"
#include "common/guard.h"
#include "platform/store/programfolder.h"

#include <memory>

namespace qv {

int runApplication(int argc, char **argv)
{
    // The main window's module initialisation: call stacks of exceptions for the error dialog.
    setExceptionTracking(true);

    QvApplication app(argc, argv);   // shows exceptions that escape an event handler
    QApplication::setApplicationName(Tformppal::kTitle);
    // templates, completion word files and help the program ships, copied in when missing
    guarded([] { installShippedFiles(); });

    auto window = std::make_unique<Tformppal>();
    window->showMaximized();
    const int result = app.exec();

    // Module finalisation runs before the main window is destroyed.
    setExceptionTracking(false);
    window.reset();
    return result;
}

} // namespace qv
