// The hidden file system's file operations on a record the caller opened and locked,
// on the fields of a job (wqx/reserved.h tells what each reads). The workers, blocking
// forms and by-letter entry points run these inside their frame.
#pragma once

#include <cstdint>

#include "reserved/fs_layout.h"
#include "reserved/host_file.h"
#include "reserved/reserved_job.h"
#include "wqx/types.h"

namespace wqx::reserved::fs {

// Stores the host file job.host_path under job.name (job.size becomes its size).
int PutFile(DiskInfo& dinfo, Job& job);
// The file job.name into the host file job.host_path.
int GetFileToHost(DiskInfo& dinfo, Job& job);
// job.size bytes of job.name from byte job.offset into job.buffer.
int GetFileToMemory(DiskInfo& dinfo, Job& job);
int RemoveFile(DiskInfo& dinfo, Job& job);
// The list of FSListFiles, and the size of the first file with `name`.
int ListFiles(DiskInfo& dinfo, char* buffer, std::uint32_t limit);
std::uint32_t FileSize(DiskInfo& dinfo, const char* name);
// Whether the store reads and is sane (FSDirectoryReadable).
bool StoreReadable(DiskInfo& dinfo);

// `size` bytes of the host file into the chain's units, piece by piece (the last one
// padded with zeros), with progress 0 to 8 to `window`; false when a write fails or the
// chain ends before the file.
bool WriteFileData(const DiskInfo& dinfo, const Geometry& g, const Runs& runs, reserved::HostFile& file,
                   std::uint32_t size, host::Window window);
// `size` bytes of the chain into the host file, closed at the end, with progress 0 to 10
// to `window`; false when a read or a write fails or the chain ends first.
bool ReadChainToHost(const DiskInfo& dinfo, const Geometry& g, const Runs& chain, reserved::HostFile& out,
                     std::uint32_t size, host::Window window);
// The bytes from `begin` to `end` of the file whose chain `chain` is, into `out`, piece
// by piece of up to 128 sectors; pieces outside the range are not read. The chain must
// hold the range.
bool ReadChainRange(const DiskInfo& dinfo, const Geometry& g, const Runs& chain, std::uint8_t* out, std::uint64_t begin,
                    std::uint64_t end);

}  // namespace wqx::reserved::fs
