// The hidden file system's file operations: write, read into a host file or memory,
// delete, list and size, as workers, blocking bodies and by-letter entry points.
//
// A write never leaves a record for data that is not there: the file's units are
// written first, then linked, then its record is written; an existing file of the same
// name is replaced in the same directory write, and its units are freed last. Only when
// the new file fits solely in the old one's units is the old file deleted first.
#include <algorithm>
#include <cstring>

#include "access/disk_frame.h"
#include "reserved/fs_device.h"
#include "reserved/fs_files.h"
#include "reserved/hidden_sectors.h"
#include "reserved/host_file.h"
#include "reserved/reserved_capacity.h"
#include "reserved/reserved_job.h"
#include "wqx/codes.h"
#include "wqx/reserved.h"

namespace wqx::reserved::fs {

namespace {

using reserved::Job;
using reserved::Post;

constexpr std::uint32_t kHandOverMs = 150;
// A write's progress runs from 0 towards 8 for the data, then 9 once the links are flushed and 10
// once the record is written. A read to a host file uses the scale up to 10 for its data.
constexpr std::uint32_t kDataProgress = 8;
constexpr std::uint32_t kChainProgress = 9;
constexpr std::uint32_t kDoneProgress = 10;

// What every operation reads first: the hidden file system's header, link table and
// directory, loaded from the reserved area (no OS mount is involved).
struct LoadedFs {
    explicit LoadedFs(const FSParameters& p) : g(p), links(g) {}
    Geometry g;
    LinkTable links;
    Directory dir;
};

std::optional<LoadedFs> LoadFs(DiskInfo& dinfo) {
    const std::optional<FSParameters> p = GetParameters(dinfo);
    if (!p || p->PhySize == 0) return std::nullopt;
    LoadedFs m(*p);
    if (!m.links.load(dinfo) || !ReadDirectory(dinfo, m.g, m.links, m.dir)) return std::nullopt;
    return m;
}

// The scale the progress formulas work on: bytes, or sectors once the file is larger.
std::uint32_t Scaled(std::uint32_t bytes, std::uint32_t size) { return size > kSector ? bytes / kSector : bytes; }

// `scale` is the value for a finished file. For 1,000,000 bytes with 500,000 remaining and scale
// 8, the sectors are 1953 and 976, so 977 * 8 / 1953 gives 4. The product is made in 64 bits so
// that it cannot wrap, and an empty file counts as finished.
std::uint32_t ProgressOf(std::uint32_t size, std::uint32_t remaining, std::uint32_t scale) {
    const std::uint32_t whole = Scaled(size, size);
    if (whole == 0) return scale;
    return static_cast<std::uint32_t>(std::uint64_t{whole - Scaled(remaining, size)} * scale / whole);
}

// Each piece of up to 128 sectors of the runs, with its sector and its place in the file.
template <class Visit>
bool ForEachPiece(const Geometry& g, const Runs& runs, Visit visit) {
    std::uint64_t position = 0;
    for (const UnitRun& r : runs) {
        const std::uint32_t sectors = r.count * g.params.FileSaveUnit;
        for (std::uint32_t k = 0; k < PieceCount(sectors); ++k) {
            const SectorPiece p = PieceAt(g.unit_sector(r.start), sectors, k);
            if (!visit(static_cast<std::uint32_t>(p.lba), p.count, position)) return false;
            position += std::uint64_t{p.count} * kSector;
        }
    }
    return true;
}

}  // namespace

bool WriteFileData(const DiskInfo& dinfo, const Geometry& g, const Runs& runs, reserved::HostFile& file,
                   std::uint32_t size, host::Window window) {
    Bytes buffer(std::size_t{kPieceSectors} * kSector);
    std::uint32_t remaining = size;
    bool ok = true;
    ForEachPiece(g, runs, [&](std::uint32_t lba, std::uint16_t count, std::uint64_t) {
        const std::size_t bytes = std::size_t{count} * kSector;
        remaining -= static_cast<std::uint32_t>(file.read_piece(std::span(buffer).first(bytes), remaining));
        if (WriteHiddenSectors(dinfo, lba, buffer.data(), count) == 0) return ok = false;
        if (remaining == 0) return false;
        Post(window, WM_TASK_PROGRESS, ProgressOf(size, remaining, kDataProgress));
        return true;
    });
    return ok && remaining == 0;
}

namespace {

// Whether a unit of `chain` (the chain of `record`) belongs to the directory or to the
// chain of another record: a damaged store, where freeing the chain would free the
// directory or another file's data.
bool SharesUnits(const LoadedFs& m, const Record& record, const Runs& chain) {
    std::vector<bool> owned(m.g.units(), false);
    auto mark = [&](const Runs& runs) {
        for (const std::uint32_t u : UnitsOf(runs))
            if (u < owned.size()) owned[u] = true;
    };
    mark(m.dir.runs);
    for (const Record& other : m.dir.records) {
        if (other.offset == record.offset) continue;
        Runs runs;
        ReadChain(m.links, m.g, other.first_unit, runs);  // a broken chain still owns what it reached
        mark(runs);
    }
    const std::vector<std::uint32_t> units = UnitsOf(chain);
    return std::any_of(units.begin(), units.end(), [&](std::uint32_t u) { return u < owned.size() && owned[u]; });
}

// The record's chain, when it is the record's alone.
bool OwnChain(const LoadedFs& m, const Record& record, Runs& chain) {
    return ReadChain(m.links, m.g, record.first_unit, chain) && !SharesUnits(m, record, chain);
}

// Clears the record and frees its chain: the directory first, so that no record ever
// names freed units.
bool DeleteRecord(const DiskInfo& dinfo, LoadedFs& m, const Record& record) {
    Runs chain;
    if (!OwnChain(m, record, chain)) return false;
    m.dir.put(record.offset, {}, record.bytes);
    if (!WriteDirtyRuns(dinfo, m.g, m.dir)) return false;
    m.links.link(chain, true);
    m.links.flush(dinfo);  // a failure leaves units no record names: lost space, not data
    return true;
}

// Where the new record goes: a free stretch, or one more directory unit.
struct RecordPlace {
    std::size_t offset = 0;
    std::optional<std::uint32_t> new_unit;
};

std::optional<RecordPlace> PlaceRecord(LoadedFs& m, std::size_t need, const std::vector<std::uint32_t>& taken) {
    if (auto at = FindFreeStretch(m.dir.bytes, m.dir.records, m.dir.runs, need)) return RecordPlace{*at, {}};
    Runs extra;
    if (!AllocUnits(m.links, m.g, 1, extra, taken, false)) return std::nullopt;
    const std::size_t at = m.dir.bytes.size();
    AddUnit(m.dir.runs, extra.front().start);
    m.dir.lay_out(m.g.unit_bytes());
    return RecordPlace{at, extra.front().start};
}

struct WritePlan {
    RecordPlace record;
    Runs file;
};

std::optional<WritePlan> PlanWrite(LoadedFs& m, const Job& job, std::uint32_t size,
                                   const std::vector<std::uint32_t>& taken) {
    const Directory before = m.dir;
    std::optional<RecordPlace> place = PlaceRecord(m, RecordSize(job.name.size()), taken);
    if (!place) return std::nullopt;
    std::vector<std::uint32_t> busy = taken;
    if (place->new_unit) busy.push_back(*place->new_unit);
    WritePlan plan{*place, {}};
    if (!AllocUnits(m.links, m.g, m.g.units_for(size), plan.file, busy, true)) {
        m.dir = before;
        return std::nullopt;
    }
    return plan;
}

}  // namespace

int PutFile(DiskInfo& dinfo, Job& job) {
    if (job.name.size() > kMaxNameLength) return 0;
    reserved::HostFile file = reserved::HostFile::ForReading(job.host_path);
    const std::optional<std::uint32_t> size = file.size();
    if (!size) return 0;
    job.size = *size;
    Post(job.window, WM_TASK_PROGRESS, 0);
    std::optional<LoadedFs> m = LoadFs(dinfo);
    if (!m) return 0;
    Post(job.window, WM_TASK_PROGRESS, 0);

    std::optional<Record> old;
    Runs old_chain;
    if (const Record* r = FindRecord(m->dir.records, job.name)) {
        old = *r;
        if (!OwnChain(*m, *old, old_chain)) return 0;
    }
    std::vector<std::uint32_t> taken = UnitsOf(old_chain);
    const Runs dir_runs = m->dir.runs;
    std::optional<WritePlan> plan = PlanWrite(*m, job, *size, taken);
    if (!plan && old) {
        // Only the old file's own units would hold the new one: it goes first.
        Runs all_free;
        const std::uint32_t free_units = [&] {
            AllocUnits(m->links, m->g, m->g.units(), all_free, {}, true);
            return UnitCount(all_free);
        }();
        if (free_units + UnitCount(old_chain) < m->g.units_for(*size) || !DeleteRecord(dinfo, *m, *old)) return 0;
        m->dir.records.erase(std::find_if(m->dir.records.begin(), m->dir.records.end(),
                                          [&](const Record& r) { return r.offset == old->offset; }));
        old.reset();
        taken.clear();
        plan = PlanWrite(*m, job, *size, taken);
    }
    if (!plan) return 0;

    if (!WriteFileData(dinfo, m->g, plan->file, file, *size, job.window)) return 0;
    if (plan->record.new_unit && !ClearUnit(dinfo, m->g, *plan->record.new_unit)) return 0;
    // Undoes the links this write makes: the file's chain and a new directory unit.
    auto unlink = [&, directory = dir_runs] {
        m->links.link(plan->file, true);
        if (plan->record.new_unit) m->links.set(*plan->record.new_unit, 0);
        m->links.link(directory, false);
        m->links.flush(dinfo);
    };
    m->links.link(plan->file, false);
    m->links.link(m->dir.runs, false);
    if (!m->links.flush(dinfo)) {
        unlink();
        return 0;
    }
    Post(job.window, WM_TASK_PROGRESS, kChainProgress);

    const Directory before = m->dir;
    const Bytes record = BuildRecord(*size, job.name, plan->file.front().start, 0);
    m->dir.put(plan->record.offset, record, record.size());
    if (old) m->dir.put(old->offset, {}, old->bytes);
    if (!WriteDirtyRuns(dinfo, m->g, m->dir)) {
        // Put back what did get written, and unlink the new units.
        Directory restore = before;
        for (std::size_t i = 0; i < restore.runs.size() && i < m->dir.runs.size(); ++i) restore.runs[i].dirty = true;
        WriteDirtyRuns(dinfo, m->g, restore);
        unlink();
        return 0;
    }
    Post(job.window, WM_TASK_PROGRESS, kDoneProgress);
    if (old) {
        m->links.link(old_chain, true);
        m->links.flush(dinfo);  // a failure leaves units no record names: lost space, not data
    }
    return 1;
}

int RemoveFile(DiskInfo& dinfo, Job& job) {
    Post(job.window, WM_TASK_PROGRESS, 0);
    std::optional<LoadedFs> m = LoadFs(dinfo);
    if (!m) return 0;
    const Record* r = FindRecord(m->dir.records, job.name);
    return r != nullptr && DeleteRecord(dinfo, *m, *r) ? 1 : 0;
}

namespace {

// The named file's record and chain.
struct Opened {
    LoadedFs m;
    Record record;
    Runs chain;
};

std::optional<Opened> OpenFile(DiskInfo& dinfo, const std::string& name) {
    std::optional<LoadedFs> m = LoadFs(dinfo);
    if (!m) return std::nullopt;
    const Record* r = FindRecord(m->dir.records, name);
    if (r == nullptr) return std::nullopt;
    Opened f{*m, *r, {}};
    if (!ReadChain(f.m.links, f.m.g, f.record.first_unit, f.chain)) return std::nullopt;
    return f;
}

// Whether the chain holds `bytes`: a chain that ends before its record's size is a
// damaged store, whose missing bytes are no zeros of the file.
bool ChainHolds(const Opened& f, std::uint64_t bytes) {
    return std::uint64_t{UnitCount(f.chain)} * f.m.g.unit_bytes() >= bytes;
}

}  // namespace

int GetFileToHost(DiskInfo& dinfo, Job& job) {
    std::optional<Opened> f = OpenFile(dinfo, job.name);
    if (!f || !ChainHolds(*f, f->record.size)) return 0;
    reserved::HostFile out = reserved::HostFile::ForWriting(job.host_path);
    if (!out.is_open()) return 0;
    return ReadChainToHost(dinfo, f->m.g, f->chain, out, f->record.size, job.window) ? 1 : 0;
}

bool ReadChainToHost(const DiskInfo& dinfo, const Geometry& g, const Runs& chain, reserved::HostFile& out,
                     std::uint32_t size, host::Window window) {
    std::uint32_t remaining = size;
    Bytes buffer(std::size_t{kPieceSectors} * kSector);
    bool ok = true;
    ForEachPiece(g, chain, [&](std::uint32_t lba, std::uint16_t count, std::uint64_t) {
        if (remaining == 0) return false;
        if (ReadHiddenSectors(dinfo, lba, buffer.data(), count) == 0) return ok = false;
        const std::size_t n = std::min<std::size_t>(remaining, std::size_t{count} * kSector);
        if (!out.write(std::span(buffer).first(n))) return ok = false;
        remaining -= static_cast<std::uint32_t>(n);
        Post(window, WM_TASK_PROGRESS, ProgressOf(size, remaining, kDoneProgress));
        return true;
    });
    if (size == 0) Post(window, WM_TASK_PROGRESS, kDoneProgress);
    return out.close() && ok && remaining == 0;
}

int GetFileToMemory(DiskInfo& dinfo, Job& job) {
    std::optional<Opened> f = OpenFile(dinfo, job.name);
    if (!f || (job.buffer == nullptr && job.size != 0)) return 0;
    // Bytes past the file's size are not the file's: the range ends there.
    const std::uint64_t begin = job.offset;
    const std::uint64_t end = std::min<std::uint64_t>(begin + job.size, f->record.size);
    if (!ChainHolds(*f, end)) return 0;
    return ReadChainRange(dinfo, f->m.g, f->chain, static_cast<std::uint8_t*>(job.buffer), begin, end) ? 1 : 0;
}

bool ReadChainRange(const DiskInfo& dinfo, const Geometry& g, const Runs& chain, std::uint8_t* out, std::uint64_t begin,
                    std::uint64_t end) {
    if (end <= begin) return true;  // a range from the end on holds nothing
    Bytes buffer(std::size_t{kPieceSectors} * kSector);
    bool ok = true;
    ForEachPiece(g, chain, [&](std::uint32_t lba, std::uint16_t count, std::uint64_t position) {
        if (position >= end) return false;
        const std::uint64_t piece_end = position + std::uint64_t{count} * kSector;
        if (piece_end <= begin) return true;
        if (ReadHiddenSectors(dinfo, lba, buffer.data(), count) == 0) return ok = false;
        const std::uint64_t from = std::max(begin, position);
        const std::uint64_t to = std::min(end, piece_end);
        std::memcpy(out + (from - begin), buffer.data() + (from - position), static_cast<std::size_t>(to - from));
        return true;
    });
    return ok;
}

namespace {

using reserved::Operation;

constexpr Operation kWrite{PutFile, WM_HIDDEN_WRITE_SUCCESS, WM_HIDDEN_WRITE_FAIL};
constexpr Operation kReadToHost{GetFileToHost, WM_HIDDEN_READ_SUCCESS, WM_HIDDEN_READ_FAIL};
constexpr Operation kDelete{RemoveFile, WM_HIDDEN_DELETE_SUCCESS, WM_HIDDEN_DELETE_FAIL};
constexpr Operation kReadToMemory{GetFileToMemory, WM_HIDDEN_READ_SUCCESS, WM_HIDDEN_READ_FAIL};

// The run, then the end message with the file's name.
int Run(ThreadDataStruct* block, const Operation& op) {
    if (block == nullptr) return 0;
    const reserved::BlockRun run = reserved::RunBlock(*block, op, true);
    if (!run.result) return 0;
    const int result = *run.result;
    if (host::is_window(run.job.window))
        Post(run.job.window, result != 0 ? op.success : op.failure, reserved::SharedName(run.job.name));
    return result;
}

int Start(const char* host_path, const char* name, int sync, char letter, WQX_HWND window, reserved::Worker worker,
          std::uint32_t delay_ms) {
    // A name the block cannot hold whole would be stored or looked up cut short.
    if (name == nullptr || std::strlen(name) >= WQX_NAME_LENGTH) return 0;
    ThreadDataStruct block = reserved::MakeBlock(name, host_path, letter, window);
    // Runs on the caller's thread: the delay is not used, and the return value is the operation's
    // result. Otherwise the value is the launcher's, and the result follows as the end message to
    // the window.
    if (sync != 0) return worker(&block);
    return reserved::LaunchWorker(block, worker, delay_ms);
}

}  // namespace

int ListFiles(DiskInfo& dinfo, char* buffer, std::uint32_t limit) {
    std::optional<LoadedFs> m = LoadFs(dinfo);
    if (!m || m->dir.runs.empty()) return 0;
    const std::size_t cap = limit != 0 ? limit : m->dir.bytes.size();
    return static_cast<int>(ListRecords(m->dir.records, buffer, cap));
}

std::uint32_t FileSize(DiskInfo& dinfo, const char* name) {
    std::optional<LoadedFs> m = LoadFs(dinfo);
    const Record* r = m && name != nullptr ? FindRecord(m->dir.records, name) : nullptr;
    return r != nullptr ? r->size : 0;
}

bool StoreReadable(DiskInfo& dinfo) { return LoadFs(dinfo).has_value(); }

namespace {

int RecordEntries(DiskInfo& dinfo, std::uint8_t* list, std::uint32_t capacity) {
    const std::optional<LoadedFs> m = LoadFs(dinfo);
    return m ? reserved::WriteFileEntries(m->dir.records, list, capacity) : -1;
}

}  // namespace

}  // namespace wqx::reserved::fs

extern "C" {

using namespace wqx::reserved::fs;

int FSListFileEntries(DiskInfo* record, uint8_t* list, uint32_t capacity) {
    return record != nullptr ? RecordEntries(*record, list, capacity) : -1;
}

int FSDirectoryReadable(DiskInfo* record) { return record != nullptr && StoreReadable(*record) ? 1 : 0; }

// The functions taking a DiskInfo work on a record the caller has opened; those taking a letter
// have the unit opened for the call.
uint32_t FSGetCapacity(DiskInfo* record) { return record != nullptr ? wqx::reserved::ReservedCapacity(*record) : 0; }

int FSGetParameters(DiskInfo* record, FSParameters* parameters) {
    if (record == nullptr || parameters == nullptr) return 0;
    // `parameters` is overwritten in either case; without a usable header it gets a
    // value-initialised FSParameters, and no earlier contents remain.
    const std::optional<FSParameters> p = GetParameters(*record);
    *parameters = p.value_or(FSParameters{});
    return p ? 1 : 0;
}

int FSFormat(DiskInfo* record, uint32_t hex_sectors) { return record != nullptr ? Format(*record, hex_sectors) : 0; }

int FSGetHexArea(DiskInfo* record, uint32_t* first, uint32_t* last) {
    if (record == nullptr || first == nullptr || last == nullptr) return 0;
    return HexArea(*record, *first, *last) ? 1 : 0;
}

int FSGetHexAreaRange(DiskInfo* record, uint32_t* first, uint32_t* last) { return FSGetHexArea(record, first, last); }

int FSListFiles(DiskInfo* record, char* buffer, uint32_t limit) {
    return record != nullptr ? ListFiles(*record, buffer, limit) : 0;
}

uint32_t FSGetFileSize(DiskInfo* record, const char* name) { return record != nullptr ? FileSize(*record, name) : 0; }

int FSFormatDisk(uint32_t hex_sectors, char letter) {
    wqx::access::DiskFrame frame(letter);
    return frame.opened() ? Format(frame.record(), hex_sectors) : 0;
}

int FSFormatDiskEx(uint32_t hex_sectors, char letter) { return FSFormatDisk(hex_sectors, letter); }
int FSFormatDiskDefault(char letter) { return FSFormatDisk(0, letter); }

int FSWriteDataToHiddenThread(ThreadDataStruct* block) { return Run(block, kWrite); }
int FSReadDataFromHiddenThread(ThreadDataStruct* block) { return Run(block, kReadToHost); }
int FSDeleteDataFromHiddenThread(ThreadDataStruct* block) { return Run(block, kDelete); }
int FSReadDataToBuffer(ThreadDataStruct* block) { return Run(block, kReadToMemory); }

int FSWriteDataToHidden(const char* host_path, const char* name, int sync, char letter, WQX_HWND window) {
    return Start(host_path, name, sync, letter, window, FSWriteDataToHiddenThread, 0);
}
int FSWriteDataToHiddenEx(const char* host_path, const char* name, int sync, char letter, WQX_HWND window) {
    return FSWriteDataToHidden(host_path, name, sync, letter, window);
}
int FSWriteDataToHiddenSync(const char* host_path, const char* name, char letter) {
    return FSWriteDataToHidden(host_path, name, 1, letter, WQX_NO_WINDOW);
}

int FSReadDataFromHidden(const char* host_path, const char* name, int sync, char letter, WQX_HWND window) {
    return Start(host_path, name, sync, letter, window, FSReadDataFromHiddenThread, kHandOverMs);
}
int FSReadDataFromHiddenEx(const char* host_path, const char* name, int sync, char letter, WQX_HWND window) {
    return FSReadDataFromHidden(host_path, name, sync, letter, window);
}
int FSReadDataFromHiddenSync(const char* host_path, const char* name, char letter) {
    return FSReadDataFromHidden(host_path, name, 1, letter, WQX_NO_WINDOW);
}

int FSDeleteDataFromHidden(const char* name, int sync, char letter, WQX_HWND window) {
    return Start(nullptr, name, sync, letter, window, FSDeleteDataFromHiddenThread, kHandOverMs);
}
int FSDeleteDataFromHiddenEx(const char* name, int sync, char letter, WQX_HWND window) {
    return FSDeleteDataFromHidden(name, sync, letter, window);
}
int FSDeleteDataFromHiddenSync(const char* name, char letter) {
    return FSDeleteDataFromHidden(name, 1, letter, WQX_NO_WINDOW);
}

// Sets the range in the block and calls the worker directly, not through Start, so it blocks. The
// result tells success, not how many bytes were copied.
int FSReadHiddenData(void* buffer, uint32_t offset, uint32_t count, const char* name, char letter) {
    ThreadDataStruct block = wqx::reserved::MakeBlock(name, nullptr, letter, WQX_NO_WINDOW);
    block.Buffer = buffer;
    block.Offset = offset;
    block.Size = count;
    return FSReadDataToBuffer(&block);
}

int FSReadHiddenFile(char letter, const char* name, void* buffer, uint32_t count) {
    return FSReadHiddenData(buffer, 0, count, name, letter);
}

int FSGetFileListSize(char letter) { return FSGetFileList(nullptr, 0, letter); }
int FSGetFileListSizeEx(char letter) { return FSGetFileListSize(letter); }

int FSGetFileList(char* buffer, uint32_t limit, char letter) {
    wqx::access::DiskFrame frame(letter);
    return frame.opened() ? ListFiles(frame.record(), buffer, limit) : 0;
}
int FSGetFileListEx(char* buffer, uint32_t limit, char letter) { return FSGetFileList(buffer, limit, letter); }

uint32_t FSQueryFileSize(char letter, const char* name) {
    wqx::access::DiskFrame frame(letter);
    return frame.opened() ? FileSize(frame.record(), name) : 0;
}

}  // extern "C"
