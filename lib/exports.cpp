// libwqx is wqx_core and the bench host linked whole; the public entry points carry
// WQX_API and are the only symbols it exports.
#include "wqx/wqx.h"
