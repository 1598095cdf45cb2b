// The typed formatter of report texts.
#include "report/formattext.h"

#include <cstdio>

namespace qtx {
namespace {

template <typename T> std::string PrintOne(const std::string& spec, T value) {
    const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (length <= 0)
        return {};
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

long long IntegerOf(const CFormatArg* value) {
    if (!value)
        return 0;
    switch (value->kind) {
    case CFormatArg::Kind::Integer:
        return value->integer;
    case CFormatArg::Kind::Real:
        return static_cast<long long>(value->real);
    case CFormatArg::Kind::Text:
        break;
    }
    return 0;
}

double RealOf(const CFormatArg* value) {
    if (!value)
        return 0.0;
    switch (value->kind) {
    case CFormatArg::Kind::Integer:
        return static_cast<double>(value->integer);
    case CFormatArg::Kind::Real:
        return value->real;
    case CFormatArg::Kind::Text:
        break;
    }
    return 0.0;
}

std::string TextOf(const CFormatArg* value) {
    if (!value || value->kind != CFormatArg::Kind::Text)
        return {};
    return std::string(value->text);
}

} // namespace

std::string FormatText(std::string_view format, std::initializer_list<CFormatArg> values) {
    std::string out;
    const CFormatArg* next = values.begin();
    auto take = [&]() -> const CFormatArg* { return next != values.end() ? next++ : nullptr; };

    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t begin = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        auto skip = [&](std::string_view set) {
            while (i < format.size() && set.find(format[i]) != std::string_view::npos)
                ++i;
        };
        skip("-+ #0");
        skip("0123456789");
        if (i < format.size() && format[i] == '.') {
            ++i;
            skip("0123456789");
        }
        std::string spec(format.substr(begin, i - begin));
        skip("hlLqjzt"); // the value's width is ours to choose, not the format's
        if (i >= format.size()) {
            out += spec;
            break;
        }
        const char conversion = format[i++];
        switch (conversion) {
        case 'd':
        case 'i':
            out += PrintOne(spec + conversion, static_cast<int>(IntegerOf(take())));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            out += PrintOne(spec + conversion, static_cast<unsigned>(IntegerOf(take())));
            break;
        case 'c':
            out += PrintOne(spec + conversion, static_cast<int>(IntegerOf(take())));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            out += PrintOne(spec + conversion, RealOf(take()));
            break;
        case 's':
            out += PrintOne(spec + conversion, TextOf(take()).c_str());
            break;
        default: // not a conversion: keep it as it stands
            out += format.substr(begin, i - begin);
            break;
        }
    }
    return out;
}

} // namespace qtx
