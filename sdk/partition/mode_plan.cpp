/*
 * Works out how many sectors each part of a layout gets and where it starts in the flat space,
 * using nothing but its arguments. PlanModeSizes fits the requested sizes into the space left
 * after the reserved area, and RegionsToFormat turns its result into positions. ExposedByNewLayout
 * then compares those positions with the former security partition. RegionToReformat finds a
 * single region of an existing layout, so its placement rules must match those of RegionsToFormat
 * or a reformat would hit the wrong sectors.
 */
#include "partition/mode_plan.h"

#include <algorithm>

#include "partition/layout_fields.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

// V × (size ÷ sum) in floating point, truncated; sum > V here, so the share fits.
std::uint32_t Share(std::uint32_t available, std::uint32_t size, std::uint64_t sum) {
    // With 1,000 sectors available, a size of 1,500 out of a sum of 2,000 gets 0.75 of them, 750.
    // Callers come here only when the sum exceeds the available space, so it is never zero.
    return static_cast<std::uint32_t>(static_cast<double>(available) *
                                      (static_cast<double>(size) / static_cast<double>(sum)));
}

}  // namespace

std::uint32_t LargestReserved(Generation generation) {
    constexpr std::uint32_t kOlderUnitsMax = 0xFFFF;
    if (generation == Generation::Newer) return UINT32_MAX;
    // The highest remainder is added because the division into units drops it: 65,535 x 1,024 +
    // 1,023 = 67,108,863 sectors still fit the 16-bit field.
    return kOlderUnitsMax * kSizeUnit + (kSizeUnit - 1);
}

std::optional<ModeSizes> PlanModeSizes(int mode, std::uint32_t v, const ModeSizes& req, Generation generation) {
    const bool older = generation == Generation::Older;
    ModeSizes s = req;
    switch (mode) {
    case WQX_MODE_PUBLIC_ONLY:
        return ModeSizes{v, 0, 0};
    case WQX_MODE_PUBLIC_SECURITY: {
        // Summed in 64 bits, since two large 32-bit requests could wrap around and seem to fit.
        const std::uint64_t sum = std::uint64_t{s.public_size} + s.security_size;
        // For example, 8,192 available sectors with 4,096 public and 12,288 security requested
        // give public a quarter, 2,048, and security the other 6,144.
        if (sum > v) s.public_size = RoundDown(Share(v, s.public_size, sum));
        s.security_size = v - s.public_size;
        // What this rounding cuts off belongs to no region, as mode 1 has no independent part to
        // take it.
        if (older) s.security_size = RoundDown(s.security_size);
        s.independent_size = 0;
        return s;
    }
    case WQX_MODE_CDROM_PUBLIC: {
        const std::uint64_t sum = std::uint64_t{s.public_size} + s.independent_size;
        if (sum > v) s.public_size = Share(v, s.public_size, sum);
        // Rounded even when the request fits; the CD-ROM part absorbs the difference.
        s.public_size = RoundDown(s.public_size);
        s.security_size = 0;
        s.independent_size = v - s.public_size;
        return s;
    }
    case WQX_MODE_PUBLIC_PUBLIC_SECURITY:
    case WQX_MODE_CDROM_PUBLIC_SECURITY: {
        const std::uint64_t sum = std::uint64_t{s.independent_size} + s.public_size + s.security_size;
        if (sum > v) {
            s.public_size = RoundDown(Share(v, s.public_size, sum));
            s.security_size = Share(v, s.security_size, sum);
        }
        if (older) s.security_size = RoundDown(s.security_size);
        // The independent request counts only towards the sum; its final size is the remainder,
        // including what rounding took from the others. Public and security together stay within
        // v, so this cannot wrap.
        s.independent_size = v - s.public_size - s.security_size;
        return s;
    }
    case WQX_MODE_CDROM_ONLY:
        return ModeSizes{0, 0, v};
    default:
        return std::nullopt;
    }
}

std::vector<Region> RegionsToFormat(int mode, const ModeSizes& s, std::uint32_t v, Generation generation) {
    const bool older = generation == Generation::Older;
    const std::uint32_t ind = s.independent_size, pub = s.public_size, sec = s.security_size;
    using K = RegionKind;
    std::vector<Region> regions;
    switch (mode) {
    case WQX_MODE_PUBLIC_ONLY:
        regions = {{0, v, K::Whole}};
        break;
    case WQX_MODE_PUBLIC_SECURITY:
        if (older)
            regions = {{0, sec, K::Security}, {sec, pub, K::Public}};
        else
            regions = {{0, pub, K::Public}, {pub, sec, K::Security}};
        break;
    case WQX_MODE_CDROM_PUBLIC:
        // The CD-ROM area is not listed, but it still occupies the first sectors and pushes public
        // back by its size.
        regions = {{ind, pub, K::Public}};
        break;
    case WQX_MODE_PUBLIC_PUBLIC_SECURITY:
    case WQX_MODE_CDROM_PUBLIC_SECURITY:
        // In mode 4 the independent size is the CD-ROM's, so it serves only as an offset for the
        // regions below.
        if (mode == WQX_MODE_PUBLIC_PUBLIC_SECURITY) regions.push_back({0, ind, K::Independent});
        if (older) {
            if (sec != 0) regions.push_back({ind, sec, K::Security});
            regions.push_back({ind + sec, pub, K::Public});
        } else {
            regions.push_back({ind, pub, K::Public});
            if (sec != 0) regions.push_back({ind + pub, sec, K::Security});
        }
        break;
    case WQX_MODE_CDROM_ONLY:
        regions = {{0, ind, K::Whole}};
        break;
    default:
        break;
    }
    return regions;
}

std::vector<Region> ExposedByNewLayout(const Region& former, const std::vector<Region>& new_regions,
                                       std::uint32_t available) {
    const std::uint64_t begin = former.start;
    // The end is cut to the available space. If the former partition starts beyond that, the end
    // falls before the beginning and no run is added.
    const std::uint64_t end = std::min<std::uint64_t>(begin + former.length, available);
    // An empty hidden range at the end makes the first run below cover everything and the second
    // nothing.
    std::uint64_t hidden_begin = end, hidden_end = end;  // the new security region, if any
    for (const Region& r : new_regions) {
        if (r.kind != RegionKind::Security || r.length == 0) continue;
        hidden_begin = r.start;
        hidden_end = std::uint64_t{r.start} + r.length;
    }
    std::vector<Region> runs;
    const auto add = [&](std::uint64_t from, std::uint64_t to) {
        if (from < to)
            runs.push_back(
                {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from), RegionKind::Security});
    };
    // A former partition at 1,000 to 5,000 with new security at 2,000 to 3,000 leaves two runs:
    // 1,000 sectors from 1,000 and 2,000 sectors from 3,000.
    add(begin, std::min(end, hidden_begin));
    add(std::max(begin, hidden_end), end);
    return runs;
}

std::optional<Region> RegionToReformat(int mode, int index, const ModeSizes& s, std::uint32_t v,
                                       Generation generation) {
    const bool older = generation == Generation::Older;
    const std::uint32_t ind = s.independent_size, pub = s.public_size, sec = s.security_size;
    // Newer controllers lay public before security in the flat space, older ones after.
    const Region public_part{older ? ind + sec : ind, pub, RegionKind::Public};
    // Mode 1 uses these formulas too and relies on an independent size of 0, which puts its first
    // region at sector 0.
    const Region security_part{older ? ind : ind + pub, sec, RegionKind::Security};
    std::optional<Region> region;
    switch (mode) {
    case WQX_MODE_PUBLIC_ONLY:
        // The single disk of mode 0 answers to the independent index, not the public one.
        if (index == WQX_REGION_INDEPENDENT) region = Region{0, v, RegionKind::Whole};
        break;
    case WQX_MODE_PUBLIC_SECURITY:
    case WQX_MODE_PUBLIC_PUBLIC_SECURITY:
    case WQX_MODE_CDROM_PUBLIC_SECURITY:
        if (index == WQX_REGION_PUBLIC) region = public_part;
        if (index == WQX_REGION_SECURITY) region = security_part;
        // Mode 4 yields none for this index, because its independent part is the CD-ROM unit.
        if (index == WQX_REGION_INDEPENDENT && mode == WQX_MODE_PUBLIC_PUBLIC_SECURITY)
            region = Region{0, ind, RegionKind::Independent};
        break;
    case WQX_MODE_CDROM_PUBLIC:
        if (index == WQX_REGION_PUBLIC) region = Region{ind, pub, RegionKind::Public};
        break;
    default:
        break;
    }
    // An empty region counts as absent, so callers never get a zero-length run to format.
    if (region && region->length == 0) return std::nullopt;
    return region;
}

}  // namespace wqx::partition
