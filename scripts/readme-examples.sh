#!/usr/bin/env bash
# Runs the README's by-hand command blocks as written, in a scratch folder, and checks
# that each command ends as its trailing comment says:
#   (no comment word)      exit status 0
#   # exit N ...           exit status N
#   # ... prints "A" and "B"   A and B are among what it printed (stdout and stderr)
#   # ... prints ...       (no quoted text) it printed something
#   # ... writes FILE ...  it wrote FILE (there afterwards, not empty, modified by it)
#   # opens the window     not run: the window's steps belong to the walk-through test
# Usage: readme-examples.sh SOURCE_DIR BUILD_DIR [README]
#
# The scratch folder stands for the repository's top folder: `build` links to BUILD_DIR,
# the source folders the commands name link to SOURCE_DIR. The one rewrite: the README's
# fixed example folders /tmp/sim and /tmp/bench become folders of the scratch, so that
# several runs on one machine keep to their own links.
# Commands run one after the other in this shell (`cd`, `export` and `sim=$!` carry over,
# as in the user's terminal). A command ending in `&` runs in the background; the run goes
# on once its `--link` is published (bounded), and whatever is still running is stopped
# at the end.

src=$(cd "${1:?source dir}" && pwd)
bin=$(cd "${2:?build dir}" && pwd)
readme=${3:-$src/README.md}
readme=$(cd "$(dirname "$readme")" && pwd)/$(basename "$readme")

# The sections whose indented blocks are by-hand commands, and the blocks there that only
# show text (named by their first line).
sections=("Running the programs by hand"
          "Ambrel: voice activity, beamformers, dereverberation, post-filters, localiser")
shown_blocks=("stack (references x aec_power)   RTF     slowest block / block length")
# Each of these must run at least once: an emptied or renamed section must not pass.
programs=(build/tools/chipsim/chipsim build/flashtool/Sleetwick build/stationscript/Corbelle
          build/demo/Ambrel build/tools/mkimage/mkimage sox socat)
link_wait_s=60

_rx_scratch=$(mktemp -d "${TMPDIR:-/tmp}/readme-examples.XXXXXX")
_rx_top=$_rx_scratch/top
_rx_bg=()
_rx_cleanup() {
  local p j
  # Only background commands of this run that are still its jobs: a pid the README's own
  # `kill $sim; wait $sim` reaped may belong to another process by now.
  for p in "${_rx_bg[@]}"; do
    for j in $(jobs -p); do
      [ "$j" = "$p" ] && kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
  done
  if [ -n "${KEEP_SCRATCH:-}" ]; then echo "scratch kept: $_rx_scratch"; else rm -rf "$_rx_scratch"; fi
}
trap _rx_cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$_rx_top" "$_rx_scratch/cmd" "$_rx_scratch/out"
ln -s "$bin" "$_rx_top/build"
for d in flashtool demo algo tools scripts stationscript; do ln -s "$src/$d" "$_rx_top/$d"; done

# Extract: one file per command (continuation lines and here-documents kept whole) and an
# index line "README-line<TAB>file<TAB>comment-line-offset".
awk -v secs="$(printf '%s\n' "${sections[@]}")" -v shown="$(printf '%s\n' "${shown_blocks[@]}")" \
    -v dir="$_rx_scratch/cmd" '
  BEGIN { n = split(secs, s, "\n"); for (i = 1; i <= n; i++) if (s[i] != "") scope[s[i]] = 1
          n = split(shown, t, "\n"); for (i = 1; i <= n; i++) if (t[i] != "") show[t[i]] = 1 }
  function flush() {
    if (cmd == "") return
    f = sprintf("%s/%04d.sh", dir, start); printf "%s\n", cmd > f; close(f)
    printf "%d\t%s\t%d\n", start, f, cline
    cmd = ""
  }
  /^## / { flush(); insec = (substr($0, 4) in scope); if (insec) seen[substr($0, 4)] = 1; prevblank = 1; next }
  !insec { next }
  {
    code = ($0 ~ /^    /)
    if (!code) { flush(); heredoc = ""; cont = 0; inblock = 0; prevblank = ($0 ~ /^[ \t]*$/); next }
    if (!inblock && !prevblank) next          # an indented continuation of a paragraph
    line = substr($0, 5)
    if (!inblock) { inblock = 1; showing = (line in show) }
    if (showing) next
    if (heredoc != "") {
      cmd = cmd "\n" line
      if (line == heredoc) { heredoc = ""; flush() }
      next
    }
    if (cont) cmd = cmd "\n" line
    else { flush(); cmd = line; start = NR }
    if (match(line, /<<-?[ ]*\047?[A-Za-z_]+\047?/)) {
      heredoc = substr(line, RSTART, RLENGTH); gsub(/[<\047 -]/, "", heredoc)
      cline = NR - start; cont = 0; next
    }
    cont = (line ~ /\\$/)
    if (!cont) { cline = NR - start; flush() }
  }
  END { flush(); for (k in scope) if (!(k in seen)) printf "MISSING\t%s\n", k }
' "$readme" > "$_rx_scratch/index" || { echo "cannot read $readme"; exit 1; }

_rx_fail=0
if grep -q '^MISSING' "$_rx_scratch/index"; then
  sed -n 's/^MISSING\t/README has no section: /p' "$_rx_scratch/index"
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

unset SLEETWICK SLEETWICK_EXTRA_PORTS
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$_rx_top" || exit 1
_rx_ran=""
_rx_t0=$SECONDS
while IFS=$'\t' read -r _rx_line _rx_file _rx_coff; do
  _rx_text=$(cat "$_rx_file")
  _rx_cmt=$(sed -n "$((_rx_coff + 1))p" "$_rx_file" | _rx_comment)
  _rx_first=$(head -n 1 "$_rx_file")
  if [[ $_rx_cmt == *"opens the window"* ]]; then
    echo "README line $_rx_line: not run (window): $_rx_first"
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
  _rx_started=$SECONDS
  # shellcheck disable=SC1090
  source "$_rx_file" > "$_rx_out" 2> "$_rx_out.err" < /dev/null
  _rx_rc=$?
  _rx_why=()
  if [ "$_rx_bgcmd" = 1 ]; then
    _rx_pid=$!
    _rx_bg+=("$_rx_pid")
    # Ready when the link names a new pseudo-terminal; the bound counts from the start.
    while :; do
      _rx_now=$(readlink "$_rx_link" 2>/dev/null)
      [ -n "$_rx_now" ] && [ "$_rx_now" != "$_rx_old" ] && break
      if ! kill -0 "$_rx_pid" 2>/dev/null; then _rx_why+=("ended before publishing $_rx_link"); break; fi
      if [ $((SECONDS - _rx_started)) -ge $link_wait_s ]; then
        _rx_why+=("no link $_rx_link after ${link_wait_s}s"); break
      fi
      sleep 0.05
    done
  else
    [ "$_rx_rc" != "$_rx_want" ] && _rx_why+=("exit status $_rx_rc, the README says $_rx_want")
    for _rx_t in "${_rx_texts[@]}"; do
      _rx_t=$(_rx_map "$_rx_t")
      grep -qF -- "$_rx_t" "$_rx_out" "$_rx_out.err" || _rx_why+=("it did not print \"$_rx_t\"")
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
    if [ -s "$_rx_out" ] || [ -s "$_rx_out.err" ]; then
      echo "  its output (last 15 lines):"
      cat "$_rx_out" "$_rx_out.err" | tail -n 15 | sed 's/^/  | /'
    else
      echo "  it printed nothing"
    fi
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
