#pragma once

#include <concepts>
#include <cstdint>
#include <optional>

namespace halvora::platform {

// Arithmetic on numbers read from disks, images and tool output: a result
// that would wrap or overflow is none, never a wrong value.
template <std::integral T> std::optional<T> checkedAdd(T a, T b)
{
    T r;
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

template <std::integral T> std::optional<T> checkedSub(T a, T b)
{
    T r;
    if (__builtin_sub_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

template <std::integral T> std::optional<T> checkedMul(T a, T b)
{
    T r;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// Narrowing that refuses values the target type cannot hold.
template <std::integral To, std::integral From> std::optional<To> checkedCast(From v)
{
    To r;
    if (__builtin_add_overflow(v, From{0}, &r))
        return std::nullopt;
    return r;
}

}  // namespace halvora::platform
