/*
 * Builds the return form and ties it in both directions to ReturnScreenState. Edits and clicks
 * call the state's setters and slots; its changed signal runs redraw, which copies the state back
 * into the widgets and picks the empty, busy or sale page. Line cards and account rows are rebuilt
 * only when their revision number differs from the last one drawn, so ordinary typing leaves the
 * fields in place. Separate signals from the state show notices, clear the receipt number and open
 * the receipt of a finished return.
 */
#include "screens/returns/return_screen.h"

#include "core/number_text.h"
#include "core/receipt_document.h"
#include "screens/receipt/receipt_dialog.h"
#include "ui/icons.h"
#include "ui/notice_host.h"
#include "ui/overlay_host.h"
#include "ui/pressable_cells.h"
#include "ui/screen_frame.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace orvel {

namespace {

// The values are stack indexes, so they must match the order in which the constructor adds the
// three pages.
enum Page { EmptyPage = 0, BusyPage = 1, SalePage = 2 };

QLabel* boldLabel(const QString& text, qreal points, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(sized(l->font(), points, true));
    return l;
}

// Moves the field into a new box under its caption, so callers lay out the returned box and not
// the field. The caption also becomes the field's accessible name, since screen readers would
// otherwise meet an unnamed input.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* c = boldLabel(caption, 10.5, box);
    c->setBuddy(field);
    field->setAccessibleName(caption);
    l->addWidget(c);
    l->addWidget(field);
    return box;
}

} // namespace

// The order matters here: the state exists before buildSalePage, which connects to it, and redraw
// waits until all the widgets it touches have been made.
ReturnScreen::ReturnScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    m_state = new ReturnScreenState(ctx.settings, ctx.store, this);
    m_state->useSender(ctx.sender);
    QVBoxLayout* root = frameScreen(this, QStringLiteral("Возврат товара"), ctx.navigator).root;

    auto* body = new QWidget(this);
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(24, 18, 24, 18);
    bl->setSpacing(14);
    root->addWidget(body, 1);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_number = new FramedLineEdit(8, body);
    m_number->setObjectName(QStringLiteral("receiptNumberField"));
    markTypingTarget(m_number);
    m_number->setFont(sized(m_number->font(), 11, false));
    m_number->setMinimumHeight(40);
    auto* numberBox = labelledField(QStringLiteral("Введите номер чека (например, #1024)"), m_number, body);
    row->addWidget(numberBox, 1);
    m_find = new QPushButton(icons::make(icons::Kind::Search, Qt::white), QStringLiteral("Найти чек"), body);
    m_find->setObjectName(QStringLiteral("findSaleButton"));
    m_find->setMinimumHeight(40);
    m_find->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_find, 0, Qt::AlignBottom);
    bl->addLayout(row);

    m_stack = new QStackedWidget(body);
    // A blank page for index 0, shown while there is neither a sale nor a request under way.
    m_stack->addWidget(new QWidget(m_stack));
    auto* busy = new QWidget(m_stack);
    auto* busyLayout = new QVBoxLayout(busy);
    auto* spinner = new Spinner(busy, 36, theme::primary());
    spinner->setObjectName(QStringLiteral("returnSpinner"));
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(busy);
    m_stack->addWidget(buildSalePage());
    bl->addWidget(m_stack, 1);

    // The lambdas below capture the state alone, and it is also their context object, so they are
    // disconnected if it goes away.
    ReturnScreenState* s = m_state;
    followEdits(
        m_number, s, [s] { return s->receiptNumber(); }, [s](const QString& t) { s->setReceiptNumber(t); });
    // Enter in the number field and the button lead to the same search.
    connect(m_number, &QLineEdit::returnPressed, s, &ReturnScreenState::_search);
    connect(m_find, &QPushButton::clicked, s, &ReturnScreenState::_search);
    connect(s, &ReturnScreenState::changed, this, &ReturnScreen::redraw);
    connect(s, &ReturnScreenState::notice, ctx.notices, &NoticeHost::show);
    connect(s, &ReturnScreenState::receiptNumberReset, m_number, &QLineEdit::clear);
    // The return is done and its form gone: the next receipt number is typed at once.
    connect(s, &ReturnScreenState::returnReceiptRequested, this, [this](const Json& r) {
        showReceiptDocument(m_ctx, returnReceiptDocument(r))->setFocusOnClose(m_number);
    });

    // Brings the new widgets in line with the state before anything has changed. Loading accounts
    // comes after the connections, so whatever the state signals from it reaches this screen.
    redraw();
    m_state->_loadAccounts();
}

void ReturnScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing moves the focus; coming back to the screen later leaves it where the
    // cashier had it.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_number->setFocus();
    }
}

// Makes the page without any sale data: labels start empty and redraw fills them once a sale is
// found. It needs m_stack as parent and m_state for its connections, so both must be set first.
QWidget* ReturnScreen::buildSalePage() {
    auto* page = new QWidget(m_stack);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);

    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("saleCard"));
    // A plain widget paints its style sheet background through this attribute. The object name in
    // the selector keeps the rule off the labels inside the card.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#saleCard { background: %1; border-radius: 10px; }")
                            .arg(theme::primaryContainer().name()));
    auto* cl = new QHBoxLayout(card);
    cl->setContentsMargins(18, 12, 18, 12);
    m_saleNumber = boldLabel(QString(), 13, card);
    m_saleNumber->setObjectName(QStringLiteral("saleNumber"));
    m_saleStatus = new QLabel(card);
    m_saleStatus->setObjectName(QStringLiteral("saleStatus"));
    m_saleTotal = boldLabel(QString(), 13, card);
    m_saleTotal->setObjectName(QStringLiteral("saleTotal"));
    cl->addWidget(m_saleNumber);
    cl->addStretch(1);
    cl->addWidget(m_saleStatus);
    cl->addStretch(1);
    cl->addWidget(m_saleTotal);
    l->addWidget(card);

    l->addWidget(boldLabel(QStringLiteral("Товары к возврату:"), 12, page));
    auto* scroll = transparentScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The quantity fields are the stops; it scrolls to show the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_linesBox = new QWidget(scroll);
    m_linesBox->setObjectName(QStringLiteral("returnLines"));
    m_linesLayout = new QVBoxLayout(m_linesBox);
    m_linesLayout->setContentsMargins(0, 0, 6, 0);
    m_linesLayout->setSpacing(8);
    // This stretch stays the last item for good. It pushes the cards to the top, and rebuildLines
    // relies on it when clearing and inserting.
    m_linesLayout->addStretch(1);
    scroll->setWidget(m_linesBox);
    l->addWidget(scroll, 1);

    l->addWidget(buildPanel(page));
    auto* submitRow = new QHBoxLayout();
    submitRow->addStretch(1);
    m_submit =
        new QPushButton(icons::make(icons::Kind::Check, Qt::white), QStringLiteral("ОФОРМИТЬ ВОЗВРАТ"), page);
    m_submit->setObjectName(QStringLiteral("processReturnButton"));
    m_submit->setMinimumSize(260, 48);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setFont(sized(m_submit->font(), 12, true));
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px;"
                                           " padding: 0 20px; } QPushButton:hover { background: %2; }")
                                .arg(theme::red().name(), theme::red().darker(115).name()));
    // Nothing left to return: said instead of offering a return.
    m_allReturned = new QLabel(QStringLiteral("Все товары по этому чеку уже возвращены"), page);
    m_allReturned->setObjectName(QStringLiteral("allReturned"));
    m_allReturned->setFont(sized(m_allReturned->font(), 12, true));
    m_allReturned->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
    // Shares its place in the row with the submit button; redraw shows exactly one of the two.
    m_allReturned->hide();
    submitRow->addWidget(m_allReturned);
    submitRow->addWidget(m_submit);
    l->addLayout(submitRow);
    connect(m_submit, &QPushButton::clicked, m_state, &ReturnScreenState::_processReturn);
    return page;
}

// Lays the reason at the left and the refund, method and account at the right, then connects them
// to the state. Current values are not set here, as redraw does that.
QWidget* ReturnScreen::buildPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("returnPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#returnPanel { background: %1; border-radius: 10px; }")
                             .arg(theme::panel().name()));
    auto* pl = new QHBoxLayout(panel);
    pl->setContentsMargins(16, 14, 16, 14);
    pl->setSpacing(24);

    m_reason = new QPlainTextEdit(panel);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    m_reason->setPlaceholderText(QStringLiteral("Укажите причину (не подошел размер, брак и т.д.)"));
    // Without this Tab would type a tab character and hold the focus, breaking the path that
    // rebuildLines sets through the form.
    m_reason->setTabChangesFocus(true);
    m_reason->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: 1px solid %1;"
                                           " border-radius: 8px; padding: 4px; }")
                                .arg(theme::outline().name()));
    // Three lines of text plus 16 pixels for the frame and padding: with a line spacing of 17 the
    // field is 67 high.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 3 + 16);
    pl->addWidget(captioned(QStringLiteral("Причина возврата"), m_reason, panel), 1, Qt::AlignTop);

    auto* right = new QWidget(panel);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(8);
    m_refund = new QLineEdit(right);
    m_refund->setObjectName(QStringLiteral("refundField"));
    m_refund->setFont(sized(m_refund->font(), 16, true));
    // A hint for on-screen keyboards only; it does not limit what can be typed or pasted.
    m_refund->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    rl->addWidget(captioned(QStringLiteral("Сумма к возврату клиенту"), m_refund, right));

    // The method and the account each on one row, captions at the left: stacked under their
    // captions they took the height the lines need at the window's least size.
    auto* methodBox = new QWidget(right);
    auto* ml = new QHBoxLayout(methodBox);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(12);
    auto* methodCaption = boldLabel(QStringLiteral("Метод возврата"), 10.5, methodBox);
    m_cash = new QRadioButton(QStringLiteral("Наличными"), methodBox);
    m_cash->setObjectName(QStringLiteral("methodCash"));
    m_account = new QRadioButton(QStringLiteral("Со счета"), methodBox);
    m_account->setObjectName(QStringLiteral("methodAccount"));
    // The group is exclusive by default, so checking one method unchecks the other.
    auto* group = new QButtonGroup(methodBox);
    group->addButton(m_cash);
    group->addButton(m_account);
    methodCaption->setBuddy(m_cash);
    ml->addWidget(methodCaption);
    ml->addWidget(m_cash);
    ml->addWidget(m_account);
    ml->addStretch(1);
    rl->addWidget(methodBox);

    m_accountSelector = new ElidingComboBox(right);
    m_accountSelector->setObjectName(QStringLiteral("returnAccountSelector"));
    addComboPresses(m_accountSelector);
    // Wraps caption and selector together so redraw can hide the whole row when the refund is in
    // cash.
    m_accountBox = new QWidget(right);
    auto* al = new QHBoxLayout(m_accountBox);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(12);
    auto* accountCaption = boldLabel(QStringLiteral("Счет списания"), 10.5, m_accountBox);
    accountCaption->setBuddy(m_accountSelector);
    m_accountSelector->setAccessibleName(accountCaption->text());
    al->addWidget(accountCaption);
    al->addWidget(m_accountSelector, 1);
    rl->addWidget(m_accountBox);
    // Both captions get the wider one's width, so the controls after them start at the same place:
    // hints of 96 and 104 give 104 to each.
    const int captionWidth = std::max(methodCaption->sizeHint().width(), accountCaption->sizeHint().width());
    methodCaption->setMinimumWidth(captionWidth);
    accountCaption->setMinimumWidth(captionWidth);
    pl->addWidget(right, 1);

    ReturnScreenState* s = m_state;
    // Also fires when redraw sets the text itself, which then hands the state the reason it
    // already holds.
    connect(m_reason, &QPlainTextEdit::textChanged, s, [this, s] { s->setReason(m_reason->toPlainText()); });
    followEdits(
        m_refund, s, [s] { return s->refundText(); }, [s](const QString& t) { s->setRefundText(t); });
    // Followed as checked, not as clicked: a screen reader's toggle checks one without a click.
    for (const auto& [button, method] :
         {std::pair{m_cash, QStringLiteral("CASH")}, std::pair{m_account, QStringLiteral("ACCOUNT")}}) {
        connect(button, &QRadioButton::toggled, s, [s, method](bool on) {
            // A switch toggles two buttons, and only the newly checked one counts. The comparison
            // stops an echo: when redraw checks a button to match the state, the method is already
            // equal and nothing is sent back.
            if (on && s->method() != method) {
                s->setMethod(method);
            }
        });
    }
    // Activated comes from a user's choice and not from clear, addItem or setCurrentIndex, so
    // refilling or redrawing never overwrites the selection. The row indexes accounts() directly,
    // and the id is stored instead of the row because rows may change with the next list.
    connect(m_accountSelector, &QComboBox::activated, s,
            [s](int i) { s->setSelectedAccount(i < 0 ? Json() : member(s->accounts()[size_t(i)], "id")); });
    return panel;
}

// Cards are built when a search brings new lines (or a failed send shows them anew);
// typing in a quantity field then repaints the refund only.
void ReturnScreen::rebuildLines() {
    // Stops at the trailing stretch. Taking an item out of a layout frees neither it nor its
    // widget, so both are deleted. The deletion is immediate: a change made from a quantity
    // field's own signal must not raise the lines revision, or that field would be destroyed while
    // still signalling.
    while (m_linesLayout->count() > 1) {
        QLayoutItem* item = m_linesLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // The deleted cards owned these fields, so the old pointers must go before the tab order is
    // built from the list.
    m_quantityFields.clear();
    const auto& lines = m_state->lines();
    // The index ties a card to its line in the state, so a list that gains, loses or reorders
    // lines needs a new revision to get matching cards.
    for (int i = 0; i < lines.size(); ++i) {
        const ReturnLine& line = lines[i];
        auto* card = makeCard(m_linesBox);
        card->setObjectName(QStringLiteral("returnLine"));
        auto* cl = new QHBoxLayout(card);
        cl->setContentsMargins(16, 10, 16, 10);
        auto* text = new QVBoxLayout();
        text->setSpacing(2);
        const QString name = valueText(member(line.record, "name"));
        auto* title = new ElidedLabel(name, card);
        title->setFont(sized(title->font(), 11, true));
        title->setObjectName(QStringLiteral("returnLineName"));
        auto* info = new QLabel(
            QStringLiteral("Цена: ") + valueText(member(line.record, "price")) +
                QStringLiteral(" сом | Куплено: ") + valueText(member(line.record, "quantity_sold")) +
                QStringLiteral(" | Возвращено ранее: ") + valueText(member(line.record, "returned_quantity")),
            card);
        info->setObjectName(QStringLiteral("returnLineInfo"));
        info->setStyleSheet(QStringLiteral("color: %1;").arg(theme::grey().name()));
        text->addWidget(title);
        text->addWidget(info);
        cl->addLayout(text, 1);
        cl->addWidget(new QLabel(QStringLiteral("Вернуть: "), card));
        auto* qty = new FramedLineEdit(6, card);
        // The line's id makes the name distinct per line, so one field can be found among many.
        qty->setObjectName(QStringLiteral("qty_") + line.id);
        qty->setAccessibleName(QStringLiteral("Вернуть: ") + name);
        // The limit is shown in a separate label, which a screen reader on this field would not
        // read, so it is described here too.
        qty->setAccessibleDescription(QStringLiteral("не больше ") +
                                      valueText(member(line.record, "max_returnable")));
        qty->setFixedWidth(80);
        qty->setAlignment(Qt::AlignCenter);
        qty->setText(valueTextOfDouble(line.returnQty));
        cl->addWidget(qty);
        auto* max =
            new QLabel(QStringLiteral(" / ") + valueText(member(line.record, "max_returnable")), card);
        max->setObjectName(QStringLiteral("returnLineMax"));
        // The fields of all cards line up whatever the bound's digits.
        max->setFixedWidth(max->fontMetrics().horizontalAdvance(QStringLiteral(" / 0000.000")));
        cl->addWidget(max);
        // Set before this, and never by the screen again while the card lives: every change is
        // the cashier's, typed or set through assistive technology.
        connect(qty, &QLineEdit::textChanged, m_state,
                [s = m_state, i](const QString& t) { s->setQuantityText(i, t); });
        // Inserts just before the stretch: with two cards present the count is 3, and the new card
        // goes in at 2.
        m_linesLayout->insertWidget(m_linesLayout->count() - 1, card);
        m_quantityFields.push_back(qty);
    }
    // The cards are made after the rest of the screen; Tab still goes down it as shown.
    QList<QWidget*> order{m_number, m_find};
    for (QLineEdit* q : m_quantityFields) {
        order << q;
    }
    // Every field stays in the chain even when hidden, since Tab passes over hidden and disabled
    // widgets. The chain thus needs no rebuilding when the method changes.
    order << m_reason << m_refund << m_cash << m_account << m_accountSelector << m_submit;
    // Links neighbours pairwise from the second entry on. With no lines the search button leads
    // straight to the reason.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

// Adds one row per account in the state's order, which both the selection handler and redraw
// depend on. Adding to an empty combo box makes its first row current, so redraw must set the real
// selection after this.
void ReturnScreen::refillAccounts() {
    m_accountSelector->clear();
    for (const Json& a : m_state->accounts()) {
        m_accountSelector->addItem(valueText(member(a, "name")) + QStringLiteral(" (") +
                                   valueText(member(a, "balance")) + QStringLiteral(" сом)"));
    }
}

// Copies the state into the widgets and may run any number of times. Text, rows and selection are
// written only when they differ, which keeps the caret in place and avoids needless signals.
void ReturnScreen::redraw() {
    const ReturnScreenState& s = *m_state;
    m_find->setEnabled(!s.busy());
    // Busy wins over a sale already found, so a new search or a submission hides the form behind
    // the spinner.
    const Page page = s.busy() ? BusyPage : (s.sale() ? SalePage : EmptyPage);
    m_stack->setCurrentIndex(page);
    if (m_linesRevision != s.linesRevision()) {
        // Stored before rebuilding, so a nested redraw, such as one set off by the reason text
        // below, does not rebuild the cards again.
        m_linesRevision = s.linesRevision();
        rebuildLines();
        // The reason is taken from the state only along with new lines; between them the field
        // leads. Setting the text resets the caret and undo history, so equal text is left alone.
        if (m_reason->toPlainText() != s.reason()) {
            m_reason->setPlainText(s.reason());
        }
    }
    // Without a sale the labels keep their old text, which is harmless to the display because
    // another page is in front.
    if (s.sale()) {
        m_saleNumber->setText(QStringLiteral("Чек: ") + valueText(member(*s.sale(), "sale_number")));
        m_saleStatus->setText(QStringLiteral("Статус: ") + valueText(member(*s.sale(), "status")));
        m_saleTotal->setText(QStringLiteral("Сумма чека: ") + valueText(member(*s.sale(), "total_amount")) +
                             QStringLiteral(" сом"));
    }
    m_allReturned->setVisible(s.fullyReturned());
    m_submit->setVisible(!s.fullyReturned());
    // Setting a line edit's text moves the caret to the end. While the cashier types and the state
    // agrees, the field is therefore not touched.
    if (m_refund->text() != s.refundText()) {
        m_refund->setText(s.refundText());
    }
    // Has to come before the selection is worked out, because refilling the rows changes the
    // current index.
    if (m_accountsRevision != s.accountsRevision()) {
        m_accountsRevision = s.accountsRevision();
        refillAccounts();
    }
    // Turns the selected id into a row, with -1 for no selection or an id no longer listed. For
    // accounts 3, 7 and 9 with 7 selected the result is 1. A null selection is ruled out first so
    // that it cannot match an account whose id is null.
    int selected = -1;
    for (size_t i = 0; i < s.accounts().size(); ++i) {
        if (!s.selectedAccount().is_null() && member(s.accounts()[i], "id") == s.selectedAccount()) {
            selected = int(i);
            break;
        }
    }
    if (m_accountSelector->currentIndex() != selected) {
        m_accountSelector->setCurrentIndex(selected);
    }
    // Any method other than ACCOUNT is shown as cash.
    const bool byAccount = s.method() == QLatin1String("ACCOUNT");
    // An exclusive group refuses to uncheck its checked button. On a switch to the account this
    // call does nothing, and checking the other button on the next line clears it.
    m_cash->setChecked(!byAccount);
    m_account->setChecked(byAccount);
    m_accountBox->setVisible(byAccount);
}

} // namespace orvel
