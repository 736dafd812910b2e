/*
 * Checks TSignal and TConnection: listeners run in connection order; a connection disconnects when
 * reset, destroyed, assigned over or asked; a move keeps the listener; a connection may outlive
 * its signal; and changes made during an emission apply as the last test traces.
 */
#include "base/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillet {
namespace {

struct SignalFixture : ::testing::Test {
    TSignal<int> signal;
    std::vector<std::string> calls;

    TConnection Listen(const std::string& name) {
        // Each listener appends its name and the emitted value, so calls records both the order
        // and the arguments.
        return signal.Connect([this, name](int value) { calls.push_back(name + std::to_string(value)); });
    }
};

TEST_F(SignalFixture, ListenersRunInConnectionOrderWithTheArguments) {
    TConnection a = Listen("a");
    TConnection b = Listen("b");
    TConnection c = Listen("c");
    signal.Emit(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "b7", "c7"}));
}

TEST_F(SignalFixture, ConnectionsDisconnectWhenTheyGoInAnyOrder) {
    // Heap-held connections let the test destroy them in an order it picks.
    auto a = std::make_unique<TConnection>(Listen("a"));
    auto b = std::make_unique<TConnection>(Listen("b"));
    TConnection c = Listen("c");
    // The middle one goes first: the others keep hearing, in their order.
    b.reset();
    signal.Emit(1);
    a->Disconnect();
    a->Disconnect(); // twice is harmless
    signal.Emit(2);
    c.Disconnect();
    EXPECT_TRUE(signal.Empty());
    signal.Emit(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1", "c2"}));
}

TEST_F(SignalFixture, MovedConnectionsKeepListeningAndAssignmentDropsTheOldOne) {
    TConnection kept;
    {
        TConnection moving = Listen("a");
        // The moved-from connection dies at the block's end without cutting the listener, since a1
        // is still heard.
        kept = std::move(moving);
    }
    signal.Emit(1);
    kept = Listen("b"); // "a" is disconnected by the assignment
    signal.Emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b2"}));
}

TEST(Signal, ConnectionOutlivingItsSignalIsHarmless) {
    TConnection connection;
    {
        TSignal<> signal;
        connection = signal.Connect([] {});
    }
    connection.Disconnect();
    SUCCEED();
}

TEST_F(SignalFixture, ListenersChangedWhileItRunsTakeEffectAtOnceOrNextTime) {
    TConnection late;
    TConnection second;
    TConnection first = signal.Connect([&](int value) {
        calls.push_back("first" + std::to_string(value));
        second.Disconnect();                   // not called in this emission any more
        if (value == 1) late = Listen("late"); // first heard in the next one
    });
    second = Listen("second");
    signal.Emit(1);
    signal.Emit(2);
    // second never appears at all, because first runs before it in emission 1 and disconnects it.
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "first2", "late2"}));
}

} // namespace
} // namespace quillet
