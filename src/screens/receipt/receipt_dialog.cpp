#include "screens/receipt/receipt_dialog.h"

#include "core/number_text.h"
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

const Json* find(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Empty for absent or null, else the value text.
QString textOrEmpty(const Json* v)
{
    return (!v || v->is_null()) ? QString() : valueText(*v);
}

QLabel* label(const QString& text, int pixelSize, QWidget* parent, bool bold = false,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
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

QFrame* divider(QWidget* parent, int thickness, int room)
{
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
                 const QString& valueName)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(left, pixelSize, row, bold));
    auto* value = label(right, pixelSize, row, bold, Qt::AlignRight | Qt::AlignTop);
    value->setObjectName(valueName);
    l->addWidget(value, 1);
    return row;
}

} // namespace

OverlayDialog* showReceiptDialog(const AppContext& ctx, const Json& receipt)
{
    OverlayDialog* d = ctx.overlays->open(QString(), true);
    d->setObjectName(QStringLiteral("receiptDialog"));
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
    const auto centred = Qt::AlignHCenter | Qt::AlignTop;

    auto* heading = label(textOrEmpty(find(receipt, "company_name")), 18, content, true, centred);
    heading->setObjectName(QStringLiteral("receiptHeading"));
    col->addWidget(heading);
    auto* number = label(QStringLiteral("Чек №: ") + valueText(find(receipt, "sale_number")), 12, content, false, centred);
    number->setObjectName(QStringLiteral("receiptNumber"));
    col->addWidget(number);
    auto* date = label(QStringLiteral("Дата: ") + valueText(find(receipt, "created_at")), 12, content, false, centred);
    date->setObjectName(QStringLiteral("receiptDate"));
    col->addWidget(date);
    if (const Json* client = find(receipt, "client_name"); client && !client->is_null()) {
        auto* c = label(QStringLiteral("Клиент: ") + valueText(*client), 12, content, false, centred);
        c->setObjectName(QStringLiteral("receiptClient"));
        col->addWidget(c);
    }
    col->addWidget(divider(content, 2, 24));

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    const auto right = Qt::AlignRight | Qt::AlignTop;
    grid->addWidget(label(QStringLiteral("Товар"), 12, content, true), 0, 0);
    grid->addWidget(label(QStringLiteral("Кол"), 12, content, true, right), 0, 1);
    grid->addWidget(label(QStringLiteral("Сумма"), 12, content, true, right), 0, 2);
    auto* thin = divider(content, 1, 9);
    grid->addWidget(thin, 1, 0, 1, 3);

    int row = 2;
    const Json* items = find(receipt, "items");
    if (items && items->is_array()) {
        for (const Json& item : *items) {
            if (!item.is_object()) {
                continue; // nothing of it can be shown as a line
            }
            auto* nameCell = new QWidget(content);
            auto* nl = new QVBoxLayout(nameCell);
            nl->setContentsMargins(0, 0, 0, 0);
            nl->setSpacing(1);
            auto* name = label(textOrEmpty(find(item, "name")), 12, nameCell);
            name->setObjectName(QStringLiteral("receiptItemName"));
            nl->addWidget(name);
            const Json* discount = find(item, "discount_amount");
            if (discount && discount->is_number() && discount->get<double>() > 0) {
                auto* dl = label(QStringLiteral("Скидка: ") + valueText(*discount), 10, nameCell);
                dl->setObjectName(QStringLiteral("receiptItemDiscount"));
                dl->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
                nl->addWidget(dl);
            }
            grid->addWidget(nameCell, row, 0, Qt::AlignTop);
            auto* qty = label(valueText(find(item, "quantity")), 12, content, false, right);
            qty->setObjectName(QStringLiteral("receiptItemQuantity"));
            grid->addWidget(qty, row, 1, Qt::AlignTop);
            auto* total = label(valueText(find(item, "total")), 12, content, false, right);
            total->setObjectName(QStringLiteral("receiptItemTotal"));
            grid->addWidget(total, row, 2, Qt::AlignTop);
            ++row;
        }
    }
    col->addLayout(grid);
    col->addWidget(divider(content, 2, 24));

    col->addWidget(edgeRow(QStringLiteral("ИТОГО:"), valueText(find(receipt, "total_amount")) + QStringLiteral(" с"), 16,
                           true, content, QStringLiteral("receiptTotal")));
    col->addWidget(edgeRow(QStringLiteral("Оплачено:"), valueText(find(receipt, "paid_amount")) + QStringLiteral(" с"),
                           12, false, content, QStringLiteral("receiptPaid")));
    col->addWidget(edgeRow(QStringLiteral("Статус:"), valueText(find(receipt, "status_display")), 12, false, content,
                           QStringLiteral("receiptStatus")));
    col->addWidget(divider(content, 1, 24));
    col->addWidget(label(QStringLiteral("Спасибо за покупку!"), 12, content, false, centred));
    col->addWidget(label(QStringLiteral("Ждем вас снова."), 12, content, false, centred));
    col->addSpacing(8);

    auto* box = new QLabel(textOrEmpty(find(receipt, "sale_number")), content);
    box->setObjectName(QStringLiteral("receiptBox"));
    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setBold(true);
    mono.setPixelSize(14);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    box->setFont(mono);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 4px; padding: 6px 12px;"));
    box->setMinimumHeight(30);
    col->addWidget(box, 0, Qt::AlignHCenter);

    auto* scroll = new QScrollArea(d->card());
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(kColumnWidth + 16);
    content->adjustSize();
    const int room = qMax(160, d->height() - 170);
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
    QObject::connect(print, &QPushButton::clicked, d, [notices] {
        if (notices) {
            notices->show(QStringLiteral("Чек отправлен на печать"));
        }
    });
    close->setFocus();
    return d;
}

} // namespace orvel
