#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core again under the address and
# undefined-behaviour sanitizers and the threaded core tests under ThreadSanitizer, then the whole
# release build. The output ends with CTest's summary of the release run.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

jobs=$(nproc)
failed=0

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

for preset in asan tsan; do
  echo "== $preset: building and testing the core"
  if build "$preset"; then
    # ThreadSanitizer needs a fixed address-space layout on newer kernels.
    if [[ $preset == tsan ]] && command -v setarch >/dev/null; then
      setarch "$(uname -m)" -R ctest --preset "$preset" -j "$jobs" || failed=1
    else
      ctest --preset "$preset" -j "$jobs" || failed=1
    fi
  else
    failed=1
  fi
done

# The app tests talk to a real Secret Service: the release tests run in a private D-Bus session
# with an unlocked gnome-keyring daemon. The daemon and the tests get a home folder of their own,
# removed on exit, so the run never writes into the user's home nor meets the user's keyrings.
test_home=$(mktemp -d "${TMPDIR:-/tmp}/tavrine-test-home.XXXXXX") || exit 1
trap 'rm -rf "$test_home"' EXIT
mkdir -m 700 "$test_home/data" "$test_home/config" "$test_home/cache" "$test_home/runtime"

with_private_keyring() {
  HOME="$test_home" XDG_DATA_HOME="$test_home/data" XDG_CONFIG_HOME="$test_home/config" \
    XDG_CACHE_HOME="$test_home/cache" XDG_RUNTIME_DIR="$test_home/runtime" \
    dbus-run-session -- bash -c '
      echo -n "tavrine-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
      "$@"' bash "$@"
}

# Passes CTest's output through with its summary ("N% tests passed, ..." up to "Total Test
# time") at the very end: the lists that CTest prints after it (tests that did not run or
# failed) come right before it instead.
summary_last() {
  awk '
    /^[0-9]+% tests passed/ { held = 1 }
    !held { print; fflush(); next }
    /^The following tests|^Errors while running CTest/ { listing = 1 }
    listing { lists = lists $0 "\n"; next }
    { summary = summary $0 "\n" }
    END {
      if (lists != "") printf "%s\n", lists
      sub(/\n+$/, "\n", summary)
      printf "%s", summary
    }'
}

echo "== release: building and testing everything"
if build release; then
  with_private_keyring ctest --preset release -j "$jobs" 2>&1 | summary_last || failed=1
else
  failed=1
fi

exit "$failed"
