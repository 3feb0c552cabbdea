/*
 * Carries one return from the receipt search to the server's answer and reports through changed()
 * and notice(). _search() fills the sale, its lines and a key; setQuantityText() then bounds each
 * quantity and recomputes the refund, and _processReturn() turns them into one request. With a
 * sender set, the request goes through it and settled() finishes the work later; otherwise the API
 * is awaited directly. m_busy spans the search and both routes, so only one of them runs at a
 * time. The coroutines hold a QPointer to the object and their own copy of the API, since the
 * object may be destroyed while they wait.
 */
#include "screens/returns/return_screen_state.h"

#include "core/answer.h"
#include "core/answer_readers.h"
#include "core/failure.h"
#include "core/number_text.h"
#include "core/wire_json.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace orvel {

namespace {

QString newKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

ReturnScreenState::ReturnScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store,
                                     QObject* parent)
    : QObject(parent), m_api(std::move(settings), std::move(store)) {}

void ReturnScreenState::setReceiptNumber(const QString& text) {
    // Neither this nor the next two setters emits changed(), so typing causes no redraw through
    // that signal.
    m_receiptNumber = text;
}

void ReturnScreenState::setReason(const QString& text) {
    m_reason = text;
}

void ReturnScreenState::setRefundText(const QString& text) {
    m_refundText = text;
}

void ReturnScreenState::setMethod(const QString& method) {
    m_method = method;
    emit changed();
}

void ReturnScreenState::setSelectedAccount(const Json& id) {
    m_selectedAccount = id;
    emit changed();
}

void ReturnScreenState::setQuantityText(int index, const QString& text) {
    if (index < 0 || index >= m_lines.size()) {
        return;
    }
    ReturnLine& line = m_lines[index];
    // With maxReturnable 3, "5" is stored as 3, and text that does not read as a number as 0.
    double v = readLenientDecimal(text).value_or(0.0);
    if (v > line.maxReturnable) {
        v = line.maxReturnable;
    }
    // A negative quantity would lower the refund while its line is left out of the return.
    if (!(v > 0)) {
        // The negated test also catches NaN, which passes the upper bound check, and a line whose
        // maxReturnable is itself negative.
        v = 0.0;
    }
    line.returnQty = v;
    _recalcRefund();
}

void ReturnScreenState::_recalcRefund() {
    // Overwrites a refund typed by hand: 2 pieces at 10.50 and 1 at 4 give "25.00".
    double sum = 0.0;
    for (const ReturnLine& line : m_lines) {
        sum += line.returnQty * line.price;
    }
    m_refundText = fixedDecimals(sum, 2);
    emit changed();
}

QCoro::Task<> ReturnScreenState::_loadAccounts() {
    QPointer<ReturnScreenState> guard = this;
    ApiService api = m_api;
    try {
        const Json record = co_await api.getMetadata();
        if (!guard) {
            co_return;
        }
        // Not a list: thrown, and the selector offers nothing.
        Json accounts = metadataList(record, "accounts");
        // Everything is prepared in locals and stored only after the last check, so an answer
        // given up on leaves the old list and selection as they were. An empty list keeps the
        // selection.
        Json selected = m_selectedAccount;
        if (!accounts.empty()) {
            const Json& id = member(defaultEntry(accounts), "id");
            if (!id.is_null() && !id.is_number_integer()) {
                co_return;
            }
            // id is a reference, so it is copied before accounts is moved from.
            selected = id;
        }
        m_accounts = std::move(accounts);
        ++m_accountsRevision;
        m_selectedAccount = std::move(selected);
        emit changed();
    } catch (const std::exception&) {
        // The account selector then offers nothing; the rest of the screen works.
    }
}

QCoro::Task<> ReturnScreenState::_search() {
    const QString query = m_receiptNumber.trimmed();
    // A second Enter while a search runs would race the first for the screen.
    if (query.isEmpty() || m_busy) {
        co_return;
    }
    QPointer<ReturnScreenState> guard = this;
    ApiService api = m_api;
    m_busy = true;
    emit changed();
    try {
        const Json record = co_await api.searchReturn(query);
        if (!guard) {
            co_return;
        }
        // A record that cannot be read throws here and is handled like a failed request.
        applySearch(record);
    } catch (const std::exception& e) {
        if (!guard) {
            co_return;
        }
        // The sale found before goes too: without m_sale, _processReturn() sends nothing.
        m_sale.reset();
        m_lines.clear();
        m_returnKey.clear();
        ++m_linesRevision;
        emit notice(QStringLiteral("Ошибка: ") + failureText(e));
    }
    m_busy = false;
    emit changed();
}

void ReturnScreenState::applySearch(const Json& record) {
    // Read in full before any member is written.
    ReturnSearch found = readReturnSearch(record);
    m_sale = std::move(found.sale);
    m_lines = std::move(found.lines);
    ++m_linesRevision;
    m_reason.clear();
    m_refundText = QStringLiteral("0.00");
    // Each sale found gets a new key, even the same receipt searched again.
    m_returnKey = m_sale ? newKey() : QString();
    if (!m_sale) {
        emit notice(QStringLiteral("Чек не найден"));
    }
}

bool ReturnScreenState::fullyReturned() const {
    // none_of is true for an empty list, so a sale without lines counts as fully returned.
    return m_sale && std::none_of(m_lines.begin(), m_lines.end(),
                                  [](const ReturnLine& l) { return l.maxReturnable > 0; });
}

Json ReturnScreenState::buildReturnRequest() const {
    // Quantities of 2, 0 and 1 give two entries, each keyed by its line's id.
    Json items = Json::object();
    for (const ReturnLine& line : m_lines) {
        if (line.returnQty > 0) {
            items[line.id.toStdString()] = line.returnQty;
        }
    }
    Json request = Json::object();
    request["sale_id"] = m_sale ? member(*m_sale, "id") : Json();
    request["items"] = std::move(items);
    // Taken from the refund text, not from the lines, so an amount typed after the last quantity
    // is the one sent; unreadable text sends 0.
    request["refund_amount"] = readLenientDecimal(m_refundText).value_or(0.0);
    // Null for each method but "ACCOUNT", even when an account is selected.
    request["account_id"] = m_method == QLatin1String("ACCOUNT") ? m_selectedAccount : Json();
    request["reason"] = m_reason.trimmed().toStdString();
    return request;
}

QCoro::Task<> ReturnScreenState::_processReturn() {
    if (m_busy || !m_sale) {
        co_return;
    }
    if (fullyReturned()) {
        emit notice(QStringLiteral("Все товары по этому чеку уже возвращены"));
        co_return;
    }
    // The checks below read the request itself, so what is checked is what is sent.
    const Json request = buildReturnRequest();
    if (request["items"].empty()) {
        emit notice(QStringLiteral("Укажите количество для возврата"));
        co_return;
    }
    const double refund = request["refund_amount"].get<double>();
    // The account matters only when money is paid out; a refund of 0 goes without one.
    if (refund > 0 && m_method == QLatin1String("ACCOUNT") && m_selectedAccount.is_null()) {
        emit notice(QStringLiteral("Выберите счет для списания средств"));
        co_return;
    }
    if (m_sender) {
        QByteArray body;
        try {
            body = writeWireJson(request);
            // This coroutine ends with m_busy still set, and settled() clears it when the outcome
            // for m_pending arrives. The claim is given up by release(), there or in the
            // destructor.
            m_pending = m_sender->submit(TillJournal::Kind::Return, body, m_returnKey, std::nullopt);
            m_sender->claim(m_pending);
            m_busy = true;
            emit changed();
            co_return;
        } catch (const std::invalid_argument& e) {
            // This ends the attempt without the direct call below, while the other exceptions fall
            // through to it.
            emit notice(QStringLiteral("Ошибка: ") + QString::fromUtf8(e.what()));
            co_return;
        } catch (const std::exception& e) {
            // It still goes, as it would with no journal at all.
            emit notice(QStringLiteral("Возврат не записан в журнал кассы: ") + QString::fromUtf8(e.what()));
        }
    }
    // Direct route, taken without a sender or after the journal failed; it waits for the answer
    // here.
    QPointer<ReturnScreenState> guard = this;
    ApiService api = m_api;
    m_busy = true;
    emit changed();
    try {
        const Json response = co_await api.processReturn(request, m_returnKey);
        if (!guard) {
            co_return;
        }
        returned(response);
    } catch (const std::exception& e) {
        if (!guard) {
            co_return;
        }
        emit notice(QStringLiteral("Ошибка: ") + failureText(e));
    }
    // Shown anew, each quantity field shows its stored quantity.
    ++m_linesRevision;
    m_busy = false;
    emit changed();
}

void ReturnScreenState::returned(const Json& response) {
    emit notice(QStringLiteral("Возврат успешно оформлен!"));
    // A null response or one without a receipt object still counts as a success, only no receipt
    // is shown.
    const auto it = response.is_object() ? response.find("receipt") : response.end();
    if (it != response.end() && it->is_object()) {
        _showReturnReceiptDialog(*it);
    }
    m_receiptNumber.clear();
    emit receiptNumberReset();
    m_sale.reset();
    m_lines.clear();
    m_returnKey.clear();
}

ReturnScreenState::~ReturnScreenState() {
    // Nobody here waits for it any more: its outcome is told to whoever is at the till.
    if (m_pending && m_sender) {
        m_sender->release(m_pending);
    }
}

void ReturnScreenState::useSender(TillSender* sender) {
    // With null, _processReturn() calls the API itself.
    m_sender = sender;
    if (sender) {
        connect(sender, &TillSender::settled, this, &ReturnScreenState::settled);
    }
}

void ReturnScreenState::settled(qint64 id, const TillSender::Outcome& outcome) {
    if (id != m_pending) {
        return;
    }
    // Cleared before the release, so the destructor does not release the entry again.
    m_pending = 0;
    m_sender->release(id);
    switch (outcome.result) {
    case TillSender::Result::Booked: {
        Json response;
        try {
            // If this throws, response stays null and returned() still closes the sale, since the
            // return is booked.
            response = parseAnswer(outcome.answer, BodyCharset::Utf8);
        } catch (const std::exception& e) {
            emit notice(QStringLiteral("Возврат проведён, но ответ сервера не читается: ") + failureText(e));
        }
        returned(response);
        break;
    }
    case TillSender::Result::Refused:
        // Not booked: the form stays to be mended, and what is sent next is another return.
        try {
            m_sender->journal()->remove(id);
        } catch (const std::exception&) {
            // Left in the list as refused, which is what it is.
        }
        m_returnKey = newKey();
        emit notice(QStringLiteral("Ошибка: ") + outcome.text);
        break;
    default:
        // It may be booked, or will be: it stays in the journal as it went and goes again with
        // its key; a changed return must not go under that key, so the form is cleared.
        emit notice(outcome.notSent
                        ? QStringLiteral("Сервер недоступен: возврат ещё не проведён. Он сохранён в журнале "
                                         "кассы и уйдёт на сервер, как только тот ответит. Деньги выдайте "
                                         "после подтверждения («Неотправленные продажи»).")
                        : QStringLiteral("Ответ сервера не получен: возврат сохранён в журнале кассы и уйдёт "
                                         "на сервер, как только он ответит. Деньги выдайте после "
                                         "подтверждения («Неотправленные продажи»)."));
        m_receiptNumber.clear();
        emit receiptNumberReset();
        m_sale.reset();
        m_lines.clear();
        m_returnKey.clear();
        break;
    }
    // Needed after a refusal too: the lines stay, and their fields then show the stored
    // quantities.
    ++m_linesRevision;
    m_busy = false;
    emit changed();
}

void ReturnScreenState::_showReturnReceiptDialog(const Json& receipt) {
    emit returnReceiptRequested(receipt);
}

} // namespace orvel
