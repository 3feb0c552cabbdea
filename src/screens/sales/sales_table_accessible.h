#pragma once

class QTableView;

namespace orvel {

// The copy and printer symbols painted into the sales list's cells become presses for
// screen readers: the cells of those columns get a press that does what a click on the
// symbol does.
void addSalesTablePresses(QTableView* view);

} // namespace orvel
