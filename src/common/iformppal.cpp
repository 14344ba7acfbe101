/*
 * Defines the global formppal pointer and IFormPpal's default behaviour on mainWidget(): showing
 * document windows, switching the Connect/Disconnect actions and the enabled state of the other
 * actions, and putting connection details in the caption. Each method returns early when there is
 * no main widget.
 */
#include "iformppal.h"

#include <QAction>
#include <QWidget>

namespace qv {

IFormPpal *formppal = nullptr;

void IFormPpal::addDocumentWindow(QWidget *window)
{
    window->show();
}

namespace {

// Finds the action by object name among main's descendants; a name with no action is ignored.
void setNamedActionEnabled(QWidget *main, const char *name, bool enabled)
{
    if (QAction *action = main->findChild<QAction *>(QLatin1String(name)))
        action->setEnabled(enabled);
}

} // namespace

void IFormPpal::EnableConnectionActions(bool enabled)
{
    QWidget *main = mainWidget();
    if (!main)
        return;
    for (QAction *action : main->findChildren<QAction *>()) {
        const QVariant tag = action->property("tag");
        // An action with no "tag" property is switched too; only tag -500 is left alone.
        if (!tag.isValid() || tag.toInt() != -500)
            action->setEnabled(enabled);
    }
}

void IFormPpal::PgConnAfterConnect(const QString &user, const QString &host, const QString &database)
{
    QWidget *main = mainWidget();
    if (!main)
        return;
    // The caption is saved once and never cleared, so connecting as bob to db1 with database sales
    // always gives "QV - bob@db1[sales]" from "QV", with no second suffix after a reconnect.
    if (m_captionBeforeConnect.isEmpty())
        m_captionBeforeConnect = main->windowTitle();
    setNamedActionEnabled(main, "actConect", false);
    setNamedActionEnabled(main, "actDisconect", true);
    EnableConnectionActions(true);
    main->setWindowTitle(m_captionBeforeConnect + QStringLiteral(" - ") + user + QLatin1Char('@') + host +
                         QLatin1Char('[') + database + QLatin1Char(']'));
}

void IFormPpal::PgConnAfterDisconnect()
{
    QWidget *main = mainWidget();
    if (!main)
        return;
    setNamedActionEnabled(main, "actConect", true);
    setNamedActionEnabled(main, "actDisconect", false);
    EnableConnectionActions(false);
    // If no connect has happened yet, nothing was saved, and the title is left as it is.
    if (!m_captionBeforeConnect.isEmpty())
        main->setWindowTitle(m_captionBeforeConnect);
}

bool IFormPpal::isSystemSchema(const QString &schemaName) const
{
    // The prefix test is case-sensitive: "pg_catalog" counts as a system schema, but "PG_x" and
    // "public" do not.
    return schemaName.startsWith(QLatin1String("pg_")) || schemaName == QLatin1String("information_schema");
}

} // namespace qv
