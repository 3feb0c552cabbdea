#pragma once

#include "core/receipt_document.h"
#include "printing/receipt_painter.h"

#include <QCoroTask>
#include <QString>

class QPrinter;
class QThreadPool;

namespace orvel {

// Lays the document out on a printer set up for the paper: a roll is as long as the receipt.
// Empty on success, else why it failed.
QString printDocument(QPrinter& printer, const ReceiptDocument& document, Paper paper);

// The paper of the default printer's default page: a roll no wider than 80 mm, else a page.
Paper paperOfWidth(qreal widthMm);

// Prints on the default printer without a dialog. The printer is looked up and the job handed
// over on `pool`, off the user-interface thread; without a pool, on the calling thread. Ends
// with an empty text once the job is handed over, or with "Принтер не найден" /
// "Ошибка печати: " and the reason.
QCoro::Task<QString> printReceipt(const ReceiptDocument& document, QThreadPool* pool);

} // namespace orvel
