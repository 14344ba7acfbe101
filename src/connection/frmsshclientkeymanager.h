#pragma once
#include <QDialog>

class QTreeWidget;

namespace qv {

// "SSH client key manager": lists the keys of the store in the "Certificates path " folder;
// generate, import, delete, export.
class TformSSHClientKeyManager : public QDialog {
    Q_OBJECT
public:
    explicit TformSSHClientKeyManager(QWidget *parent = nullptr);

    QTreeWidget *cxLbKeys;

    void RefreshKeys();
    void cxbtnGenerateKeyClick();
    void cxbtnImportKeyClick();
    void cxbtnDeleteClick();
    void cxbtnExportClick();
    void cxbtnCloseClick();

private:
    QString selectedName() const;
};

} // namespace qv
