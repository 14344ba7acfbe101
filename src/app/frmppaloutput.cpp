// The main window's SQL output pane and the server notices of the main connection.
#include "filedialogs.h"
#include "frmppal.h"

#include "common/guard.h"
#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "platform/store/atomicfile.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QSplitter>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>

namespace qv {
namespace {

constexpr int kOpenedHeight = 100;
// Entries that workers report arrive in batches; those arriving within this time go in as one insert, so
// the pane repaints between inserts however fast a worker reports.
constexpr int kWorkerEntriesEveryMs = 50;

const QString kOutputSaveFilter = QStringLiteral(
    "Quenvale files (*.sql;*.pgs)|*.sql;*.pgs|SQL files (*.sql)|*.sql|PGS files (*.pgs)|*.pgs|"
    "Plain text files (*.txt)|*.txt|All files|*.*");

} // namespace

void Tformppal::createOutputPane(QHBoxLayout *paneLayout)
{
    fraoutput = new TframeecSQL(paneOut);
    fraoutput->setObjectName(QStringLiteral("fraoutput"));
    fraoutput->SynecSQL->setReadOnly(true);
    fraoutput->SynecSQL->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);   // never undone
    paneLayout->addWidget(fraoutput, 1);

    connect(spbuClear, &QToolButton::clicked, this, [this] { guarded([&] { spbuClearClick(); }); });
    connect(spbuSave, &QToolButton::clicked, this, [this] { guarded([&] { spbuSaveClick(); }); });
    connect(spbcopy, &QToolButton::clicked, this, [this] { guarded([&] { spbcopyClick(); }); });
    connect(actOutPut, &QAction::triggered, this, [this] { guarded([&] { actOutPutExecute(); }); });
    connect(cxSplitter1, &QSplitter::splitterMoved, this,
            [this](int position, int index) { guarded([&] { cxSplitter1Moved(position, index); }); });
    m_outputFlush = new QTimer(this);
    m_outputFlush->setSingleShot(true);
    m_outputFlush->setInterval(kWorkerEntriesEveryMs);
    connect(m_outputFlush, &QTimer::timeout, this, [this] { guarded([&] { flushOutput(); }); });
    connect(&PgMonitor::instance(), &PgMonitor::sql, this,
            [this](QObject *sender, const QString &text, PgTraceKind kind) {
                guarded([&] { PgSQLMonitorSQL(sender, text, kind); });
            });
    connect(&PgMonitor::instance(), &PgMonitor::batchDelivered, this, [this] {
        if (!m_outputWaiting.isEmpty() && !m_outputFlush->isActive())
            m_outputFlush->start();
    });
    connect(PgConn, &PgConnection::notice, this,
            [this](const QString &level, const QString &text) { guarded([&] { PgConnNotice(level, text); }); });
}

void Tformppal::setOutputPaneHeight(int height)
{
    QList<int> sizes = cxSplitter1->sizes();
    if (sizes.size() < 2)
        return;
    const int total = sizes.at(0) + sizes.at(1);
    cxSplitter1->setSizes({qMax(0, total - height), height});
}

void Tformppal::actOutPutExecute()
{
    if (m_outputOpen) {
        m_outputOpen = false;
        setOutputPaneHeight(0);
        PgMonitor::instance().setActive(false);
        spbuClearClick();
        return;
    }
    m_outputOpen = true;
    setOutputPaneHeight(kOpenedHeight);
    PgMonitor::instance().setActive(true);
    fraoutput->InitEditorCharset();
    EnableEditMenu();
}

// Dragging the pane open opens it properly (monitor on); dragging it shut while the monitor
// is off closes it. While the monitor runs, the user may size the pane freely.
void Tformppal::cxSplitter1Moved(int, int)
{
    if (PgMonitor::instance().isActive())
        return;
    if (!m_outputOpen || !outputPaneOpen())
        actOutPutExecute();
}

void Tformppal::PgSQLMonitorSQL(QObject *, const QString &text, PgTraceKind)
{
    if (m_outputOpen)
        LogToOutput(text);
}

QString Tformppal::maskPasswords(const QString &text)
{
    // PASSWORD followed by a quoted literal ('...', E'...', U&'...') or a dollar-quoted one.
    static const QRegularExpression literal(
        QStringLiteral(R"((\bPASSWORD\s+)([Ee]'(?:[^'\\]|\\.|'')*'?|(?:[Uu]&)?'(?:[^']|'')*'?|)"
                       R"(\$([A-Za-z_][A-Za-z_0-9]*)?\$.*?(?:\$\3\$|$)))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString masked = text;
    masked.replace(literal, QStringLiteral("\\1'********'"));
    return masked;
}

void Tformppal::LogToOutput(const QString &text)
{
    QsciScintilla *memo = fraoutput->SynecSQL;
    const QString eol = memo->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                        : memo->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                     : QStringLiteral("\n");
    const QTime now = QTime::currentTime();
    if (now.msecsSinceStartOfDay() / 1000 != m_outputSecond) {
        m_outputSecond = now.msecsSinceStartOfDay() / 1000;
        m_outputTime = QLocale::system().toString(now, QLocale::LongFormat);
    }
    m_outputWaiting << QStringLiteral("[SQL ") + m_outputTime + QStringLiteral(" ] ") + maskPasswords(text) + eol;
    // an event of this thread shows at once; a worker's events wait for the rest of their batch
    if (!PgMonitor::instance().deliveringBatch())
        flushOutput();
}

void Tformppal::flushOutput()
{
    m_outputFlush->stop();
    if (m_outputWaiting.isEmpty())
        return;
    QString entries;
    qsizetype size = 0;
    for (const QString &entry : std::as_const(m_outputWaiting))
        size += entry.size();
    entries.reserve(size);
    for (auto it = m_outputWaiting.crbegin(); it != m_outputWaiting.crend(); ++it)
        entries += *it;   // the newest first
    m_outputWaiting.clear();
    if (!m_outputOpen)
        return;
    // The new entries go in front without reading the old text back.
    QsciScintilla *memo = fraoutput->SynecSQL;
    memo->setReadOnly(false);
    memo->insertAt(entries, 0, 0);
    memo->setReadOnly(true);
}

void Tformppal::spbuClearClick()
{
    m_outputWaiting.clear();
    QsciScintilla *memo = fraoutput->SynecSQL;
    memo->setReadOnly(false);
    memo->clear();
    memo->setReadOnly(true);
}

void Tformppal::spbuSaveClick()
{
    const QString path = askSaveFileName(QStringLiteral("Save Out Put"), kOutputSaveFilter, QStringLiteral("sql"));
    if (path.isEmpty())
        return;
    writeFileAtomically(path, fraoutput->encodeText(fraoutput->SynecSQL->text()));
}

void Tformppal::spbcopyClick()
{
    QsciScintilla *memo = fraoutput->SynecSQL;
    QApplication::clipboard()->setText(memo->hasSelectedText() ? memo->selectedText() : memo->text());
}

void Tformppal::PgConnNotice(const QString &level, const QString &text)
{
    ServerMessages.append(level + QStringLiteral(": ") + text);
}

void Tformppal::ClearLogLines() { ServerMessages.clear(); }

} // namespace qv
