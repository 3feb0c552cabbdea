#pragma once

namespace orvel {

// The copy and printer symbols painted into the sales list's cells become presses for
// screen readers: the cells of those columns get a press action that does what a click on
// the symbol does. Installed once; applies to the list named "salesTable".
void installSalesTableAccessible();

} // namespace orvel
