// Tells the operator (standard error) about a volume the host could not use, once per
// text: the command's own error says only that it failed.
#pragma once

#include <string>

namespace wqx::host::windows_host {

void operator_notice(const std::string& text);

}  // namespace wqx::host::windows_host
