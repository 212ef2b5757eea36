# Shared by scripts/test and scripts/soak (sourced): builds the fuzz targets in build-fuzz/ with
# clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and runs each of them for a
# bounded time. Every run starts from the seed corpus in fuzz/corpus/<target>/ and the corpus
# earlier runs grew in build-fuzz/corpus/<target>/; a finding (a crash, a sanitizer report, a
# failed check, a hang or a leak) is kept in build-fuzz/findings/ and fails the run.

fuzz_targets=(exports decoders sim_frame_reader)

build_fuzz_targets() {  # root werror
  local root=$1 werror=$2
  echo "== configure build-fuzz (at ${SECONDS} s)"
  cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCYNOR_FUZZ=ON \
    -DCYNOR_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYNOR_BUILD_TESTS=OFF \
    -DCYNOR_BUILD_SIM=OFF >/dev/null
  echo "== build build-fuzz (at ${SECONDS} s)"
  cmake --build "$root/build-fuzz" -j "${jobs:-2}" --target fuzz
}

run_fuzz_targets() {  # root seconds
  local root=$1 seconds=$2 target status failed=()
  local findings=$root/build-fuzz/findings
  mkdir -p "$findings"
  for target in "${fuzz_targets[@]}"; do
    local corpus=$root/build-fuzz/corpus/$target log=$root/build-fuzz/fuzz-$target.log
    mkdir -p "$corpus"
    echo "== fuzz $target for ${seconds} s"
    status=0
    "$root/build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
      "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
    if [ $status -ne 0 ]; then
      echo "fuzz $target: a finding (status $status); the input is in $findings, the run in $log" >&2
      tail -n 40 "$log" >&2
      failed+=("$target")
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets with findings: ${failed[*]}" >&2
    return 1
  fi
}
