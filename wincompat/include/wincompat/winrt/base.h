// The base of the Windows Runtime projection: strings, errors, event tokens, the 100-nanosecond clock,
// boxed values and typed delegates. A projected runtime class is a reference type: a copy refers to the
// same object, a default or nullptr-made value refers to none, and calling a method through an empty
// value throws hresult_error with E_POINTER (in the stand-in; Windows would crash).
#pragma once

#include "wincompat/errors.h"
#include "wincompat/types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ratio>
#include <string>
#include <utility>

namespace winrt {

// Windows Runtime strings are carried as wide strings.
using hstring = std::wstring;

// An HRESULT as the projection hands it out.
struct hresult {
    std::int32_t value = 0;
    constexpr hresult() noexcept = default;
    constexpr hresult(std::int32_t code) noexcept : value(code) {}
    constexpr operator std::int32_t() const noexcept { return value; }
};

// The error every failing runtime call throws.
class hresult_error {
public:
    hresult_error() noexcept = default;
    explicit hresult_error(hresult code);
    hresult_error(hresult code, hstring message) : m_code(code), m_message(std::move(message)) {}
    virtual ~hresult_error() = default;

    hresult code() const noexcept { return m_code; }
    // The error's text: the text given when thrown, else the system's text of the code.
    hstring message() const { return m_message; }

private:
    hresult m_code{static_cast<std::int32_t>(E_FAIL)};
    hstring m_message;
};

// Throws hresult_error for a failing code.
void check_hresult(hresult code);
[[noreturn]] void throw_hresult(hresult code, hstring message = {});

// The registration of an event handler; value 0 is no registration.
struct event_token {
    std::int64_t value = 0;
    explicit operator bool() const noexcept { return value != 0; }
};
inline bool operator==(event_token left, event_token right) noexcept {
    return left.value == right.value;
}

// The runtime clock: 100-nanosecond ticks since 1 January 1601 (the FILETIME scale).
struct clock {
    using rep = std::int64_t;
    using period = std::ratio<1, 10'000'000>;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<clock, duration>;
    static constexpr bool is_steady = false;

    static time_point now() noexcept; // GetSystemTimePreciseAsFileTime
    static time_point from_file_time(const FILETIME& time) noexcept {
        return time_point{duration{
            static_cast<rep>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime)}};
    }
    static FILETIME to_file_time(const time_point& time) noexcept {
        const auto ticks = static_cast<std::uint64_t>(time.time_since_epoch().count());
        return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    }
};

namespace impl {
struct boxed_value {
    virtual ~boxed_value() = default;
};
template <typename T>
struct boxed : boxed_value {
    explicit boxed(T content) : value(std::move(content)) {}
    T value;
};
[[noreturn]] void throw_null_object();
[[noreturn]] void throw_no_interface();
} // namespace impl

namespace Windows::Foundation {

using TimeSpan = clock::duration;
using DateTime = clock::time_point;

template <typename T>
class IReference;

// Any runtime object; here only boxed values need it.
class IInspectable {
public:
    IInspectable() noexcept = default;
    IInspectable(std::nullptr_t) noexcept {}
    explicit IInspectable(std::shared_ptr<const impl::boxed_value> value) noexcept
        : m_value(std::move(value)) {}
    explicit operator bool() const noexcept { return m_value != nullptr; }

    // The interface T of the object; hresult_error E_NOINTERFACE when it has none.
    template <typename T>
    T as() const;

    const std::shared_ptr<const impl::boxed_value>& value() const noexcept { return m_value; }

private:
    std::shared_ptr<const impl::boxed_value> m_value;
};

// A boxed value of type T (or none).
template <typename T>
class IReference {
public:
    IReference() noexcept = default;
    IReference(std::nullptr_t) noexcept {}
    IReference(const T& value) : m_value(std::make_shared<impl::boxed<T>>(value)) {}
    explicit operator bool() const noexcept { return m_value != nullptr; }

    T Value() const {
        if (!m_value)
            impl::throw_null_object();
        return m_value->value;
    }

private:
    friend class IInspectable;
    explicit IReference(std::shared_ptr<const impl::boxed<T>> value) noexcept : m_value(std::move(value)) {}
    std::shared_ptr<const impl::boxed<T>> m_value;
};

template <typename T>
T IInspectable::as() const {
    using Content = std::decay_t<decltype(std::declval<T>().Value())>;
    if (!m_value)
        impl::throw_null_object();
    auto typed = std::dynamic_pointer_cast<const impl::boxed<Content>>(m_value);
    if (!typed)
        impl::throw_no_interface();
    return T(std::move(typed));
}

// Boxing of values.
struct PropertyValue {
    static IInspectable CreateDateTime(DateTime value) {
        return IInspectable(std::make_shared<impl::boxed<DateTime>>(value));
    }
};

// A delegate called with the sender and the event's arguments. Agile: it may be called on any thread.
template <typename TSender, typename TArgs>
class TypedEventHandler {
public:
    TypedEventHandler() noexcept = default;
    TypedEventHandler(std::nullptr_t) noexcept {}
    template <typename F, typename = std::enable_if_t<std::is_invocable_v<F&, const TSender&, const TArgs&>>>
    TypedEventHandler(F handler) : m_handler(std::make_shared<Function>(std::move(handler))) {}
    // A member function of an object held by shared pointer.
    template <typename O, typename M>
    TypedEventHandler(std::shared_ptr<O> object, M member)
        : TypedEventHandler([object = std::move(object), member](const TSender& sender, const TArgs& args) {
              ((*object).*member)(sender, args);
          }) {}

    explicit operator bool() const noexcept { return m_handler != nullptr; }

    void operator()(const TSender& sender, const TArgs& args) const {
        if (!m_handler)
            impl::throw_null_object();
        (*m_handler)(sender, args);
    }

    friend bool operator==(const TypedEventHandler& left, std::nullptr_t) noexcept { return !left; }

private:
    using Function = std::function<void(const TSender&, const TArgs&)>;
    std::shared_ptr<const Function> m_handler;
};

} // namespace Windows::Foundation

} // namespace winrt
