#include "host/windows/operator_notice.h"

#include <iostream>
#include <mutex>
#include <set>

namespace wqx::host::windows_host {

void operator_notice(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> shown;
    const std::lock_guard lock(mutex);
    if (shown.insert(text).second) std::cerr << text << '\n';
}

}  // namespace wqx::host::windows_host
