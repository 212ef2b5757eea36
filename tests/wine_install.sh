#!/usr/bin/env bash
# Each Windows build installs like the Linux one: `cmake --install` into a temporary prefix gives
# the DLL, its import library, both headers and the CMake package. A C host linked against the
# installed import library and a C++ host built with find_package(cynor) run under Wine against
# the Linux simulator on loopback TCP.
set -euo pipefail
source "$(dirname "$0")/win32/wine_env.sh"
consumers=$wine_root/tests/consumers

work=$(mktemp -d)
trap 'wine_cleanup; rm -rf "$work"' EXIT

# The files a Windows host links and loads, under the prefix.
installed_files=(bin/cynor.dll lib/libcynor.dll.a include/cynor.h include/cynor.hpp
  lib/cmake/cynor/cynorConfig.cmake lib/cmake/cynor/cynorConfigVersion.cmake)

require_windows_build "$wine_root/build-win32"
require_windows_build "$wine_root/build-win64"
start_simulator install --tcp 127.0.0.1:0 --node 1
make_prefix install

failures=0
fail() { echo "FAIL ($folder): $*" >&2; failures=$((failures + 1)); }

for arch in win32:i686 win64:x86_64; do
  IFS=: read -r folder triplet <<<"$arch"
  prefix=$work/$folder/prefix
  hosts=$work/$folder/hosts
  mkdir -p "$hosts"
  echo "== install build-$folder into $prefix"
  cmake --install "$wine_root/build-$folder" --prefix "$prefix" >/dev/null
  missing=0
  for file in "${installed_files[@]}"; do
    [ -e "$prefix/$file" ] || { fail "$file not installed"; missing=1; }
  done
  [ $missing -eq 0 ] || continue
  cp "$prefix/bin/cynor.dll" "$hosts/"

  echo "== C host against the installed import library"
  "$triplet-w64-mingw32-gcc-posix" -std=c11 -Wall -Werror -static-libgcc -I"$prefix/include" \
    -o "$hosts/c_consumer.exe" "$consumers/c/consumer.c" -L"$prefix/lib" -lcynor ||
    { fail "the C host does not build"; continue; }
  (cd "$hosts" && wine ./c_consumer.exe "$sim_port") || fail "the C host failed under Wine"

  echo "== C++ host through find_package"
  cmake -S "$consumers/cpp" -B "$work/$folder/cpp-build" \
    -DCMAKE_TOOLCHAIN_FILE="$wine_root/cmake/mingw-${triplet}.cmake" \
    -Dcynor_DIR="$prefix/lib/cmake/cynor" \
    -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" >/dev/null &&
    cmake --build "$work/$folder/cpp-build" >/dev/null ||
    { fail "the C++ host does not build"; continue; }
  cp "$work/$folder/cpp-build/consumer.exe" "$hosts/cpp_consumer.exe"
  (cd "$hosts" && wine ./cpp_consumer.exe "$sim_port") || fail "the C++ host failed under Wine"
done

[ $failures -eq 0 ] || exit 1
echo "both Windows builds install and their installed packages build hosts that run"
