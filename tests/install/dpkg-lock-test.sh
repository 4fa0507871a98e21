#!/usr/bin/env bash
# make install's bootstrap on a desktop where another package manager (unattended upgrades, a
# software centre) holds dpkg's lock: it says so and waits for the lock, a bounded time, instead of
# stopping at once. Stand-ins on PATH play the machine: apt-get behaves as Debian's does (without
# DPkg::Lock::Timeout it stops at once while the lock is held; with it, it waits that long at
# most), lslocks names the holder while it holds the lock, and dpkg-query says one package is
# missing, so that the bootstrap installs it (only the packages: --packages leaves JUCE and the
# validator alone).
#
#   dpkg-lock-test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat > "$work/bin/lslocks" << 'STUB'
#!/bin/bash
(($(date +%s) < $(cat "$STUB_DIR/held-until"))) && printf '4242 /var/lib/dpkg/lock-frontend\n'
exit 0
STUB
cat > "$work/bin/apt-get" << 'STUB'
#!/bin/bash
timeout=0
for arg in "$@"; do [[ $arg == DPkg::Lock::Timeout=* ]] && timeout=${arg#*=}; done
held=$(cat "$STUB_DIR/held-until")
if (($(date +%s) < held)); then
    if (($(date +%s) + timeout < held)); then
        echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
        exit 100
    fi
    sleep $((held - $(date +%s)))
fi
printf '%s\n' "$*" >> "$STUB_DIR/apt.log"
STUB
cat > "$work/bin/dpkg-query" << 'STUB'
#!/bin/bash
[[ ${!#} == ccache ]] || printf 'install ok installed'
STUB
printf '#!/bin/bash\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin"/*

failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

# held: how long the lock is held; wait: how long the bootstrap may wait; then what must happen.
while IFS='|' read -r name held wait installs says; do
    rm -f "$work/apt.log"
    printf '%s\n' $(($(date +%s) + held)) > "$work/held-until"
    STUB_DIR="$work" PATH="$work/bin:$PATH" DRAVIK_DPKG_LOCK_WAIT=$wait \
        timeout 120 bash "$source_dir/scripts/bootstrap.sh" --packages > /dev/null 2> "$work/bootstrap.log"
    status=$?
    before=$failures
    if ((installs)); then
        ((status == 0)) || fail "$name: the bootstrap failed: $(cat "$work/bootstrap.log")"
        grep -q ' install .* ccache$' "$work/apt.log" 2> /dev/null || fail "$name: ccache was not installed"
    else
        ((status != 0)) || fail "$name: the bootstrap succeeded without the lock"
    fi
    grep -qF "$says" "$work/bootstrap.log" || fail "$name: it did not say \"$says\": $(cat "$work/bootstrap.log")"
    ((failures > before)) || echo "ok: $name: $(grep -F "$says" "$work/bootstrap.log" | head -n1)"
done << 'CASES'
the lock held for 3 s|3|60|1|holds the dpkg lock: waiting up to 60 s
the lock held longer than the wait|60|2|0|gave up waiting
CASES

exit $((failures > 0))
