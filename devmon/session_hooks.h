// Steps of a session's life whose work is built elsewhere: the network
// library. Until that work lands each is a first form in pending_hooks.cpp;
// delete it there when its step is written.
#pragma once

namespace dm {

// Process detach: frees the network library when it was loaded.
void FreeNetworkLibrary();

}  // namespace dm
