// TSignal: a notification with any number of listeners, called in the order they connected. Connect
// returns a TConnection that disconnects when it goes (or on Disconnect), so a listener that keeps its
// connection as a member stops hearing the moment it is destroyed, whatever order the others come and
// go in. Either side may die first: a connection that outlives its signal does nothing. A listener
// disconnected while the signal runs is not called after that; one connected while it runs is first
// called by the next emission.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillet {

class TConnection {
public:
    TConnection() = default;
    explicit TConnection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    TConnection(TConnection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
    TConnection& operator=(TConnection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            disconnect_ = std::exchange(other.disconnect_, nullptr);
        }
        return *this;
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    ~TConnection() { Disconnect(); }

    void Disconnect() {
        if (auto disconnect = std::exchange(disconnect_, nullptr)) disconnect();
    }

private:
    std::function<void()> disconnect_;
};

template <class... Args> class TSignal {
public:
    using Slot = std::function<void(Args...)>;

    TSignal() = default;
    TSignal(const TSignal&) = delete;
    TSignal& operator=(const TSignal&) = delete;

    [[nodiscard]] TConnection Connect(Slot slot) {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        slots_->push_back(entry);
        return TConnection(
            [weakSlots = std::weak_ptr<Slots>(slots_), weakEntry = std::weak_ptr<Entry>(entry)] {
                const std::shared_ptr<Entry> gone = weakEntry.lock();
                if (!gone) return;
                gone->connected = false;
                // Not named `slots`: Qt makes that word a macro.
                if (const std::shared_ptr<Slots> list = weakSlots.lock()) std::erase(*list, gone);
            });
    }

    void Emit(Args... args) const {
        // A copy, so listeners may connect and disconnect while it runs.
        const Slots current = *slots_;
        for (const std::shared_ptr<Entry>& entry : current)
            if (entry->connected) entry->slot(args...);
    }

    bool Empty() const { return slots_->empty(); }

private:
    struct Entry {
        Slot slot;
        bool connected;
    };
    using Slots = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

} // namespace quillet
