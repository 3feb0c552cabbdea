#pragma once

class QTableView;

namespace orvel {

// The copy and printer symbols painted into the sales list's cells become presses for
// screen readers: the cells of those columns get a press that does what a click on the
// symbol does. Call it on the list before it is named or shown.
void addSalesTablePresses(QTableView* view);

} // namespace orvel
