#!/usr/bin/env bash
# What the programs of a build hold from other projects, found in the build itself, and the
# notices that name it, with each project's copyright and licence as the Debian package the code
# came from gives them:
#   notices.sh found BUILD PROGRAM...               one line for each: source package, package,
#                                                   version, and how (headers or linked)
#   notices.sh text BUILD TITLE PROGRAM...          a plain-text notices file, on standard output
#   notices.sh debian BUILD BASE OUT PROGRAM...     the Debian copyright file BASE with the
#                                                   paragraphs that name them, in OUT
#   notices.sh check BUILD FILE PROGRAM...          fails, naming it, when one of them is not
#                                                   named in the notices FILE
# BUILD is a build folder made with KORMIX_NOTICES=ON, whose links wrote down what they took in
# and whose compiles kept their dependency files (tools/release/trace-link.sh and
# trace-compile.sh); PROGRAM is an output's file name (kormix-install, kormix.js). Found are the
# members of archives and the objects linked in, and the headers compiled, outside this
# project's folders; each is traced to the Debian package that
# installed it. A project is left out only where the programs load it as a shared library (its
# package is a dependency and carries its own notice) and for the kernel's user-space headers,
# whose constants and structure layouts the system call note keeps out of the programs' licence.
# Needs dpkg-query, awk, realpath.
set -euo pipefail
# A failure inside $(...) stops the script too, not only the substitution.
shopt -s inherit_errexit
me=${0##*/}
root=$(cd "$(dirname "$0")/../.." && pwd -P)

# Each source package whose code may be compiled in, as a shell pattern: its name in the
# notices, what it is to the programs, and its licence. A package found and not here stops the
# notices, so nothing is shipped unnamed.
entry() {  # source package -> "name|what|licence", or nothing
    case $1 in
    cli11) echo "CLI11|the command line parser|BSD-3-Clause" ;;
    nlohmann-json3) echo "nlohmann-json|the JSON reader and writer|MIT" ;;
    libnbd)
        echo "libnbd|the network block device client through which kormix-disk-server reads and writes qcow2 and dynamic VHD images|LGPL-2.1-or-later"
        ;;
    glibc) echo "the GNU C Library|the C library|LGPL-2.1-or-later" ;;
    gcc-[0-9]*)
        echo "the GCC runtime libraries (libstdc++, libgcc)|the C++ runtime|GPL-3.0-or-later WITH GCC-exception-3.1"
        ;;
    mingw-w64)
        echo "the MinGW-w64 runtime|the C runtime, winpthreads and the import libraries of Windows' own DLLs|ZPL-2.1, MIT and others, as its copyright below says"
        ;;
    gcc-mingw-w64)
        echo "the GCC runtime libraries for Windows (libstdc++, libgcc, libssp)|the C++ runtime|GPL-3.0-or-later WITH GCC-exception-3.1"
        ;;
    llvm-toolchain-[0-9]*)
        echo "clang's own headers|the compiler's definitions of the basic types and limits (stddef.h, stdint.h and the like)|Apache-2.0 WITH LLVM-exception"
        ;;
    emscripten)
        echo "emscripten's runtime|its JavaScript support code, and musl's C library, LLVM's libc++, libc++abi and compiler-rt, as built for WebAssembly|MIT or NCSA, Apache-2.0 WITH LLVM-exception and others, as its copyright below says"
        ;;
    esac
}

fail() {
    echo "$me: $*" >&2
    exit 1
}

# The paths a build's programs took in, each with "linked" or "headers" (or "shared" for a
# library loaded at run time), tab-separated; this project's own are among them, as relative
# paths or in its folders.
inputs() {  # build program...
    local build=$1 program list
    shift
    local -a ours=()
    for program in "$@"; do
        list=$build/link-inputs/$program.inputs
        [ -f "$list" ] || fail "$list is missing: was $build built with KORMIX_NOTICES=ON?"
        # GNU ld writes an archive's member as (ARCHIVE)MEMBER, the LLVM linkers as
        # ARCHIVE(MEMBER); an archive on a line of its own was only searched.
        awk '/^\(.*\)[^)]+$/ { sub(/^\(/, ""); sub(/\)[^)]*$/, ""); print "linked\t" $0; next }
             /\.a\([^)]*\)$/ { sub(/\([^)]*\)$/, ""); print "linked\t" $0; next }
             /\.so(\.[0-9]+)*$/ { print "shared\t" $0; next }
             /\.(o|obj)$/ { print "linked\t" $0 }' "$list"
        # This project's objects (relative paths), by the names the links gave them.
        mapfile -t -O ${#ours[@]} ours < <(awk '/^\([^\/].*\)[^)]+$/ { sub(/^\(.*\)/, ""); print; next }
            /^[^\/(].*\.a\([^)]*\)$/ { sub(/^.*\(/, ""); sub(/\)$/, ""); print; next }
            /^[^\/(].*\.(o|obj)$/ { sub(/^.*\//, ""); print }' "$list")
    done
    # The headers: from the copies of the compilers' dependency files (trace-compile.sh), read as
    # make reads them. Each of the project's objects linked in must have its copy, or a header
    # could go unnamed.
    local copies=$build/compile-deps object
    [ -d "$copies" ] || fail "$copies is missing: was $build built with KORMIX_NOTICES=ON?"
    declare -A kept=()
    local copy
    for copy in "$copies"/*.d; do
        copy=${copy##*/}
        copy=${copy%.d}
        kept[${copy##*%}]=1
    done
    for object in "${ours[@]}"; do
        [ -n "${kept[$object]:-}" ] ||
            fail "$copies has no dependency file for $object; build $build again with KORMIX_NOTICES=ON"
    done
    find "$copies" -name '*.d' -print0 | xargs -0 -r cat -- | awk '
        function words(line,    n, i, word, list) {
            gsub(/\\ /, "\001", line)
            gsub(/\\#/, "#", line)
            gsub(/\$\$/, "$", line)
            n = split(line, list, /[ \t]+/)
            for (i = 1; i <= n; i++) {
                word = list[i]
                if (word == "" || word ~ /:$/) continue
                gsub(/\001/, " ", word)
                if (word ~ /^\//) print "headers\t" word
            }
        }
        /\\$/ { sub(/\\$/, ""); joined = joined $0 " "; next }
        { words(joined $0); joined = "" }'
}

# The names dpkg may know each path by (standard input, one a line): as given, with its links
# resolved, and either of those on the other side of the merged /usr (/lib and /usr/lib are one
# folder, listed under either). Each line: path, its links resolved, then its names.
aliases() {
    local -a paths=()
    mapfile -t paths
    [ ${#paths[@]} -gt 0 ] || return 0
    paste <(printf '%s\n' "${paths[@]}") <(realpath -m -- "${paths[@]}") |
        awk -F'\t' 'function other(p) {
                        if (p ~ /^\/usr\/(lib|lib64|bin|sbin)\//) return substr(p, 5)
                        if (p ~ /^\/(lib|lib64|bin|sbin)\//) return "/usr" p
                        return ""
                    }
                    { print $1 "\t" $2 "\t" $1 "\t" $2 "\t" other($1) "\t" other($2) }'
}

# What the programs took in from outside this project (absolute, in neither the source folder
# nor the build folder), each traced to the package that installed it: how, package, path. A
# path dpkg does not know (made by a package's own scripts, as emscripten's sysroot is) belongs
# to the package of the nearest folder above it that only one package holds.
owned() {  # build program...
    local build how path package dir line
    build=$(cd "$1" && pwd -P)
    local inputs_list
    inputs_list=$(inputs "$@" | sort -u)
    [ -n "$inputs_list" ] || return 0
    declare -A names_of=() real_of=() known=() dir_owner=()
    local names real
    while IFS=$'\t' read -r path real names; do
        real_of[$path]=$real
        names_of[$path]=$names
    done < <(cut -f2 <<<"$inputs_list" | grep '^/' | sort -u | aliases)
    while IFS= read -r line; do
        package=${line%%: /*}
        case $package in *,*) continue ;; esac  # held by several: a folder, not a file
        known[/${line#*: /}]=${package%%:*}
    done < <(printf '%s\n' "${names_of[@]}" | tr '\t' '\n' | sed '/^$/d' | sort -u |
        xargs -d '\n' dpkg-query -S -- 2>/dev/null || true)
    while IFS=$'\t' read -r how path; do
        [[ $path == /* ]] || continue
        real=${real_of[$path]}
        [[ $real == "$root"/* || $real == "$build"/* ]] && continue
        package=
        local name
        local -a candidates=()
        IFS=$'\t' read -ra candidates <<<"${names_of[$path]}"
        for name in "${candidates[@]}"; do
            [ -n "$package" ] || [ -z "$name" ] || package=${known[$name]:-}
        done
        # Only folders three deep or more: /tmp or /usr/share says nothing of what is in them.
        dir=$real
        while [ -z "$package" ] && [[ ${dir%/*} == /*/*/* ]]; do
            dir=${dir%/*}
            if [ -z "${dir_owner[$dir]+set}" ]; then
                # A folder such as /usr/include is held by many packages and names none.
                dir_owner[$dir]=$({ dpkg-query -S -- "$dir" 2>/dev/null || true; } |
                    awk -F': ' '{ n++; p = $1 } END { if (n == 1 && p !~ /,/) print p }')
            fi
            package=${dir_owner[$dir]%%:*}
        done
        [ -n "$package" ] || fail "no installed package holds $path, so what it brings cannot be named"
        printf '%s\t%s\t%s\n' "$how" "$package" "$path"
    done <<<"$inputs_list"
}

# found: source, package, version, how; one line for each package, linked before headers.
found() {  # build program...
    local build=$1
    shift
    local owned how package path source version
    owned=$(owned "$build" "$@")
    declare -A shared_sources=() how_of=()
    while IFS=$'\t' read -r how package path; do
        [ -n "$package" ] || continue
        if [ "$how" = shared ]; then
            shared_sources[$(dpkg-query -W -f='${source:Package}' "$package")]=1
        elif [ "$how" = linked ] || [ -z "${how_of[$package]:-}" ]; then
            how_of[$package]=$how
        fi
    done <<<"$owned"
    for package in "${!how_of[@]}"; do
        source=$(dpkg-query -W -f='${source:Package}' "$package")
        version=$(dpkg-query -W -f='${Version}' "$package")
        [ -z "${shared_sources[$source]:-}" ] || continue
        [ "$source" != linux ] || continue
        printf '%s\t%s\t%s\t%s\n' "$source" "$package" "$version" "${how_of[$package]}"
    done | sort
}

# found, with each source's entry; stops at one with none.
named() {  # build program...
    local source package version how line
    found "$@" | while IFS=$'\t' read -r source package version how; do
        line=$(entry "$source")
        [ -n "$line" ] || fail "the programs hold code of Debian's $package (source $source), which" \
            "tools/release/notices.sh does not name: give it an entry (its name, what it is, its licence)"
        printf '%s\t%s\t%s\t%s\t%s\n' "$source" "$package" "$version" "$how" "${line//|/$'\t'}"
    done
}

# The licence files of /usr/share/common-licenses that a copyright file sends its reader to.
referred_licences() {  # copyright file...
    grep -ho '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' -- "$@" | sort -u |
        while IFS= read -r file; do
            [ -f "$file" ] && realpath -- "$file"
        done | sort -u
}

copyright_of() {  # package
    local file=/usr/share/doc/$1/copyright
    [ -f "$file" ] || fail "$file is missing, so $1's licence cannot be shipped"
    echo "$file"
}

text() {  # build title program...
    local build=$1 title=$2
    shift 2
    local rows source package version how name what licence
    rows=$(named "$build" "$@")
    # One item for each project (a source package), however many of its packages were used.
    local -a sources=() files=()
    declare -A packages_of=() how_of=() line_of=()
    while IFS=$'\t' read -r source package version how name what licence; do
        [ -n "$source" ] || continue
        if [ -z "${line_of[$source]+set}" ]; then
            sources+=("$source")
            line_of[$source]="$name|$what|$licence"
            how_of[$source]=$how
        fi
        packages_of[$source]+="${packages_of[$source]:+, }$package $version"
        [ "$how" = headers ] || how_of[$source]=linked
    done <<<"$rows"
    {
        echo "Third-party notices: $title"
        echo
        echo "Besides this project's own code (MIT, see LICENSE), the programs hold code of the" \
            "projects below. Each is followed by its copyright and licence as the Debian" \
            "packages it was built from give them, and then come the full texts of the" \
            "licences those name."
        [ ${#sources[@]} -gt 0 ] || echo "(None.)"
    } | fold -s -w 78 | sed 's/ *$//'
    for source in "${sources[@]}"; do
        IFS='|' read -r name what licence <<<"${line_of[$source]}"
        [ "${how_of[$source]}" = linked ] && how="linked in" || how="compiled in from its headers"
        echo
        echo "- $name: $what, $how; $licence. From Debian's ${packages_of[$source]}" \
            "(source package $source)." | fold -s -w 76 | sed 's/ *$//; 2,$s/^/  /'
    done
    if [ "${how_of[glibc]:-}" = linked ]; then
        echo
        echo "The C library is linked in whole. This project's sources, from which the programs" \
            "can be built again and linked with a changed C library, are published under the" \
            "MIT licence; the C library's own are Debian's glibc of the version above (apt-get" \
            "source glibc)." | fold -s -w 78 | sed 's/ *$//'
    fi
    # Each copyright file once: a project's packages often share one.
    declare -A shown=()
    local digest file
    for source in "${sources[@]}"; do
        IFS='|' read -r name what licence <<<"${line_of[$source]}"
        for package in $(sed 's/ [^,]*//g; s/,//g' <<<"${packages_of[$source]}"); do
            file=$(copyright_of "$package")
            digest=$(sha256sum <"$file" | cut -d' ' -f1)
            [ -z "${shown[$digest]:-}" ] || continue
            shown[$digest]=1
            files+=("$file")
            echo
            echo "==== $name: $file ===="
            echo
            cat -- "$file"
        done
    done
    if [ ${#files[@]} -gt 0 ]; then
        local licence_file
        while IFS= read -r licence_file; do
            [ -n "$licence_file" ] || continue
            echo
            echo "==== /usr/share/common-licenses/${licence_file##*/} ===="
            echo
            cat -- "$licence_file"
        done < <(referred_licences "${files[@]}")
    fi
}

# The machine-readable copyright form's paragraphs of one package that apply to what was taken
# in: for headers, the last paragraph whose Files match each header compiled (the form's rule),
# for linked code every paragraph but those of the packaging. Printed as lines of
#   copyright TAB HOLDER        license TAB SHORT-NAME        text TAB SHORT-NAME TAB LINE
dep5_paragraphs() {  # copyright-file how headers-file
    awk -F'\n' -v how="$2" -v headers="$3" '
        function glob_regex(p,    r) {
            r = p
            gsub(/[].[\\^$+(){}|]/, "\\\\&", r)
            gsub(/\*/, ".*", r)
            gsub(/\?/, ".", r)
            return "(^|/)" r "$"
        }
        function end_paragraph() {
            if (files != "") {
                n++
                paragraph_files[n] = files
                paragraph_copyright[n] = copyright
                paragraph_license[n] = license
                if (license_text != "") texts[license] = license_text
            } else if (license != "" && !(license in texts)) {
                texts[license] = license_text
            }
            files = copyright = license = license_text = field = ""
        }
        BEGIN {
            while ((getline line < headers) > 0) wanted[++h] = line
            RS = "\n"; FS = "\n"
        }
        /^[ \t]*$/ { end_paragraph(); next }
        /^[A-Za-z-]+:/ {
            field = $0; sub(/:.*/, "", field)
            value = $0; sub(/^[A-Za-z-]+:[ \t]*/, "", value)
            if (field == "Files") files = value
            else if (field == "Copyright") copyright = value
            else if (field == "License") license = value
            next
        }
        /^[ \t]/ {
            value = $0; sub(/^[ \t]+/, "", value)
            if (field == "Files") files = files " " value
            else if (field == "Copyright") copyright = copyright (copyright == "" ? "" : "\n") value
            else if (field == "License") license_text = license_text $0 "\n"
            next
        }
        END {
            end_paragraph()
            if (how == "linked") {
                for (i = 1; i <= n; i++) if (paragraph_files[i] !~ /^debian\//) chosen[i] = 1
            } else {
                for (k = 1; k <= h; k++) {
                    last = 0
                    for (i = 1; i <= n; i++) {
                        count = split(paragraph_files[i], patterns, /[ \t]+/)
                        for (j = 1; j <= count; j++)
                            if (patterns[j] != "" && wanted[k] ~ glob_regex(patterns[j])) last = i
                    }
                    if (last) chosen[last] = 1
                }
            }
            for (i = 1; i <= n; i++) {
                if (!(i in chosen)) continue
                count = split(paragraph_copyright[i], holders, "\n")
                for (j = 1; j <= count; j++) if (holders[j] != "") print "copyright\t" holders[j]
                print "license\t" paragraph_license[i]
                names = paragraph_license[i]
                gsub(/ (or|and) |, /, "\n", names)
                count = split(names, parts, "\n")
                for (j = 1; j <= count; j++) {
                    sub(/ with .*/, "", parts[j])
                    if ((parts[j] in texts) && !(parts[j] in printed)) {
                        printed[parts[j]] = 1
                        lines = split(texts[parts[j]], text_lines, "\n")
                        for (l = 1; l < lines; l++) print "text\t" parts[j] "\t" text_lines[l]
                    }
                }
            }
        }' "$1"
}

# The Debian copyright file: BASE (this project's own, from cmake/package_docs.cmake) with a
# paragraph for the programs that names what they hold, and the licences that adds, in OUT.
debian() {  # build base out program...
    local build=$1 base=$2 out=$3
    shift 3
    local rows source package version how name what licence file headers parsed short body owned
    owned=$(owned "$build" "$@")
    rows=$(named "$build" "$@")
    headers=$(mktemp)
    trap 'rm -f "$headers"' RETURN
    local holders licences comment="" texts=""
    # The programs are this project's first: its holder and licence from BASE's Files: * paragraph.
    holders=$(awk '/^Files: \*$/ { on = 1 } on && /^Copyright:/ { sub(/^Copyright: */, ""); print; exit }' "$base")
    licences=$(awk '/^Files: \*$/ { on = 1 } on && /^License:/ { sub(/^License: */, ""); print; exit }' "$base")
    [ -n "$holders" ] && [ -n "$licences" ] || fail "$base has no Files: * paragraph with its copyright and licence"
    declare -A text_of=()
    while IFS=$'\t' read -r source package version how name what licence; do
        [ -n "$source" ] || continue
        file=$(copyright_of "$package")
        grep -q '^Format: .*copyright-format' "$file" ||
            fail "$file is not in the machine-readable form, so its paragraphs cannot be taken"
        awk -F'\t' -v p="$package" '$2 == p && $1 == "headers" { print $3 }' <<<"$owned" >"$headers"
        parsed=$(dep5_paragraphs "$file" "$how" "$headers")
        [ "$how" = linked ] && how="linked in" || how="compiled in from its headers"
        comment+=" $name, $what ($how; Debian's $package $version; $licence);"
        holders+=$'\n'$(awk -F'\t' '$1 == "copyright" { print $2 }' <<<"$parsed")
        while IFS= read -r short; do
            case " $licences " in *" $short "*) ;; *) licences+=" and $short" ;; esac
        done < <(awk -F'\t' '$1 == "license" { print $2 }' <<<"$parsed")
        while IFS= read -r short; do
            body=$(awk -F'\t' -v s="$short" '$1 == "text" && $2 == s { print $3 }' <<<"$parsed")
            if [ -z "${text_of[$short]+set}" ]; then
                text_of[$short]=$body
                texts+=$'\n'"License: $short"$'\n'"$body"$'\n'
            elif [ "${text_of[$short]}" != "$body" ]; then
                fail "two packages give the licence $short different texts; name them apart"
            fi
        done < <(awk -F'\t' '$1 == "text" { print $2 }' <<<"$parsed" | awk '!seen[$0]++')
    done <<<"$rows"
    {
        # BASE up to its first stand-alone licence, the programs' paragraph, the rest of BASE,
        # and the licences the programs add.
        awk '/^License:/ && blank { exit } { print; blank = /^$/ }' "$base"
        if [ -n "$rows" ]; then
            echo "Files: usr/bin/*"
            awk 'NF && !seen[$0]++ { print (NR == 1 ? "Copyright: " : " ") $0 }' <<<"$holders"
            echo "License: $licences"
            echo "Besides this project's own code, the programs hold${comment%;}. The C and C++" \
                "libraries they load at run time come with the packages this one depends on." |
                fold -s -w 78 | sed 's/ *$//; 1s/^/Comment: /; 2,$s/^/ /'
            echo
        fi
        awk '/^License:/ && blank { on = 1 } on { print } { blank = /^$/ }' "$base"
        printf '%s' "$texts"
    } >"$out"
}

check() {  # build file program...
    local build=$1 file=$2
    shift 2
    [ -f "$file" ] || fail "$file is missing"
    local source package version how name what licence missing=0 flat
    # Words as the file shows them, however its lines were wrapped or indented.
    flat=" $(tr -s ' \t\n' '   ' <"$file") "
    while IFS=$'\t' read -r source package version how name what licence; do
        [ -n "$source" ] || continue
        if [[ $flat != *" $name"[:\ ,]* || $flat != *" $package "* ]]; then
            echo "$me: $file does not name $name (Debian's $package), found in the programs" >&2
            missing=1
        fi
    done < <(named "$build" "$@")
    return $missing
}

command=${1:-}
shift || true
case $command in
found) found "$@" ;;
text) text "$@" ;;
debian) debian "$@" ;;
check) check "$@" ;;
*)
    echo "usage: $me found|text|debian|check BUILD ..." >&2
    exit 2
    ;;
esac
