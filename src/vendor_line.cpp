// A line of the vendor file as text: its fields, its numbers, and what its characters are.
#include "vendor_line.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>

#include "console_widths.h"

char32_t unicode_space_in(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Only a byte that starts a character past ASCII may start such a space.
        if (static_cast<unsigned char>(text[at]) < 0xc0)
            continue;
        const utf8_character c = decode_utf8(text.substr(at));
        if (std::ranges::find(SPACES, c.code) != SPACES.end())
            return c.code;
    }
    return 0;
}

bool is_decimal_digit(char32_t code)
{
    const auto* const after = std::ranges::upper_bound(DIGIT_ZEROS, code);
    return after != DIGIT_ZEROS.begin() && code - *std::prev(after) < 10;
}

std::int32_t characters_in(std::string_view text)
{
    std::int32_t count = 0;
    for (; !text.empty(); ++count)
        text.remove_prefix(std::max<std::size_t>(decode_utf8(text).bytes, 1));
    return count;
}

bool is_utf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t size = decode_utf8(text).bytes;
        if (size == 0)
            return false;
        text.remove_prefix(size);
    }
    return true;
}

std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

std::size_t split_fields(std::string_view line, std::array<std::string_view, FIELD_COUNT>& fields,
                         char also)
{
    const auto separates = [also](char c) { return c == ' ' || c == also; };
    std::size_t found = 0;
    for (std::size_t at = 0; at < line.size(); ++found) {
        while (at < line.size() && separates(line[at]))
            ++at;
        if (at == line.size())
            break;
        const std::size_t start = at;
        while (at < line.size() && !separates(line[at]))
            ++at;
        if (found < FIELD_COUNT)
            fields[found] = std::string_view(line.data() + start, at - start);
    }
    return found;
}

std::string_view take_last_field(std::string_view& line)
{
    // Views cut by their ends, not substr, which could throw and so needs libstdc++.
    line.remove_suffix(line.size() - (line.find_last_not_of(' ') + 1));
    const std::size_t start = line.find_last_of(' ') + 1;  // 0 when no space is left
    const std::string_view field(line.data() + start, line.size() - start);
    line.remove_suffix(field.size());
    return field;
}

bool is_plain_number(std::string_view text)
{
    // from_chars takes a minus sign, but no plus sign: a plus sign is dropped unless a minus
    // sign follows it, which from_chars would then take.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
    return error == std::errc{} && end == text.end();
}

bool has_fraction(std::string_view text)
{
    if (text.starts_with('+') || text.starts_with('-'))
        text.remove_prefix(1);
    constexpr std::string_view digits = "0123456789";
    const std::size_t point = text.find_first_not_of(digits);
    return point != std::string_view::npos && text[point] == '.' && text.size() > 1 &&
           text.find_first_not_of(digits, point + 1) == std::string_view::npos;
}
