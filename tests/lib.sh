# Shared by the shell tests: waiting for a condition, failing with what the
# test's programs said, and cleaning up at exit. Sourced after the caller has set
#   work             a scratch folder, removed at exit
#   test_name        optional: what `say` and `fail` put before their lines
#   kill_at_exit     optional: the names of the variables (or arrays) holding
#                    the ids of the processes the test starts, killed at exit
#   show_at_failure  optional: patterns of files in `work` whose last lines a
#                    failed test shows (CI keeps only what is printed)
# and may add to
#   failure_reports  functions `fail` calls to say more, in order
#   at_exit          functions the exit calls after the kills, before `work` goes

failure_reports=() at_exit=()

# fail MESSAGE...: the message, the reports, status 1.
fail() {
  local report
  echo "${test_name:+$test_name: }FAIL: $*" >&2
  for report in ${failure_reports[@]+"${failure_reports[@]}"}; do "$report" >&2 || true; done
  exit 1
}

say() { echo "${test_name:+$test_name: }[$SECONDS s] $*"; }

# until_ok SECONDS COMMAND...: retries COMMAND until it succeeds or time is up.
until_ok() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# At exit, whatever ended the test (a failure, an error under set -e, a
# signal): its processes killed, the logs shown unless it passed or was
# skipped (status 77), the scratch folder gone.
cleanup() {
  # Its names are kept apart from the test's: the variables it reads by name
  # must not be hidden by its own.
  local _lib_status=$? _lib_name _lib_pid _lib_hook _lib_pattern _lib_file
  for _lib_name in ${kill_at_exit[@]+"${kill_at_exit[@]}"}; do
    local -n _lib_ids=$_lib_name
    for _lib_pid in ${_lib_ids[@]+"${_lib_ids[@]}"}; do
      [ -n "$_lib_pid" ] && { kill -KILL "$_lib_pid" && wait "$_lib_pid"; } 2>/dev/null || true
    done
    unset -n _lib_ids
  done
  for _lib_hook in ${at_exit[@]+"${at_exit[@]}"}; do "$_lib_hook" || true; done
  wait 2>/dev/null || true
  if [ "$_lib_status" != 0 ] && [ "$_lib_status" != 77 ]; then
    for _lib_pattern in ${show_at_failure[@]+"${show_at_failure[@]}"}; do
      for _lib_file in "$work"/$_lib_pattern; do
        [ -s "$_lib_file" ] && { echo "--- ${_lib_file##*/}"; tail -n 30 "$_lib_file"; } >&2
      done
    done
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
# A signal's status, not the last command's, is what the exit sees.
trap 'exit 130' INT
trap 'exit 143' TERM
