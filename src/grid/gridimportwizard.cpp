/*
 * Reads CSV/TXT files, imports their records into the grid's table, and provides the dialog that
 * sets up such an import. ReadDelimitedFile parses the file into records, keeping for each value
 * whether it was quoted and for each record its starting line. ImportDelimited inserts the mapped
 * values through the model inside a transaction or savepoint, rolls back and logs on failure, and
 * can also isolate each row in its own savepoint. The wizard builds the file and delimiter
 * controls, uses ReadColumns to fill the column mapping from the file's first record, and on OK
 * passes settings() to ImportDelimited.
 */
#include "gridimportwizard.h"

#include "common/guard.h"
#include "dbclipimport.h"
#include "griddatamodel.h"
#include "gridfilecontrols.h"
#include "platform/db/pgconnection.h"
#include "platform/store/atomicfile.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace qv {

QVector<QStringList> ReadDelimitedFile(const QString &path, QChar delimiter, QChar quote, QVector<QVector<bool>> *quoted,
                                       QVector<int> *startLines)
{
    // The whole file is decoded as UTF-8 before parsing.
    const QString text = QString::fromUtf8(readWholeFile(path));
    QVector<QStringList> records;
    QStringList record;
    QVector<bool> recordQuoted;
    QString value;
    bool inQuotes = false, wasQuoted = false, atStart = true;
    int line = 1, recordLine = 1;
    // atStart is reset after each value so that only a quote at the very start of a value opens
    // quoting.
    auto endValue = [&] {
        record << value;
        recordQuoted << wasQuoted;
        value.clear();
        wasQuoted = false;
        atStart = true;
    };
    auto endRecord = [&] {
        endValue();
        records << record;
        if (quoted)
            quoted->append(recordQuoted);
        if (startLines)
            startLines->append(recordLine);
        record.clear();
        recordQuoted.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A lone CR and each LF count as a line break; for CRLF only the LF is counted here, so
        // the file's line numbers stay correct inside quoted values as well.
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text.at(i + 1) != u'\n')))
            ++line;
        if (inQuotes) {
            if (c == quote) {
                // A doubled quote inside quotes stands for one literal quote character.
                if (i + 1 < text.size() && text.at(i + 1) == quote) {
                    value += quote;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                value += c;
            }
            continue;
        }
        // A null quote character turns quoting off. A quote in the middle of a value, or after a
        // closing quote, is kept as text.
        if (!quote.isNull() && c == quote && atStart) {
            inQuotes = true;
            wasQuoted = true;
            atStart = false;
        } else if (c == delimiter) {
            endValue();
        } else if (c == u'\r' || c == u'\n') {
            // Outside quotes a CRLF pair is consumed as one record break; the skipped LF is
            // counted here because the counting step above never sees it.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
                ++line;
            }
            endRecord();
            recordLine = line;
        } else {
            value += c;
            atStart = false;
        }
    }
    // A last record without a final line break is still kept, while a trailing line break adds no
    // empty record, and an empty file gives no records.
    if (!value.isEmpty() || !record.isEmpty() || wasQuoted)
        endRecord();
    return records;
}

namespace {
void writeLog(const QString &path, const QStringList &lines)
{
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The log is written as UTF-8 lines with a final newline, replacing any previous log.
    writeFileAtomically(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), false);
}
} // namespace

GridImportResult ImportDelimited(TGridDataModel *model, const GridImportSettings &s)
{
    model->ensureUpdatable();
    QVector<QVector<bool>> quoted;
    QVector<int> lines;
    const QVector<QStringList> records = ReadDelimitedFile(s.path, s.delimiter, s.quote, &quoted, &lines);
    // The first record (the header, or the first row) gives the number of fields every row has.
    const qsizetype fieldCount = records.isEmpty() ? 0 : records.first().size();
    PgConnection *conn = model->connection();
    // If the connection already has an open transaction, a savepoint is used instead, so a
    // rollback undoes only this import and leaves the earlier work in place.
    const bool ownTransaction = !conn->inTransaction();
    if (ownTransaction)
        conn->startTransaction();
    else
        conn->executeCommand(QStringLiteral("SAVEPOINT qv_grid_import"));
    const int rowsBefore = model->rowCount();
    GridImportResult result;
    QStringList log;
    // After the database rollback, the model rows added since the import began are dropped as
    // well. An own transaction is rolled back only if it is still open.
    auto rollBack = [&] {
        if (ownTransaction) {
            if (conn->inTransaction())
                conn->rollback();
        } else {
            conn->executeCommand(QStringLiteral("ROLLBACK TO SAVEPOINT qv_grid_import"));
            conn->executeCommand(QStringLiteral("RELEASE SAVEPOINT qv_grid_import"));
        }
        model->dropRowsFrom(rowsBefore);
    };
    try {
        int rowNumber = 0;   // data rows, the header not counted
        for (int r = s.header ? 1 : 0; r < records.size(); ++r) {
            QVector<int> columns;
            GridRow values;
            const QStringList &record = records.at(r);
            // A record with one empty, unquoted value is a blank line. It is skipped before
            // counting, so row numbers in the log count data rows only.
            if (record.size() == 1 && record.first().isEmpty() && !quoted.value(r).value(0))
                continue;   // a blank line
            ++rowNumber;
            const QString where = QStringLiteral("Row ") + QString::number(rowNumber) + QStringLiteral(" (line ") +
                                  QString::number(lines.value(r)) + QStringLiteral("): ");
            if (record.size() != fieldCount) {
                log << where + QStringLiteral("%1 field(s) where %2 were expected.")
                                   .arg(QString::number(record.size()), QString::number(fieldCount));
                if (!s.skipFailingRows)
                    throw EGridError(log.last());
                ++result.failed;
                continue;
            }
            // File columns beyond the mapping, and those mapped to -1, are not imported.
            for (int i = 0; i < record.size() && i < s.mapping.size(); ++i) {
                if (s.mapping.at(i) < 0)
                    continue;
                const QString &v = record.at(i);
                const bool wasQuoted = quoted.value(r).value(i);
                columns.append(s.mapping.at(i));
                // Unquoted empty text and unquoted "Null" become empty GridValues, so a quoted ""
                // or "Null" stays literal text.
                values.append((v.isEmpty() && !wasQuoted) || (v == u"Null" && !wasQuoted) ? GridValue() : GridValue(v));
            }
            // When rows may fail, each insert gets its own savepoint so a refused row can be
            // undone without losing the rows before it.
            if (s.skipFailingRows)
                conn->executeCommand(QStringLiteral("SAVEPOINT qv_grid_import_row"));
            try {
                model->insertRecord(columns, values);
                ++result.imported;
                if (s.skipFailingRows)
                    conn->executeCommand(QStringLiteral("RELEASE SAVEPOINT qv_grid_import_row"));
            } catch (const std::exception &e) {
                log << where + QString::fromUtf8(e.what()).simplified();
                if (!s.skipFailingRows)
                    throw;
                conn->executeCommand(QStringLiteral("ROLLBACK TO SAVEPOINT qv_grid_import_row"));
                ++result.failed;
            }
        }
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        rollBack();
        writeLog(s.logPath, log);
        // Any error not skipped, including a field-count mismatch, ends here: everything is rolled
        // back, the log is written first, and a single error naming the log is thrown.
        throw EGridError(QStringLiteral("%1\n\nThe import was rolled back: no record was imported. The failing record "
                                        "is listed in %2.")
                             .arg(message, s.logPath));
    }
    if (ownTransaction)
        conn->commit();
    else
        conn->executeCommand(QStringLiteral("RELEASE SAVEPOINT qv_grid_import"));
    // A log is written after a successful import only if rows were skipped.
    if (!log.isEmpty())
        writeLog(s.logPath, log);
    return result;
}

TGridImportWizard::TGridImportWizard(TGridDataModel *model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("frmGridImport"));
    setWindowTitle(QStringLiteral("Import data"));
    auto *form = new QFormLayout(this);
    addFileRow(this, form, edFileName, btnBrowse);
    addCsvControls(this, form, edDelimiter, edQuote, chkHeader);
    chkSkipErrors = new QCheckBox(QStringLiteral("Skip failing rows (they are logged)"), this);
    chkSkipErrors->setObjectName(QStringLiteral("chkSkipErrors"));
    form->addRow(chkSkipErrors);
    btnReadColumns = new QPushButton(QStringLiteral("Read columns"), this);
    btnReadColumns->setObjectName(QStringLiteral("btnReadColumns"));
    form->addRow(btnReadColumns);
    tblMapping = new QTableWidget(0, 2, this);
    tblMapping->setObjectName(QStringLiteral("tblMapping"));
    tblMapping->setHorizontalHeaderLabels({QStringLiteral("File column"), QStringLiteral("Field")});
    tblMapping->horizontalHeader()->setStretchLastSection(true);
    form->addRow(tblMapping);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Errors while reading the file are caught by guarded so they do not escape the slot.
    connect(btnReadColumns, &QPushButton::clicked, this, [this] { guarded([&] { ReadColumns(); }); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = prompts().openFileName(windowTitle(), m_folder,
                                                    QStringLiteral("Text files (*.csv *.txt);;All files (*)"));
        if (!path.isEmpty()) {
            edFileName->setText(path);
            // Picking a file fills the mapping right away.
            guarded([&] { ReadColumns(); });
        }
    });
}

void TGridImportWizard::setFolder(const QString &folder)
{
    m_folder = folder;
    // An empty file box starts from the folder, so the path can be completed by typing.
    if (edFileName->text().isEmpty())
        edFileName->setText(folder);
}

void TGridImportWizard::ReadColumns()
{
    const QString delimiter = edDelimiter->text();
    // The same defaults as settings() apply: an empty delimiter means a comma and an empty quote
    // turns quoting off.
    const QVector<QStringList> records =
        ReadDelimitedFile(edFileName->text(), delimiter.isEmpty() ? QLatin1Char(',') : delimiter.at(0),
                          edQuote->text().isEmpty() ? QChar() : edQuote->text().at(0));
    const QStringList first = records.value(0);
    tblMapping->setRowCount(int(first.size()));
    QStringList headerNames;
    for (const QString &name : first)
        headerNames << name.trimmed();
    // The header names are matched to fields even when the header box is unchecked; that match is
    // only used when it is checked.
    const QVector<int> headerMap = MapHeaderToFields(headerNames, *m_model);
    for (int i = 0; i < first.size(); ++i) {
        const QString name = chkHeader->isChecked() ? first.at(i) : QStringLiteral("Column %1").arg(i + 1);
        tblMapping->setItem(i, 0, new QTableWidgetItem(name));
        auto *combo = new QComboBox(tblMapping);
        combo->setObjectName(QStringLiteral("cboField%1").arg(i));
        combo->addItem(QStringLiteral("(none)"), -1);
        for (int c = 0; c < m_model->columnCount(); ++c)
            combo->addItem(m_model->fieldName(c), c);
        // Without a header, file column i goes to model column i when it exists. Item 0 is
        // "(none)" with data -1, so the combo index is the field plus one, and -1 selects
        // "(none)".
        const int match = chkHeader->isChecked() ? headerMap.at(i) : (i < m_model->columnCount() ? i : -1);
        combo->setCurrentIndex(match + 1);
        tblMapping->setCellWidget(i, 1, combo);
    }
}

GridImportSettings TGridImportWizard::settings() const
{
    GridImportSettings s;
    s.path = edFileName->text();
    s.delimiter = edDelimiter->text().isEmpty() ? QLatin1Char(',') : edDelimiter->text().at(0);
    s.quote = edQuote->text().isEmpty() ? QChar() : edQuote->text().at(0);
    s.header = chkHeader->isChecked();
    s.skipFailingRows = chkSkipErrors->isChecked();
    for (int i = 0; i < tblMapping->rowCount(); ++i) {
        auto *combo = qobject_cast<QComboBox *>(tblMapping->cellWidget(i, 1));
        s.mapping.append(combo ? combo->currentData().toInt() : -1);
    }
    // The log goes into the set folder, or otherwise beside the imported file.
    s.logPath = QDir(m_folder.isEmpty() ? QFileInfo(s.path).absolutePath() : m_folder)
                    .filePath(QStringLiteral("import_error.log"));
    return s;
}

void TGridImportWizard::accept()
{
    const bool ok = guarded([&] {
        // If the user never read the columns, they are read now so the mapping is not empty.
        if (tblMapping->rowCount() == 0)
            ReadColumns();
        WaitCursor wait;
        const GridImportSettings chosen = settings();
        const GridImportResult result = ImportDelimited(m_model, chosen);
        QString text = QStringLiteral("%1 record(s) imported.").arg(result.imported);
        if (result.failed > 0)
            text += QStringLiteral(" %1 failing record(s) were skipped; they are listed in %2.")
                        .arg(QString::number(result.failed), chosen.logPath);
        showMessage(text);
    });
    // The dialog closes only when the import succeeded; on an error it stays open.
    if (ok)
        QDialog::accept();
}

} // namespace qv
