/*
 * Keeps the result of a single request, with loading() true from construction until that request
 * ends and changed() sent once it has.
 */
#pragma once

#include "core/json.h"
#include "services/api_service.h"

#include <QObject>

#include <memory>
#include <optional>

namespace orvel {

class SessionStore;

// One sale in full, loaded once when the page opens.
class SaleDetailsScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaleDetailsScreenState)
public:
    SaleDetailsScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store, QString saleId,
                           QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    const std::optional<Json>& sale() const { return m_sale; }
    const QString& saleId() const { return m_saleId; }

    QCoro::Task<> _loadDetails();

signals:
    void changed();
    void notice(const QString& text);

private:
    ApiService m_api;
    QString m_saleId;
    // True before _loadDetails() is called, so a page drawn first shows its spinner.
    bool m_loading = true;
    // Also empty after a failure or a null sale.
    std::optional<Json> m_sale;
};

} // namespace orvel
