/*
 * Shows the payment side of a sale and passes the cashier's choices to PosScreenState, which holds
 * the sale's values. The constructor builds the widgets once and connects their signals to the
 * state; redraw() carries the state back into them and shows only the parts that suit the chosen
 * status and method. The amounts and the pay button have no text until redraw() first runs. The
 * combo boxes report through activated, which Qt emits for a user's choice only, so redraw() can
 * move their selection without calling the state back.
 */
#include "screens/pos/payment_pane.h"

#include "core/number_text.h"
#include "screens/pos/pos_screen_state.h"
#include "ui/pressable_cells.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <utility>

namespace orvel {

namespace {

// A bold caption at the left and a large amount at the right; the amount's new texts
// lay nothing out again.
QLabel* amountRow(QBoxLayout* into, const QString& caption, qreal captionPoints, const char* name,
                  qreal amountPoints, QWidget* parent) {
    auto* row = new QHBoxLayout();
    auto* c = new QLabel(caption, parent);
    c->setFont(sized(c->font(), captionPoints, true));
    auto* amount = new QLabel(parent);
    amount->setObjectName(QString::fromLatin1(name));
    amount->setFont(sized(amount->font(), amountPoints, true));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(c);
    // The stretch of 1 hands the row's spare width to the amount; the caption keeps its own.
    row->addWidget(new SteadyBox(amount, parent), 1);
    into->addLayout(row);
    return amount;
}

// Selects the entry for the record with this id. The offset counts the fixed entries ahead of the
// list's own: with offset 1, a match at list[2] selects entry 3. A null or unknown id falls back
// to the fixed entry 0, or to no selection (-1) when the offset is 0.
void selectIn(QComboBox* combo, const Json& list, const Json& id, int offset) {
    int index = offset > 0 ? 0 : -1;
    if (!id.is_null()) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (member(list[i], "id") == id) {
                index = int(i) + offset;
                break;
            }
        }
    }
    if (combo->currentIndex() != index) {
        combo->setCurrentIndex(index);
    }
}

} // namespace

// The state is kept as a plain pointer, so it must outlive the pane's use of it. It is also the
// context object of most connections, which Qt drops once either end is destroyed.
PaymentPane::PaymentPane(PosScreenState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    QWidget* pane = this;
    setObjectName(QStringLiteral("paymentPane"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::panel());
    setPalette(pal);
    auto* l = new QVBoxLayout(pane);
    l->setContentsMargins(24, 18, 24, 20);
    l->setSpacing(14);
    PosScreenState* s = m_state;

    auto* selectors = new QHBoxLayout();
    selectors->setSpacing(12);
    m_client = new ElidingComboBox(pane);
    m_client->setObjectName(QStringLiteral("clientSelector"));
    addComboPresses(m_client);
    m_status = new ElidingComboBox(pane);
    m_status->setObjectName(QStringLiteral("statusSelector"));
    addComboPresses(m_status);
    // The text is for the cashier, the item data is the value the state receives. redraw() selects
    // by position, so PAID must stay at 0 and DEBT at 1.
    m_status->addItem(QStringLiteral("Оплачено"), QStringLiteral("PAID"));
    m_status->addItem(QStringLiteral("В долг"), QStringLiteral("DEBT"));
    auto* clientBox = labelledField(QStringLiteral("Клиент"), m_client, pane);
    auto* statusBox = labelledField(QStringLiteral("Оплата"), m_status, pane);
    // With their width hints ignored and equal stretches, the two selectors split the row evenly,
    // however long a client's name is.
    clientBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    selectors->addWidget(clientBox, 1);
    selectors->addWidget(statusBox, 1);
    l->addLayout(selectors);
    // Entry 0 is the buyer without a record and sends a null id. The others sit one place after
    // their record: entry 3 is clients()[2].
    connect(m_client, &QComboBox::activated, s, [this, s](int i) {
        s->setSelectedClient(i <= 0 ? Json() : member(s->clients()[size_t(i - 1)], "id"));
    });
    connect(m_status, &QComboBox::activated, s,
            [this, s](int i) { s->setPaymentStatus(m_status->itemData(i).toString()); });

    m_courier = new ElidingComboBox(pane);
    m_courier->setObjectName(QStringLiteral("courierSelector"));
    addComboPresses(m_courier);
    m_courierBox = labelledField(QStringLiteral("Курьер"), m_courier, pane);
    l->addWidget(m_courierBox);
    connect(m_courier, &QComboBox::activated, s, [s](int i) {
        s->setSelectedCourier(i <= 0 ? Json() : member(s->couriers()[size_t(i - 1)], "id"));
    });

    // Holds everything that applies to a paid sale only, so a sale on credit hides it in one step.
    m_paidBox = new QWidget(pane);
    auto* pl = new QVBoxLayout(m_paidBox);
    pl->setContentsMargins(0, 4, 0, 0);
    pl->setSpacing(10);
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(12);
    m_cashTile = new QPushButton(QStringLiteral("НАЛИЧНЫЕ"), m_paidBox);
    m_cashTile->setObjectName(QStringLiteral("cashTile"));
    m_cardTile = new QPushButton(QStringLiteral("КАРТА"), m_paidBox);
    m_cardTile->setObjectName(QStringLiteral("cardTile"));
    for (auto* t : {m_cashTile, m_cardTile}) {
        // Checked, so assistive technology hears which method is chosen, not only sees a colour;
        // exclusive, so it hears one choice of two (radio buttons), and arrows move between them.
        t->setCheckable(true);
        t->setAutoExclusive(true);
        t->setMinimumHeight(54);
        t->setCursor(Qt::PointingHandCursor);
        tiles->addWidget(t, 1);
    }
    pl->addLayout(tiles);
    // Followed as checked, not as clicked: a screen reader's toggle checks a tile without a click.
    for (const auto& [tile, method] :
         {std::pair{m_cashTile, QStringLiteral("CASH")}, std::pair{m_cardTile, QStringLiteral("CARD")}}) {
        // A change of method toggles both tiles; only the one switched on speaks. Comparing with
        // the state's method keeps redraw()'s own setChecked from setting the same method again.
        connect(tile, &QPushButton::toggled, s, [s, method](bool on) {
            if (on && s->paymentMethod() != method) {
                s->setPaymentMethod(method);
            }
        });
    }

    m_account = new ElidingComboBox(m_paidBox);
    m_account->setObjectName(QStringLiteral("accountSelector"));
    addComboPresses(m_account);
    m_cardBox = labelledField(QStringLiteral("Счет для зачисления (Карта)"), m_account, m_paidBox);
    pl->addWidget(m_cardBox);
    // No fixed entry here, so positions match accounts() directly; a negative index means no
    // account and sends a null id.
    connect(m_account, &QComboBox::activated, s,
            [s](int i) { s->setSelectedAccount(i < 0 ? Json() : member(s->accounts()[size_t(i)], "id")); });

    m_received = new QLineEdit(m_paidBox);
    m_received->setObjectName(QStringLiteral("receivedField"));
    m_received->setPlaceholderText(QStringLiteral("0.00"));
    m_received->setFont(sized(m_received->font(), 12, false));
    m_cashBox = labelledField(QStringLiteral("Получено от клиента (сом)"), m_received, m_paidBox);
    // The unchecked cast relies on labelledField giving its box a QVBoxLayout. The change row goes
    // into that same layout, so it is hidden together with the received amount.
    auto* xl = static_cast<QVBoxLayout*>(m_cashBox->layout());
    xl->addSpacing(6);
    m_change = amountRow(xl, QStringLiteral("Сдача:"), 12, "changeAmount", 18, m_cashBox);
    pl->addWidget(m_cashBox);
    l->addWidget(m_paidBox);
    followEdits(
        m_received, s, [s] { return s->receivedText(); }, [s](const QString& t) { s->setReceivedText(t); });
    // redraw() clears this field but never writes the state's text into it, so a restored amount
    // has to arrive through this signal.
    connect(s, &PosScreenState::receivedTextRestored, m_received, &QLineEdit::setText);

    // Takes up the spare height, keeping the line, the total and the pay button at the bottom as
    // the boxes above come and go.
    l->addStretch(1);
    auto* line = new QFrame(pane);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::outline().name()));
    l->addWidget(line);

    m_total = amountRow(l, QStringLiteral("Итого к оплате:"), 13, "totalAmount", 22, pane);

    // Page 0 is the button, page 1 the spinner. The fixed height keeps the layout still when they
    // swap, and the button cannot be clicked while its page is hidden.
    m_payStack = new QStackedWidget(pane);
    m_payStack->setFixedHeight(56);
    m_pay = new QPushButton(m_payStack);
    m_pay->setObjectName(QStringLiteral("payButton"));
    m_pay->setCursor(Qt::PointingHandCursor);
    m_pay->setFont(sized(m_pay->font(), 13, true));
    m_payStack->addWidget(m_pay);
    auto* spinnerBox = new QWidget(m_payStack);
    auto* sl = new QHBoxLayout(spinnerBox);
    auto* spinner = new Spinner(spinnerBox, 32, theme::primary());
    spinner->setObjectName(QStringLiteral("paySpinner"));
    sl->addWidget(spinner, 0, Qt::AlignCenter);
    m_payStack->addWidget(spinnerBox);
    l->addWidget(m_payStack);
    // One slot serves every look of the button; redraw() changes only its text and colours.
    connect(m_pay, &QPushButton::clicked, s, &PosScreenState::_checkoutWithValidation);
}

// Rebuilds the three lists in the state's order. The single fixed entry of clients and couriers
// must match the offset 1 in redraw() and the i - 1 in the handlers. Clearing and adding items
// disturbs the current index, so a selection has to follow.
void PaymentPane::refillSelectors() {
    m_client->clear();
    m_client->addItem(QStringLiteral("Обычный покупатель"));
    for (const Json& c : m_state->clients()) {
        m_client->addItem(valueText(member(c, "name")));
    }
    m_courier->clear();
    m_courier->addItem(QStringLiteral("Без курьера"));
    for (const Json& c : m_state->couriers()) {
        m_courier->addItem(valueText(member(c, "name")));
    }
    m_account->clear();
    for (const Json& a : m_state->accounts()) {
        // The balance is part of the item's text, so a new one appears only with the next refill.
        m_account->addItem(valueText(member(a, "name")) + QStringLiteral(" (") +
                           valueText(member(a, "balance")) + QStringLiteral(" сом)"));
    }
}

void PaymentPane::redraw() {
    const PosScreenState& s = *m_state;
    // Refilled before the selections below, whose indexes refer to the new entries. The revision
    // check spares the rebuild on redraws where the lists are unchanged.
    if (m_listsRevision != s.listsRevision()) {
        m_listsRevision = s.listsRevision();
        refillSelectors();
    }
    selectIn(m_client, s.clients(), s.selectedClient(), 1);
    selectIn(m_courier, s.couriers(), s.selectedCourier(), 1);
    // With offset 0, a missing account leaves the box without a selection instead of showing the
    // first account as if it were chosen.
    selectIn(m_account, s.accounts(), s.selectedAccount(), 0);
    // Any status other than DEBT is drawn as paid.
    const bool paid = s.paymentStatus() != QLatin1String("DEBT");
    m_status->setCurrentIndex(paid ? 0 : 1);
    m_courierBox->setVisible(!s.couriers().empty());

    // Any method other than CASH is drawn as card.
    const bool cash = s.paymentMethod() == QLatin1String("CASH");
    m_paidBox->setVisible(paid);
    const QString tileKey = cash ? QStringLiteral("cash") : QStringLiteral("card");
    if (tileKey != m_tileStyleKey) {
        m_tileStyleKey = tileKey;
        const QString on =
            QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %2;"
                           " border-radius: 10px; font-weight: bold; font-size: 12pt; }"
                           " QPushButton:focus { border-color: %3; }")
                .arg(theme::primaryContainer().name(), theme::primary().name(), theme::text().name());
        const QString off =
            QStringLiteral("QPushButton { background: white; color: #374151; border: 1px solid #BDBDBD;"
                           " border-radius: 10px; font-weight: bold; font-size: 12pt; }"
                           " QPushButton:hover { background: #F8FAFC; }"
                           " QPushButton:focus { border: 2px solid %1; }")
                .arg(theme::text().name());
        m_cashTile->setStyleSheet(cash ? on : off);
        // Qt refuses to uncheck the checked button of an exclusive pair. Going from cash to card,
        // this call therefore changes nothing, and the next one checks the card tile, which
        // unchecks cash.
        m_cashTile->setChecked(cash);
        m_cardTile->setChecked(!cash);
        m_cardTile->setStyleSheet(cash ? off : on);
    }
    m_cardBox->setVisible(paid && !cash);
    const bool cashShown = paid && cash;
    // Must be tested before setVisible below changes the answer. isHidden() tells of this box
    // itself, not its ancestors: going to card or debt and back empties the field, while merely
    // hiding the whole pane does not.
    if (cashShown && m_cashBox->isHidden()) {
        const QSignalBlocker quiet(m_received); // a field shown anew starts empty; the amount stays
        m_received->clear();
    }
    m_cashBox->setVisible(cashShown);
    m_change->setText(s.changeText());
    // Tied to its caption, and short said in words, not by the red alone.
    const QString changeName = QStringLiteral("Сдача: ") + s.changeText() +
                               (s.changeIsShort() ? QStringLiteral(" (недостаточно)") : QString());
    // Set only when it changes: each set tells assistive technology, and this runs per keystroke.
    if (m_change->accessibleName() != changeName) {
        m_change->setAccessibleName(changeName);
    }
    const int changeStyle = s.changeIsShort() ? 1 : 0;
    if (changeStyle != m_changeStyle) {
        m_changeStyle = changeStyle;
        // A palette change repaints the label; a style sheet change would polish it anew.
        QPalette pal = m_change->palette();
        pal.setColor(QPalette::WindowText, changeStyle ? theme::red() : theme::green());
        m_change->setPalette(pal);
    }

    // Set before the accessible name, which is built from this label's text.
    m_total->setText(groupedAmount(s.total()) + QStringLiteral(" сом"));
    if (const QString totalName = QStringLiteral("Итого к оплате: ") + m_total->text();
        m_total->accessibleName() != totalName) {
        m_total->setAccessibleName(totalName);
    }

    m_payStack->setCurrentIndex(s.busy() ? 1 : 0);
    // In doubt, the button reopens the choice of what to do with the sale that got no answer.
    const QString payKey = s.inDoubt()
                               ? (s.doubtNotSent() ? QStringLiteral("unsent") : QStringLiteral("doubt"))
                           : paid ? QStringLiteral("paid")
                                  : QStringLiteral("debt");
    // The text and colours below depend on nothing but what the key encodes. A new look needs a
    // key of its own, or the button would keep the previous one.
    if (payKey != m_payStyleKey) {
        m_payStyleKey = payKey;
        m_pay->setText(s.inDoubt() ? (s.doubtNotSent() ? QStringLiteral("СЕРВЕР НЕДОСТУПЕН…")
                                                       : QStringLiteral("НЕТ ОТВЕТА СЕРВЕРА…"))
                       : paid ? QStringLiteral("ОПЛАТИТЬ")
                              : QStringLiteral("ОФОРМИТЬ В ДОЛГ"));
        // Doubt comes before the payment status, as in the key: a debt sale left in doubt is
        // orange, not red.
        const QColor bg = s.inDoubt() ? theme::orange() : paid ? theme::green() : theme::red();
        // darker(115) divides the colour's brightness by 1.15 for the hover shade.
        m_pay->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; }"
                           " QPushButton:hover { background: %2; }")
                .arg(bg.name(), bg.darker(115).name()));
    }
}

} // namespace orvel
