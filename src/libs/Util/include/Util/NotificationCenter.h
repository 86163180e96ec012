#pragma once
// A process-wide notification centre: named notifications about an object,
// delivered synchronously, on the posting thread, to every observer of that
// name.
//
// Thread-safe: observers may be added, removed and notifications posted from
// any thread. post() calls the observers registered when it started, outside
// the centre's lock, so an observer may post or add and remove observers
// itself. An observer removed while another thread is posting may still be
// called by that post once; its function stays alive until then.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vxai {

class NotificationCenter {
public:
    // name, and the object the notification is about (may be null)
    using Observer = std::function<void(std::string_view name, const void* object)>;

    // Ends the observation when destroyed.
    class Token {
    public:
        virtual ~Token() = default;
    };

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] std::unique_ptr<Token> addObserver(std::string name, Observer observer);
    void post(std::string_view name, const void* object) const;

    struct Impl;  // defined by the implementation only

private:
    std::shared_ptr<Impl> _impl;  // shared with the tokens, which may outlive the centre
};

}  // namespace vxai
