#pragma once
// printf-style formatting of the report texts with typed values.
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace qtx {

// One value handed to FormatText: an integer, a floating value or a text (viewed, not
// copied: it must outlive the call).
class CFormatArg {
public:
    enum class Kind { Integer, Real, Text };

    template <typename T>
    requires std::is_integral_v<T> CFormatArg(T value)
        : kind(Kind::Integer), integer(static_cast<long long>(value)) {}
    CFormatArg(double value) : kind(Kind::Real), real(value) {}
    CFormatArg(const char* value) : kind(Kind::Text), text(value ? value : "") {}
    CFormatArg(std::string_view value) : kind(Kind::Text), text(value) {}
    CFormatArg(const std::string& value) : kind(Kind::Text), text(value) {}

    Kind kind;
    long long integer = 0;
    double real = 0.0;
    std::string_view text;
};

// printf-style formatting of a known format with typed values. Each conversion takes the
// next value; a missing value or one of the wrong kind prints as 0 (numbers) or as an empty
// text (%s), so a format can never read beyond what it was given.
std::string FormatText(std::string_view format, std::initializer_list<CFormatArg> values);

} // namespace qtx
