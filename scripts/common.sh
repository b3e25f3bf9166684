# Shared steps of run-tests.sh and run-demo.sh. Source it from the top of the tree.

# The Debian packages the build, tests and demo need: one name per line in
# scripts/packages.d/*.list ('#' starts a comment).
kiv_package_list() {
  sed -e 's/#.*//' scripts/packages.d/*.list | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u
}

# Installs whatever is missing; does nothing (and needs no root) when all are there.
kiv_install_packages() {
  local missing=() pkg
  while read -r pkg; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$pkg")
    fi
  done < <(kiv_package_list)
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  local apt=(apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends)
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" "${apt[@]}" "${missing[@]}"; then
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update
    "${sudo[@]}" "${apt[@]}" "${missing[@]}"
  fi
}

kiv_jobs() { nproc 2>/dev/null || echo 2; }

# kiv_phase <name> <command...>: runs one phase and notes how long it took;
# kiv_phase_times prints the notes (run-tests.sh prints them at its end, also
# when a phase failed, so a slow run shows where its time went).
KIV_PHASES=()
kiv_phase() {
  local name=$1; shift
  local start=$SECONDS rc=0
  echo
  echo "=== $name ($(date +%H:%M:%S))"
  # In a subshell that stops at its first failing command, as the script would.
  set +e
  (set -e; "$@")
  rc=$?
  set -e
  local took=$((SECONDS - start))
  KIV_PHASES+=("$(printf '%-24s %3dm%02ds%s' "$name" $((took / 60)) $((took % 60)) \
    "$([ $rc -eq 0 ] || echo "  (failed, status $rc)")")")
  return $rc
}
kiv_phase_times() {
  [ ${#KIV_PHASES[@]} -gt 0 ] || return 0
  echo
  echo "=== phase times"
  printf '%s\n' "${KIV_PHASES[@]}"
}

# kiv_build_progress <folder>: reads the build's output, keeps all of it in
# <folder>/build.log, and condenses ninja's "[n/m] ..." lines to one line a
# minute with how far the build is; everything else (warnings, errors,
# cmake's own messages) passes at once.
kiv_build_progress() {
  local log=$1/build.log line last=$SECONDS start=$SECONDS step=0 steps=0
  : >"$log"
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      step=${BASH_REMATCH[1]} steps=${BASH_REMATCH[2]}
      if ((SECONDS - last >= 60)); then
        last=$SECONDS
        printf '  %s: %3d%% (%d of %d steps) after %dm%02ds\n' "$1" $((100 * step / steps)) \
          "$step" "$steps" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60))
      fi
    else
      printf '%s\n' "$line"
    fi
  done
  ((steps == 0)) || printf '  %s: %d of %d steps after %dm%02ds (output in %s)\n' "$1" "$step" "$steps" \
    $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)) "$log"
}

# kiv_build <folder> [cmake options...]
kiv_build() {
  local dir=$1; shift
  local gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  else
    cmake -S . -B "$dir" "$@" >/dev/null
  fi
  mkdir -p "$dir"
  cmake --build "$dir" -j "$(kiv_jobs)" 2>&1 | kiv_build_progress "$dir"
}

# The two builds, each configured one way only: ./run-demo.sh and
# ./run-tests.sh share build/normal, so the second reuses what the first built.
# Unity batches are named, not left to the default, so that a tree configured
# before they were the default takes them up too.
kiv_build_normal() { kiv_build build/normal -DKIV_WERROR=ON -DKIV_UNITY_BUILD=ON -DKIV_PRECOMPILED_HEADERS=ON; }
# The sanitizer tree builds only what its tests run: no demo-only programs,
# no benchmarks (bench/run-all.sh runs on build/normal). Like the plain tree
# it reads Qt's headers precompiled; configure a tree with
# -DKIV_UNITY_BUILD=OFF to check that each source includes what it uses.
kiv_build_asan() {
  kiv_build build/asan -DKIV_WERROR=ON -DKIV_UNITY_BUILD=ON -DKIV_PRECOMPILED_HEADERS=ON -DKIV_SANITIZE=ON \
    -DKIV_DEMO_TOOLS=OFF -DKIV_BENCHMARKS=OFF
}

# kiv_test <folder>: every test of one build, in parallel.
kiv_test() {
  local dir=$1
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$dir" --output-on-failure -j "$(kiv_jobs)" --timeout 600
}
