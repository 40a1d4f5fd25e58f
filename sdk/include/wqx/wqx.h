/* The device library's public interface. */
#ifndef WQX_WQX_H
#define WQX_WQX_H

#include "wqx/codes.h"
#include "wqx/types.h"

#include "wqx/api.h"

#include "wqx/access.h"
#include "wqx/security.h"
#include "wqx/partition.h"
#include "wqx/reserved.h"
#include "wqx/cdrom.h"
#include "wqx/identity.h"
#include "wqx/host.h"

#endif
