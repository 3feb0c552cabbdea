#pragma once

#include <QKeySequence>
#include <QModelIndex>
#include <QObject>

class QAbstractItemView;
class QComboBox;

namespace orvel {

// What pressing a cell of a list does, for screen readers and other assistive technology:
// Qt's cells offer only a selection toggle, so a list whose rows or symbols act on a click
// could not be worked without a mouse or keys.
class CellPresses : public QObject {
    Q_OBJECT
public:
    // Gives the cells of `view` the presses; made a child of the view. An interface that
    // assistive technology was given for the view before gives way to one with the presses.
    explicit CellPresses(QAbstractItemView* view);

    // Whether the cell has a press.
    virtual bool offers(const QModelIndex& index) const = 0;
    // What the press does, in words: by default the cell's own name.
    virtual QString describe(const QModelIndex& index, const QString& name, const QString& description) const;
    virtual QKeySequence keys(const QModelIndex& index) const = 0;
    virtual void press(const QModelIndex& index) const = 0;
};

// Each item of the drop-down list gets a press that chooses it, as a click does; Qt's own
// items only mark themselves selected, which chooses nothing.
void addComboPresses(QComboBox* box);

} // namespace orvel
