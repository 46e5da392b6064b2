#pragma once

#include <string>
#include <utility>
#include <variant>

namespace halvora::platform {

// Why an engine or platform step failed, with the facts the user needs: the
// system's words, the path it concerns and the errno (0 when none applies).
struct Error {
    std::string message;
    std::string path;
    int errnum = 0;

    // "message" or "path: message", for showing as it stands.
    std::string text() const { return path.empty() ? message : path + ": " + message; }
};

// A value or the Error that kept it from being made. Checked access only:
// value() on a failure (or error() on a success) is a programming error.
template <typename T> class Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

// A step with no value of its own: Result<Done>{} is its success.
struct Done {};

}  // namespace halvora::platform
