#include "screens/receipt/receipt_dialog.h"

#include "core/receipt_document.h"
#include "printing/receipt_printer.h"
#include "screens/receipt/receipt_view.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/widgets.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace orvel {

namespace {

// Told only once the printer has the job; without a printer, or when it fails, the cashier
// hears why and the receipt stays open for another try.
QCoro::Task<> printAndTell(ReceiptDocument document, QThreadPool* work, QPointer<NoticeHost> notices) {
    const QString error = co_await printReceipt(std::move(document), work);
    if (notices) {
        notices->show(error.isEmpty() ? QStringLiteral("Чек отправлен на печать") : error);
    }
}

} // namespace

OverlayDialog* showReceiptDialog(const AppContext& ctx, const Json& receipt) {
    return showReceiptDocument(ctx, saleReceiptDocument(receipt));
}

OverlayDialog* showReceiptDocument(const AppContext& ctx, const ReceiptDocument& document) {
    OverlayDialog* d = ctx.overlays->open(QString(), true);
    d->setObjectName(QStringLiteral("receiptDialog"));
    d->setAccessibleName(QStringLiteral("Чек"));

    auto* content = new ReceiptView(document);
    auto* scroll = transparentScrollArea(d->card());
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The keys scroll it from the dialog's buttons.
    scrollWithKeys(d, scroll);
    // Room for the scroll bar and a gap on both sides: the receipt stays centred, and a long
    // one keeps its amounts clear of the bar.
    const int side = scroll->verticalScrollBar()->sizeHint().width() + 10;
    scroll->setFixedWidth(ReceiptView::kColumnWidth + 2 * side);
    d->setCardWidth(ReceiptView::kColumnWidth + 2 * side + 48);
    // All the window gives, less the card's own title, margins and buttons: a receipt of a
    // few lines shows whole on a till's screen. A notice finds its own free place.
    const int room = qMax(160, d->height() - 180);
    scroll->setFixedHeight(qMin(content->sizeHint().height() + 2, room));
    d->body()->addWidget(scroll, 0, Qt::AlignHCenter);

    auto* close = new QPushButton(QStringLiteral("ЗАКРЫТЬ"), d->card());
    close->setObjectName(QStringLiteral("receiptClose"));
    close->setFlat(true);
    auto* print = new QPushButton(QStringLiteral("ПЕЧАТЬ"), d->card());
    print->setObjectName(QStringLiteral("receiptPrint"));
    d->buttons()->addWidget(close);
    d->buttons()->addWidget(print);
    QObject::connect(close, &QPushButton::clicked, d, &OverlayDialog::close);
    QPointer<NoticeHost> notices = ctx.notices;
    QThreadPool* work = ctx.work;
    QObject::connect(print, &QPushButton::clicked, d,
                     [notices, work, document] { printAndTell(document, work, notices); });
    close->setFocus();
    return d;
}

} // namespace orvel
