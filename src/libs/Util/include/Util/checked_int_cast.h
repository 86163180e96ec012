#pragma once
// Narrowing of sizes and counts to 32-bit interfaces; a value that does not
// fit is a fatal assertion, never a silent wrap.

#include "Util/Assert.h"

#include <limits>
#include <type_traits>

template <class R, class T>
R checked_int_cast(T x) {
    static_assert(std::is_integral_v<R> && std::is_integral_v<T>);
    if constexpr (std::is_signed_v<R> && std::is_unsigned_v<T>) {
        VXAI_ASSERT(x <= T(std::numeric_limits<R>::max()));
    } else if constexpr (std::is_unsigned_v<R> && std::is_unsigned_v<T>) {
        VXAI_ASSERT(x <= std::numeric_limits<R>::max());
    } else if constexpr (std::is_signed_v<R> && std::is_signed_v<T>) {
        VXAI_ASSERT(std::numeric_limits<R>::min() <= x && x <= std::numeric_limits<R>::max());
    } else {
        VXAI_ASSERT(0 <= x && std::make_unsigned_t<T>(x) <= std::numeric_limits<R>::max());
    }
    return static_cast<R>(x);
}
