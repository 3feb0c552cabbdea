#pragma once

#include "core/json.h"
#include "services/till_journal.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace orvel {

class TillSender;

// One line of the list of what the till has still to send, was refused, or sent lately.
struct JournalRow {
    qint64 id = 0;
    TillJournal::State state = TillJournal::State::ToSend;
    QString made;   // local time
    QString what;   // "Продажа", "Возврат"
    QString amount; // the total of its lines (a refund for a return)
    QString stateText;
    QString detail; // the server's reason, or the receipt's number
    Json receipt;   // the server's receipt once booked; null before
};

// The till journal's entries as the list shows them, kept up to date as the sender works.
class JournalScreenState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JournalScreenState)
public:
    explicit JournalScreenState(TillSender* sender, QObject* parent = nullptr);

    // Newest first: what waits, what was refused, and what was delivered in the last day.
    const QList<JournalRow>& rows() const { return m_rows; }
    bool sending() const;
    void reload();
    void sendNow();
    // The clock the "last day" is counted from.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void changed();
    void notice(const QString& text);

private:
    TillSender* m_sender;
    QList<JournalRow> m_rows;
    QTimer m_reload;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace orvel
