/*
 * Turns the sender's journal into rows ready for display and rebuilds them whenever the sender
 * reports a change. The sender's signals start a timer, the timer runs reload(), and reload()
 * replaces the rows and emits changed, even when there is no sender or the journal can't be read.
 * Sending stays with the TillSender, which sendNow() only prompts.
 */
#include "screens/journal/journal_screen_state.h"

#include "core/journal_records.h"
#include "core/number_text.h"
#include "services/till_sender.h"

namespace orvel {

namespace {

// One day, 86400 seconds; reload() takes it off the current time.
constexpr qint64 kShownDeliveredSecs = 24 * 3600;

QString stateText(TillJournal::State s) {
    switch (s) {
    case TillJournal::State::ToSend:
        return QStringLiteral("Ждёт отправки");
    case TillJournal::State::AnswerUnknown:
        return QStringLiteral("Отправлена, ответа нет");
    case TillJournal::State::Booked:
        return QStringLiteral("Проведена");
    case TillJournal::State::Refused:
        return QStringLiteral("Отклонена сервером");
    }
    // With no default above, the compiler can warn when a new state lacks its text.
    return {};
}

} // namespace

JournalScreenState::JournalScreenState(TillSender* sender, QObject* parent)
    : QObject(parent), m_sender(sender) {
    // One reload for the signals of one delivery (sending, settled, the new count).
    m_reload.setSingleShot(true);
    // A zero interval fires when control is back in the event loop. Starting a running timer
    // restarts it, so three signals in a row end in one timeout.
    m_reload.setInterval(0);
    connect(&m_reload, &QTimer::timeout, this, &JournalScreenState::reload);
    if (m_sender) {
        connect(m_sender, &TillSender::settled, &m_reload, qOverload<>(&QTimer::start));
        connect(m_sender, &TillSender::sending, &m_reload, qOverload<>(&QTimer::start));
        connect(m_sender, &TillSender::waitingChanged, &m_reload, qOverload<>(&QTimer::start));
    }
}

bool JournalScreenState::sending() const {
    return m_sender && m_sender->running();
}

void JournalScreenState::reload() {
    // Emptied first, so that a failed read leaves no outdated rows on show.
    m_rows.clear();
    if (!m_sender) {
        emit changed();
        return;
    }
    std::vector<TillJournal::Entry> entries;
    try {
        entries = m_sender->journal()->entriesSince(m_now().addSecs(-kShownDeliveredSecs));
    } catch (const std::exception& e) {
        emit changed();
        emit notice(QStringLiteral("Журнал кассы не читается: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Walked from the back to give the newest-first order of rows(); JournalScreen::redraw()
    // relies on it when it picks row 0.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const TillJournal::Entry& e = *it;
        JournalRow row;
        row.id = e.id;
        row.state = e.state;
        row.made = e.made.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        row.what = e.kind == TillJournal::Kind::Sale ? QStringLiteral("Продажа") : QStringLiteral("Возврат");
        const EntrySummary summary = summariseEntry(e.kind == TillJournal::Kind::Return, e.body, e.answer);
        row.amount = fixedDecimals(summary.amount, 2);
        row.stateText = stateText(e.state);
        if (e.state == TillJournal::State::Refused) {
            row.detail = e.refusal;
        } else if (e.state == TillJournal::State::Booked) {
            row.receipt = summary.receipt;
            if (!summary.saleNumber.isEmpty()) {
                row.detail = QStringLiteral("Чек № ") + summary.saleNumber;
            }
        } else {
            // A waiting entry has no sale number to show, so a reference made from its own key
            // stands in.
            row.detail = QStringLiteral("Чек ") + TillSender::localReference(e.key);
            if (!e.owner.isEmpty()) {
                row.detail += QStringLiteral(", кассир ") + e.owner;
            }
        }
        m_rows.append(std::move(row));
    }
    emit changed();
}

void JournalScreenState::sendNow() {
    if (m_sender) {
        m_sender->kick();
    }
}

} // namespace orvel
