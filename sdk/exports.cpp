// The shared library is wqx_core linked whole; the public entry points carry WQX_API
// and are the only symbols it exports.
#include "wqx/wqx.h"
