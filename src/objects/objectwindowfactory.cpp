#include "objectwindowfactory.h"

#include "common/iformppal.h"
#include "frmtable.h"
#include "frmview.h"

#include <QWidget>
#include <memory>

namespace qv {

namespace {

// Hands a new MDI window to the main window, which shows it maximised.
void showDocument(std::unique_ptr<QWidget> window)
{
    QWidget *shown = window.release();
    if (formppal) {
        formppal->addDocumentWindow(shown);
        if (QWidget *frame = shown->parentWidget(); frame && frame->isWindow() == false)
            frame->showMaximized();   // the MDI child frame
    } else {
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->showMaximized();
    }
}

} // namespace

void TObjectWindowFactory::openObjectWindow(QWidget *owner, const ObjectWindowRequest &r)
{
    switch (r.window) {
    case ObjectWindow::TformTable:
        showDocument(std::make_unique<TformTable>(owner, r.InSQL, r.inDSchema, r.inDObjectType, r.inDObject, r.inDatabase));
        return;
    case ObjectWindow::TformView:
        showDocument(std::make_unique<TformView>(owner, r.InSQL, r.inDSchema, r.inDObjectType, r.inDObject, r.inDatabase));
        return;
    case ObjectWindow::TformFunction: return;     // not built yet
    case ObjectWindow::TformTrigger: return;      // not built yet
    case ObjectWindow::TformDomain: return;       // not built yet
    case ObjectWindow::TformAgregates: return;    // not built yet
    case ObjectWindow::TformOperators: return;    // not built yet
    case ObjectWindow::TformLanguages: return;    // not built yet
    case ObjectWindow::TformIndex: return;        // not built yet (modal)
    case ObjectWindow::TformSequences: return;    // not built yet (modal)
    case ObjectWindow::TformTableSpace: return;   // not built yet (modal)
    case ObjectWindow::TformUser: return;         // not built yet (modal)
    }
}

void TObjectWindowFactory::changeUserPassword(QWidget *owner, const QString &DUsername)
{
    (void)owner;   // the window belongs to the main window
    if (ChangePassword)
        ChangePassword(DUsername);
}

TObjectWindowFactory &objectWindows()
{
    static TObjectWindowFactory factory;
    return factory;
}

} // namespace qv
