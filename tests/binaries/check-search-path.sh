#!/usr/bin/env bash
# Where the dynamic loader looks for the programs' libraries.
#   built <list>      every ELF file named in <list> (one path a line; files
#                     not built yet are left out): each RUNPATH and RPATH
#                     entry must be an absolute folder or start at $ORIGIN
#                     (the program's own folder). An empty entry means the
#                     current folder and a relative one a folder below it:
#                     the program would load a library planted wherever it
#                     is started.
#   installed <build> installs <build> into a scratch folder: no ELF file
#                     there may carry a RUNPATH or RPATH at all.
set -euo pipefail

is_elf() { [[ $(head -c 4 "$1" | od -An -c | tr -d ' ') == '177ELF' ]]; }

# One line "<tag> <value>" for each search path of an ELF file.
search_paths() {
    readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)) *Library r[a-z]*path: \[\(.*\)\]$/\1 \2/p'
}

check_built() {
    local list=$1 checked=0 bad=0 file tag value rest entry
    while IFS= read -r file; do
        [[ -n $file && -f $file ]] || continue
        is_elf "$file" || continue
        checked=$((checked + 1))
        while read -r tag value; do
            local wrong=()
            rest="$value:" # every entry, the empty ones included, ends in ':'
            while [[ -n $rest ]]; do
                entry=${rest%%:*}
                rest=${rest#*:}
                [[ $entry == /* || $entry == '$ORIGIN'* ]] || wrong+=("'$entry'")
            done
            if [[ ${#wrong[@]} -gt 0 ]]; then
                echo "FAIL $file: $tag [$value] has ${#wrong[@]} empty or relative entries: ${wrong[*]}"
                bad=$((bad + 1))
            fi
        done < <(search_paths "$file")
    done <"$list"
    if [[ $checked -eq 0 ]]; then
        echo "FAIL no built program found from $list"
        return 1
    fi
    echo "$checked programs checked, $bad search paths with empty or relative entries"
    [[ $bad -eq 0 ]]
}

check_installed() {
    local build=$1 prefix checked=0 found=0 file tag value
    prefix=$(mktemp -d)
    trap 'rm -rf "$prefix"' RETURN
    cmake --install "$build" --prefix "$prefix" >/dev/null
    while IFS= read -r -d '' file; do
        is_elf "$file" || continue
        checked=$((checked + 1))
        while read -r tag value; do
            echo "FAIL installed ${file#"$prefix"/}: $tag [$value]"
            found=$((found + 1))
        done < <(search_paths "$file")
    done < <(find "$prefix" -type f -print0)
    if [[ $checked -eq 0 ]]; then
        echo "FAIL nothing installed from $build"
        return 1
    fi
    echo "$checked installed programs checked, $found with a search path"
    [[ $found -eq 0 ]]
}

case "${1:-}" in
built) check_built "$2" ;;
installed) check_installed "$2" ;;
*)
    echo "usage: $0 built <list> | installed <build folder>" >&2
    exit 2
    ;;
esac
