#pragma once
// Notification channels between the application core and its user interface.
//
//   Observable<Args...>      any number of subscribers, called in order by notify()
//   LateBoundFn<R, Args...>  exactly one bound function, called like a function
//
// subscribe() and bind() return a Subscription that the subscriber owns alone;
// destroying it ends the subscription. A handle may outlive its channel: the
// channel clears every handle's back pointer when it dies, and destroying such
// a handle does nothing.
//
// Order: subscribers are called in subscription order, except that removing a
// subscriber moves the last one into its place (swap-remove): with A, B, C
// subscribed, removing B makes the order A, C; removing A then leaves C.
//
// Re-entrancy: a subscriber may subscribe or unsubscribe (itself included)
// while the channel notifies. Such changes wait until the outermost notify()
// returns: a new subscriber is first called by the next notification, and a
// removed one is no longer called once its handle is gone, while its function
// stays alive until the notification has finished. A bound function may
// likewise destroy its own binding while it runs.
//
// Programming errors end the process through a fatal assertion: binding a
// second or an empty function, calling an unbound LateBoundFn, destroying a
// handle that the channel does not know.
//
// Thread safety: none. A channel and its handles belong to one thread (the
// application's main thread). Channels are neither copied nor moved. The
// storage is mutable so that subscribers reach the channels through a pointer
// to const.

#include "Util/Assert.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vxai {

class Subscription {
public:
    virtual ~Subscription() = default;

protected:
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
};

template <typename... Args>
class Observable {
public:
    using Fn = std::function<void(Args...)>;

    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    ~Observable() {
        for (Entry& e : _observers) e.sub->_channel = nullptr;
        for (Entry& e : _pending) e.sub->_channel = nullptr;
    }

    [[nodiscard]] std::unique_ptr<Subscription> subscribe(Fn fn) const {
        auto sub = std::unique_ptr<SubscriptionImpl>(new SubscriptionImpl(this));
        (_notifying > 0 ? _pending : _observers).push_back(Entry{sub.get(), std::move(fn), false});
        return sub;
    }

    // Calls every subscriber with the arguments: references are passed
    // through, values copied for each call.
    void notify(Args... args) const {
        ++_notifying;
        // Appends wait in _pending, so the array does not move under the call.
        const std::size_t count = _observers.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!_observers[i].removed) _observers[i].fn(args...);
        }
        if (--_notifying == 0) settle();
    }

    std::size_t subscriberCount() const {
        return _pending.size() +
               static_cast<std::size_t>(std::count_if(_observers.begin(), _observers.end(),
                                                      [](const Entry& e) { return !e.removed; }));
    }

private:
    class SubscriptionImpl final : public Subscription {
    public:
        explicit SubscriptionImpl(const Observable* channel) : _channel(channel) {}
        ~SubscriptionImpl() override {
            if (_channel) _channel->unsubscribe(this);
        }
        const Observable* _channel;
    };

    struct Entry {
        SubscriptionImpl* sub;
        Fn fn;
        bool removed;
    };

    void unsubscribe(SubscriptionImpl* sub) const {
        sub->_channel = nullptr;
        auto pending = std::find_if(_pending.begin(), _pending.end(), [&](const Entry& e) { return e.sub == sub; });
        if (pending != _pending.end()) {
            _pending.erase(pending);
            return;
        }
        auto it = std::find_if(_observers.begin(), _observers.end(),
                               [&](const Entry& e) { return e.sub == sub && !e.removed; });
        VXAI_ASSERT(it != _observers.end());
        if (_notifying > 0) {
            // The function may be running right now: mark it, remove it later.
            it->removed = true;
            _removals.push_back(sub);
            return;
        }
        swapRemove(it);
    }

    void swapRemove(typename std::vector<Entry>::iterator it) const {
        if (it != _observers.end() - 1) std::iter_swap(it, _observers.end() - 1);
        _observers.pop_back();
    }

    // After the outermost notification: removals in the order they were asked
    // for (a handle address can be reused only after its removal, so the
    // marked entry is the one meant), then the subscriptions made meanwhile.
    void settle() const {
        for (SubscriptionImpl* sub : _removals) {
            auto it = std::find_if(_observers.begin(), _observers.end(),
                                   [&](const Entry& e) { return e.sub == sub && e.removed; });
            if (it != _observers.end()) swapRemove(it);
        }
        _removals.clear();
        for (Entry& e : _pending) _observers.push_back(std::move(e));
        _pending.clear();
    }

    mutable std::vector<Entry> _observers;
    mutable std::vector<Entry> _pending;
    mutable std::vector<SubscriptionImpl*> _removals;
    mutable int _notifying = 0;
};

template <typename R, typename... Args>
class LateBoundFn {
public:
    using Fn = std::function<R(Args...)>;

    LateBoundFn() = default;
    LateBoundFn(const LateBoundFn&) = delete;
    LateBoundFn& operator=(const LateBoundFn&) = delete;

    ~LateBoundFn() {
        if (_observer) _observer->first->_channel = nullptr;
    }

    [[nodiscard]] std::unique_ptr<Subscription> bind(Fn observerFn) const {
        VXAI_ASSERT(!_observer && observerFn);
        auto sub = std::unique_ptr<SubscriptionImpl>(new SubscriptionImpl(this));
        _observer.emplace(sub.get(), std::make_shared<Fn>(std::move(observerFn)));
        return sub;
    }

    bool isBound() const { return _observer.has_value(); }

    R operator()(Args... args) const {
        VXAI_ASSERT(_observer);
        // Hold the function: it may unbind itself while it runs.
        std::shared_ptr<Fn> fn = _observer->second;
        return (*fn)(std::forward<Args>(args)...);
    }

private:
    class SubscriptionImpl final : public Subscription {
    public:
        explicit SubscriptionImpl(const LateBoundFn* channel) : _channel(channel) {}
        ~SubscriptionImpl() override {
            if (_channel) _channel->unbind(this);
        }
        const LateBoundFn* _channel;
    };

    void unbind(SubscriptionImpl* subscription) const {
        VXAI_ASSERT(_observer && _observer->first == subscription);
        subscription->_channel = nullptr;
        _observer.reset();
    }

    mutable std::optional<std::pair<SubscriptionImpl*, std::shared_ptr<Fn>>> _observer;
};

}  // namespace vxai
