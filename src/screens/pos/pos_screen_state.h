#pragma once

#include "core/cart.h"
#include "core/json.h"
#include "services/api_service.h"
#include "services/till_sender.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace orvel {

class ProductCache;

// Everything the sales desk holds and does, without widgets. The view draws
// it after every changed() and asks for effects (notices, dialogs, focus)
// through the signals.
class PosScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosScreenState)
public:
    PosScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QObject* parent = nullptr);
    ~PosScreenState() override;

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
    // Searches and reference-data loads sent and not yet dealt with.
    int callsRunning() const { return m_callsRunning; }

    const QList<CartLine>& cart() const { return m_cart.lines(); }
    quint64 lineKey(int index) const { return m_cart.at(index).key; }
    quint64 lineStamp(int index) const { return m_cart.at(index).stamp; }
    // Sent with the sale so that a second press after a lost answer cannot book it twice:
    // made with the cart's first line, kept across failed sends, renewed after a success
    // and when the cart is emptied.
    const QString& saleKey() const { return m_cart.saleKey(); }
    double total() const { return m_cart.total(); }
    double receivedAmount() const { return m_received; }
    double change() const { return m_received - m_cart.total(); }
    QString changeText() const;
    bool changeIsShort() const { return !(change() >= 0); }
    const QString& searchText() const { return m_searchText; }
    const QString& receivedText() const { return m_receivedText; }

    // The create-sale request for the cart as it is now.
    Json buildSaleRequest(const QString& method) const;

    QCoro::Task<> _loadMetadata();

    // Puts back the cart the journal kept (saying so), and from now on keeps the open cart
    // there after every change. None: nothing is kept. With a sender, a sale goes into the
    // journal before it leaves, and the sender delivers it.
    void useJournal(TillJournal* journal, TillSender* sender = nullptr);

    // The sale last sent got no answer (or could not go): it may be booked or not, and its
    // lines stay as they are until the cashier sends it again or puts it aside.
    bool inDoubt() const { return m_inDoubt; }
    const QString& doubtText() const { return m_doubtText; }
    // The sale in doubt surely did not reach the server (so it is not booked yet).
    bool doubtNotSent() const { return m_doubtNotSent; }
    double doubtTotal() const;
    // The same sale, with the same key, again.
    void resendInDoubt();
    // The sale stays in the journal, to be delivered when the server answers; the desk is free.
    void putInDoubtAside();
    // Only where the shop allows selling while the server is away: the sale is put aside and
    // its receipt, not yet confirmed by the server, is shown under a local reference.
    bool sellsOffline() const { return m_api.settings().offlineSales && m_sender; }
    void sellOffline();
    // Where goods and reference data are found while the server is away; none: nowhere.
    void useCache(ProductCache* cache) { m_cache = cache; }

    void _addToCart(const Json& product);
    void _updateCartItem(int index, CartField field, double value);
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
    // A notice still up that has turned out wrong is taken down.
    void noticeWithdrawn(const QString& text);
    void productSelectionRequested(const Json& products);
    void receiptRequested(const Json& receipt);
    // The program emptied the search field (not an edit of the cashier).
    void searchTextReset();
    // The received amount's text was put back from the journal.
    void receivedTextRestored(const QString& text);
    void searchFocusRequested();
    // The sale in doubt needs the cashier's choice.
    void doubtRaised();

private:
    class CallCount;
    void addAndResetSearch(const Json& product);
    void applyMetadata(const Json& record);
    // A cart operation done: its notice if any, then the new state.
    void cartChanged(const std::optional<QString>& notice);
    void saveToJournal();
    QByteArray snapshotOf(const Cart& cart) const;
    // A cart change the desk cannot take now; says why.
    bool locked();
    void settled(qint64 id, const TillSender::Outcome& outcome);
    // A sale is booked: the lines that went leave the desk, and the receipt shows.
    void sold(const QList<CartLine>& sent, const Json& answer);
    void leaveSale(const QList<CartLine>& sent);
    Json offlineReceipt(const QList<CartLine>& sent, const QString& reference) const;

    ApiService m_api;
    std::shared_ptr<SessionStore> m_store;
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
    int m_callsRunning = 0;

    Cart m_cart;
    TillJournal* m_journal = nullptr;
    QPointer<TillSender> m_sender;
    struct Pending {
        qint64 id = 0;
        QList<CartLine> sent;
        QString key;
    };
    ProductCache* m_cache = nullptr;
    std::optional<Pending> m_pending; // the sale on its way, or in doubt
    bool m_inDoubt = false;
    QString m_doubtText;
    // The text the last "not found" was about.
    QString m_notFoundFor;
    QString m_submittedText; // the text Enter last searched, until the next edit
    bool m_doubtNotSent = false;
    QTimer m_journalSave;
    bool m_journalFailed = false;
    std::optional<QByteArray> m_journalSaved; // what the journal holds, once written
    double m_received = 0;
    QString m_receivedText;
    QString m_searchText;
};

} // namespace orvel
