#!/usr/bin/env bash
# Runs the README's by-hand command blocks as written, in a scratch folder, and checks
# that each command ends as its trailing comment says:
#   (no comment word)      exit status 0
#   # exit N ...           exit status N
#   # ... prints "A" and "B"   A and B are among what it printed (stdout and stderr), each
#                          within one line as printed, and not inside a word: where a text
#                          begins or ends with a letter, digit or '_', the character before
#                          or after it there is none of these ("ok" is not met by "lookup")
#   # ... prints ...       (no quoted text) it printed something
#   # ... writes FILE ...  it wrote FILE (there afterwards, not empty, modified by it)
#   # opens the window     not run (a command ending in Sleetwick, no arguments): the window's
#                          steps belong to the walk-through test
# Usage: readme-examples.sh SOURCE_DIR BUILD_DIR [README]
#   README_EXAMPLE_TIMEOUT   seconds one command may take (120): past it the command fails
#                            with its README line, its processes are stopped and the run ends
#   README_EXAMPLE_PROGRAMS  the programs that must run at least once (default: ours, sox, socat)
#   KEEP_SCRATCH             keep the scratch folder
#
# The by-hand part is every section from the heading "The window, step by step" up to the
# heading "Tests under load". Every code block there, indented or fenced, is commands, but
# the blocks named in shown_blocks, which only show text.
#
# The scratch folder stands for the repository's top folder: `build` links to BUILD_DIR,
# the source folders the commands name link to SOURCE_DIR. The one rewrite: the README's
# fixed example folders /tmp/sim and /tmp/bench become folders of the scratch, so that
# several runs on one machine keep to their own links.
# Commands run one after the other in this shell (`cd`, `export` and `sim=$!` carry over,
# as in the user's terminal). A command ending in `&` runs in the background; the run goes
# on once its `--link` is published, and whatever is still running is stopped at the end.
# The scratch folder goes however the run ends; killed outright, a keeper outside this
# process tree removes it once the run's last process has ended.

src=$(cd "${1:?source dir}" && pwd)
bin=$(cd "${2:?build dir}" && pwd)
readme=${3:-$src/README.md}
readme=$(cd "$(dirname "$readme")" && pwd)/$(basename "$readme")

# The by-hand part, and the blocks there that only show text (named by their first line).
first_heading="The window, step by step"
end_heading="Tests under load"
shown_blocks=("c3d4e5f6a1b20000ffffffffffffffff"
              "stack (references x aec_power)   RTF     slowest block / block length")
# Each of these must run at least once: an emptied or renamed section must not pass.
programs=(build/tools/chipsim/chipsim build/flashtool/Sleetwick build/stationscript/Corbelle
          build/demo/Ambrel build/tools/mkimage/mkimage sox socat)
[ -n "${README_EXAMPLE_PROGRAMS+set}" ] && read -r -a programs <<< "$README_EXAMPLE_PROGRAMS"
# A hang guard: the longest example takes seconds, CTest gives the whole run 600 s.
timeout_s=${README_EXAMPLE_TIMEOUT:-120}
[[ $timeout_s =~ ^[1-9][0-9]*$ ]] || { echo "README_EXAMPLE_TIMEOUT is not a whole number of seconds"; exit 2; }

_rx_scratch=$(mktemp -d "${TMPDIR:-/tmp}/readme-examples.XXXXXX") || exit 1
if [ -z "${KEEP_SCRATCH:-}" ]; then
  # The keeper reads the pipe that this shell and every process it starts hold open, and
  # removes the scratch folder at its end, when the last of them has gone.
  exec {_rx_keep}> >(exec setsid sh -c 'cd / && read -r _; rm -rf -- "$0"' "$_rx_scratch" \
                       <&0 >/dev/null 2>&1 &)
fi
_rx_top=$_rx_scratch/top
_rx_line=""
_rx_running=0
_rx_timed_out=0
_rx_fail=0
_rx_t0=$SECONDS
# The run's own output, for reports made while a command's output is redirected.
exec {_rx_stdout}>&1 {_rx_stderr}>&2

# Each process and its parent, from /proc.
_rx_parents() {
  local f l r
  for f in /proc/[0-9]*/stat; do
    { read -r l < "$f"; } 2>/dev/null || continue
    r=${l##*) }; r=${r#* }
    echo "${l%% *} ${r%% *}"
  done
}
# The processes below this shell, but the caller and those it started.
_rx_tree() {
  local self=$BASHPID
  _rx_parents | awk -v root=$$ -v self="$self" '
    { up[$1] = $2 }
    END { for (p = self; p != root && (p in up); p = up[p]) caller[p] = 1
          q[n = 1] = root
          for (i = 1; i <= n; i++)
            for (p in up) if (up[p] == q[i] && p != self) { q[++n] = p; if (!(p in caller)) print p } }' | sort -n
}
# Stops them all: frozen until no new one appears, so that none forks or leaves children
# to init meanwhile, then killed.
_rx_stop_tree() {
  local pids old=""
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(_rx_tree)
    [ -z "$pids" ] && return
    # shellcheck disable=SC2086
    kill -STOP $pids 2>/dev/null
    [ "$pids" = "$old" ] && break
    old=$pids
  done
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
}
_rx_cleanup() {
  local rc=$?
  exec 1>&"$_rx_stdout" 2>/dev/null
  _rx_stop_tree
  if [ "$_rx_running" = 1 ] && [ "$_rx_timed_out" = 0 ]; then
    echo "FAILED: README line $_rx_line: it ended the test's shell (status $rc)"
    rc=1
  fi
  if [ -n "${KEEP_SCRATCH:-}" ]; then echo "scratch kept: $_rx_scratch"; else rm -rf "$_rx_scratch"; fi
  exit "$rc"
}
_rx_tail() {
  if [ -s "$_rx_out" ] || [ -s "$_rx_out.err" ]; then
    echo "  its output (last 15 lines):"
    cat "$_rx_out" "$_rx_out.err" | tail -n 15 | sed 's/^/  | /'
  else
    echo "  it printed nothing"
  fi
}
# The watchdog's report: the command's processes are stopped by now.
_rx_on_timeout() {
  exec 1>&"$_rx_stdout" 2>&"$_rx_stderr"
  _rx_timed_out=1
  echo "FAILED: README line $_rx_line: $_rx_first"
  echo "  $_rx_waiting within ${timeout_s} s: its processes were stopped, the run ends here"
  _rx_tail
  echo "README examples: stopped at README line $_rx_line after $((SECONDS - _rx_t0)) s, FAILED"
  exit 1
}
trap _rx_cleanup EXIT
trap '_rx_running=0; echo "README examples: interrupted" >&"$_rx_stdout"; exit 130' INT
trap '_rx_running=0; echo "README examples: terminated" >&"$_rx_stdout"; exit 143' TERM
trap _rx_on_timeout USR1

mkdir -p "$_rx_top" "$_rx_scratch/cmd" "$_rx_scratch/out" || exit 1
# Qt makes its runtime folder in TMPDIR when none is named: keep it in the scratch folder.
mkdir -m 700 "$_rx_scratch/runtime" && export XDG_RUNTIME_DIR=$_rx_scratch/runtime || exit 1
mkfifo "$_rx_scratch/watch" && exec {_rx_watchfd}<>"$_rx_scratch/watch" || exit 1
ln -s "$bin" "$_rx_top/build"
for d in flashtool demo algo tools scripts stationscript; do ln -s "$src/$d" "$_rx_top/$d"; done

# Extract: one file per command (continuation lines and here-documents kept whole) and an
# index line "README-line<TAB>file<TAB>comment-line-offset".
awk -v first="$first_heading" -v last="$end_heading" -v shown="$(printf '%s\n' "${shown_blocks[@]}")" \
    -v dir="$_rx_scratch/cmd" '
  BEGIN { n = split(shown, t, "\n"); for (i = 1; i <= n; i++) if (t[i] != "") show[t[i]] = 1 }
  function flush() {
    if (cmd == "") return
    f = sprintf("%s/%04d.sh", dir, start); printf "%s\n", cmd > f; close(f)
    printf "%d\t%s\t%d\n", start, f, cline
    cmd = ""
  }
  function endblock() { flush(); heredoc = ""; cont = 0; inblock = 0 }
  function code(line,  head) {
    if (!inblock) { inblock = 1; head = line; sub(/^[ \t]+/, "", head); showing = (head in show) }
    if (showing) return
    if (heredoc != "") {
      cmd = cmd "\n" line
      if (line == heredoc) { heredoc = ""; flush() }
      return
    }
    if (cont) cmd = cmd "\n" line
    else { flush(); cmd = line; start = NR }
    if (match(line, /<<-?[ ]*\047?[A-Za-z_]+\047?/)) {
      heredoc = substr(line, RSTART, RLENGTH); gsub(/[<\047 -]/, "", heredoc)
      cline = NR - start; cont = 0; return
    }
    cont = (line ~ /\\$/)
    if (!cont) { cline = NR - start; flush() }
  }
  fence != "" {                                 # in a fenced block: its lines are code
    if (index($0, fence) && $0 ~ /^[ \t]*(```+|~~~+)[ \t]*$/) { if (insec) endblock(); fence = ""; prevblank = 1; next }
    if (insec) { line = $0; for (i = 0; i < findent && substr(line, 1, 1) == " "; i++) line = substr(line, 2); code(line) }
    next
  }
  match($0, /^[ \t]*(```|~~~)/) {
    if (insec) endblock()
    fence = substr($0, RSTART + RLENGTH - 3, 3); findent = RLENGTH - 3; inblock = 0
    next
  }
  /^## / {
    endblock(); h = substr($0, 4); sub(/[ \t]+$/, "", h); prevblank = 1
    if (h == first && !began) { insec = 1; began = 1 }
    else if (h == last && insec) { insec = 0; ended = 1 }
    next
  }
  !insec { next }
  {
    code_line = ($0 ~ /^(    |\t)/)
    if (!code_line) { endblock(); prevblank = ($0 ~ /^[ \t]*$/); next }
    if (!inblock && !prevblank) next          # an indented continuation of a paragraph
    line = $0; sub(/^(    |\t)/, "", line)
    code(line)
  }
  END { endblock()
        if (!began) printf "MISSING\theading: ## %s\n", first
        else if (!ended) printf "MISSING\theading: ## %s (after \"%s\")\n", last, first }
' "$readme" > "$_rx_scratch/index" || { echo "cannot read $readme"; exit 1; }

if grep -q '^MISSING' "$_rx_scratch/index"; then
  sed -n 's/^MISSING\t/README has no /p' "$_rx_scratch/index"
  exit 1
fi

# The comment of a command line: from the first '#' outside quotes that begins a word.
_rx_comment() {
  awk '{ q = ""; for (i = 1; i <= length($0); i++) { c = substr($0, i, 1)
           if (q == "") { if (c == "\\") { i++; continue }
                          if (c == "\047" || c == "\"") { q = c; continue }
                          if (c == "#" && (i == 1 || substr($0, i - 1, 1) ~ /[ \t]/)) { print substr($0, i + 1); exit } }
           else if (c == q) q = ""
           else if (q == "\"" && c == "\\") i++ } }'
}
_rx_map() {
  local t=${1//\/tmp\/sim/$_rx_scratch\/sim}
  printf '%s' "${t//\/tmp\/bench/$_rx_scratch\/bench}"
}
_rx_stamp() { if [ -e "$1" ]; then stat -c '%y %s %i' "$1"; else echo absent; fi; }
# Whether TEXT is among what FILEs hold: within one line, not continuing a word at either end.
_rx_found() {
  _RX_TEXT=$1 LC_ALL=C awk '
    BEGIN { t = ENVIRON["_RX_TEXT"]; n = length(t); w = "[A-Za-z0-9_]"
            wordstart = (substr(t, 1, 1) ~ w); wordend = (substr(t, n, 1) ~ w) }
    n > 0 {
      for (off = 0; (i = index(substr($0, off + 1), t)) > 0; off += i) {
        if (wordstart && off + i > 1 && substr($0, off + i - 1, 1) ~ w) continue
        if (wordend && substr($0, off + i + n, 1) ~ w) continue
        found = 1; exit
      }
    }
    END { exit !found }' "${@:2}"
}
# Runs in the background while one command runs: ends when told so on the watch pipe, or
# past the bound stops the command's processes and tells this shell.
_rx_watch() {
  read -r -t "$timeout_s" -u "$_rx_watchfd" _
  [ $? -gt 128 ] || exit 0
  _rx_stop_tree
  kill -USR1 $$
}

unset SLEETWICK SLEETWICK_EXTRA_PORTS
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$_rx_top" || exit 1
_rx_ran=""
while IFS=$'\t' read -r _rx_line _rx_file _rx_coff; do
  _rx_text=$(cat "$_rx_file")
  _rx_cline=$(sed -n "$((_rx_coff + 1))p" "$_rx_file")
  _rx_cmt=$(printf '%s\n' "$_rx_cline" | _rx_comment)
  _rx_first=$(head -n 1 "$_rx_file")
  if [[ $_rx_cmt =~ ^[[:space:]]*opens\ the\ window ]]; then
    # Only Sleetwick without arguments opens it.
    if [[ ${_rx_cline%"#$_rx_cmt"} =~ Sleetwick[[:space:]\)]*$ ]]; then
      echo "README line $_rx_line: not run (window): $_rx_first"
    else
      _rx_fail=1
      echo "FAILED: README line $_rx_line: $_rx_first"
      echo "  it is not run as it opens the window, but it does not end in Sleetwick"
    fi
    continue
  fi
  # What the comment asks: words before the first double quote, texts between the quotes.
  _rx_words=${_rx_cmt%%\"*}
  _rx_texts=()
  if [[ $_rx_cmt == *\"*\"* ]]; then
    _rx_q=${_rx_cmt#*\"}; _rx_q=${_rx_q%\"*}
    while [[ $_rx_q == *'" and "'* ]]; do _rx_texts+=("${_rx_q%%'" and "'*}"); _rx_q=${_rx_q#*'" and "'}; done
    _rx_texts+=("$_rx_q")
  fi
  _rx_want=0
  [[ $_rx_words =~ (^|[^a-z])exit\ ([0-9]+) ]] && _rx_want=${BASH_REMATCH[2]}
  _rx_writes=""
  [[ $_rx_words =~ (^|[^a-z])writes\ ([^ ,:;]+) ]] && _rx_writes=$(_rx_map "${BASH_REMATCH[2]}")
  _rx_prints=0
  [[ $_rx_words =~ (^|[^a-z])prints($|[^a-z]) ]] && _rx_prints=1
  _rx_code=$(_rx_map "$_rx_text")
  printf '%s\n' "$_rx_code" > "$_rx_file"
  for _rx_p in "${programs[@]}"; do [[ $_rx_code == *"$_rx_p"* ]] && _rx_ran+=" $_rx_p "; done

  echo "README line $_rx_line: $_rx_first"
  _rx_out=$_rx_scratch/out/$_rx_line.txt
  _rx_bgcmd=0
  _rx_link=""
  if [[ ${_rx_code%%#*} =~ (^|[^&>])\&([[:space:]]|$) ]]; then
    _rx_bgcmd=1
    [[ $_rx_code =~ --link\ ([^ ]+) ]] && _rx_link=${BASH_REMATCH[1]}
    _rx_old=$(readlink "$_rx_link" 2>/dev/null)
  fi
  [ -n "$_rx_writes" ] && _rx_before=$(_rx_stamp "$_rx_writes")
  _rx_waiting="it did not end"
  _rx_watch &
  _rx_watcher=$!
  _rx_running=1
  # shellcheck disable=SC1090
  source "$_rx_file" > "$_rx_out" 2> "$_rx_out.err" < /dev/null
  _rx_rc=$?
  _rx_running=0
  _rx_why=()
  if [ "$_rx_bgcmd" = 1 ]; then
    _rx_pid=$!
    # Ready when the link names a new pseudo-terminal.
    _rx_waiting="it did not publish $_rx_link"
    while [ -n "$_rx_link" ]; do
      _rx_now=$(readlink "$_rx_link" 2>/dev/null)
      [ -n "$_rx_now" ] && [ "$_rx_now" != "$_rx_old" ] && break
      if ! kill -0 "$_rx_pid" 2>/dev/null; then _rx_why+=("ended before publishing $_rx_link"); break; fi
      sleep 0.05
    done
  fi
  echo >&"$_rx_watchfd"
  wait "$_rx_watcher"
  if [ "$_rx_bgcmd" = 0 ]; then
    [ "$_rx_rc" != "$_rx_want" ] && _rx_why+=("exit status $_rx_rc, the README says $_rx_want")
    for _rx_t in "${_rx_texts[@]}"; do
      _rx_t=$(_rx_map "$_rx_t")
      _rx_found "$_rx_t" "$_rx_out" "$_rx_out.err" || _rx_why+=("it did not print \"$_rx_t\" (within a line, not inside a word)")
    done
    if [ "$_rx_prints" = 1 ] && [ ${#_rx_texts[@]} = 0 ] && [ ! -s "$_rx_out" ]; then
      _rx_why+=("it printed nothing on standard output")
    fi
    if [ -n "$_rx_writes" ]; then
      if [ ! -s "$_rx_writes" ] || [ "$(_rx_stamp "$_rx_writes")" = "$_rx_before" ]; then
        _rx_why+=("it did not write $_rx_writes")
      fi
    fi
  fi
  if [ ${#_rx_why[@]} -gt 0 ]; then
    _rx_fail=1
    echo "FAILED: README line $_rx_line: $_rx_first"
    printf '  %s\n' "${_rx_why[@]}"
    _rx_tail
  fi
done < "$_rx_scratch/index"

for _rx_p in "${programs[@]}"; do
  if [[ $_rx_ran != *" $_rx_p "* ]]; then
    echo "FAILED: the README's by-hand sections run no $_rx_p example"
    _rx_fail=1
  fi
done
echo "README examples: $(wc -l < "$_rx_scratch/index") commands in $((SECONDS - _rx_t0)) s, $([ $_rx_fail = 0 ] && echo passed || echo FAILED)"
exit $_rx_fail
