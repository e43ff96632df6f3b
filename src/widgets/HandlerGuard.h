#pragma once

#include "ErrorReporter.h"

#include <QObject>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// The error boundary: runs event handlers so that no exception unwinds through Qt's
// frames. Whatever a handler throws is handed to the ErrorReporter, whose box shows once
// the handler has returned, and the program goes on with the state the handler left.
class HandlerGuard
{
public:
    // Runs the handler; false when it threw (the error has been reported).
    template <typename Handler>
    static bool run(Handler &&handler)
    {
        try {
            std::invoke(std::forward<Handler>(handler));
            return true;
        } catch (const std::exception &error) {
            ErrorReporter::report(error);
        }
        return false;
    }

    // QObject::connect for a handler that may throw: a member function of receiver, or
    // any callable with receiver as context. The handler may take fewer arguments than
    // the signal carries (clicked(bool) -> Button1Click()).
    template <typename Sender, typename Signal, typename Receiver, typename Slot>
    static QMetaObject::Connection connect(const Sender *sender, Signal signal, Receiver *receiver, Slot slot)
    {
        return QObject::connect(
            sender, signal, receiver,
            [receiver, slot]<typename... Args>(Args &&...args)
                requires Invocable<Slot, Receiver, Args...>
            {
                run([&] { call(slot, receiver, std::forward<Args>(args)...); });
            });
    }

private:
    template <typename Slot, typename Receiver, typename... Args>
    static constexpr bool Invocable = std::is_member_function_pointer_v<Slot>
        ? std::is_invocable_v<Slot, Receiver *, Args...>
        : std::is_invocable_v<Slot, Args...>;

    template <typename Slot, typename Receiver, typename... Args>
    static void call(Slot slot, Receiver *receiver, Args &&...args)
    {
        if constexpr (std::is_member_function_pointer_v<Slot>)
            std::invoke(slot, receiver, std::forward<Args>(args)...);
        else
            std::invoke(slot, std::forward<Args>(args)...);
    }
};
