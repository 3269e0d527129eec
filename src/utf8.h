// UTF-8 as the program reads it: what a vendor file's note and a terminal's escapes both judge.
#ifndef MARKETDAY_UTF8_H
#define MARKETDAY_UTF8_H

#include <array>
#include <cstddef>
#include <string_view>

/// A character at the start of a text, as UTF-8 encodes it.
struct utf8_character {
    char32_t code;      ///< its code point; the first byte when `bytes` is 0
    std::size_t bytes;  ///< 1 to 4; 0 when the first byte starts no valid UTF-8 sequence
};

/// The character that starts `text`, which is not empty; none (bytes 0) for an overlong form,
/// a surrogate, a code point past U+10FFFF or a sequence cut short.
[[nodiscard]] constexpr utf8_character decode_utf8(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    // Bytes of the sequence that `lead` starts; 0 for a byte that starts none.
    const std::size_t length = lead < 0x80                  ? 1
                               : lead < 0xc2 || lead > 0xf4 ? 0
                               : lead < 0xe0                ? 2
                               : lead < 0xf0                ? 3
                                                            : 4;
    if (length == 0 || length > text.size())
        return {lead, 0};
    char32_t code = length == 1 ? lead : lead & (0x7fU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0U) != 0x80)
            return {lead, 0};
        code = code << 6U | (next & 0x3fU);
    }
    // An overlong form, a surrogate or a code point past U+10FFFF is no character.
    constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return {lead, 0};
    return {code, length};
}

#endif
