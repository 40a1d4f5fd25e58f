// The two transports: the pass-through request on a volume handle, and the ASPI layer
// of the legacy system family. Only ActiveTransport() picks between them.
#pragma once

#include "access/transport.h"

namespace wqx::access {

const Transport& PassThroughTransport();
const Transport& AspiTransport();

}  // namespace wqx::access
