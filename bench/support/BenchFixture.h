#pragma once
// One fixture per benchmark program, made on first use and ended by main
// (while the application it needs still exists): Fixture<T>::get(), Fixture<T>::end().

#include <memory>

namespace vxai::bench {

template <typename T>
class Fixture {
public:
    static T& get() {
        if (!slot()) slot() = std::make_unique<T>();
        return *slot();
    }
    static void end() { slot().reset(); }

private:
    static std::unique_ptr<T>& slot() {
        static std::unique_ptr<T> made;
        return made;
    }
};

}  // namespace vxai::bench
