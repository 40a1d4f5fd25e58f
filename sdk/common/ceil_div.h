// Whole counts of fixed-size pieces: how many pieces cover a length, and the length
// those pieces span. Both stay correct up to the type's largest value.
#pragma once

#include <concepts>
#include <type_traits>

namespace wqx::common {

template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> CeilDiv(A a, B b) {
    using T = std::common_type_t<A, B>;
    static_assert(std::is_unsigned_v<T>, "counts of pieces are unsigned");
    const T n = static_cast<T>(a);
    const T d = static_cast<T>(b);
    return n / d + (n % d != 0 ? T{1} : T{0});
}

// The smallest multiple of `granule` that is at least `a`.
template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> RoundUp(A a, B granule) {
    return CeilDiv(a, granule) * static_cast<std::common_type_t<A, B>>(granule);
}

}  // namespace wqx::common
