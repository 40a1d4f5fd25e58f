// Reading one configuration block through the query transport into the caller's buffer.
#pragma once

#include <cstdint>
#include <span>

#include "access/query_transport.h"
#include "wqx/types.h"

namespace wqx::access {

// Reads the command's data phase into a cleared working buffer and hands out what
// follows sector `from_sector`, as much as the caller's buffer holds. On failure the
// caller's buffer is marked with `failure_text`, or left as it was when that is null.
bool ReadBlockInto(const QueryPort& port, const CommandBlock& cb, std::span<std::uint8_t> buffer,
                   const char* failure_text, std::uint32_t from_sector = 0);

// Hands out a read's answer (from sector `from_sector` on) or marks the failure.
bool HandOut(bool ok, std::span<const std::uint8_t> answer, std::span<std::uint8_t> buffer, const char* failure_text,
             std::uint32_t from_sector = 0);

// Copies as much of `from` as `to` holds.
void CopyPrefix(std::span<const std::uint8_t> from, std::span<std::uint8_t> to);

}  // namespace wqx::access
