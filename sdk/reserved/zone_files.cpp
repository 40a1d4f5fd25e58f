// The zone file table's file operations: the workers and blocking forms on a parameter
// block, the by-letter entry points and the record-level functions.
#include <algorithm>
#include <cstring>

#include "access/disk_frame.h"
#include "reserved/reserved_capacity.h"
#include "reserved/reserved_job.h"
#include "reserved/zone_store.h"
#include "wqx/codes.h"
#include "wqx/reserved.h"

namespace wqx::reserved::zone {

namespace {

using reserved::Job;
using reserved::Post;

constexpr std::uint32_t kExportDelayMs = 100;
// The top of the progress scale; it is posted when the work is over.
constexpr std::uint32_t kProgressSteps = 10;

// A worker sets the started flag and posts the end messages; a blocking form writes the job's size
// back to the block instead.
enum class Form { Worker, Blocking };

using reserved::Operation;

// The end every operation on a block shares: the worker's end message, the blocking
// form's size.
int Run(ThreadDataStruct* block, Form form, const Operation& op) {
    if (block == nullptr) return 0;
    const bool worker = form == Form::Worker;
    const reserved::BlockRun run = reserved::RunBlock(*block, op, worker);
    if (!run.result) return 0;
    const int result = *run.result;
    if (worker && op.success != 0) Post(run.job.window, result != 0 ? op.success : op.failure);
    if (!worker) block->Size = run.job.size;
    return result;
}

// Treats a missing reserved area and a failed load alike. List and GetZoneFileListSize must tell
// them apart and call LoadZone themselves.
std::optional<Zone> Loaded(DiskInfo& dinfo) {
    Zone zone;
    if (LoadZone(dinfo, zone) != LoadResult::Loaded) return std::nullopt;
    return zone;
}

// Where the new file goes, compacting once when only the gaps together hold it.
std::optional<Placement> MakeRoom(const DiskInfo& dinfo, Zone& zone, std::uint32_t size) {
    // Compact moves entries and updates zone.parsed, so the first placement is out of date after
    // it and has to be computed again.
    Placement place = PlaceFile(zone.parsed, zone.header, size);
    if (place.fits) return place;
    if (!place.compaction_helps || !Compact(dinfo, zone)) return std::nullopt;
    place = PlaceFile(zone.parsed, zone.header, size);
    return place.fits ? std::optional(place) : std::nullopt;
}

int AddBody(DiskInfo& dinfo, Job& job) {
    if (job.name.size() > kMaxNameLength) return 0;
    reserved::HostFile file = reserved::HostFile::ForReading(job.host_path);
    // No size also covers a host file that could not be opened, so there is no separate test for
    // that.
    const std::optional<std::uint32_t> size = file.size();
    if (!size) return 0;
    job.size = *size;
    std::optional<Zone> zone = Loaded(dinfo);
    // A name already in the table is refused, not replaced.
    if (!zone || FindEntry(zone->parsed, job.name) != nullptr) return 0;
    // A trial insertion with 0 for the first sector, which is not known yet; its result is
    // dropped. It lets a full table end the call before compaction or data writes touch the
    // device.
    const Bytes entry = BuildEntry(job.name, *size, 0);
    if (!InsertEntry(zone->table, zone->parsed, zone->parsed.end_marker, entry)) return 0;  // the table is full
    const std::optional<Placement> place = MakeRoom(dinfo, *zone, *size);
    if (!place) return 0;
    // The data first: a failure before the entry is written leaves no entry behind.
    if (!WriteRunFromFile(dinfo, file, *size, place->first, job.window)) return 0;
    // The real insertion, now with the run's first sector. The placement belongs to the table as
    // it stands after any compaction.
    std::optional<Bytes> table =
        InsertEntry(zone->table, zone->parsed, place->insert_at, BuildEntry(job.name, *size, place->first));
    if (!table) return 0;
    zone->table = std::move(*table);
    return WriteTable(dinfo, *zone) ? 1 : 0;
}

int DeleteBody(DiskInfo& dinfo, Job& job) {
    std::optional<Zone> zone = Loaded(dinfo);
    if (!zone) return 0;
    const Entry* match = nullptr;
    for (std::size_t i = 0; i < zone->parsed.entries.size(); ++i) {
        if (i < kProgressSteps) Post(job.window, WM_TASK_PROGRESS, i + 1);
        if (zone->parsed.entries[i].name == job.name) match = &zone->parsed.entries[i];
    }
    if (match == nullptr) return 0;
    std::optional<Bytes> table = RemoveEntry(zone->table, zone->parsed, *match, zone->header);
    if (!table) return 0;
    zone->table = std::move(*table);
    return WriteTable(dinfo, *zone) ? 1 : 0;
}

// Posts the result itself because it has to go out before the final progress position. That is why
// kDeleteWorker names no end messages: Run would post a second result. Position 10 follows a
// failure too.
int DeleteWorkerBody(DiskInfo& dinfo, Job& job) {
    const int result = DeleteBody(dinfo, job);
    Post(job.window, result != 0 ? WM_HIDDEN_DELETE_SUCCESS : WM_HIDDEN_DELETE_FAIL);
    Post(job.window, WM_TASK_PROGRESS, kProgressSteps);
    return result;
}

int ExportBody(DiskInfo& dinfo, Job& job) {
    std::optional<Zone> zone = Loaded(dinfo);
    if (!zone) return 0;
    const Entry* entry = FindEntry(zone->parsed, job.name);
    if (entry == nullptr) return 0;
    // Opened only after the entry was found, since opening truncates: asking for an unknown name
    // leaves an existing host file alone.
    reserved::HostFile file = reserved::HostFile::ForWriting(job.host_path);
    if (!file.is_open()) return 0;
    // The run is whole sectors but the file ends at its byte size. An entry of 70,000 bytes on 137
    // sectors writes 65,536 bytes from piece 0 and 4,464 of the 4,608 in piece 1.
    std::uint32_t remaining = entry->size;
    // With `last` one below `first` this is 0, but ReadRun then returns without calling the lambda
    // that divides by it.
    const std::uint32_t pieces = PieceCount(entry->last - entry->first + 1);
    const bool read = ReadRun(dinfo, entry->first, entry->last, [&](std::uint32_t k, std::span<const std::uint8_t> p) {
        const std::size_t n = std::min<std::size_t>(remaining, p.size());
        remaining -= static_cast<std::uint32_t>(n);
        // Two pieces post 0 and 5; the closing 10 is posted after the loop, whatever the outcome.
        Post(job.window, WM_TASK_PROGRESS, k * kProgressSteps / pieces);
        return file.write(p.first(n));
    });
    // Closed by hand because buffered data may fail to reach the file only at this point, and the
    // destructor would drop that result.
    const bool closed = file.close();
    Post(job.window, WM_TASK_PROGRESS, kProgressSteps);
    return read && closed ? 1 : 0;
}

// Copies into the caller's buffer: `bytes` of each piece at 65,536 * k.
int ReadIntoBuffer(DiskInfo& dinfo, std::uint32_t first, std::uint32_t last, std::uint8_t* out, std::uint64_t limit) {
    // Counts down over all pieces, so the last one may be copied in part: a limit of 1,000 on two
    // sectors copies 1,000 of the 1,024 bytes read.
    std::uint64_t remaining = limit;
    return ReadRun(dinfo, first, last,
                   [&](std::uint32_t k, std::span<const std::uint8_t> p) {
                       const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, p.size()));
                       std::memcpy(out + std::size_t{k} * kPieceSectors * kSector, p.data(), n);
                       remaining -= n;
                       host::current().messages().pump();
                       return true;
                   })
               ? 1
               : 0;
}

int ReadBody(DiskInfo& dinfo, Job& job) {
    std::optional<Zone> zone = Loaded(dinfo);
    if (!zone || job.buffer == nullptr) return 0;
    const Entry* entry = FindEntry(zone->parsed, job.name);
    if (entry == nullptr) return 0;
    // The job's size is in bytes here, the room in the caller's buffer; in ReadSectorsBody it
    // counts sectors.
    const std::uint32_t limit = std::min(entry->size, job.size);
    // Nothing to copy is a success. It must leave here, since limit - 1 below would wrap.
    if (limit == 0) return 1;
    // Reads no more sectors than the limit needs: 512 bytes end on the first sector, 513 on the
    // second.
    const std::uint32_t last = entry->first + (limit - 1) / kSector;
    return ReadIntoBuffer(dinfo, entry->first, last, static_cast<std::uint8_t*>(job.buffer), limit);
}

int ReadSectorsBody(DiskInfo& dinfo, Job& job) {
    std::optional<Zone> zone = Loaded(dinfo);
    if (!zone || job.buffer == nullptr) return 0;
    const Entry* entry = FindEntry(zone->parsed, job.name);
    if (entry == nullptr) return 0;
    // In 64 bits, because a large offset could wrap a 32-bit sum back into the file's run.
    const std::uint64_t from = std::uint64_t{entry->first} + job.offset;
    // An empty request, or one that starts past the file's end, succeeds and leaves the buffer
    // untouched.
    if (job.size == 0 || from > entry->last) return 1;
    // Cut at the file's last sector: for a run of 100 to 109, offset 8 and size 5 give from = 108
    // and to = 109, not 112, so 1,024 bytes are copied.
    const auto to = static_cast<std::uint32_t>(std::min<std::uint64_t>(from + job.size - 1, entry->last));
    // Whole sectors, so the bytes behind the file's end in its last sector are copied as well.
    const std::uint64_t bytes = (std::uint64_t{to} - from + 1) * kSector;
    return ReadIntoBuffer(dinfo, static_cast<std::uint32_t>(from), to, static_cast<std::uint8_t*>(job.buffer), bytes);
}

constexpr Operation kAdd{AddBody, WM_HIDDEN_WRITE_SUCCESS, WM_HIDDEN_WRITE_FAIL, 0};
constexpr Operation kExport{ExportBody, WM_HIDDEN_READ_SUCCESS, WM_HIDDEN_READ_FAIL, kExportDelayMs};
constexpr Operation kDelete{DeleteBody, 0, 0, 0};
constexpr Operation kDeleteWorker{DeleteWorkerBody, 0, 0, 0};
constexpr Operation kRead{ReadBody, 0, 0, 0};
constexpr Operation kReadSectors{ReadSectorsBody, 0, 0, 0};

// 0 is kept for failure, so both a device without a reserved area and a zone with no names to list
// return 1.
int List(DiskInfo& dinfo, char* destination, std::uint32_t capacity) {
    Zone zone;
    switch (LoadZone(dinfo, zone)) {
    case LoadResult::NoReservedArea:
        return 1;
    case LoadResult::Failed:
        return 0;
    case LoadResult::Loaded:
        break;
    }
    const std::size_t n = ListNames(zone.parsed, capacity, destination);
    return n == 0 ? 1 : static_cast<int>(n);
}

// A failed load, an unknown name and an empty file all give 0.
std::uint32_t SizeOf(DiskInfo& dinfo, std::string_view name) {
    const std::optional<Zone> zone = Loaded(dinfo);
    const Entry* entry = zone ? FindEntry(zone->parsed, name) : nullptr;
    return entry != nullptr ? entry->size : 0;
}

int Entries(DiskInfo& dinfo, std::uint8_t* list, std::uint32_t capacity) {
    const std::optional<Zone> zone = Loaded(dinfo);
    return zone ? reserved::WriteFileEntries(zone->parsed.entries, list, capacity) : -1;
}

// The length is taken as given and no terminating zero is looked for. A null name becomes an empty
// one.
std::string_view NameOf(const char* name, std::uint32_t length) {
    return name != nullptr ? std::string_view(name, length) : std::string_view();
}

}  // namespace

}  // namespace wqx::reserved::zone

extern "C" {

using namespace wqx::reserved::zone;

int InitReservedZone(DiskInfo* record, uint32_t tail) { return record != nullptr ? InitZone(*record, tail) : 0; }

int ListZoneFileEntries(DiskInfo* record, uint8_t* list, uint32_t capacity) {
    return record != nullptr ? Entries(*record, list, capacity) : -1;
}

int ListZoneFiles(DiskInfo* record, char* destination, uint32_t capacity) {
    return record != nullptr ? List(*record, destination, capacity) : 0;
}

uint32_t GetZoneFileSize(DiskInfo* record, const char* name, uint32_t name_length) {
    return record != nullptr ? SizeOf(*record, NameOf(name, name_length)) : 0;
}

// Works on table bytes in memory and needs no device. The caller's `entry` must have room for the
// whole entry found.
int FindZoneEntry(const uint8_t* table, uint32_t table_length, const char* name, uint32_t name_length, uint8_t* entry) {
    if (table == nullptr || entry == nullptr) return 0;
    const std::span<const std::uint8_t> bytes(table, table_length);
    const std::optional<Table> parsed = WalkTable(bytes);
    const Entry* found = parsed ? FindEntry(*parsed, NameOf(name, name_length)) : nullptr;
    if (found == nullptr) return 0;
    std::memcpy(entry, table + found->offset, found->length);
    return 1;
}

int BuildZoneEntry(uint8_t* entry, const char* name, uint32_t name_length, uint32_t size, uint32_t first) {
    if (entry == nullptr) return 0;
    const Bytes built = BuildEntry(NameOf(name, name_length), size, first);
    // An empty result means no entry could be built; the caller's buffer is then left as it was.
    if (built.empty()) return 0;
    std::memcpy(entry, built.data(), built.size());
    return 1;
}

int MoveHiddenSectors(DiskInfo* record, uint32_t first, uint32_t last, uint32_t destination) {
    // Only moves towards lower sectors are taken: MoveRun copies in ascending order, and a higher
    // destination would overwrite sectors not yet read.
    if (record == nullptr || last < first || destination > first) return 0;
    return MoveRun(*record, first, last, destination) ? 1 : 0;
}

int CompactZoneTable(DiskInfo* record, uint8_t* table, uint32_t first_table, uint32_t last_table, uint32_t first_data,
                     uint32_t last_data) {
    if (record == nullptr || table == nullptr || last_table < first_table) return 0;
    Zone zone;
    zone.header = Header{0, first_table, last_table, first_data, last_data, 0};
    // The caller's table must hold every sector from first_table to last_table; the same number of
    // bytes is copied back below.
    zone.table.assign(table, table + std::size_t{zone.header.table_sectors()} * kSector);
    std::optional<Table> parsed = ParseTable(zone.table, zone.header);
    if (!parsed) return 0;
    zone.parsed = std::move(*parsed);
    const bool ok = Compact(*record, zone);
    // Copied back after a failure too, because the moves completed before it stand on the device
    // and this table describes them.
    std::memcpy(table, zone.table.data(), zone.table.size());
    return ok ? 1 : 0;
}

int WriteFileToHidden(DiskInfo* record, const char* host_path, uint32_t size, uint32_t first, WQX_HWND window) {
    if (record == nullptr || host_path == nullptr) return 0;
    wqx::reserved::HostFile file = wqx::reserved::HostFile::ForReading(host_path);
    // The open test matters here: reads from a closed file give 0 bytes, and WriteRunFromFile
    // would fill the run with zeros.
    return file.is_open() && WriteRunFromFile(*record, file, size, first, window) ? 1 : 0;
}

int GetZoneFileList(char* destination, uint32_t capacity, char letter) {
    wqx::access::DiskFrame frame(letter);
    return frame.opened() ? List(frame.record(), destination, capacity) : 0;
}

int GetZoneFileListSize(char letter) {
    wqx::access::DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    Zone zone;
    const LoadResult loaded = LoadZone(frame.record(), zone);
    if (loaded == LoadResult::Failed) return 0;
    // For a table that starts at sector 1, table_last * 512 is its size in bytes. Without a
    // reserved area the standard table's end is used, and List returns 1.
    const std::uint32_t budget = (loaded == LoadResult::Loaded ? zone.header.table_last : kTableLast) * kSector;
    return List(frame.record(), nullptr, budget);
}

uint32_t QueryZoneFileSize(const char* name, uint32_t name_length, char letter) {
    wqx::access::DiskFrame frame(letter);
    return frame.opened() ? SizeOf(frame.record(), NameOf(name, name_length)) : 0;
}

int ReadZoneFileData(void* buffer, uint32_t sector_offset, uint32_t sector_count, const char* name, char letter) {
    // A block on the stack is enough, since the blocking form is done with it on return. A name
    // too long for the field arrives empty.
    ThreadDataStruct block = wqx::reserved::MakeBlock(name, nullptr, letter, WQX_NO_WINDOW);
    block.Buffer = buffer;
    block.Size = sector_count;
    block.Offset = sector_offset;
    return ReadZoneFileSectors(&block);
}

int ReadZoneFileDataEx(void* buffer, uint32_t sector_offset, uint32_t sector_count, const char* name, char letter,
                       uint32_t /*ignored*/) {
    return ReadZoneFileData(buffer, sector_offset, sector_count, name, letter);
}

// The forms named Thread start no thread themselves: they run on the calling one and have the
// signature LaunchWorker takes.
int AddZoneFileThread(ThreadDataStruct* block) { return Run(block, Form::Worker, kAdd); }
int AddZoneFile(ThreadDataStruct* block) { return Run(block, Form::Blocking, kAdd); }
int ExportZoneFileThread(ThreadDataStruct* block) { return Run(block, Form::Worker, kExport); }
int ExportZoneFile(ThreadDataStruct* block) { return Run(block, Form::Blocking, kExport); }
int DeleteZoneFileThread(ThreadDataStruct* block) { return Run(block, Form::Worker, kDeleteWorker); }
int DeleteZoneFile(ThreadDataStruct* block) { return Run(block, Form::Blocking, kDelete); }
int ReadZoneFile(ThreadDataStruct* block) { return Run(block, Form::Blocking, kRead); }
int ReadZoneFileSectors(ThreadDataStruct* block) { return Run(block, Form::Blocking, kReadSectors); }

}  // extern "C"
