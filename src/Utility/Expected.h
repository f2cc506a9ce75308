/*
 * Carries either a result or the reason it could not be made, so that failures travel through
 * return values. A function returns a plain value on success or an unexpected on failure, and the
 * converting constructors of expected turn either into the return type. The general template keeps
 * a variant whose index tells which of the two is held; the void form keeps only an optional
 * error. Callers test has_value() first and then read the matching side; value() is the checked
 * way in and throws a bad_expected_access holding a copy of the error.
 */
#pragma once

// A small value-or-error type with the interface of tl::expected, limited to what
// the program uses: construction from a value or from tl::unexpected, has_value(),
// operator bool, value() (throws bad_expected_access), error(), operator*, operator->,
// value_or(), and the void specialisation.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tl {

// The wrapper marks its content as an error, which lets expected tell a failure from a success
// value by type alone. Its constructors are explicit, so an E does not turn into a failure
// unnoticed.
template <class E>
class unexpected
{
    static_assert(!std::is_same_v<E, void>, "E must not be void");

public:
    unexpected() = delete;
    constexpr explicit unexpected(const E& error) : _error(error) {}
    constexpr explicit unexpected(E&& error) : _error(std::move(error)) {}

    constexpr const E& value() const& { return _error; }
    constexpr E& value() & { return _error; }
    constexpr E&& value() && { return std::move(_error); }
    constexpr const E&& value() const&& { return std::move(_error); }

private:
    E _error;
};

template <class E>
unexpected(E) -> unexpected<E>;

// For an lvalue argument E is deduced as a reference; decay_t strips it along with const, so the
// result owns a copy, while an rvalue is moved in.
template <class E>
constexpr unexpected<std::decay_t<E>> make_unexpected(E&& error)
{
    return unexpected<std::decay_t<E>>(std::forward<E>(error));
}

struct unexpect_t
{
    // The explicit constructor keeps a bare {} from being taken for this tag.
    explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

template <class E>
class bad_expected_access : public std::exception
{
public:
    explicit bad_expected_access(E error) : _error(std::move(error)) {}

    const char* what() const noexcept override { return "Bad expected access"; }

    const E& error() const& { return _error; }
    E& error() & { return _error; }
    E&& error() && { return std::move(_error); }

private:
    E _error;
};

namespace detail {
template <class U>
struct isUnexpected : std::false_type
{
};
template <class G>
struct isUnexpected<unexpected<G>> : std::true_type
{
};
} // namespace detail

template <class T, class E>
class expected
{
    static_assert(!std::is_reference_v<T>, "T must not be a reference");
    static_assert(!std::is_same_v<std::remove_cv_t<T>, E>, "T and E must differ");

    // A forwarding parameter would otherwise outbid the other constructors whenever T can be built
    // from nearly anything, as std::any can. Excluding expected itself leaves copies and moves to
    // the defaulted members, and excluding the tags and unexpected sends those arguments to the
    // overloads made for them.
    template <class U>
    static constexpr bool isValueArgument =
        std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, expected>
        && !std::is_same_v<std::decay_t<U>, std::in_place_t>
        && !std::is_same_v<std::decay_t<U>, unexpect_t>
        && !detail::isUnexpected<std::decay_t<U>>::value;

public:
    using value_type = T;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // U stands in for T so that the condition is checked only on use: a T without a default
    // constructor drops this overload instead of breaking the class.
    template <class U = T, std::enable_if_t<std::is_default_constructible_v<U>, int> = 0>
    constexpr expected() : _storage(std::in_place_index<0>)
    {
    }

    expected(const expected&) = default;
    // A moved-from object keeps the side it held, so has_value() answers as before although the
    // content has been moved out.
    expected(expected&&) = default;
    expected& operator=(const expected&) = default;
    expected& operator=(expected&&) = default;

    // This overload and the next split on convertibility: a U that converts to T implicitly can be
    // returned directly, while one that needs an explicit constructor of T must be wrapped
    // explicitly.
    template <class U = T,
              std::enable_if_t<isValueArgument<U> && std::is_convertible_v<U&&, T>, int> = 0>
    constexpr expected(U&& value) : _storage(std::in_place_index<0>, std::forward<U>(value))
    {
    }

    template <class U = T,
              std::enable_if_t<isValueArgument<U> && !std::is_convertible_v<U&&, T>, int> = 0>
    constexpr explicit expected(U&& value) : _storage(std::in_place_index<0>, std::forward<U>(value))
    {
    }

    template <class G, std::enable_if_t<std::is_constructible_v<E, const G&>, int> = 0>
    constexpr expected(const unexpected<G>& error) : _storage(std::in_place_index<1>, error.value())
    {
    }

    template <class G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
    constexpr expected(unexpected<G>&& error)
        : _storage(std::in_place_index<1>, std::move(error).value())
    {
    }

    template <class... Args>
    constexpr explicit expected(std::in_place_t, Args&&... args)
        : _storage(std::in_place_index<0>, std::forward<Args>(args)...)
    {
    }

    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args)
        : _storage(std::in_place_index<1>, std::forward<Args>(args)...)
    {
    }

    template <class U = T, std::enable_if_t<isValueArgument<U>, int> = 0>
    expected& operator=(U&& value)
    {
        // emplace destroys whatever was held, value or error, before building the new value, so
        // the argument must not refer into this object.
        _storage.template emplace<0>(std::forward<U>(value));
        return *this;
    }

    template <class G>
    expected& operator=(const unexpected<G>& error)
    {
        _storage.template emplace<1>(error.value());
        return *this;
    }

    template <class G>
    expected& operator=(unexpected<G>&& error)
    {
        _storage.template emplace<1>(std::move(error).value());
        return *this;
    }

    constexpr bool has_value() const noexcept { return _storage.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    constexpr T& value() &
    {
        throwIfError();
        return *std::get_if<0>(&_storage);
    }
    constexpr const T& value() const&
    {
        throwIfError();
        return *std::get_if<0>(&_storage);
    }
    constexpr T&& value() &&
    {
        throwIfError();
        return std::move(*std::get_if<0>(&_storage));
    }

    // Reading the error of a result that holds a value, or the value of one that
    // holds an error through operator* or operator->, is a programming error.
    constexpr E& error() & { return *std::get_if<1>(&_storage); }
    constexpr const E& error() const& { return *std::get_if<1>(&_storage); }
    constexpr E&& error() && { return std::move(*std::get_if<1>(&_storage)); }

    constexpr T& operator*() & { return *std::get_if<0>(&_storage); }
    constexpr const T& operator*() const& { return *std::get_if<0>(&_storage); }
    constexpr T&& operator*() && { return std::move(*std::get_if<0>(&_storage)); }
    constexpr T* operator->() { return std::get_if<0>(&_storage); }
    constexpr const T* operator->() const { return std::get_if<0>(&_storage); }

    template <class U>
    constexpr T value_or(U&& fallback) const&
    {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    constexpr T value_or(U&& fallback) &&
    {
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    constexpr void throwIfError() const
    {
        if (!has_value()) {
            throw bad_expected_access<E>(*std::get_if<1>(&_storage));
        }
    }

    // Alternative 0 is the value and 1 the error. Access goes by index, not by type, and
    // has_value() depends on this order.
    std::variant<T, E> _storage;
};

// There is no value to store, so success is the absence of an error: has_value() is the negation
// of the optional's, and a default-constructed object is a success. Assigning an unexpected
// records a failure; to go back to success, assign a whole expected<void, E>.
template <class E>
class expected<void, E>
{
public:
    using value_type = void;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    constexpr expected() = default;
    expected(const expected&) = default;
    expected(expected&&) = default;
    expected& operator=(const expected&) = default;
    expected& operator=(expected&&) = default;

    template <class G, std::enable_if_t<std::is_constructible_v<E, const G&>, int> = 0>
    constexpr expected(const unexpected<G>& error) : _error(std::in_place, error.value())
    {
    }

    template <class G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
    constexpr expected(unexpected<G>&& error) : _error(std::in_place, std::move(error).value())
    {
    }

    constexpr explicit expected(std::in_place_t) {}

    template <class... Args>
    constexpr explicit expected(unexpect_t, Args&&... args) : _error(std::in_place, std::forward<Args>(args)...)
    {
    }

    template <class G>
    expected& operator=(const unexpected<G>& error)
    {
        _error.emplace(error.value());
        return *this;
    }

    template <class G>
    expected& operator=(unexpected<G>&& error)
    {
        _error.emplace(std::move(error).value());
        return *this;
    }

    constexpr bool has_value() const noexcept { return !_error.has_value(); }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    constexpr void value() const
    {
        if (_error.has_value()) {
            throw bad_expected_access<E>(*_error);
        }
    }
    // Does nothing and, unlike value(), does not throw when an error is held.
    constexpr void operator*() const noexcept {}

    constexpr E& error() & { return *_error; }
    constexpr const E& error() const& { return *_error; }
    constexpr E&& error() && { return std::move(*_error); }

private:
    std::optional<E> _error;
};

} // namespace tl
