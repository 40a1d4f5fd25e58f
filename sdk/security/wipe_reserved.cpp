#include "security/wipe_reserved.h"

#include "reserved/hidden_sectors.h"
#include "reserved/store_data.h"
#include "reserved/zone_store.h"

namespace wqx::security {

bool WipeReservedStores(DiskInfo& dinfo) {
    const std::optional<reserved::StoreData> data = reserved::FindStoreData(dinfo);
    if (!data) return false;
    if (data->capacity == 0) return true;
    if (!reserved::WriteZeroSectors(dinfo, data->first, data->count)) return false;
    return reserved::zone::InitZone(dinfo, data->tail) != 0;
}

}  // namespace wqx::security
