// First forms of session steps not built yet (see session_hooks.h).
#include "devmon/session_hooks.h"

namespace dm {


}  // namespace dm
