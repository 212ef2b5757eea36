#!/usr/bin/env bash
# Runs the foreign-lock test from a folder of mode 0700, as a clone under /root or in a
# `mktemp -d` folder is: the test's process of another user must still start, from the copy the
# test makes where that user can reach it.
# Argument: the build directory. Exit 77: skipped (not root, or the test is not built).
set -euo pipefail
build=${1:?usage: foreign_lock_private_folder.sh BUILD_DIR}
build=$(cd "$build" && pwd)
program=$build/bin/it_channel_foreign_lock_test

if [ "$(id -u)" != 0 ]; then
  echo "skipped: acting as other users needs root"
  exit 77
fi
if [ ! -x "$program" ]; then
  echo "skipped: $program is not built"
  exit 77
fi

private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
chmod 0700 "$private"
cp "$program" "$private/"
cp -P "$build"/lib/libcynor.so* "$private/"
# The copy loads the library copied beside it, not the one in the build tree.
LD_LIBRARY_PATH=$private "$private/it_channel_foreign_lock_test" \
  --gtest_filter=ForeignLock.ALockDirectoryAnotherUserTookStopsNoOpen
