#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang 14, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ and runs each for the given time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 seconds, every target)
#
# Targets: hls_playlist hls_rewrite live_list json catalogue_json source_import play_url deployment
# update_manifest dlna.
# Each run starts from the committed seeds (fuzz/corpus/<target>) and the inputs earlier runs kept
# (build-fuzz/corpus/<target>); new inputs go to the latter, never into the repository. A crash or a
# broken property leaves its input in build-fuzz/artifacts/<target>/ and makes the script fail.
# Environment: JOBS (parallel compile jobs, default nproc), BUILD_DIR (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-60}
shift || true
ALL_TARGETS=(hls_playlist hls_rewrite live_list json catalogue_json source_import play_url deployment
  update_manifest dlna)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")
BUILD_DIR=${BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}

# The project's own build dependencies, then the fuzzing compiler and its run-time libraries.
bash scripts/setup.sh
missing=()
for p in clang-14 libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIVO_FUZZ=ON -DMIVO_BUILD_TESTS=OFF -DMIVO_BUILD_BENCH=OFF
fi
build_targets=()
for t in "${TARGETS[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${build_targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Qt's start-up looks for plugins and a display it does not need here.
export QT_QPA_PLATFORM=offscreen

declare -A dict=([hls_playlist]=hls [hls_rewrite]=hls [live_list]=live [json]=json [catalogue_json]=json
  [source_import]=json [deployment]=json [play_url]=play_url [update_manifest]=update [dlna]=dlna)
failed=()
summary=()
for t in "${TARGETS[@]}"; do
  work="$BUILD_DIR/corpus/$t"
  artifacts="$BUILD_DIR/artifacts/$t"
  log="$BUILD_DIR/logs/$t.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")" "fuzz/corpus/$t"
  args=(-max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -z "${dict[$t]:-}" ] || args+=(-dict="fuzz/dict/${dict[$t]}.dict")
  echo "fuzz: $t for ${SECONDS_PER_TARGET}s (log $log)"
  if "$BUILD_DIR/fuzz/fuzz_$t" "${args[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$t")
    grep -E "ERROR|property broken|runtime error|Test unit written" "$log" | head -5 || true
  fi
  last=$(grep -E "^#[0-9]+" "$log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary+=("$(printf '%-15s %-7s execs=%-10s %s' "$t" "$status" "${execs:-?}" "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' || true)")")
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]} (inputs in $BUILD_DIR/artifacts/)"
  exit 1
fi
