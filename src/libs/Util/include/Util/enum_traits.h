#pragma once
// Names of enumerations. An enumeration opts in by specialising
// vxai::enum_traits<E> with two index-aligned tables:
//
//   template <> struct enum_traits<MyEnum> {
//       static constexpr std::array<MyEnum, 2> elements{MyEnum::eA, MyEnum::eB};
//       static constexpr std::array<const char*, 2> names{"A", "B"};
//   };
//
// enum_name() of a value missing from `elements` is a fatal assertion: the
// value did not come from this program (a cast from outside data must be
// checked before it becomes an enumeration).

#include "Util/Assert.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vxai {

template <class E>
struct enum_traits;

template <class E>
const char* enum_name(E value) {
    using traits = enum_traits<E>;
    const auto it = std::find(traits::elements.begin(), traits::elements.end(), value);
    VXAI_ASSERT(it != traits::elements.end());
    const std::ptrdiff_t idx = it - traits::elements.begin();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    VXAI_ASSERT(0 <= idx && idx < traits::names.size());
#pragma GCC diagnostic pop
    return traits::names[static_cast<std::size_t>(idx)];
}

}  // namespace vxai
