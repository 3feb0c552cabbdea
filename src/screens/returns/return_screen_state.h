#pragma once

#include "core/answer_readers.h"
#include "core/json.h"
#include "services/api_service.h"
#include "services/till_sender.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace orvel {

class SessionStore;

// The returns screen without widgets: the search by receipt number, the lines and
// their quantities, the refund, the method and the sending of the return.
class ReturnScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReturnScreenState)
public:
    ReturnScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QObject* parent = nullptr);
    ~ReturnScreenState() override;
    // A return goes into the till journal before it leaves, and the sender delivers it; one
    // whose answer is lost stays there and goes again, with its key, when the server answers.
    void useSender(TillSender* sender);

    const QString& receiptNumber() const { return m_receiptNumber; }
    const QString& reason() const { return m_reason; }
    const QString& refundText() const { return m_refundText; }
    bool busy() const { return m_busy; }
    const std::optional<Json>& sale() const { return m_sale; }
    // A sale found with nothing left on it to return.
    bool fullyReturned() const;
    const QList<ReturnLine>& lines() const { return m_lines; }
    // Bumped whenever the lines are replaced or their fields must show the stored quantities.
    quint64 linesRevision() const { return m_linesRevision; }
    const Json& accounts() const { return m_accounts; }
    quint64 accountsRevision() const { return m_accountsRevision; }
    const Json& selectedAccount() const { return m_selectedAccount; }
    const QString& method() const { return m_method; }
    // Sent with the return so that a second press after a lost answer books it once: made
    // when the sale is found, kept across failed sends, renewed after a success.
    const QString& returnKey() const { return m_returnKey; }

    void setReceiptNumber(const QString& text);
    void setReason(const QString& text);
    void setRefundText(const QString& text);
    void setMethod(const QString& method);
    void setSelectedAccount(const Json& id);
    // The text of a line's quantity field: stored as its number, bounded by "max_returnable",
    // 0 when it reads as none or below 0.
    void setQuantityText(int index, const QString& text);

    QCoro::Task<> _loadAccounts();
    QCoro::Task<> _search();
    void _recalcRefund();
    Json buildReturnRequest() const;
    QCoro::Task<> _processReturn();
    void _showReturnReceiptDialog(const Json& receipt);

signals:
    void changed();
    void notice(const QString& text);
    void returnReceiptRequested(const Json& receipt);
    // The program emptied the receipt-number field.
    void receiptNumberReset();

private:
    void applySearch(const Json& record);
    void settled(qint64 id, const TillSender::Outcome& outcome);
    void returned(const Json& response);

    ApiService m_api;
    QString m_receiptNumber;
    QString m_reason;
    QString m_refundText = QStringLiteral("0.00");
    bool m_busy = false;
    std::optional<Json> m_sale;
    QList<ReturnLine> m_lines;
    quint64 m_linesRevision = 0;
    Json m_accounts = Json::array();
    quint64 m_accountsRevision = 0;
    Json m_selectedAccount;
    QString m_method = QStringLiteral("CASH");
    QString m_returnKey;
    QPointer<TillSender> m_sender;
    qint64 m_pending = 0; // the journal entry on its way
};

} // namespace orvel
