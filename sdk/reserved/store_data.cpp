#include "reserved/store_data.h"

#include <algorithm>
#include <cstring>

#include "reserved/fs_layout.h"
#include "reserved/hidden_sectors.h"
#include "reserved/reserved_capacity.h"
#include "reserved/zone_table.h"

namespace wqx::reserved {

namespace {

template <std::size_t N>
bool StartsWith(const fs::Sector& sector, const char (&text)[N]) {
    return std::memcmp(sector.data(), text, N - 1) == 0;
}

std::optional<StoreData> FileSystemData(const fs::Sector& sector, std::uint32_t capacity) {
    const std::optional<FSParameters> p = fs::ParseHeader(sector);
    if (!p || !fs::ParametersFit(*p, capacity)) return std::nullopt;
    return StoreData{capacity, fs::Geometry(*p).data_start(), p->DataAreaSize, p->HexAreaSize};
}

std::optional<StoreData> ZoneData(const fs::Sector& sector, std::uint32_t capacity) {
    const zone::Header h = zone::ParseHeader(sector);
    if (!zone::HeaderFits(h, capacity)) return std::nullopt;
    return StoreData{capacity, h.data_first, h.data_last - h.data_first + 1, h.tail};
}

}  // namespace

std::optional<StoreData> FindStoreData(DiskInfo& dinfo) {
    const std::optional<std::uint32_t> capacity = ReadReservedCapacity(dinfo);
    if (!capacity) return std::nullopt;
    if (*capacity == 0) return StoreData{};
    fs::Sector sector{};
    if (ReadHiddenSectors(dinfo, 0, sector.data(), 1) == 0) return std::nullopt;
    std::optional<StoreData> data;
    if (StartsWith(sector, fs::kHeaderText)) data = FileSystemData(sector, *capacity);
    if (StartsWith(sector, zone::kHeaderText)) data = ZoneData(sector, *capacity);
    return data.value_or(StoreData{*capacity});
}

}  // namespace wqx::reserved
