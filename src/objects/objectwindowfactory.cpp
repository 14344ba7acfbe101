/*
 * Opens the window that a request names. The MDI windows are built in a unique_ptr, so a
 * constructor that throws leaves nothing behind; showDocument then gives the window to the main
 * window, or to Qt's delete-on-close when there is no main window. The modal windows are built on
 * the stack by showModal, given their caption and names, run modally, and destroyed when they
 * close. changeUserPassword forwards to the ChangePassword callback, and objectWindows returns the
 * one shared factory.
 */
#include "objectwindowfactory.h"

#include "common/iformppal.h"
#include "frmagregates.h"
#include "frmdomain.h"
#include "frmfunction.h"
#include "frmindex.h"
#include "frmlanguages.h"
#include "frmoperators.h"
#include "frmsequences.h"
#include "frmtable.h"
#include "frmtablespace.h"
#include "frmtrigger.h"
#include "frmuser.h"
#include "frmview.h"
#include "platform/ui/prompts.h"

#include <QWidget>
#include <memory>

namespace qv {

namespace {

// Hands a new MDI window to the main window, which shows it maximised.
void showDocument(std::unique_ptr<QWidget> window)
{
    // From here on the window is owned by the main window, or by Qt through WA_DeleteOnClose.
    QWidget *shown = window.release();
    if (formppal) {
        formppal->addDocumentWindow(shown);
        // After it is added, a parent that is not a top-level window is taken as the MDI child
        // frame and maximised.
        if (QWidget *frame = shown->parentWidget(); frame && frame->isWindow() == false)
            frame->showMaximized();   // the MDI child frame
    } else {
        // With no main window it becomes its own top-level window and is deleted when closed.
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->showMaximized();
    }
}

// A modal property window: caption and names set, shown modally, freed on return.
template <class D> void showModal(QWidget *owner, const ObjectWindowRequest &r)
{
    // A stack object: the dialog is destroyed as soon as execDialog returns.
    D dialog(owner);
    dialog.setWindowTitle(r.caption);
    dialog.setDObjName(r.DObjName);
    dialog.setDSchema(r.DSchema);
    // The requires check is done at compile time, so only dialog classes that declare setDoid get
    // the oid. TformTableSpace, TformUser and their base declare none, so it is dropped for them.
    if constexpr (requires { dialog.setDoid(r.Iniod); })
        dialog.setDoid(r.Iniod);
    // The names must be set before this call: the first show runs load, which reads DObjName.
    prompts().execDialog(dialog);
}

} // namespace

void TObjectWindowFactory::openObjectWindow(QWidget *owner, const ObjectWindowRequest &r)
{
    switch (r.window) {
    case ObjectWindow::TformTable:
        showDocument(
            std::make_unique<TformTable>(owner, r.InSQL, r.inDSchema, r.inDObjectType, r.inDObject, r.inDatabase, r.Iniod));
        return;
    case ObjectWindow::TformView:
        showDocument(
            std::make_unique<TformView>(owner, r.InSQL, r.inDSchema, r.inDObjectType, r.inDObject, r.inDatabase, r.Iniod));
        return;
    case ObjectWindow::TformFunction:   // an oid from the opener picks one of overloaded functions
        showDocument(std::make_unique<TformFunction>(owner, r.InSQL, r.inDSchema, r.inDObject, r.inDatabase, r.Iniod));
        return;
    case ObjectWindow::TformTrigger:
        showDocument(std::make_unique<TformTrigger>(owner, r.InSQL, r.inDSchema, r.inDObject, r.inDatabase, r.Iniod));
        return;
    case ObjectWindow::TformDomain:
        showDocument(std::make_unique<TformDomain>(owner, r.InSQL, r.inDSchema, r.inDObject, r.inDatabase, r.Iniod));
        return;
    case ObjectWindow::TformAgregates:
        // The aggregate and operator windows take the oid as their second argument and no
        // statement.
        showDocument(std::make_unique<TformAgregates>(owner, r.Iniod, r.inDSchema, r.inDObject, r.inDatabase));
        return;
    case ObjectWindow::TformOperators:
        showDocument(std::make_unique<TformOperators>(owner, r.Iniod, r.inDSchema, r.inDObject, r.inDatabase));
        return;
    case ObjectWindow::TformLanguages:
        // The languages window takes no oid.
        showDocument(std::make_unique<TformLanguages>(owner, r.InSQL, r.inDSchema, r.inDObject, r.inDatabase));
        return;
    // The last four kinds are modal and block until the dialog closes.
    case ObjectWindow::TformIndex: showModal<TformIndex>(owner, r); return;
    case ObjectWindow::TformSequences: showModal<TformSequences>(owner, r); return;
    case ObjectWindow::TformTableSpace: showModal<TformTableSpace>(owner, r); return;
    case ObjectWindow::TformUser: showModal<TformUser>(owner, r); return;
    }
}

void TObjectWindowFactory::changeUserPassword(QWidget *owner, const QString &DUsername)
{
    (void)owner;   // the window belongs to the main window
    // With no ChangePassword callback set, this does nothing.
    if (ChangePassword)
        ChangePassword(DUsername);
}

TObjectWindowFactory &objectWindows()
{
    // A function-local static, created on the first call and shared by every later one.
    static TObjectWindowFactory factory;
    return factory;
}

} // namespace qv
