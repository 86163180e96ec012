#pragma once
// Message maps: the systems that route payload types to controller operations
// fill their handler map once, in initialize(), and look the payload's exact
// type up for every message.
//
//   bool ok = RegisterMessageHandler<uievent::ChangeCDL>(system,
//       ValueHandler<uievent::ChangeCDL, &AppGeneralControl::ChangeCDL>(control));
//
// A value payload reaches its operation as a pointer into the message (valid
// during the call only); a payload posted as std::shared_ptr<T> is keyed by the
// shared-pointer type and reaches its operation as a copy of the pointer. The
// two forms never match each other.

#include "app-context/context/AppSystem.h"

#include <any>
#include <memory>
#include <typeindex>

namespace vxai {

// Registers `handler` under the key of T; false ("Duplicate Handler!") when T
// already has one in `system`, which keeps the first.
template <typename T>
bool RegisterMessageHandler(AppSystem& system, const AppSystem::Handler& handler) {
    return system.addHandler(std::type_index(typeid(T)), handler);
}

void LogSystemWithoutControl();

namespace detail {
template <typename M>
struct MemberOf;
template <typename C, typename R, typename A>
struct MemberOf<R (C::*)(A)> {
    using Class = C;
};
}  // namespace detail

// A handler that calls control->Op(pointer to the held T).
template <typename T, auto Op>
AppSystem::Handler ValueHandler(typename detail::MemberOf<decltype(Op)>::Class* control) {
    return [control](std::any& payload) { (control->*Op)(std::any_cast<T>(&payload)); };
}

// A handler that calls control->Op(copy of the held std::shared_ptr<T>).
template <typename T, auto Op>
AppSystem::Handler SharedHandler(typename detail::MemberOf<decltype(Op)>::Class* control) {
    return [control](std::any& payload) { (control->*Op)(*std::any_cast<std::shared_ptr<T>>(&payload)); };
}

// The systems whose messages all go through their map: doProcessMessage looks
// the payload's type up, shutdown does nothing.
class MessageMapSystem : public AppSystem {
public:
    using AppSystem::AppSystem;
    bool doProcessMessage(Message&& message) override { return dispatchToHandler(message); }
    void shutdown() override {}
};

// The system's controller as a `Control`, or null (logged "System Without
// Control!") when it has none or one of another class.
template <typename Control>
Control* ControlForMap(AppSystem& system) {
    auto* control = dynamic_cast<Control*>(system.getControl());
    if (!control) LogSystemWithoutControl();
    return control;
}

}  // namespace vxai
