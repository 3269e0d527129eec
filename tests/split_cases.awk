# Splits the case table into one folder per case under `dir` (awk -v dir=... -v version=...),
# with the environment's MARKETDAY_USAGE for {usage}.
# Each holds a file per section of the case (title, input, output, status, and file_name and
# vendors when it has a vendor file, args, env, says, width), and beside an output its
# plain_output: the output without its colour sequences. A case that plays a shared day starts
# each of its sections with the day's.

function replace_all(text, from, to,    at, done) {
    done = ""
    while ((at = index(text, from)) > 0) {
        done = done substr(text, 1, at - 1) to
        text = substr(text, at + length(from))
    }
    return done text
}

# `line` with each {xNN} as the byte of hexadecimal value NN ({x00} as {nul}); run in the C
# locale, where a string holds any byte.
function hex_bytes(line,    done, value, at) {
    done = ""
    while (match(line, /\{x[0-9a-f][0-9a-f]\}/)) {
        value = 0
        for (at = 3; at <= 4; at++)
            value = value * 16 + index("0123456789abcdef", substr(line, RSTART + at - 1, 1)) - 1
        done = done substr(line, 1, RSTART - 1) (value == 0 ? "{nul}" : sprintf("%c", value))
        line = substr(line, RSTART + RLENGTH)
    }
    return done line
}

# The bytes a line of a section stands for, with the colour sequences or, when `plain`, without
# them; {nul} stays until the section is written.
function bytes_of(line, plain) {
    line = hex_bytes(line)
    line = replace_all(line, "{red}", plain ? "" : "\033[31m")
    line = replace_all(line, "{/}", plain ? "" : "\033[m")
    line = replace_all(replace_all(line, "{tab}", "\t"), "{cr}", "\r")
    line = replace_all(replace_all(line, "{bom}", "\357\273\277"), "{version}", version)
    line = replace_all(line, "{usage}", ENVIRON["MARKETDAY_USAGE"])
    if (substr(line, length(line) - 6) == "{noeol}")
        return substr(line, 1, length(line) - 7)
    return line "\n"
}

# Starts a case or a shared day: no section yet.
function start_block(kind) {
    block = kind
    section = ""
    for (name in text)
        delete text[name]
}

function start_section(name) {
    section = name
    if (!(name in text))
        text[name] = ""
    if (name == "output" && !("plain_output" in text))
        text["plain_output"] = ""
}

# Writes `bytes` to `path`, each {nul} as a NUL byte, which an awk string may not hold.
function write_bytes(bytes, path,    at) {
    while ((at = index(bytes, "{nul}")) > 0) {
        printf "%s%c", substr(bytes, 1, at - 1), 0 > path
        bytes = substr(bytes, at + 5)
    }
    printf "%s", bytes > path
}

function write_case(    folder, name) {
    if (!("output" in text) && !("says" in text))
        fail("the case has neither an output nor a says section")
    count++
    folder = sprintf("%s/%03d", dir, count)
    system("mkdir -p '" folder "'")
    for (name in text) {
        write_bytes(text[name], folder "/" name)
        close(folder "/" name)
    }
}

function fail(message) {
    printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
    failed = 1
    exit 1
}

/^=== day / { start_block("day"); day = substr($0, 9); next }
/^=== / { start_block("case"); text["title"] = substr($0, 5) "\n"; next }
block == "" { next }
/^--- day / {
    day = substr($0, 9)
    if (!(day in days))
        fail("no shared day " day " above this case")
    for (key in day_text) {
        split(key, parts, SUBSEP)
        if (parts[1] == day)
            text[parts[2]] = day_text[key]
    }
    next
}
/^--- file / { text["file_name"] = substr($0, 10) "\n"; start_section("vendors"); next }
/^--- env [A-Za-z_][A-Za-z0-9_]*=/ { text["env"] = text["env"] substr($0, 9) "\n"; next }
/^--- width [0-9]+$/ { text["width"] = substr($0, 11) "\n"; next }
/^--- status / && block == "case" {
    text["status"] = substr($0, 12) "\n"
    write_case()
    block = ""
    next
}
/^--- end$/ && block == "day" {
    days[day] = 1
    for (name in text)
        day_text[day, name] = text[name]
    block = ""
    next
}
/^--- (input|output|says|stderr|check|args)$/ { start_section(substr($0, 5)); next }
/^(===|---) / { fail("a line the table does not know: " $0) }
section != "" { text[section] = text[section] bytes_of($0, 0) }
# The output as a day without colours writes it, for a run with NO_COLOR set.
section == "output" { text["plain_output"] = text["plain_output"] bytes_of($0, 1) }
END { if (!failed && block != "") fail("the table ends inside a " block) }
