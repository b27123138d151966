# Turns a manual page for Linux into the same page for the Windows archive, before groff renders
# it as text: the sections named by a file in tools/release/windows/ (PAGE.SECTION, the section's
# name with _ for each space) are replaced whole by that file; the exit status that Linux gives
# for a signal is replaced by the statuses a Windows console program gives; and the words and
# paths of Linux in the rest become those of Windows. Every replacement must find what it
# replaces, so a page that changed in a way this does not know stops the release.
#   awk -v page=kormix-install -v dir=tools/release/windows -f windows-manual.awk PAGE.1
function section_file(name) {
    gsub(/"/, "", name)
    gsub(/ /, "_", name)
    return dir "/" page "." name
}
function put(file,    line) {
    while ((getline line < file) > 0) print line
    close(file)
}
function words(line) {
    gsub(/\/dev\/null/, "NUL", line)
    gsub(/Control-C/, "Ctrl-C", line)
    gsub(/terminal/, "console", line)
    gsub(/\(a folder, a FIFO, a device\)/, "(a folder, a device)", line)
    gsub(/\(a folder, a FIFO\)/, "(a folder)", line)
    return line
}
BEGIN { skipping = 0; signals = 0; replaced_signals = 0 }
/^\.SH / {
    skipping = 0
    signals = 0
    file = section_file(substr($0, 5))
    if ((getline probe < file) >= 0 && probe != "") {
        close(file)
        print
        put(file)
        used[file] = 1
        skipping = 1
        next
    }
    close(file)
}
skipping { next }
# The item of the statuses a signal gives, up to the next item or section.
/^\.BR 129 ", " 130 ", " 143/ {
    signals = 1
    replaced_signals = 1
    put(dir "/" page ".statuses")
    next
}
signals && /^\.(TP|SH|PP)/ { signals = 0 }
signals { next }
{ print words($0) }
END {
    if (!replaced_signals) {
        print "windows-manual.awk: " page ": no item of the statuses a signal gives" > "/dev/stderr"
        exit 1
    }
    # Every file meant for this page must have found its section.
    while (("ls " dir) | getline name) {
        if (index(name, page ".") == 1 && name != page ".statuses" && !((dir "/" name) in used)) {
            print "windows-manual.awk: " page ": no section for " name > "/dev/stderr"
            exit 1
        }
    }
}
