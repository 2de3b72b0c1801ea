#!/bin/sh
# The program and 7z.so must never define the same dynamic symbol: 7z.so exports generic C names
# (SysAllocString, VariantClear, ...), and a lookup from inside it would find the program's first.
# Usage: check-exported-symbols.sh <program> <7z.so>
set -eu
program=$1
library=$2
for file in "$program" "$library"; do
    [ -f "$file" ] || { echo "missing: $file" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
defined() {
    # Symbols every object has (the linker's section markers) are no clash.
    nm -D --defined-only "$1" | awk 'NF == 3 { sub(/@.*/, "", $3); print $3 }' \
        | grep -vxE '_init|_fini|_edata|_end|__bss_start|_IO_stdin_used' | sort -u
}
defined "$program" > "$work/program"
defined "$library" > "$work/library"
[ -s "$work/library" ] || { echo "no symbols read from $library" >&2; exit 1; }
comm -12 "$work/program" "$work/library" > "$work/both"
if [ -s "$work/both" ]; then
    echo "defined by both $program and $library:" >&2
    cat "$work/both" >&2
    exit 1
fi
echo "$(wc -l < "$work/program") program symbols, $(wc -l < "$work/library") library symbols, none shared"
