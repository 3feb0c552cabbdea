#pragma once

#include "core/receipt_document.h"

#include <QObject>
#include <QString>

#include <functional>

class QPaintDevice;
class QPainter;
class QPrinter;

namespace orvel {

// The paper a receipt is laid out for.
enum class Paper { Roll58, Roll80, Page };

// Paints a receipt document in a column of `width` pixels of `device` from `top`, everything
// scaled by `scale`; returns the height it took. With no painter it only measures.
qreal paintReceipt(QPainter* painter, const QPaintDevice* device, const ReceiptDocument& document,
                   qreal width, qreal top, qreal scale);

// Lays the document out on a printer set up for the paper: a roll is as long as the receipt.
// Empty on success, else why it failed.
QString printDocument(QPrinter& printer, const ReceiptDocument& document, Paper paper);

// The system's default printer, or none.
bool hasDefaultPrinter();

// Prints on the default printer without a dialog, off the user-interface thread; `done`
// runs on the user-interface thread with an empty text once the job is handed over, or with
// "Принтер не найден" / "Ошибка печати: " and the reason.
void printReceipt(const ReceiptDocument& document, QObject* context,
                  std::function<void(const QString&)> done);

} // namespace orvel
