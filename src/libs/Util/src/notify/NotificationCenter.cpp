#include "Util/NotificationCenter.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace vxai {

struct NotificationCenter::Impl {
    struct Entry {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<const Observer> fn;
    };
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
};

namespace {

class TokenImpl final : public NotificationCenter::Token {
public:
    TokenImpl(std::weak_ptr<NotificationCenter::Impl> impl, std::uint64_t id) : _impl(std::move(impl)), _id(id) {}
    ~TokenImpl() override {
        auto impl = _impl.lock();
        if (!impl)
            return;
        std::lock_guard lock(impl->mutex);
        std::erase_if(impl->entries, [&](const auto& e) { return e.id == _id; });
    }

private:
    std::weak_ptr<NotificationCenter::Impl> _impl;
    std::uint64_t _id;
};

}  // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() : _impl(std::make_shared<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

std::unique_ptr<NotificationCenter::Token> NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard lock(_impl->mutex);
    const std::uint64_t id = _impl->nextId++;
    _impl->entries.push_back({id, std::move(name), std::make_shared<const Observer>(std::move(observer))});
    return std::make_unique<TokenImpl>(_impl, id);
}

void NotificationCenter::post(std::string_view name, const void* object) const {
    std::vector<std::shared_ptr<const Observer>> called;
    {
        std::lock_guard lock(_impl->mutex);
        for (const auto& e : _impl->entries)
            if (e.name == name)
                called.push_back(e.fn);
    }
    for (const auto& fn : called)
        if (*fn)
            (*fn)(name, object);
}

}  // namespace vxai
