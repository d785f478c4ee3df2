// Between the dash store and the graphics-state stack.
#pragma once

namespace rm {

// Gives the live dash's elements back to the store when it has elements and
// no saved level shares them.
void GiveBackUnsharedDash();
// Forgets the dash of every saved level (the store is being emptied).
void ClearSavedDashes();

}  // namespace rm
