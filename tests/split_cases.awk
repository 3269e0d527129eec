# Splits the case table into one folder per case under `dir` (awk -v dir=...), each holding
# the files title, file_name, vendors, input, output and status.

function replace_all(text, from, to,    at, done) {
    done = ""
    while ((at = index(text, from)) > 0) {
        done = done substr(text, 1, at - 1) to
        text = substr(text, at + length(from))
    }
    return done text
}

function start_section(path) {
    section = path
    printf "" > section
}

/^=== / {
    count++
    folder = sprintf("%s/%03d", dir, count)
    system("mkdir -p '" folder "'")
    print substr($0, 5) > (folder "/title")
    close(folder "/title")
    in_case = 1
    section = ""
    next
}
!in_case { next }
/^--- file / { print substr($0, 10) > (folder "/file_name"); close(folder "/file_name")
               start_section(folder "/vendors"); next }
/^--- input$/ { start_section(folder "/input"); next }
/^--- output$/ { start_section(folder "/output"); next }
/^--- status / { print substr($0, 12) > (folder "/status"); close(folder "/status")
                 in_case = 0; section = ""; next }
section != "" {
    line = replace_all(replace_all($0, "{red}", "\033[31m"), "{/}", "\033[m")
    if (substr(line, length(line) - 6) == "{noeol}")
        printf "%s", substr(line, 1, length(line) - 7) > section
    else
        printf "%s\n", line > section
}
