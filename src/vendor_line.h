// A line of the vendor file as text: its fields, its numbers, and what its characters are.
#ifndef MARKETDAY_VENDOR_LINE_H
#define MARKETDAY_VENDOR_LINE_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utf8.h"

/// The fields of a vendor's line: name, item, stock and price.
constexpr std::size_t FIELD_COUNT = 4;

/// The first space separator in `text` other than the plain space, or 0 when it holds none.
[[nodiscard]] char32_t unicode_space_in(std::string_view text);

/// True for a decimal digit of any script, 0 to 9 among them.
[[nodiscard]] bool is_decimal_digit(char32_t code);

/// The characters of `text`, a byte that is no part of valid UTF-8 counted as one.
[[nodiscard]] std::int32_t characters_in(std::string_view text);

/// True when every byte of `text` is part of valid UTF-8.
[[nodiscard]] bool is_utf8(std::string_view text);

/// The line without the newline that ends it and a carriage return before that.
[[nodiscard]] std::string_view without_line_end(std::string_view line);

/// Splits `line` at runs of spaces (and of `also`, where a spreadsheet's would be split): keeps
/// the first four fields in `fields` and returns how many the line holds.
std::size_t split_fields(std::string_view line, std::array<std::string_view, FIELD_COUNT>& fields,
                         char also = ' ');

/// The last field of `line`, which is left without it and the spaces around it.
[[nodiscard]] std::string_view take_last_field(std::string_view& line);

/// True for a whole number as the file should give it: an optional sign, digits, nothing else,
/// within 32 bits.
[[nodiscard]] bool is_plain_number(std::string_view text);

/// True for a number with a fraction: an optional sign, then digits with one decimal point.
[[nodiscard]] bool has_fraction(std::string_view text);

/// Watches a line's bytes for a carriage return that ends no line, as old Mac files and broken
/// exports have them.
struct stray_cr {
    bool after_cr = false;  // the last byte seen is a carriage return
    bool found = false;

    // Sees the next `bytes` of the line, which hold no newline: a carriage return before any
    // byte of them is one. Only the first is looked for, with memchr, which costs a long line
    // a fraction of an instruction a byte.
    void see(std::string_view bytes)
    {
        if (bytes.empty())
            return;
        const std::size_t cr = found ? std::string_view::npos : bytes.find('\r');
        found = found || after_cr || (cr != std::string_view::npos && cr + 1 < bytes.size());
        after_cr = bytes.back() == '\r';
    }
};

/// Watches the first line that is not blank, however long, for a spreadsheet's heading row:
/// four fields or more, and no digit of any script in the stock or the price.
struct heading_watch {
    std::size_t fields = 0;
    bool in_field = false;
    bool digit = false;             // the stock or the price holds a digit
    std::array<char, 4> pending{};  // the bytes of a character of them not yet whole
    std::size_t held = 0;

    void see(char c)
    {
        // A carriage return ends a field here: one that ends no line is a fault of its own.
        if (c == ' ' || c == '\r' || c == '\n') {
            in_field = false;
            return;
        }
        fields += in_field ? 0 : 1;
        in_field = true;
        if (fields != 3 && fields != 4)
            return;
        // A byte that continues no character starts one, whole or not.
        held = (static_cast<unsigned char>(c) & 0xc0U) == 0x80 && held < pending.size() ? held : 0;
        pending[held++] = c;
        const utf8_character whole = decode_utf8({pending.data(), held});
        digit = digit || (whole.bytes == held && is_decimal_digit(whole.code));
    }

    // Sees the next `bytes` of a line, which hold no newline, as see sees each. The rest of a
    // field other than the stock and the price is skipped to the next space or carriage return,
    // and nothing is looked at once the answer is settled (a fifth field started, or a digit
    // found): so a long line costs a fraction of an instruction a byte.
    void see(std::string_view bytes)
    {
        while (!bytes.empty() && fields <= FIELD_COUNT && !digit) {
            const bool skip = in_field && fields != 3 && fields != 4;
            const std::size_t at =
                skip ? std::min({bytes.find(' '), bytes.find('\r'), bytes.size()}) : 0;
            if (at == bytes.size())
                return;
            see(bytes[at]);
            bytes.remove_prefix(at + 1);
        }
    }

    [[nodiscard]] bool is_heading() const { return fields >= FIELD_COUNT && !digit; }
};

#endif
