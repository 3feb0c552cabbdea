#include "screens/pos/pos_screen_state.h"

#include "core/answer_readers.h"
#include "core/failure.h"
#include "core/number_text.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace orvel {

namespace {

const QString kCartQty = QStringLiteral("cart_qty");
const QString kDiscount = QStringLiteral("discount");

bool isTrue(const Json& object, const char* key) {
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Money and quantities as numbers; a numeric string (some servers send
// decimals so) reads as its number, anything else as 0.
double numberOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return 0.0;
    }
    if (it->is_string()) {
        return readLenientDecimal(QString::fromStdString(it->get<std::string>())).value_or(0.0);
    }
    return jsonToDouble(*it);
}

// A stock figure; none (no limit) when null, missing or not a number.
std::optional<double> stockOf(const Json& object) {
    const auto it = object.find("stock");
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

// Through three-decimal text and back, so 0.1 + 0.2 is exactly the decimal 0.3.
double round3(double x) {
    return readLenientDecimal(fixedDecimals(x, 3)).value_or(x);
}

} // namespace

PosScreenState::PosScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QObject* parent)
    : QObject(parent), m_api(std::move(settings), std::move(store)) {}

QString PosScreenState::changeText() const {
    const double c = change();
    return c > 0 ? fixedDecimals(c, 2) : QStringLiteral("0.00");
}

QString PosScreenState::lineAmountText(const CartLine& line) {
    return fixedDecimals(line.quantity * line.price - line.discount, 2);
}

// ---- reference data ----

QCoro::Task<> PosScreenState::_loadMetadata() {
    QPointer<PosScreenState> guard = this;
    ApiService api = m_api;
    try {
        const Json record = co_await api.getMetadata();
        if (!guard) {
            co_return;
        }
        applyMetadata(record);
    } catch (const std::exception& e) {
        if (guard) {
            emit changed();
            emit notice(QStringLiteral("Ошибка загрузки метаданных: ") + failureText(e));
        }
    }
}

void PosScreenState::applyMetadata(const Json& record) {
    // Each step keeps its effect when a later one fails.
    const auto apply = [this](Json& target, Json value) {
        target = std::move(value);
        ++m_listsRevision;
    };
    apply(m_clients, metadataList(record, "clients"));
    apply(m_couriers, metadataList(record, "couriers"));
    apply(m_warehouses, metadataList(record, "warehouses"));
    apply(m_accounts, metadataList(record, "accounts"));
    if (!m_accounts.empty()) {
        m_selectedAccount = defaultEntryId(m_accounts, "accounts");
    }
    if (!m_warehouses.empty()) {
        m_defaultWarehouse = defaultEntryId(m_warehouses, "warehouses");
    }
    emit changed();
}

// ---- cart ----

void PosScreenState::appendLine(CartLine line) {
    if (m_cart.isEmpty()) {
        m_saleKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    line.key = ++m_counter;
    line.stamp = m_counter;
    m_cart.append(std::move(line));
}

void PosScreenState::eraseLine(int index) {
    m_cart.removeAt(index);
    if (m_cart.isEmpty()) {
        m_saleKey.clear();
    }
}

void PosScreenState::touch(int index) {
    m_cart[index].stamp = ++m_counter;
}

void PosScreenState::_addToCart(const Json& product) {
    const bool weight = member(product, "unit") == Json("KG");
    int existing = -1;
    if (!weight) {
        const Json& item = member(product, "item_id");
        const Json& variant = member(product, "variant_id");
        for (int i = 0; i < m_cart.size(); ++i) {
            const Json& record = m_cart[i].record;
            if (member(record, "item_id") == item && member(record, "variant_id") == variant) {
                existing = i;
                break;
            }
        }
    }
    if (existing < 0) {
        CartLine line;
        line.quantity = 1.0;
        line.price = product.is_object() ? numberOf(product, "price") : 0.0;
        line.stock = product.is_object() ? stockOf(product) : std::nullopt;
        line.weight = weight;
        line.isProduct = isTrue(product, "is_product");
        line.record = product;
        appendLine(std::move(line));
    } else {
        const double quantity = m_cart[existing].quantity + 1;
        const auto stock = stockOf(product);
        if (isTrue(product, "is_product") && stock && *stock < quantity) {
            emit notice(QStringLiteral("⚠️ Доступно только ") + valueTextOfDouble(*stock) +
                        QStringLiteral(" шт."));
            return;
        }
        m_cart[existing].quantity = quantity;
        touch(existing);
    }
    _calculateTotal();
}

void PosScreenState::_updateCartItem(int index, const QString& key, double value) {
    if (index < 0 || index >= m_cart.size()) {
        return;
    }
    CartLine& line = m_cart[index];
    if (key == kCartQty) {
        const auto limit = line.stock;
        if (line.isProduct && limit) {
            if (line.weight) {
                if (value * 1000 > *limit) {
                    emit notice(QStringLiteral("⚠️ Доступно только ") + fixedDecimals(*limit / 1000, 3) +
                                QStringLiteral(" кг"));
                    value = *limit / 1000;
                }
            } else if (value > *limit) {
                emit notice(QStringLiteral("⚠️ Доступно только ") + valueTextOfDouble(*limit) +
                            QStringLiteral(" шт."));
                value = *limit;
            }
        }
        if (!(value > 0)) {
            eraseLine(index);
            _calculateTotal();
            return;
        }
    }
    if (key == kCartQty) {
        line.quantity = value;
    } else if (key == kDiscount) {
        line.discount = value;
    } else {
        return;
    }
    touch(index);
    _calculateTotal();
}

void PosScreenState::stepUp(int index) {
    if (index < 0 || index >= m_cart.size()) {
        return;
    }
    const double step = m_cart[index].weight ? 0.1 : 1.0;
    _updateCartItem(index, kCartQty, round3(m_cart[index].quantity + step));
}

void PosScreenState::stepDown(int index) {
    if (index < 0 || index >= m_cart.size()) {
        return;
    }
    const double step = m_cart[index].weight ? 0.1 : 1.0;
    const double next = m_cart[index].quantity - step;
    if (next > 0) {
        _updateCartItem(index, kCartQty, round3(next));
    }
}

void PosScreenState::removeLine(int index) {
    if (index < 0 || index >= m_cart.size()) {
        return;
    }
    eraseLine(index);
    _calculateTotal();
}

void PosScreenState::quantityEdited(int index, double value) {
    // A 0 typed on the way to 0.5 must not take the line away.
    if (value > 0) {
        _updateCartItem(index, kCartQty, value);
    }
}

void PosScreenState::quantityEditingFinished(int index, const QString& text) {
    const double value = readLenientDecimal(text).value_or(0.0);
    if (!(value > 0)) {
        _updateCartItem(index, kCartQty, value);
    }
}

void PosScreenState::_calculateTotal() {
    double sum = 0;
    for (const CartLine& line : m_cart) {
        sum += line.amount();
    }
    m_total = sum;
    emit changed();
}

void PosScreenState::setReceivedText(const QString& text) {
    m_received = readLenientDecimal(text).value_or(0.0);
    emit changed();
}

// ---- search ----

void PosScreenState::searchEdited(const QString& text) {
    m_searchText = text;
    if (text.size() > 2 || text.isEmpty()) {
        _searchProduct(text);
    }
}

void PosScreenState::searchSubmitted() {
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
    m_searchText.clear();
    emit searchTextReset();
    emit searchFocusRequested();
}

QCoro::Task<> PosScreenState::_searchProduct(QString text) {
    if (text.trimmed().isEmpty()) {
        co_return;
    }
    QPointer<PosScreenState> guard = this;
    ApiService api = m_api;
    try {
        const Json response = co_await api.searchProduct(text);
        // An answer for a text the field no longer holds is dropped: applying
        // it would add a scanned product twice or a prefix's product.
        if (!guard || m_searchText != text) {
            co_return;
        }
        const SearchOutcome outcome = readSearchAnswer(response, text);
        switch (outcome.kind) {
        case SearchOutcome::AddOne:
            addAndResetSearch(outcome.product);
            break;
        case SearchOutcome::NotFound:
            emit notice(QStringLiteral("Товар не найден"));
            break;
        case SearchOutcome::Choose:
            _showProductSelectionDialog(outcome.products);
            break;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Search error: ") + failureText(e);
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

Json PosScreenState::buildSaleRequest(const QString& method) const {
    Json sale = Json::object();
    sale["client_id"] = m_selectedClient;
    sale["courier_id"] = m_selectedCourier;
    sale["warehouse_id"] = m_defaultWarehouse;
    sale["account_id"] = m_selectedAccount;
    sale["payment_status"] = m_paymentStatus.toStdString();
    sale["payment_method"] = method.toStdString();
    Json items = Json::array();
    for (const CartLine& line : m_cart) {
        Json item = Json::object();
        item["item_id"] = member(line.record, "item_id");
        item["variant_id"] = member(line.record, "variant_id");
        item["quantity"] = line.quantity;
        item["price"] = line.price;
        item["discount"] = line.discount;
        items.push_back(std::move(item));
    }
    sale["items"] = std::move(items);
    return sale;
}

void PosScreenState::_checkoutWithValidation() {
    if (m_cart.isEmpty()) {
        return;
    }
    _checkout(m_paymentStatus == QLatin1String("DEBT") ? QStringLiteral("CASH") : m_paymentMethod);
}

QCoro::Task<> PosScreenState::_checkout(QString method) {
    if (m_cart.isEmpty()) {
        co_return;
    }
    if (m_paymentStatus == QLatin1String("DEBT") && m_selectedClient.is_null()) {
        emit notice(QStringLiteral("Выберите клиента для продажи в долг!"));
        co_return;
    }
    m_busy = true;
    emit changed();

    QPointer<PosScreenState> guard = this;
    ApiService api = m_api;
    const QList<CartLine> sent = m_cart;
    std::optional<Json> response;
    QString error;
    try {
        response = co_await api.createSale(buildSaleRequest(method), m_saleKey);
    } catch (const std::exception& e) {
        error = failureText(e);
    }
    if (!guard) {
        co_return;
    }
    if (response) {
        keepUnsentLines(sent);
        // What stays is a new sale, and must not be answered with this one's receipt.
        m_saleKey = m_cart.isEmpty() ? QString() : QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_selectedClient = nullptr;
        m_selectedCourier = nullptr;
        m_paymentStatus = QStringLiteral("PAID");
        emit changed();
        emit notice(QStringLiteral("Чек успешно пробит!"));
        const auto it = response->find("receipt");
        if (it != response->end() && it->is_object()) {
            _showReceiptDialog(*it);
        }
    } else {
        emit notice(QStringLiteral("Ошибка при пробитии: ") + error);
    }
    m_busy = false;
    emit changed();
}

void PosScreenState::keepUnsentLines(const QList<CartLine>& sent) {
    // What was scanned while the sale was on its way stays for the next sale,
    // including units merged into a line that went out.
    for (int i = int(m_cart.size()) - 1; i >= 0; --i) {
        const auto it = std::find_if(sent.begin(), sent.end(),
                                     [key = m_cart[i].key](const CartLine& l) { return l.key == key; });
        if (it == sent.end()) {
            continue;
        }
        const double left = round3(m_cart[i].quantity - it->quantity);
        if (left > 0) {
            m_cart[i].quantity = left;
            m_cart[i].discount = 0.0;
            touch(i);
        } else {
            eraseLine(i);
        }
    }
    _calculateTotal();
}

void PosScreenState::_showReceiptDialog(const Json& receipt) {
    emit receiptRequested(receipt);
}

} // namespace orvel
