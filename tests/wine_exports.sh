#!/usr/bin/env bash
# The export tables of the 32-bit and 64-bit cynor.dll, read with objdump, are exactly the
# names the export table gives (the lists each Windows build writes from src/api/exports.inc:
# no extra name, no decorated duplicate), and each DLL imports only DLLs that come with Windows
# (the C and C++ runtimes are linked in).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
system_dlls='^(KERNEL32|WS2_32|msvcrt|ADVAPI32|USER32|ntdll)\.dll$'

# The names of the export table's name pointer table, one a line, sorted.
exported_names() {  # objdump dll
  "$1" -p "$2" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]/ { print $NF; next }
    names && NF == 0 { exit }' | LC_ALL=C sort
}

imported_dlls() {  # objdump dll
  "$1" -p "$2" | awk '/DLL Name:/ { print $3 }'
}

checked=0
failures=0
for arch in x86:win32:i686 x64:win64:x86_64; do
  IFS=: read -r list folder triplet <<<"$arch"
  dll=$root/build-$folder/bin/cynor.dll
  objdump=$triplet-w64-mingw32-objdump
  if [ ! -f "$dll" ] || ! command -v "$objdump" >/dev/null; then
    echo "no $dll or $objdump: not checked"
    continue
  fi
  checked=$((checked + 1))
  expected=$root/build-$folder/generated/exports-$list.txt
  if diff -u <(LC_ALL=C sort "$expected") <(exported_names "$objdump" "$dll"); then
    echo "$dll: $(exported_names "$objdump" "$dll" | wc -l) exports as expected"
  else
    echo "$dll: export table differs from $expected (- expected, + found)" >&2
    failures=$((failures + 1))
  fi
  foreign=$(imported_dlls "$objdump" "$dll" | grep -v -i -E "$system_dlls" || true)
  if [ -n "$foreign" ]; then
    echo "$dll imports DLLs that do not come with Windows: $foreign" >&2
    failures=$((failures + 1))
  fi
done

if [ $checked -lt 2 ] && [ "${CI:-}" = true ]; then
  echo "failed: both Windows builds must be checked under CI=true (run scripts/build-windows)" >&2
  exit 1
fi
[ $checked -gt 0 ] || { echo "skipped: no Windows build (run scripts/build-windows)"; exit 77; }
[ $failures -eq 0 ]
