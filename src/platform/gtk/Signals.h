// Signal connections whose handler shape is checked. GLib calls a handler
// through a cast function pointer, so a handler written for another shape
// (a click count read as a pointer) compiles and crashes at run time.
// connectSignal<R(Args...)> states what the signal passes after the instance
// and before the user data; the C handler is made from exactly that, and
// the connection compares it with what GLib says the signal emits (how many
// arguments, each one's kind: whole number, floating point or pointer, and
// whether it returns a value). A mismatch is refused with a critical
// message naming the signal, and nothing is connected.
//
//     connectSignal<void(int, double, double)>(gesture, "released",
//                                             [](int presses, double x, double y) { ... });
//
// The callable lives as long as the connection (freed with the instance).
#pragma once

#include <glib-object.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace ulvo {

namespace signaldetail {

enum class Kind : char { Whole, Floating, Pointer };

template <typename T>
constexpr Kind kindOf() {
    if constexpr (std::is_floating_point_v<T>) {
        return Kind::Floating;
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        return Kind::Whole;
    } else {
        static_assert(std::is_pointer_v<T>, "signal arguments are numbers, enums or pointers");
        return Kind::Pointer;
    }
}

// Whether `signal` of `instance` passes `count` arguments of `kinds` and
// returns a value iff `returnsValue`; a critical message when not.
bool signatureMatches(gpointer instance, const char* signal, bool returnsValue, const Kind* kinds,
                      guint count);

template <typename Signature>
struct Handler;

template <typename R, typename... Args>
struct Handler<R(Args...)> {
    using Function = std::function<R(Args...)>;
    static constexpr bool kReturnsValue = !std::is_void_v<R>;
    static constexpr Kind kKinds[sizeof...(Args) + 1] = {kindOf<Args>()..., Kind::Pointer};
    static constexpr guint kCount = sizeof...(Args);

    static R call(gpointer, Args... args, gpointer data) {
        return (*static_cast<Function*>(data))(args...);
    }
    static void destroy(gpointer data, GClosure*) { delete static_cast<Function*>(data); }
};

}  // namespace signaldetail

// Connects `callable` to `signal` ("clicked", "notify::width") of
// `instance`. The handler id; 0 when the shapes differ.
template <typename Signature, typename Callable>
gulong connectSignal(gpointer instance, const char* signal, Callable&& callable) {
    using Handler = signaldetail::Handler<Signature>;
    if (!signaldetail::signatureMatches(instance, signal, Handler::kReturnsValue, Handler::kKinds,
                                        Handler::kCount)) {
        return 0;
    }
    return g_signal_connect_data(instance, signal, G_CALLBACK(&Handler::call),
                                 new typename Handler::Function(std::forward<Callable>(callable)),
                                 &Handler::destroy, G_CONNECT_DEFAULT);
}

}  // namespace ulvo
