#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds two hosts against the installed tree: a
# C program through pkg-config and a C++ program through find_package(cynor). Both talk to the
# installed cynor-sim on loopback TCP, and so does the installed cynor tool.
# Argument: the build directory. Exit 77: skipped (a tool or the build is missing).
set -euo pipefail
build=${1:?usage: install_consumers.sh BUILD_DIR}
build=$(cd "$build" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
consumers=$source_dir/tests/consumers

for tool in cmake cc c++ pkg-config; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if [ ! -f "$build/cmake_install.cmake" ]; then
  echo "skipped: $build is not a configured build"
  exit 77
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
libdir=$(dirname "$(find "$prefix" -name 'libcynor.so' -print -quit)")
[ -n "$libdir" ] && [ -d "$libdir" ] || fail "libcynor.so not installed"
for file in include/cynor.h include/cynor.hpp bin/cynor-sim; do
  [ -e "$prefix/$file" ] || fail "$file not installed"
done
pc=$(find "$prefix" -name cynor.pc -print -quit)
[ -n "$pc" ] || fail "cynor.pc not installed"
config=$(find "$prefix" -name cynorConfig.cmake -print -quit)
[ -n "$config" ] || fail "cynorConfig.cmake not installed"
[ -e "$(dirname "$config")/cynorConfigVersion.cmake" ] || fail "cynorConfigVersion.cmake not installed"

echo "== start the installed simulator"
"$prefix/bin/cynor-sim" --tcp 127.0.0.1:0 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(awk '$1 == "tcp" { print $3; exit }' "$work/sim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the simulator printed no port: $(cat "$work/sim.err")"

echo "== C host through pkg-config"
export PKG_CONFIG_PATH="$(dirname "$pc")"
pkg-config --exists cynor || fail "pkg-config does not find cynor"
[ "$(pkg-config --modversion cynor)" = "$(awk '/^#define CYNOR_VERSION_STRING/ { gsub(/"/, "", $3); print $3 }' "$prefix/include/cynor.h")" ] ||
  fail "cynor.pc version differs from the header's"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror -o "$work/c_consumer" "$consumers/c/consumer.c" $(pkg-config --cflags --libs cynor)
LD_LIBRARY_PATH="$libdir" "$work/c_consumer" "$port"

echo "== C++ host through find_package"
cmake -S "$consumers/cpp" -B "$work/cpp-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cpp-build" >/dev/null
# The imported target's library is linked with its full path; the loader still needs to find it.
LD_LIBRARY_PATH="$libdir" "$work/cpp-build/consumer" "$port"

if [ -x "$prefix/bin/cynor" ]; then
  echo "== the installed cynor tool"
  "$prefix/bin/cynor" --host 127.0.0.1 --tcp-port "$port" node version
fi
echo "install consumers passed"
