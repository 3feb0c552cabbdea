/*
 * Requests one sale and keeps it: an object is stored, a null one leaves m_sale empty, and any
 * other type is thrown and reported like a failed request.
 */
#include "screens/sales/sale_details_state.h"

#include "core/failure.h"

#include <QPointer>

namespace orvel {

SaleDetailsScreenState::SaleDetailsScreenState(ApiSettings settings, std::shared_ptr<SessionStore> store,
                                               QString saleId, QObject* parent)
    : QObject(parent), m_api(std::move(settings), std::move(store)), m_saleId(std::move(saleId)) {}

QCoro::Task<> SaleDetailsScreenState::_loadDetails() {
    QPointer<SaleDetailsScreenState> guard = this;
    ApiService api = m_api;
    try {
        const Json response = co_await api.getSaleDetail(m_saleId);
        if (!guard) {
            co_return;
        }
        const Json& sale = member(response, "sale");
        if (!sale.is_null() && !sale.is_object()) {
            throw TypeFailure(QStringLiteral("TypeError: \"sale\" is not an object"));
        }
        if (sale.is_object()) {
            m_sale = sale;
        }
    } catch (const std::exception& e) {
        if (!guard) {
            co_return;
        }
        emit notice(QStringLiteral("Ошибка: ") + failureText(e));
    }
    // Reached after success and failure alike, so the page leaves its spinner either way; it is
    // skipped only when the object is gone.
    m_loading = false;
    emit changed();
}

} // namespace orvel
