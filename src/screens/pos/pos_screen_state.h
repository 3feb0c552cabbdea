#pragma once

#include "core/json.h"
#include "services/api_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orvel {

// One line of the cart: the product as found, and what the cashier made of it.
struct CartLine {
    quint64 key = 0;             // the line's identity while it stays in the cart, whatever its position
    quint64 stamp = 0;           // changes whenever the line changes
    double quantity = 0;         // pieces, or kilograms for a weight line
    double discount = 0;         // money off the whole line
    double price = 0;            // unit price as read from the product
    std::optional<double> stock; // none: no limit
    bool weight = false;
    bool isProduct = false; // only products are held to their stock
    Json record;            // the product record: ids for the request, name and stock as shown

    double amount() const { return price * quantity - discount; }
};

// Everything the sales desk holds and does, without widgets. The view draws
// it after every changed() and asks for effects (notices, dialogs, focus)
// through the signals.
class PosScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosScreenState)
public:
    PosScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QObject* parent = nullptr);

    // Reference data; each list is a JSON array, empty until loaded.
    const Json& clients() const { return m_clients; }
    const Json& couriers() const { return m_couriers; }
    const Json& warehouses() const { return m_warehouses; }
    const Json& accounts() const { return m_accounts; }
    // Bumped whenever a list above changes, so the view refills its selectors only then.
    quint64 listsRevision() const { return m_listsRevision; }

    // Identifiers as sent with a sale; null for none.
    const Json& selectedClient() const { return m_selectedClient; }
    const Json& selectedCourier() const { return m_selectedCourier; }
    const Json& defaultWarehouse() const { return m_defaultWarehouse; }
    const Json& selectedAccount() const { return m_selectedAccount; }
    const QString& paymentStatus() const { return m_paymentStatus; }
    const QString& paymentMethod() const { return m_paymentMethod; }
    bool busy() const { return m_busy; }

    const QList<CartLine>& cart() const { return m_cart; }
    quint64 lineKey(int index) const { return m_cart.at(index).key; }
    quint64 lineStamp(int index) const { return m_cart.at(index).stamp; }
    // Sent with the sale so that a second press after a lost answer cannot book it twice:
    // made with the cart's first line, kept across failed sends, renewed after a success
    // and when the cart is emptied.
    const QString& saleKey() const { return m_saleKey; }
    double total() const { return m_total; }
    double receivedAmount() const { return m_received; }
    double change() const { return m_received - m_total; }
    QString changeText() const;
    bool changeIsShort() const { return !(change() >= 0); }
    static QString lineAmountText(const CartLine& line);
    const QString& searchText() const { return m_searchText; }

    // The create-sale request for the cart as it is now.
    Json buildSaleRequest(const QString& method) const;

    QCoro::Task<> _loadMetadata();

    void _addToCart(const Json& product);
    void _updateCartItem(int index, const QString& key, double value);
    void stepUp(int index);
    void stepDown(int index);
    void removeLine(int index);
    void _calculateTotal();
    // A quantity field still being edited: only a positive number changes the line.
    void quantityEdited(int index, double value);
    // A quantity field's editing ended: its text decides, and 0, negative or nothing removes the line.
    void quantityEditingFinished(int index, const QString& text);

    // The cashier's edits of the search field, Enter in it, its clear button.
    void searchEdited(const QString& text);
    void searchSubmitted();
    void searchCleared();
    QCoro::Task<> _searchProduct(QString text);
    void _showProductSelectionDialog(const Json& products);
    // A row chosen in the selection dialog.
    void productChosen(const Json& product);

    void setReceivedText(const QString& text);
    void setSelectedClient(const Json& id);
    void setSelectedCourier(const Json& id);
    void setSelectedAccount(const Json& id);
    void setPaymentStatus(const QString& status);
    void setPaymentMethod(const QString& method);

    void _checkoutWithValidation();
    QCoro::Task<> _checkout(QString method);
    void _showReceiptDialog(const Json& receipt);

signals:
    void changed();
    void notice(const QString& text);
    void productSelectionRequested(const Json& products);
    void receiptRequested(const Json& receipt);
    // The program emptied the search field (not an edit of the cashier).
    void searchTextReset();
    void searchFocusRequested();

private:
    void appendLine(CartLine line);
    void eraseLine(int index);
    void touch(int index);
    void addAndResetSearch(const Json& product);
    void applyMetadata(const Json& record);
    void keepUnsentLines(const QList<CartLine>& sent);

    ApiService m_api;
    Json m_clients = Json::array();
    Json m_couriers = Json::array();
    Json m_warehouses = Json::array();
    Json m_accounts = Json::array();
    quint64 m_listsRevision = 0;
    Json m_selectedClient;
    Json m_selectedCourier;
    Json m_defaultWarehouse;
    Json m_selectedAccount;
    QString m_paymentStatus = QStringLiteral("PAID");
    QString m_paymentMethod = QStringLiteral("CASH");
    bool m_busy = false;

    QList<CartLine> m_cart;
    quint64 m_counter = 0;
    QString m_saleKey;
    double m_total = 0;
    double m_received = 0;
    QString m_searchText;
};

} // namespace orvel
