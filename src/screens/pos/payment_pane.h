#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace orvel {

class PosScreenState;

// The desk's right pane: client, payment status, courier, method tiles, the card's
// account or the cash received with the change, the total and the pay button.
class PaymentPane final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentPane)
public:
    PaymentPane(PosScreenState* state, QWidget* parent);
    void redraw();
    QPushButton* payButton() const { return m_pay; }
    QLineEdit* receivedField() const { return m_received; }

private:
    void refillSelectors();

    PosScreenState* m_state;
    quint64 m_listsRevision = ~quint64(0);
    QComboBox* m_client = nullptr;
    QComboBox* m_status = nullptr;
    QWidget* m_courierBox = nullptr;
    QComboBox* m_courier = nullptr;
    QWidget* m_paidBox = nullptr;
    QPushButton* m_cashTile = nullptr;
    QPushButton* m_cardTile = nullptr;
    QWidget* m_cardBox = nullptr;
    QComboBox* m_account = nullptr;
    QWidget* m_cashBox = nullptr;
    QLineEdit* m_received = nullptr;
    QLabel* m_change = nullptr;
    QLabel* m_total = nullptr;
    QStackedWidget* m_payStack = nullptr;
    QPushButton* m_pay = nullptr;
    QString m_tileStyleKey;
    QString m_payStyleKey;
    int m_changeStyle = -1;
};

} // namespace orvel
