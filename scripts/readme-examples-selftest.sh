#!/usr/bin/env bash
# Runs readme-examples.sh on the small READMEs of readme-examples-fixtures/: each faulty one
# fails at its line for its reason, the good one passes, and no run leaves its scratch folder
# or a process behind, a run killed outright (as CTest ends a test past its time-out) included.
# Usage: readme-examples-selftest.sh SOURCE_DIR BUILD_DIR

src=$(cd "${1:?source dir}" && pwd)
bin=$(cd "${2:?build dir}" && pwd)
check=$src/scripts/readme-examples.sh
fixtures=$src/scripts/readme-examples-fixtures
guard_s=60        # hang guard of the waits below
bound_s=10        # the checked command bound: the fixtures' other commands take milliseconds

tmp=$(mktemp -d "${TMPDIR:-/tmp}/readme-selftest.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAILED: $*"; fail=1; }

# Processes of a run: those whose command line or working folder lies in its TMPDIR.
run_procs() {
  local d a
  for d in /proc/[0-9]*; do
    mapfile -d '' a 2>/dev/null < "$d/cmdline" || continue
    [[ "${a[*]}" == *"$1"* ]] && echo "${d#/proc/}"
  done
  find /proc -mindepth 2 -maxdepth 2 -name cwd -lname "$1/*" 2>/dev/null | cut -d/ -f3
}
# Waits until a run's TMPDIR is empty and none of its processes is left; stops those left.
expect_gone() {
  local t0=$SECONDS left p
  while [ -n "$(ls -A "$1")" ] || [ -n "$(run_procs "$1")" ]; do
    if [ $((SECONDS - t0)) -ge $guard_s ]; then
      bad "$2: left behind after ${guard_s} s: $(ls -A "$1")"
      left=$(run_procs "$1")
      for p in $left; do echo "  $p $(tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null)"; done
      [ -n "$left" ] && kill -KILL $left
      return
    fi
    sleep 0.1
  done
}
run() {  # CASE FIXTURE PROGRAMS: runs the check in the background, in a TMPDIR of its own
  mkdir -p "$tmp/$1"
  TMPDIR=$tmp/$1 README_EXAMPLE_TIMEOUT=$bound_s README_EXAMPLE_PROGRAMS=$3 \
    bash "$check" "$src" "$bin" "$fixtures/$2" > "$tmp/$1.out" 2>&1 &
}

# fixture | programs that must run | the command that fails | what its report says
cases=(
  "good.md|cksum wc||"
  "in-a-word.md||printf 'lookup failed|it did not print \"ok\""
  "fenced.md||ls missing-file|exit status 2, the README says 0"
  "heading.md||ls missing-file|exit status 2, the README says 0"
  "never-ends.md||socat -u|it did not end within $bound_s s"
  "not-the-window.md||ls missing-file|does not end in Sleetwick"
  "exits.md||printf 'ok\\n'; exit 0|it ended the test's shell"
)
for c in "${cases[@]}"; do
  IFS='|' read -r fixture programs line why <<< "$c"
  name=${fixture%.md}
  was=$fail
  run "$name" "$fixture" "$programs"
  wait $!
  rc=$?
  if [ -z "$line" ]; then
    [ "$rc" = 0 ] && tail -n 1 "$tmp/$name.out" | grep -q ', passed$' || bad "$name: did not pass (status $rc)"
  else
    n=$(grep -nF -- "$line" "$fixtures/$fixture" | head -n 1 | cut -d: -f1)
    [ "$rc" != 0 ] || bad "$name: passed"
    grep -A1 "^FAILED: README line $n: " "$tmp/$name.out" | grep -qF -- "$why" ||
      bad "$name: no failure of README line $n saying: $why"
  fi
  expect_gone "$tmp/$name" "$name"
  [ "$fail" = "$was" ] || sed 's/^/  | /' "$tmp/$name.out"
done

# Killed outright while a command hangs: SIGKILL to the whole tree, frozen first.
run killed never-ends.md ""
pid=$!
t0=$SECONDS
until grep -q ': socat -u' "$tmp/killed.out"; do
  [ $((SECONDS - t0)) -ge $guard_s ] && { bad "killed: the run did not reach socat"; break; }
  sleep 0.1
done
tree=$(for f in /proc/[0-9]*/stat; do
         { read -r l < "$f"; } 2>/dev/null || continue
         r=${l##*) }; r=${r#* }; echo "${l%% *} ${r%% *}"
       done | awk -v root="$pid" '
  { up[$1] = $2 } END { q[n = 1] = root; for (i = 1; i <= n; i++) for (p in up) if (up[p] == q[i]) q[++n] = p
                        for (i = 1; i <= n; i++) print q[i] }')
kill -STOP $tree
kill -KILL $tree
wait "$pid" 2>/dev/null
expect_gone "$tmp/killed" killed

[ "$fail" = 0 ] && echo "readme-examples self-test: ${#cases[@]} fixtures and a killed run, passed"
exit $fail
