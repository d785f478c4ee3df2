// Steps of a session's life whose work is built elsewhere: the network
// library (discovery.cpp).
#pragma once

namespace dm {

// Process detach: frees the network library when it was loaded.
void FreeNetworkLibrary();

}  // namespace dm
