#pragma once

// The product's web address for the menu and toolbar tips; the one address logic lives in common/.

#include "common/WebAddresses.h"

namespace addin {

using mdlGenel::ProductWebAddress;
using mdlGenel::ProductWebUrl;

} // namespace addin
