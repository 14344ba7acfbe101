#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

namespace qv {

// "About": a borderless box centred on the screen with the product's name, version and
// edition over a picture. Enter, Esc, the close button and a click on the picture close it.
class TforAboutBox : public QDialog {
    Q_OBJECT
public:
    static inline const QString kProductName = QStringLiteral(" Quenvale for PostgreSQL");
    static inline const QString kVersionText = QStringLiteral("6.0 (6.0.2.0) ");
    static inline const QString kEditionText = QStringLiteral(" Community Edition");

    explicit TforAboutBox(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Image1;
    QLabel *lblAppName, *lblVer, *lblProdVer;
    QPushButton *btnclose;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void btncloseClick();
    void Image1Click();
};

} // namespace qv
