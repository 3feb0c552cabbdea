/*
 * Answers the view, the delegate and screen readers from one deque of sale rows. Texts are picked
 * by role and column, while the status colour, the paid flag and the sale id are the same in
 * whichever column they are asked for. Rows enter at the end through append() and leave all at
 * once through clear(); both wrap the change in Qt's begin and end calls, which keeps attached
 * views and persistent indexes in step.
 */
#include "screens/sales/sales_table_model.h"

#include <iterator>

namespace orvel {

// The list is flat: a valid parent is a cell, and cells have no children.
int SalesTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SalesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SalesTableModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid indexes, those of another model and those out of range, so at() below
    // gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SaleRow& r = m_rows.at(index.row());
    using F = SaleRow::Field;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case CheckColumn:
            return r.text(F::Number);
        case ClientColumn:
            return r.text(F::Client);
        case StatusColumn:
            return r.text(F::Badge);
        case TotalColumn:
            return r.text(F::Total);
        case PaidColumn:
            return r.text(F::Paid);
        case OwnerColumn:
            return r.text(F::Owner);
        default:
            return {};
        }
    }
    if (role == SecondLineRole) {
        switch (index.column()) {
        case CheckColumn:
            return r.text(F::Date);
        case ClientColumn:
            return r.text(F::Phone);
        case PaidColumn:
            return r.text(F::Remainder);
        // The initial travels as this column's second line, which the accessible text has to leave
        // out again.
        case OwnerColumn:
            return r.text(F::Initial);
        default:
            return {};
        }
    }
    if (role == StatusColourRole) {
        // Sent as a plain int, so a reader of this role casts it back to the enum.
        return int(r.colour);
    }
    if (role == FullyPaidRole) {
        return r.fullyPaid;
    }
    if (role == SaleIdRole) {
        return r.text(F::Id);
    }
    if (role == Qt::AccessibleTextRole) {
        if (index.column() == PrintColumn) {
            return QString(QStringLiteral("Печать чека ") + r.text(F::Number));
        }
        // Asks data() again for both lines, so the spoken text follows the painted one: number
        // 1005 is read as "1005, " and its date, a total alone.
        const QString second = data(index, SecondLineRole).toString();
        const QString first = data(index, Qt::DisplayRole).toString();
        return second.isEmpty() || index.column() == OwnerColumn
                   ? first
                   : QString(first + QStringLiteral(", ") + second);
    }
    // What the symbols in a row do, for screen readers: the copy symbol by the number, and the
    // printer (named above).
    if (role == Qt::AccessibleDescriptionRole) {
        switch (index.column()) {
        case CheckColumn:
            return QString(QStringLiteral("Копировать номер чека ") + r.text(F::Number) +
                           QStringLiteral(": щелчок по значку или Ctrl+C"));
        case PrintColumn:
            return QStringLiteral("Щелчок или Ctrl+P");
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
        case PrintColumn:
            return QStringLiteral("Печать чека");
        case CheckColumn:
            return QString(QStringLiteral("Скопировать номер чека: ") + r.text(F::Number));
        case ClientColumn:
            return r.text(F::Client);
        case OwnerColumn:
            return r.text(F::Owner);
        default:
            return {};
        }
    }
    return {};
}

QVariant SalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment h = section == TotalColumn || section == PaidColumn ? Qt::AlignRight
                                : section == OwnerColumn                        ? Qt::AlignHCenter
                                                                                : Qt::AlignLeft;
        return QVariant::fromValue(int(h | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    // Looked up by section number, so the titles must stay in the order of the column enum.
    static const std::array<const char*, ColumnCount> titles{"Чек",      "Клиент",        "Статус", "Сумма",
                                                             "Оплачено", "Ответственный", ""};
    if (section < 0 || section >= ColumnCount) {
        return {};
    }
    if (section == PrintColumn && role == Qt::AccessibleTextRole) {
        return QStringLiteral("Печать");
    }
    return QString::fromUtf8(titles[size_t(section)]);
}

void SalesTableModel::append(QList<SaleRow>&& rows) {
    // With no rows the last index would fall before the first, a range beginInsertRows() does not
    // accept; flushRows() can pass an empty list.
    if (rows.isEmpty()) {
        return;
    }
    const int from = int(m_rows.size());
    // The last index is inclusive: 50 rows added to 200 are announced as 200 to 249.
    beginInsertRows({}, from, from + int(rows.size()) - 1);
    std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    endInsertRows();
}

void SalesTableModel::clear() {
    beginResetModel();
    // Swapping with a temporary frees the old rows' storage at the end of the statement.
    std::deque<SaleRow>().swap(m_rows);
    endResetModel();
}

} // namespace orvel
