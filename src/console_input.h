#ifndef MARKETDAY_CONSOLE_INPUT_H
#define MARKETDAY_CONSOLE_INPUT_H

#include <cstdio>
#include <span>

/// What getstr returns when input ended before the line had a single character.
constexpr int END_OF_INPUT = -1;

/// Reads one line from `in` into `buffer`, keeping at most buffer.size() - 1 characters and
/// dropping the rest of the line; the newline is consumed, not stored, and the text is
/// NUL-terminated. Returns the number of characters stored, or END_OF_INPUT when input ended
/// before any character of the line (the buffer then holds the empty text).
[[nodiscard]] int getstr(std::FILE* in, std::span<char> buffer);

/// Lowers the letters A to Z of `text` in place; every other byte is left as it is.
void strnlower(std::span<char> text);

#endif
