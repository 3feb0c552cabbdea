#include "printing/receipt_printer.h"

#include <QCoroFuture>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace orvel {

QString printDocument(QPrinter& printer, const ReceiptDocument& document, Paper paper) {
    const PaperRules rules = rulesFor(paper);
    const qreal margin = rules.marginMm;
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    const qreal dotsPerMm = printer.resolution() / 25.4;
    if (paper == Paper::Page) {
        printer.setPageSize(QPageSize(QPageSize::A4));
    } else {
        // Measured first at the printer's resolution, so the roll is cut right after the receipt.
        const qreal columnDots = (rules.widthMm - 2 * margin) * dotsPerMm;
        const qreal heightDots = paintReceipt(nullptr, &printer, document, columnDots, 0, paper);
        const qreal heightMm = heightDots / dotsPerMm + 2 * margin + 4;
        printer.setPageSize(QPageSize(QSizeF(rules.widthMm, std::max(heightMm, 40.0)), QPageSize::Millimeter,
                                      QStringLiteral("Receipt"), QPageSize::ExactMatch));
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return QStringLiteral("the printer did not take the job");
    }
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    const qreal column = std::min(area.width(), rules.columnMm * dotsPerMm);
    painter.translate((area.width() - column) / 2, 0);
    paintReceipt(&painter, &printer, document, column, 0, paper);
    if (!painter.end()) {
        return QStringLiteral("the job could not be finished");
    }
    return {};
}

Paper paperOfWidth(qreal widthMm) {
    return widthMm <= 60 ? Paper::Roll58 : widthMm <= 82 ? Paper::Roll80 : Paper::Page;
}

namespace {

QString printNow(const ReceiptDocument& document) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        return QStringLiteral("Принтер не найден");
    }
    const QPageSize size = info.defaultPageSize();
    const Paper paper = size.isValid() ? paperOfWidth(size.size(QPageSize::Millimeter).width()) : Paper::Page;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Чек"));
    const QString error = printDocument(printer, document, paper);
    return error.isEmpty() ? QString() : QStringLiteral("Ошибка печати: ") + error;
}

QCoro::Task<QString> outcome(QFuture<QString> job) {
    co_return co_await job;
}

QCoro::Task<QString> outcome(QString result) {
    co_return result;
}

} // namespace

// Not a coroutine itself: as one, GCC 12 freed the document it was given twice when the
// lambda below copied it (found under AddressSanitizer).
QCoro::Task<QString> printReceipt(const ReceiptDocument& document, QThreadPool* pool) {
    // Asking the print system for its printers and handing it a job can each take a while.
    // Qt 6 lays out and renders text on any thread on every platform.
    if (pool) {
        return outcome(QtConcurrent::run(pool, [document] { return printNow(document); }));
    }
    return outcome(printNow(document));
}

} // namespace orvel
