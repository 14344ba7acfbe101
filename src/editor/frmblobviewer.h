#pragma once
#include <QByteArray>
#include <QDialog>
#include <QTextBrowser>

class QLabel;
class QPushButton;
class QTabWidget;

namespace qv {

class TframeCxdbgrid;
class TframeecSQL;
class THexView;

// The HTML page: shows the field as a page but runs no script and loads nothing, neither from
// the network nor from files.
class TSafeTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TSafeTextBrowser(QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    // "about:blank", or the scratch file whose content is shown.
    QString location() const { return m_location; }
    void showBlank();
    void showContent(const QString &location, const QByteArray &content);

private:
    QString m_location;
};

// "Blob Viewer": one large-object field of the grid's focused record as text, picture, HTML
// page and hexadecimal dump; steps to the previous or next record (the grid follows), loads
// the field from a file, saves it to a file, clears it. Load and Clear write the record back
// through the grid's dataset; Unload only reads it.
class TformBlobViewer : public QDialog {
    Q_OBJECT
public:
    // The largest part of a field that the HTML page lays out.
    static constexpr qsizetype kMaxHtmlBytes = 1024 * 1024;

    explicit TformBlobViewer(QWidget *parent = nullptr);

    TframeCxdbgrid *DTable = nullptr;   // the grid whose focused record is shown
    QString DFileName;                 // the field's name
    int DColumn = -1;                  // the field's column in the grid's dataset

    // Shows the field of the focused record on every page.
    void GetBlob();
    // The per-user scratch file the field is written to on each display.
    static QString ScratchFileName();
    // The field's content and whether it is NULL (no record counts as NULL).
    QByteArray fieldBytes(bool *isNull = nullptr) const;
    QString imageNote() const;

    QTabWidget *PageControl1 = nullptr;
    QWidget *tabText = nullptr, *tabImg = nullptr, *tabHTML = nullptr, *tabHex = nullptr;
    TframeecSQL *fraSQL = nullptr;
    QLabel *tmspic = nullptr;
    TSafeTextBrowser *webViewer = nullptr;
    THexView *MPHexEditorEx = nullptr;
    QPushButton *btnPrior = nullptr, *btnNext = nullptr, *btnLoad = nullptr, *btnSave = nullptr,
                *btnClear = nullptr, *btnClose = nullptr;

    static const QString kFileFilter;

public slots:
    void btnPriorClick();
    void btnNextClick();
    void btnLoadClick();
    void btnSaveClick();
    void btnClearClick();

private:
    int record() const;
    void writeField(const std::optional<QByteArray> &bytes);
    void showImage(const QByteArray &bytes);
};

// Installs the viewer as the grid's BLOB button handler.
void InstallBlobViewer();

} // namespace qv
