#pragma once
#include <QAbstractScrollArea>
#include <QByteArray>

namespace qv {

// A read-only hexadecimal view of bytes: a ruler, grid lines, offsets as "0x" plus lower-case
// hex digits, 16 bytes a row in lower-case hex and an ASCII column. Only the visible rows are
// painted, so large data scrolls freely.
class THexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kBytesPerRow = 16;

    explicit THexView(QWidget *parent = nullptr);

    void setData(const QByteArray &data);
    const QByteArray &data() const { return m_data; }
    void clear() { setData(QByteArray()); }
    // Loads a file's bytes; throws FileError.
    void loadFromFile(const QString &path);

    int rowCount() const;
    // The text of one row as painted: offset, the hex bytes, the ASCII column.
    QString rowText(int row) const;
    QString rulerText() const;
    static QString offsetText(qint64 offset);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollBars();
    int lineHeight() const;
    int charWidth() const;

    QByteArray m_data;
};

} // namespace qv
