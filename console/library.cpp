/*
 * Keeps one replaceable table of partition functions for the whole process; it starts with the
 * device library's own, and callers reach it through Partition.
 */
#include "library.h"

#include <utility>

#include "wqx/partition.h"

namespace wqx::console::library {

namespace {

PartitionCalls& installed() {
    // Built on first use, so the initialisation order between source files does not matter.
    static PartitionCalls calls = LibraryPartitionCalls();
    return calls;
}

}  // namespace

PartitionCalls LibraryPartitionCalls() { return {&::GetDiskCurrentMode, &::SetDiskCurrentMode, &::ReFormatPartition}; }

const PartitionCalls& Partition() { return installed(); }

void SetPartitionCalls(PartitionCalls calls) { installed() = std::move(calls); }

void ResetPartitionCalls() { installed() = LibraryPartitionCalls(); }

}  // namespace wqx::console::library
