#pragma once

class QTableView;

namespace orvel {

// The sales list's cells get presses for screen readers: a copy or printer symbol's cell
// does what a click on the symbol does, any other cell what a click on its row does.
void addSalesTablePresses(QTableView* view);

} // namespace orvel
