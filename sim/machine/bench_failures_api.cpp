// The C form of the bench's store failures, for a caller that reaches the bench only
// through the library (wqxtool, quelbrin, any C program).
#include <algorithm>
#include <cstring>
#include <string>

#include "wqx/bench_frontend.h"
#include "wqx/host.h"

extern "C" WQX_API uint32_t WQXGetBenchFailures(char* text, uint32_t size) {
    std::string joined;
    for (const std::string& failure : wqx::sim::BenchStoreFailures()) joined += (joined.empty() ? "" : "\n") + failure;
    if (text != nullptr && size != 0) {
        const std::size_t copied = std::min<std::size_t>(joined.size(), size - 1);
        std::memcpy(text, joined.data(), copied);
        text[copied] = '\0';
    }
    return static_cast<uint32_t>(joined.size());
}
