#pragma once

#include "core/receipt_document.h"
#include "printing/receipt_painter.h"

#include <QWidget>

namespace orvel {

// A receipt document as it looks on screen, painted by the same painter as on paper. Screen
// readers get each text part as a static text of its own, in reading order.
class ReceiptView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiptView)
public:
    static constexpr int kColumnWidth = 320;

    explicit ReceiptView(ReceiptDocument document, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The text parts as laid out, in widget coordinates.
    const QList<ReceiptCell>& cells() const { return m_cells; }
    // The text of the part the document names `id`; empty when there is none.
    QString text(const QString& id) const;
    // Every text part, one per line, as a cashier would copy the receipt.
    QString plainText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ReceiptDocument m_document;
    QList<ReceiptCell> m_cells;
    int m_height = 0;
};

} // namespace orvel
