/*
 * Holds the state of a till desk: the cart, the payment choices, the product search, and the one
 * sale that may be on its way to the server. User actions arrive as plain method calls, change
 * members and end in changed(); messages, receipts and dialogs leave as signals. Checkout has two
 * routes. With a TillSender the sale is written to the journal, kept in m_pending, and finished
 * later by settled(); without one it is a direct server call awaited in _checkout(). The
 * coroutines may outlive the object, so after each co_await they test a QPointer before touching
 * members.
 */
#include "screens/pos/pos_screen_state.h"

#include "core/answer.h"
#include "core/answer_readers.h"
#include "core/failure.h"
#include "core/keyboard_layout.h"
#include "core/number_text.h"
#include "core/wire_json.h"
#include "services/product_cache.h"
#include "services/session_store.h"
#include "services/till_journal.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace orvel {

// The store is copied into m_api and moved into m_store. Members are initialised in the order the
// class declares them, so m_api must be declared before m_store, or it would be given an already
// emptied pointer.
PosScreenState::PosScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QObject* parent)
    : QObject(parent), m_api(std::move(settings), store), m_store(std::move(store)) {}

PosScreenState::~PosScreenState() {
    // Nobody here waits for it any more: its outcome is told to whoever is at the till.
    if (m_pending && m_sender) {
        m_sender->release(m_pending->id);
    }
}

// An exact or short payment both read "0.00", so a negative amount is not shown as change.
QString PosScreenState::changeText() const {
    const double c = change();
    return c > 0 ? fixedDecimals(c, 2) : QStringLiteral("0.00");
}

// ---- reference data ----

// Counts a call for as long as its coroutine runs; the state may be gone by its end.
class PosScreenState::CallCount {
public:
    explicit CallCount(PosScreenState* state) : m_state(state) { ++state->m_callsRunning; }
    ~CallCount() {
        // The QPointer turns null once the state is destroyed, so a call that ends late does not
        // write to a dead counter.
        if (m_state) {
            --m_state->m_callsRunning;
        }
    }
    // A copy would count down a second time for a call that was counted up once.
    Q_DISABLE_COPY_MOVE(CallCount)

private:
    QPointer<PosScreenState> m_state;
};

QCoro::Task<> PosScreenState::_loadMetadata() {
    QPointer<PosScreenState> guard = this;
    const CallCount running(this);
    // The copy lives in the coroutine frame, so the request still has its service if the state is
    // destroyed while the call is suspended.
    ApiService api = m_api;
    try {
        const Json record = co_await api.getMetadata();
        if (!guard) {
            co_return;
        }
        applyMetadata(record);
        if (m_cache) {
            m_cache->rememberMetadata(record, QDateTime::currentDateTimeUtc());
        }
    } catch (const TransportFailure& e) {
        if (!guard) {
            co_return;
        }
        // The condition groups as (offlineSales && m_cache), so the kept lists are read only when
        // offline sales are on and a cache is set. With either missing the failure is reported as
        // an error.
        const auto kept = m_api.settings().offlineSales && m_cache ? m_cache->metadata() : std::nullopt;
        if (kept) {
            applyMetadata(kept->record);
            emit notice(QStringLiteral("Нет связи с сервером: справочники на ") +
                        kept->at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        } else {
            emit changed();
            emit notice(QStringLiteral("Ошибка загрузки метаданных: ") + failureText(e));
        }
    } catch (const std::exception& e) {
        if (guard) {
            emit changed();
            emit notice(QStringLiteral("Ошибка загрузки метаданных: ") + failureText(e));
        }
    }
}

// Used for fresh and for cached records alike. If reading one list throws, changed() below is not
// reached; for a server record the caller's handler emits it, so the lists already replaced still
// show.
void PosScreenState::applyMetadata(const Json& record) {
    // Each step keeps its effect when a later one fails.
    const auto apply = [this](Json& target, Json value) {
        // The value is built before this runs, so a list that fails to read leaves its old
        // contents and the revision untouched. A full pass raises the revision by four, even if
        // the lists are the same.
        target = std::move(value);
        ++m_listsRevision;
    };
    apply(m_clients, metadataList(record, "clients"));
    apply(m_couriers, metadataList(record, "couriers"));
    apply(m_warehouses, metadataList(record, "warehouses"));
    apply(m_accounts, metadataList(record, "accounts"));
    // An account put back with the cart stays chosen while the server still lists it.
    const bool kept = !m_selectedAccount.is_null() &&
                      std::any_of(m_accounts.begin(), m_accounts.end(),
                                  [this](const Json& a) { return member(a, "id") == m_selectedAccount; });
    // The default replaces a choice that is null or no longer listed. An empty list proves nothing
    // about the choice, so it is left alone.
    if (!m_accounts.empty() && !kept) {
        m_selectedAccount = defaultEntryId(m_accounts, "accounts");
    }
    // Unlike the account, the warehouse takes the default on each load that lists one.
    if (!m_warehouses.empty()) {
        m_defaultWarehouse = defaultEntryId(m_warehouses, "warehouses");
    }
    emit changed();
}

// ---- the journal ----

void PosScreenState::useJournal(TillJournal* journal, TillSender* sender) {
    m_journal = journal;
    if (!journal) {
        return;
    }
    // A sender working on another journal is not used: the cart is still saved here, but
    // _checkout() then takes the direct route.
    m_sender = sender && sender->journal() == journal ? sender : nullptr;
    if (m_sender) {
        connect(m_sender, &TillSender::settled, this, &PosScreenState::settled);
    }
    std::optional<QByteArray> saved;
    try {
        saved = journal->cart();
    } catch (const std::exception& e) {
        emit notice(QStringLiteral("Корзина из журнала кассы не читается: ") + QString::fromUtf8(e.what()));
    }
    // The last argument turns parse exceptions off, so damaged text gives a discarded value
    // instead of throwing out of the setup.
    const Json snapshot = saved ? Json::parse(saved->toStdString(), nullptr, false) : Json();
    Cart restored = Cart::fromSnapshot(member(snapshot, "cart"));
    // The client, courier, account and payment fields come back only together with lines; without
    // them the desk keeps what it has.
    if (!restored.isEmpty()) {
        m_cart = std::move(restored);
        m_selectedClient = member(snapshot, "client");
        m_selectedCourier = member(snapshot, "courier");
        m_selectedAccount = member(snapshot, "account");
        // A field that is absent or not a string leaves the desk's present value in place.
        for (auto [key, target] :
             {std::pair{"status", &m_paymentStatus}, std::pair{"method", &m_paymentMethod},
              std::pair{"received", &m_receivedText}}) {
            const Json& v = member(snapshot, key);
            if (v.is_string()) {
                *target = QString::fromStdString(v.get<std::string>());
            }
        }
        // Only the text is stored and the number is derived from it again, so the two agree;
        // unreadable text counts as 0.
        m_received = readLenientDecimal(m_receivedText).value_or(0.0);
        if (!m_receivedText.isEmpty()) {
            emit receivedTextRestored(m_receivedText);
        }
        emit changed();
        emit notice(QStringLiteral("Восстановлена незавершённая продажа: ") + QString::number(m_cart.size()) +
                    QStringLiteral(" поз."));
    }
    // Written once the change is on screen, and once for a burst of changes.
    m_journalSave.setSingleShot(true);
    // A zero interval fires when control returns to the event loop. Each changed() restarts the
    // timer, so five changes made in one handler give one timeout and one save.
    m_journalSave.setInterval(0);
    // Connected after the restore above, so its own changed() does not send the cart straight back
    // to the journal.
    connect(this, &PosScreenState::changed, &m_journalSave, qOverload<>(&QTimer::start));
    connect(&m_journalSave, &QTimer::timeout, this, &PosScreenState::saveToJournal);
}

// The lines come from the argument, because callers also pass a reduced copy, while the other
// fields are the desk's current ones. An empty cart gives empty bytes, so choices made without
// lines are not kept. The keys must match those read in useJournal().
QByteArray PosScreenState::snapshotOf(const Cart& cart) const {
    if (cart.isEmpty()) {
        return {};
    }
    const Json s{{"cart", cart.snapshot()},
                 {"client", m_selectedClient},
                 {"courier", m_selectedCourier},
                 {"account", m_selectedAccount},
                 {"status", m_paymentStatus.toStdString()},
                 {"method", m_paymentMethod.toStdString()},
                 {"received", m_receivedText.toStdString()}};
    return QByteArray::fromStdString(s.dump());
}

void PosScreenState::saveToJournal() {
    if (!m_journal) {
        return;
    }
    // Lines of a sale on its way are in its journal entry, not in the open cart.
    QByteArray snapshot;
    if (m_pending) {
        // The reduction is done on a copy: the sent lines stay in m_cart, and so on the desk,
        // until the sale is settled or put aside.
        Cart rest = m_cart;
        rest.keepUnsent(m_pending->sent);
        snapshot = snapshotOf(rest);
    } else {
        snapshot = snapshotOf(m_cart);
    }
    // Most changes of the desk (busy, search) leave the cart as it was: nothing to write.
    if (m_journalSaved && snapshot == *m_journalSaved) {
        return;
    }
    // Written on the journal's own thread: a scan never waits for the disk. A failure shows
    // with the next change, said once, not on every scan; the sale itself goes on.
    const QString failed = m_journal->cartWriteError();
    if (!failed.isEmpty() && !m_journalFailed) {
        m_journalFailed = true;
        emit notice(QStringLiteral("Корзина не сохраняется в журнал кассы: ") + failed);
    } else if (failed.isEmpty()) {
        m_journalFailed = false;
    }
    m_journal->saveCartLater(snapshot);
    m_journalSaved = snapshot;
}

// ---- cart ----

void PosScreenState::cartChanged(const std::optional<QString>& notice) {
    // The notice does not mean the edit was refused entirely, so changed() follows in either case.
    // The parameter hides the signal of the same name, hence this->.
    if (notice) {
        emit this->notice(*notice);
    }
    emit changed();
}

// More than a query: it also tells the cashier why nothing happens. Callers therefore test the
// index first, so that a bad index stays silent. A sale that is merely on its way does not lock
// the cart; only one in doubt does.
bool PosScreenState::locked() {
    if (m_inDoubt) {
        emit notice(QStringLiteral("Сначала отправьте снова или отложите продажу без ответа"));
    }
    return m_inDoubt;
}

void PosScreenState::_addToCart(const Json& product) {
    if (locked()) {
        return;
    }
    const auto notice = m_cart.add(product);
    // A refused unit changes nothing: only its notice.
    if (notice) {
        emit this->notice(*notice);
        return;
    }
    emit changed();
}

void PosScreenState::_updateCartItem(int index, CartField field, double value) {
    if (index < 0 || index >= m_cart.size() || locked()) {
        return;
    }
    cartChanged(m_cart.update(index, field, value));
}

void PosScreenState::stepUp(int index) {
    if (index < 0 || index >= m_cart.size() || locked()) {
        return;
    }
    cartChanged(m_cart.stepUp(index));
}

void PosScreenState::stepDown(int index) {
    if (index < 0 || index >= m_cart.size() || locked()) {
        return;
    }
    m_cart.stepDown(index);
    emit changed();
}

void PosScreenState::removeLine(int index) {
    if (index < 0 || index >= m_cart.size() || locked()) {
        return;
    }
    m_cart.remove(index);
    emit changed();
}

void PosScreenState::quantityEdited(int index, double value) {
    // A 0 typed on the way to 0.5 must not take the line away.
    if (value > 0) {
        _updateCartItem(index, CartField::Quantity, value);
    }
}

// Completes quantityEdited(): positive values were applied while typing, so only the rest is
// handled here. For "0.5" the early 0 is skipped, 0.5 is applied, and nothing is left to do; a
// field left at "0", empty or unreadable passes 0 to the cart. The negated test also catches NaN.
void PosScreenState::quantityEditingFinished(int index, const QString& text) {
    const double value = readLenientDecimal(text).value_or(0.0);
    if (!(value > 0)) {
        _updateCartItem(index, CartField::Quantity, value);
    }
}

void PosScreenState::_calculateTotal() {
    emit changed();
}

void PosScreenState::setReceivedText(const QString& text) {
    m_receivedText = text;
    m_received = readLenientDecimal(text).value_or(0.0);
    emit changed();
}

// ---- search ----

void PosScreenState::searchEdited(const QString& text) {
    m_searchText = text;
    // Typing after Enter makes the search an unsubmitted one again, so its failure stays quiet.
    m_submittedText.clear();
    // Two characters start no search, three do. Empty text finds nothing to look up, but
    // m_searchText has already changed, so answers still on their way no longer match.
    if (text.size() > 2 || text.isEmpty()) {
        _searchProduct(text);
    }
}

void PosScreenState::searchSubmitted() {
    // Enter searches at any length, so a two-character code can be found this way. The remembered
    // text lets _searchProduct() report a failure aloud.
    m_submittedText = m_searchText;
    _searchProduct(m_searchText);
}

void PosScreenState::searchCleared() {
    m_searchText.clear();
    emit searchTextReset();
    _searchProduct(QString());
    emit searchFocusRequested();
}

void PosScreenState::addAndResetSearch(const Json& product) {
    _addToCart(product);
    // Typing a code and pressing Enter can start two searches for the same text. The first answer
    // adds the product and empties this field; the second then finds the texts different and is
    // dropped, so one unit is added, not two. The text is cleared even if the cart refused the
    // product.
    m_searchText.clear();
    emit searchTextReset();
    emit searchFocusRequested();
}

// The text is taken by value because it must live in the coroutine frame: searchSubmitted() passes
// m_searchText itself, which may change or vanish during the wait.
QCoro::Task<> PosScreenState::_searchProduct(QString text) {
    if (text.trimmed().isEmpty()) {
        co_return;
    }
    QPointer<PosScreenState> guard = this;
    const CallCount running(this);
    ApiService api = m_api;
    try {
        Json response;
        try {
            response = co_await api.searchProduct(text);
            if (guard && m_cache) {
                // After this scan is on screen: a cache write never holds up the cart.
                QTimer::singleShot(0, this, [this, products = member(response, "products")] {
                    m_cache->remember(products, QDateTime::currentDateTimeUtc());
                });
            }
        } catch (const TransportFailure&) {
            // Only a lost connection falls back to the cache; other errors go straight to the
            // outer handler, as does this one when the cache may not be used.
            if (!guard || !m_cache || !m_api.settings().offlineSales) {
                throw;
            }
            response = m_cache->find(text);
        }
        // An answer for a text the field no longer holds is dropped: applying
        // it would add a scanned product twice or a prefix's product.
        if (!guard || m_searchText != text) {
            co_return;
        }
        const SearchOutcome outcome = readSearchAnswer(response, text);
        switch (outcome.kind) {
        case SearchOutcome::AddOne:
            // A code typed or scanned at a few milliseconds a character finds nothing for
            // some of its beginnings first: once the whole code is found, that was no news.
            if (!m_notFoundFor.isEmpty() &&
                (text.startsWith(m_notFoundFor) || text.startsWith(codeFromCyrillicLayout(m_notFoundFor)))) {
                emit noticeWithdrawn(QStringLiteral("Товар не найден"));
            }
            m_notFoundFor.clear();
            addAndResetSearch(outcome.product);
            break;
        case SearchOutcome::NotFound:
            m_notFoundFor = text;
            emit notice(QStringLiteral("Товар не найден"));
            break;
        case SearchOutcome::Choose:
            // The search text stays as it is here; it is reset when the choice comes back through
            // productChosen().
            _showProductSelectionDialog(outcome.products);
            break;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Search error: ") + failureText(e);
        // A scan or an Enter that meets a dead server or a broken answer is told so; left
        // silent, the cashier scans again and again. Searches made while typing stay quiet.
        if (guard && text == m_submittedText && text == m_searchText) {
            emit notice(QStringLiteral("Ошибка поиска: ") + failureText(e));
        }
    }
}

void PosScreenState::_showProductSelectionDialog(const Json& products) {
    emit productSelectionRequested(products);
}

void PosScreenState::productChosen(const Json& product) {
    addAndResetSearch(product);
}

// ---- payment ----

void PosScreenState::setSelectedClient(const Json& id) {
    m_selectedClient = id;
    emit changed();
}

void PosScreenState::setSelectedCourier(const Json& id) {
    m_selectedCourier = id;
    emit changed();
}

void PosScreenState::setSelectedAccount(const Json& id) {
    m_selectedAccount = id;
    emit changed();
}

void PosScreenState::setPaymentStatus(const QString& status) {
    m_paymentStatus = status;
    emit changed();
}

void PosScreenState::setPaymentMethod(const QString& method) {
    m_paymentMethod = method;
    emit changed();
}

// The method is a parameter because it can differ from m_paymentMethod: a debt sale is sent as
// CASH. The lines are those in the cart at the moment of the call.
Json PosScreenState::buildSaleRequest(const QString& method) const {
    Json sale = Json::object();
    sale["client_id"] = m_selectedClient;
    sale["courier_id"] = m_selectedCourier;
    sale["warehouse_id"] = m_defaultWarehouse;
    sale["account_id"] = m_selectedAccount;
    sale["payment_status"] = m_paymentStatus.toStdString();
    sale["payment_method"] = method.toStdString();
    sale["items"] = m_cart.items();
    return sale;
}

void PosScreenState::_checkoutWithValidation() {
    // Pressing pay during a doubt brings the question back instead of starting another sale. A
    // sale still awaiting its outcome blocks a new one, as m_pending holds just one.
    if (m_inDoubt) {
        emit doubtRaised();
        return;
    }
    if (m_cart.isEmpty() || m_pending) {
        return;
    }
    _checkout(m_paymentStatus == QLatin1String("DEBT") ? QStringLiteral("CASH") : m_paymentMethod);
}

// On the journal route it returns without waiting and settled() finishes the work; otherwise it
// awaits the server and finishes here. The method is held by value for the length of the call.
QCoro::Task<> PosScreenState::_checkout(QString method) {
    if (m_cart.isEmpty()) {
        co_return;
    }
    if (m_paymentStatus == QLatin1String("DEBT") && m_selectedClient.is_null()) {
        emit notice(QStringLiteral("Выберите клиента для продажи в долг!"));
        co_return;
    }
    if (m_sender) {
        QByteArray body;
        try {
            // The body is built before the key is renewed, so a request that cannot be written
            // leaves the cart and its key as they were.
            body = writeWireJson(buildSaleRequest(method));
        } catch (const std::invalid_argument& e) {
            emit notice(QStringLiteral("Ошибка при пробитии: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        // Lines and key are copied first, because the next step changes the cart's key and later
        // scans may change its lines.
        const QList<CartLine> sent = m_cart.lines();
        const QString key = m_cart.saleKey();
        // Whatever the cart becomes from now on is another sale, under another key.
        m_cart.renewKey();
        Cart rest = m_cart;
        rest.keepUnsent(sent);
        const QByteArray restSnapshot = snapshotOf(rest);
        try {
            // The remaining cart goes in with the sale, so that the journal does not keep the same
            // lines both as an entry and as an open cart.
            const qint64 id = m_sender->submit(TillJournal::Kind::Sale, body, key, restSnapshot);
            // The save triggered by changed() below works out the same snapshot, finds it equal
            // and writes nothing.
            m_journalSaved = restSnapshot;
            // Set before the claim, as settled() ignores any id other than the pending one.
            m_pending = Pending{id, sent, key};
            m_sender->claim(id);
            m_busy = true;
            emit changed();
            co_return;
        } catch (const std::exception& e) {
            // The sale still goes, as it would with no journal at all.
            emit notice(QStringLiteral("Продажа не записана в журнал кассы: ") + QString::fromUtf8(e.what()));
        }
    }
    m_busy = true;
    emit changed();

    QPointer<PosScreenState> guard = this;
    ApiService api = m_api;
    // The cart may grow during the wait, so sold() needs to know exactly which lines were sent.
    const QList<CartLine> sent = m_cart.lines();
    std::optional<Json> response;
    QString error;
    try {
        response = co_await api.createSale(buildSaleRequest(method), m_cart.saleKey());
    } catch (const std::exception& e) {
        error = failureText(e);
    }
    if (!guard) {
        co_return;
    }
    if (response) {
        sold(sent, *response);
    } else {
        // The lines stay and nothing here renews the key, so with no sender a second attempt on
        // the untouched cart goes out under the same key.
        emit notice(QStringLiteral("Ошибка при пробитии: ") + error);
    }
    m_busy = false;
    emit changed();
}

// Ends a booked sale on both routes. Client, courier and status go back to their defaults, while
// the account and payment method carry over to the next customer. An answer that could not be
// parsed arrives as null: the lines still go, but no receipt opens.
void PosScreenState::sold(const QList<CartLine>& sent, const Json& answer) {
    // What was scanned while the sale was on its way stays for the next sale, and must
    // not be answered with this one's receipt.
    m_cart.keepUnsent(sent);
    m_cart.renewKey();
    m_selectedClient = nullptr;
    m_selectedCourier = nullptr;
    m_paymentStatus = QStringLiteral("PAID");
    emit changed();
    emit notice(QStringLiteral("Чек успешно пробит!"));
    const auto it = answer.is_object() ? answer.find("receipt") : answer.end();
    if (it != answer.end() && it->is_object()) {
        _showReceiptDialog(*it);
    }
}

void PosScreenState::settled(qint64 id, const TillSender::Outcome& outcome) {
    // Outcomes of other entries come through the same signal, for example a sale put aside
    // earlier, and must not touch the current one.
    if (!m_pending || m_pending->id != id) {
        return;
    }
    switch (outcome.result) {
    case TillSender::Result::Booked: {
        // m_pending is emptied before any signal goes out, so listeners and the next save no
        // longer see a sale on its way.
        const Pending done = *std::exchange(m_pending, std::nullopt);
        m_sender->release(id);
        m_inDoubt = false;
        m_busy = false;
        Json answer;
        try {
            answer = parseAnswer(outcome.answer, BodyCharset::Utf8);
        } catch (const std::exception& e) {
            // Booked all the same: the lines go, and the receipt is in the sales list.
            emit notice(QStringLiteral("Чек пробит, но ответ сервера не читается: ") + failureText(e));
        }
        sold(done.sent, answer);
        break;
    }
    case TillSender::Result::Refused:
        // Not booked: the cart stays on the desk to be mended, and the entry goes.
        m_pending.reset();
        m_sender->release(id);
        try {
            m_journal->remove(id);
        } catch (const std::exception&) {
            // Left in the list as refused, which is what it is.
        }
        m_inDoubt = false;
        m_busy = false;
        emit changed();
        emit notice(QStringLiteral("Ошибка при пробитии: ") + outcome.text);
        break;
    case TillSender::Result::NoAnswer:
    case TillSender::Result::NotSent:
    case TillSender::Result::SignInNeeded: {
        // The sale may or may not be booked, so m_pending and the claim are kept and the cart is
        // locked. The question is raised on entering the doubt only: a second failure in a row
        // updates the text, while one after resendInDoubt() raises it again.
        const bool raise = !m_inDoubt;
        m_inDoubt = true;
        m_busy = false;
        m_doubtText = outcome.text;
        m_doubtNotSent = outcome.notSent;
        emit changed();
        emit notice(QStringLiteral("Ошибка при пробитии: ") + outcome.text);
        if (raise) {
            emit doubtRaised();
        }
        break;
    }
    }
}

double PosScreenState::doubtTotal() const {
    double sum = 0;
    if (m_pending) {
        // Sums the lines as sent, not the cart, which may hold later scans as well.
        for (const CartLine& line : m_pending->sent) {
            sum += line.amount();
        }
    }
    return sum;
}

void PosScreenState::resendInDoubt() {
    if (!m_pending || !m_inDoubt) {
        return;
    }
    // Unlocks the cart and waits again for the same journal entry; no new entry or key is made,
    // and the outcome returns through settled().
    m_inDoubt = false;
    m_busy = true;
    emit changed();
    m_sender->kick();
}

// Clears the desk as sold() does, but without a receipt or a new key: _checkout() already renewed
// the key when it submitted the sale.
void PosScreenState::leaveSale(const QList<CartLine>& sent) {
    m_inDoubt = false;
    m_cart.keepUnsent(sent);
    m_selectedClient = nullptr;
    m_selectedCourier = nullptr;
    m_paymentStatus = QStringLiteral("PAID");
    emit changed();
}

void PosScreenState::putInDoubtAside() {
    if (!m_pending || !m_inDoubt) {
        return;
    }
    // With m_pending empty, a later outcome for this entry is ignored by settled() and does not
    // disturb the sale then on the desk.
    const Pending aside = *std::exchange(m_pending, std::nullopt);
    m_sender->release(aside.id);
    leaveSale(aside.sent);
    emit notice(QStringLiteral("Продажа отложена: она уйдёт на сервер, как только он ответит"));
    emit searchFocusRequested();
}

void PosScreenState::sellOffline() {
    if (!m_pending || !m_inDoubt || !sellsOffline()) {
        return;
    }
    const Pending aside = *std::exchange(m_pending, std::nullopt);
    m_sender->release(aside.id);
    // Made before the desk lets go of the sale's client and lines.
    const Json receipt = offlineReceipt(aside.sent, TillSender::localReference(aside.key));
    leaveSale(aside.sent);
    emit notice(QStringLiteral("Продажа проведена без связи: она уйдёт на сервер, как только он ответит"));
    _showReceiptDialog(receipt);
}

// Builds the receipt from the desk's own data. Lines of 100 and 50.5 give a total of "150.50"; the
// paid amount is the same, or "0.00" for a debt. The total adds the raw amounts and is formatted
// once, at the end.
Json PosScreenState::offlineReceipt(const QList<CartLine>& sent, const QString& reference) const {
    Json items = Json::array();
    double total = 0;
    for (const CartLine& line : sent) {
        total += line.amount();
        Json item{{"name", member(line.record, "name")},
                  {"quantity", line.quantity},
                  {"total", fixedDecimals(line.amount(), 2).toStdString()}};
        if (line.discount > 0) {
            item["discount_amount"] = fixedDecimals(line.discount, 2).toStdString();
        }
        items.push_back(std::move(item));
    }
    Json client;
    for (const Json& c : m_clients) {
        // With no client chosen no entry may match, and the name stays null.
        if (!m_selectedClient.is_null() && member(c, "id") == m_selectedClient) {
            client = member(c, "name");
        }
    }
    const bool paid = m_paymentStatus != QLatin1String("DEBT");
    const QString company = m_store->companyName().value_or(m_api.settings().defaultCompanyName);
    return Json{{"company_name", company.toStdString()},
                {"sale_number", reference.toStdString()},
                {"created_at",
                 QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")).toStdString()},
                {"client_name", client},
                {"items", std::move(items)},
                {"total_amount", fixedDecimals(total, 2).toStdString()},
                {"paid_amount", fixedDecimals(paid ? total : 0.0, 2).toStdString()},
                {"status_display", "НЕ ПОДТВЕРЖДЁН СЕРВЕРОМ"}};
}

void PosScreenState::_showReceiptDialog(const Json& receipt) {
    emit receiptRequested(receipt);
}

} // namespace orvel
