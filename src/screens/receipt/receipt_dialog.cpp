#include "screens/receipt/receipt_dialog.h"

#include "core/receipt_document.h"
#include "printing/receipt_printer.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvel {

namespace {

constexpr int kColumnWidth = 320;

QLabel* label(const QString& text, int pixelSize, QWidget* parent, bool bold = false,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(align);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QFrame* divider(QWidget* parent, int thickness, int room) {
    auto* holder = new QFrame(parent);
    holder->setFixedHeight(room);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(thickness);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::outline().name()));
    l->addWidget(line, 0, Qt::AlignVCenter);
    return holder;
}

// A line with one text at the left edge and one at the right.
QWidget* edgeRow(const QString& left, const QString& right, int pixelSize, bool bold, QWidget* parent,
                 const QString& valueName) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(left, pixelSize, row, bold));
    auto* value = label(right, pixelSize, row, bold, Qt::AlignRight | Qt::AlignTop);
    value->setObjectName(valueName);
    l->addWidget(value, 1);
    return row;
}

int pixelSize(ReceiptLine::Style style) {
    switch (style) {
    case ReceiptLine::Style::Title:
        return 18;
    case ReceiptLine::Style::Total:
        return 16;
    case ReceiptLine::Style::Small:
        return 10;
    case ReceiptLine::Style::Normal:
    case ReceiptLine::Style::Heading:
        break;
    }
    return 12;
}

QLabel* numberBox(const QString& text, QWidget* parent) {
    auto* box = new QLabel(text, parent);
    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setBold(true);
    mono.setPixelSize(14);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    box->setFont(mono);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 4px; padding: 6px 12px;"));
    box->setMinimumHeight(30);
    return box;
}

void named(QWidget* w, const QString& id) {
    if (!id.isEmpty()) {
        w->setObjectName(id);
    }
}

// Consecutive column rows share one grid, so their cells line up; a thin rule
// between them belongs to it too.
void drawDocument(const ReceiptDocument& document, QWidget* content, QVBoxLayout* col) {
    const auto centred = Qt::AlignHCenter | Qt::AlignTop;
    const auto right = Qt::AlignRight | Qt::AlignTop;
    QGridLayout* grid = nullptr;
    int row = 0;
    for (const ReceiptLine& line : document.lines) {
        using K = ReceiptLine::Kind;
        const int px = pixelSize(line.style);
        if (line.kind == K::Divider && grid && line.thickness == 1) {
            grid->addWidget(divider(content, line.thickness, line.room), row++, 0, 1, 3);
            continue;
        }
        if (line.kind != K::Columns) {
            grid = nullptr;
        }
        switch (line.kind) {
        case K::Text: {
            auto* l = label(line.left, px, content, line.bold,
                            line.centred ? centred : Qt::AlignLeft | Qt::AlignTop);
            named(l, line.id);
            col->addWidget(l);
            break;
        }
        case K::Divider:
            col->addWidget(divider(content, line.thickness, line.room));
            break;
        case K::Edge: {
            col->addWidget(edgeRow(line.left, line.right, px, line.bold, content, line.id));
            break;
        }
        case K::NumberBox: {
            col->addSpacing(8);
            auto* box = numberBox(line.left, content);
            named(box, line.id);
            col->addWidget(box, 0, Qt::AlignHCenter);
            break;
        }
        case K::Columns: {
            if (!grid) {
                grid = new QGridLayout();
                grid->setContentsMargins(0, 0, 0, 0);
                grid->setHorizontalSpacing(8);
                grid->setVerticalSpacing(6);
                grid->setColumnStretch(0, 3);
                grid->setColumnStretch(1, 1);
                grid->setColumnStretch(2, 2);
                col->addLayout(grid);
                row = 0;
            }
            auto* nameCell = new QWidget(content);
            auto* nl = new QVBoxLayout(nameCell);
            nl->setContentsMargins(0, 0, 0, 0);
            nl->setSpacing(1);
            auto* name = label(line.left, px, nameCell, line.bold);
            named(name, line.id);
            nl->addWidget(name);
            if (!line.sub.isEmpty()) {
                auto* sub = label(line.sub, pixelSize(ReceiptLine::Style::Small), nameCell);
                named(sub, line.subId);
                sub->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
                nl->addWidget(sub);
            }
            grid->addWidget(nameCell, row, 0, Qt::AlignTop);
            auto* middle = label(line.middle, px, content, line.bold, right);
            named(middle, line.middleId);
            grid->addWidget(middle, row, 1, Qt::AlignTop);
            auto* amount = label(line.right, px, content, line.bold, right);
            named(amount, line.rightId);
            grid->addWidget(amount, row, 2, Qt::AlignTop);
            ++row;
            break;
        }
        }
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
    d->setCardWidth(kColumnWidth + 48 + 16);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("receiptContent"));
    content->setFixedWidth(kColumnWidth);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    drawDocument(document, content, col);

    auto* scroll = new QScrollArea(d->card());
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(kColumnWidth + 16);
    content->adjustSize();
    // Room for the notice line under the card: a notice never covers the buttons.
    const int room = qMax(160, d->height() - 260);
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
    // Told only once the printer has the job; without a printer, or when it fails, the
    // cashier hears why and the receipt stays open for another try.
    QObject::connect(print, &QPushButton::clicked, d, [notices, document] {
        printReceipt(document, notices.data(), [notices](const QString& error) {
            if (notices) {
                notices->show(error.isEmpty() ? QStringLiteral("Чек отправлен на печать") : error);
            }
        });
    });
    close->setFocus();
    return d;
}

} // namespace orvel
