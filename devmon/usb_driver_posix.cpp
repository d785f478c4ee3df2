// No still-image driver exists on the native build: nothing opens.
#include "devmon/usb_driver_select.h"

namespace dm {

const usb::DriverOps& DefaultUsbDriver() { return NoUsbDriver(); }

}  // namespace dm
