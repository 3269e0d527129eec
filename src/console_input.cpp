#include "console_input.h"

#include <cctype>

int getstr(std::FILE* in, std::span<char> buffer)
{
    if (buffer.empty())
        return 0;
    const std::size_t limit = buffer.size() - 1;
    std::size_t stored = 0;
    // One thread reads: the unlocked form spares a lock per character.
    int c = getc_unlocked(in);
    if (c == EOF) {
        buffer[0] = '\0';
        return END_OF_INPUT;
    }
    // A last line without its newline still counts: only a read that finds nothing is the end.
    for (; c != EOF && c != '\n'; c = getc_unlocked(in)) {
        if (stored < limit)
            buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    return static_cast<int>(stored);
}

void strnlower(std::span<char> text)
{
    // The program never sets a locale, so tolower changes only A to Z.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
