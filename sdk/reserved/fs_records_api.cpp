// The hidden file system's functions below the file operations, as C entry points: run
// lists as linked nodes, unit chains, records and counted numbers. Each converts to the
// library's own run lists and checks what the caller gives (parameters against the
// reserved area, units against the data area) before a sector is sent.
#include <algorithm>
#include <cstring>
#include <optional>

#include "reserved/fs_device.h"
#include "reserved/fs_files.h"
#include "reserved/hidden_sectors.h"
#include "reserved/reserved_capacity.h"
#include "reserved/reserved_job.h"
#include "wqx/reserved.h"

namespace wqx::reserved::fs {

namespace {

// The geometry of parameters that describe regions inside the record's reserved area.
std::optional<Geometry> Checked(DiskInfo* record, const FSParameters* p) {
    if (record == nullptr || p == nullptr || !ParametersFit(*p, ReservedCapacity(*record))) return std::nullopt;
    return Geometry(*p);
}

bool IsEmpty(const FSRun* list) { return list == nullptr || list->StartUnit < 0; }

Runs FromList(const FSRun* list) {
    Runs runs;
    if (IsEmpty(list)) return runs;
    for (const FSRun* n = list; n != nullptr; n = n->Next) {
        UnitRun r{static_cast<std::uint32_t>(n->StartUnit), n->UnitCount};
        r.dirty = n->Dirty != 0;
        r.begin = n->StartOffset;
        r.end = std::size_t{n->EndOffset} + 1;
        runs.push_back(r);
    }
    return runs;
}

// The list holds `runs` afterwards; nodes past the first are the library's.
void ToList(const Runs& runs, FSRun* list) {
    FSFreeRuns(list);
    FSRun* node = list;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i != 0) node = node->Next = new FSRun{};
        node->StartUnit = static_cast<std::int32_t>(runs[i].start);
        node->UnitCount = runs[i].count;
        node->Dirty = runs[i].dirty ? 1 : 0;
        node->StartOffset = static_cast<std::uint32_t>(runs[i].begin);
        node->EndOffset = static_cast<std::uint32_t>(runs[i].end != 0 ? runs[i].end - 1 : 0);
        node->Next = nullptr;
    }
}

bool InsideDataArea(const Runs& runs, const Geometry& g) {
    return std::all_of(runs.begin(), runs.end(),
                       [&](const UnitRun& r) { return r.count != 0 && std::uint64_t{r.start} + r.count <= g.units(); });
}

// The directory's runs read one after the other into `buffer`, each told where its bytes
// lie and made clean.
bool ReadDirectoryRuns(const DiskInfo& dinfo, const Geometry& g, Runs& runs, std::uint8_t* buffer) {
    Directory laid{runs, {}, {}};
    laid.lay_out(g.unit_bytes());
    runs = laid.runs;
    for (UnitRun& r : runs) {
        r.dirty = false;
        if (ReadHiddenSectors(dinfo, g.unit_sector(r.start), buffer + r.begin, r.count * g.params.FileSaveUnit) == 0)
            return false;
    }
    return true;
}

std::size_t BufferBytes(const Runs& runs) {
    std::size_t end = 0;
    for (const UnitRun& r : runs) end = std::max(end, r.end);
    return end;
}

// The chain's units hold `bytes`.
bool Holds(const Runs& runs, const Geometry& g, std::uint64_t bytes) {
    return std::uint64_t{UnitCount(runs)} * g.unit_bytes() >= bytes;
}

}  // namespace

}  // namespace wqx::reserved::fs

extern "C" {

namespace fs = wqx::reserved::fs;

void FSFreeRuns(FSRun* runs) {
    if (runs == nullptr) return;
    for (FSRun* n = runs->Next; n != nullptr;) {
        FSRun* next = n->Next;
        delete n;
        n = next;
    }
    *runs = FSRun{-1, 0, 0, 0, 0, nullptr};
}

uint32_t FSRunSectors(const FSRun* runs, uint32_t unit_sectors) {
    return fs::RunSectors(fs::FromList(runs), unit_sectors);
}

uint32_t FSCountBytes(uint32_t value) { return static_cast<uint32_t>(fs::CountBytes(value)); }

void FSPutCountedValue(uint8_t* header, uint32_t value, uint32_t offset) {
    if (header == nullptr || std::uint64_t{offset} + 1 + fs::CountBytes(value) > fs::kSector) return;
    fs::PutCountedValue(std::span(header, fs::kSector), value, offset);
}

uint32_t FSGetCountedValue(const uint8_t* header, uint32_t offset) {
    return header != nullptr ? fs::GetCountedValue(std::span(header, fs::kSector), offset).value_or(0) : 0;
}

uint32_t FSRecordSize(uint32_t name_length) { return static_cast<uint32_t>(fs::RecordSize(name_length)); }

uint32_t FSBuildRecord(uint8_t* record, uint32_t size, const char* name, uint32_t first_unit, int kind) {
    if (record == nullptr || name == nullptr) return 0;
    const fs::Bytes bytes = fs::BuildRecord(size, name, first_unit, kind);
    std::copy(bytes.begin(), bytes.end(), record);
    return static_cast<uint32_t>(bytes.size());
}

int FSReadChain(DiskInfo* record, uint32_t first, FSRun* runs, const FSParameters* parameters) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    if (!g || runs == nullptr) return 0;
    fs::LinkTable table(*g);
    fs::Runs chain;
    const bool ok = table.load(*record) && fs::ReadChain(table, *g, first, chain);
    fs::ToList(chain, runs);
    return ok ? 1 : 0;
}

int FSAllocUnits(DiskInfo* record, uint32_t bytes, FSRun* runs, const FSParameters* parameters, int append,
                 int32_t* skip, int from_data_start) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    if (!g || runs == nullptr) return 0;
    fs::LinkTable table(*g);
    if (!table.load(*record)) return 0;
    fs::Runs list = append != 0 ? fs::FromList(runs) : fs::Runs{};
    std::vector<std::uint32_t> taken = fs::UnitsOf(list);
    const bool skipping = skip != nullptr && *skip != -1;
    if (skipping) taken.push_back(static_cast<std::uint32_t>(*skip));
    fs::Runs found;
    const bool ok = fs::AllocUnits(table, *g, g->units_for(bytes), found, taken, from_data_start != 0);
    for (const std::uint32_t u : fs::UnitsOf(found)) fs::AddUnit(list, u);
    if (skipping && !found.empty()) *skip = static_cast<int32_t>(found.back().start + found.back().count - 1);
    fs::ToList(list, runs);
    return ok ? 1 : 0;
}

int FSWriteChain(DiskInfo* record, const FSRun* runs, const FSParameters* parameters, int free_units) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    const fs::Runs list = fs::FromList(runs);
    if (!g || list.empty() || !fs::InsideDataArea(list, *g)) return 0;
    fs::LinkTable table(*g);
    if (!table.load(*record)) return 0;
    table.link(list, free_units != 0);
    return table.flush(*record) ? 1 : 0;
}

int FSClearUnit(DiskInfo* record, uint32_t unit, const FSParameters* parameters) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    return g && unit < g->units() && fs::ClearUnit(*record, *g, unit) ? 1 : 0;
}

int FSWriteRecord(DiskInfo* record, uint32_t sector, uint32_t offset, const uint8_t* bytes, uint32_t size) {
    if (record == nullptr || bytes == nullptr || offset >= fs::kSector || size > fs::kSector) return 0;
    const std::uint32_t sectors = offset + size > fs::kSector ? 2 : 1;
    if (!wqx::reserved::InsideReservedArea(*record, sector, sectors)) return 0;
    fs::Bytes buffer(std::size_t{sectors} * fs::kSector);
    if (wqx::reserved::ReadHiddenSectors(*record, sector, buffer.data(), sectors) == 0) return 0;
    std::memcpy(buffer.data() + offset, bytes, size);
    return wqx::reserved::WriteHiddenSectors(*record, sector, buffer.data(), sectors);
}

int FSReadFileToMemory(DiskInfo* record, void* destination, uint32_t offset, uint32_t count, const FSRun* runs,
                       const FSParameters* parameters) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    const fs::Runs list = fs::FromList(runs);
    if (!g || !fs::InsideDataArea(list, *g) || (destination == nullptr && count != 0)) return 0;
    // A range past the end of the chain ends with what the chain holds.
    const std::uint64_t held = std::uint64_t{fs::UnitCount(list)} * g->unit_bytes();
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{offset} + count, held);
    return fs::ReadChainRange(*record, *g, list, static_cast<std::uint8_t*>(destination), offset, end) ? 1 : 0;
}

int32_t FSFindRecord(DiskInfo* record, const char* name, FSRun* runs, const FSParameters* parameters,
                     uint8_t* directory, uint32_t* offset, uint32_t* size) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    fs::Runs list = fs::FromList(runs);
    if (!g || name == nullptr || directory == nullptr || list.empty() || !fs::InsideDataArea(list, *g)) return -1;
    const bool read = fs::ReadDirectoryRuns(*record, *g, list, directory);
    fs::ToList(list, runs);
    if (!read) return -1;
    const auto records = fs::ParseDirectory(std::span(directory, fs::BufferBytes(list)), g->params.LinkWidth);
    const fs::Record* found = records ? fs::FindRecord(*records, name) : nullptr;
    if (found == nullptr) return -1;
    if (offset != nullptr) *offset = static_cast<uint32_t>(found->offset);
    if (size != nullptr) *size = found->size;
    return static_cast<int32_t>(found->first_unit);
}

int FSFindRecordSpace(DiskInfo* record, uint32_t need, const FSParameters* parameters, uint32_t* state,
                      uint32_t* sector, uint32_t* offset, FSRun* runs, int chain_given) {
    constexpr uint32_t kUnreadable = 255;
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    if (!g || state == nullptr || sector == nullptr || offset == nullptr || runs == nullptr) return 1;
    fs::Runs list = fs::FromList(runs);
    if (chain_given == 0) {
        fs::LinkTable table(*g);
        if (!table.load(*record) || !fs::ReadChain(table, *g, 0, list)) list.clear();
    }
    fs::Bytes dir(std::size_t{fs::UnitCount(list)} * g->unit_bytes());
    const bool read =
        !list.empty() && fs::InsideDataArea(list, *g) && fs::ReadDirectoryRuns(*record, *g, list, dir.data());
    fs::ToList(list, runs);
    const auto records = read ? fs::ParseDirectory(dir, g->params.LinkWidth) : std::nullopt;
    if (!records) {
        *state = kUnreadable;
        return 1;
    }
    if (const auto at = fs::FindFreeStretch(dir, *records, list, need)) {
        const auto run = std::find_if(list.begin(), list.end(), [&](const fs::UnitRun& r) { return *at < r.end; });
        const std::size_t within = *at - run->begin;
        *sector = g->unit_sector(run->start) + static_cast<uint32_t>(within / fs::kSector);
        *offset = static_cast<uint32_t>(within % fs::kSector);
        return 0;
    }
    std::size_t taken = 0;
    for (const fs::Record& r : *records) taken += r.bytes;
    *state = dir.size() - std::min(taken, dir.size()) >= need ? 1 : 0;
    return 1;
}

int FSClearRecord(FSRun* runs, uint8_t* directory, uint32_t offset) {
    fs::Directory dir{fs::FromList(runs), {}, {}};
    const std::size_t total = fs::BufferBytes(dir.runs);
    if (directory == nullptr || std::size_t{offset} + fs::kSlot > total) return 0;
    if (directory[offset] != fs::kRecordStart && directory[offset] != fs::kOtherRecordStart) return 0;
    const std::size_t bytes = fs::RecordSize(std::size_t{directory[offset + 1]} << 8 | directory[offset + 2]);
    if (offset + bytes > total) return 0;
    dir.bytes.assign(directory, directory + total);
    dir.put(offset, {}, bytes);
    std::copy(dir.bytes.begin(), dir.bytes.end(), directory);
    fs::ToList(dir.runs, runs);
    return 1;
}

int FSWriteDirtyRuns(DiskInfo* record, FSRun* runs, const FSParameters* parameters, const uint8_t* directory) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    fs::Directory dir{fs::FromList(runs), {}, {}};
    if (!g || directory == nullptr || !fs::InsideDataArea(dir.runs, *g)) return 0;
    dir.bytes.assign(directory, directory + fs::BufferBytes(dir.runs));
    const bool ok = fs::WriteDirtyRuns(*record, *g, dir);
    fs::ToList(dir.runs, runs);
    return ok ? 1 : 0;
}

int FSWriteFileData(DiskInfo* record, const FSRun* runs, const FSParameters* parameters, const char* host_path,
                    WQX_HWND window) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    const fs::Runs list = fs::FromList(runs);
    if (!g || host_path == nullptr || list.empty() || !fs::InsideDataArea(list, *g)) return 0;
    wqx::reserved::HostFile file = wqx::reserved::HostFile::ForReading(host_path);
    const std::optional<std::uint32_t> size = file.size();
    if (!size || !fs::Holds(list, *g, *size)) return 0;
    return fs::WriteFileData(*record, *g, list, file, *size, window) ? 1 : 0;
}

int FSReadFileToHost(DiskInfo* record, const char* host_path, uint32_t size, const FSRun* runs,
                     const FSParameters* parameters, WQX_HWND window) {
    const std::optional<fs::Geometry> g = fs::Checked(record, parameters);
    const fs::Runs list = fs::FromList(runs);
    if (!g || host_path == nullptr || !fs::InsideDataArea(list, *g) || !fs::Holds(list, *g, size)) return 0;
    wqx::reserved::HostFile out = wqx::reserved::HostFile::ForWriting(host_path);
    if (!out.is_open()) return 0;
    return fs::ReadChainToHost(*record, *g, list, out, size, window) ? 1 : 0;
}

int FSDeleteFile(ThreadDataStruct* block, DiskInfo* record) {
    if (block == nullptr || record == nullptr) return 0;
    wqx::reserved::Job job = wqx::reserved::CopyJob(*block);
    return fs::RemoveFile(*record, job);
}

int FSCopyDataStruct(ThreadDataStruct* source, ThreadDataStruct* copy) {
    if (source == nullptr || copy == nullptr) return 0;
    *copy = *source;
    copy->Started = 0;
    wqx::reserved::MarkStarted(*source);
    return 1;
}

void FSFreeDataStruct(ThreadDataStruct* copy) {
    if (copy != nullptr) *copy = ThreadDataStruct{};
}

}  // extern "C"
