#!/bin/sh
# Runs the fuzz targets built by `make fuzz`, or minimises their findings into the saved
# corpus.
#   fuzz/run_fuzzers.sh run SECONDS TARGET...   each target for SECONDS, all in parallel;
#                                               the working corpus and any crash input
#                                               stay in build-fuzz/, the log in
#                                               build-fuzz/<target>.log
#   fuzz/run_fuzzers.sh merge 0 TARGET...       fuzz/corpus/<target> becomes at most 40
#                                               inputs that cover the most edges covered by
#                                               it and by the working corpus (a greedy
#                                               cover by fuzz/smallest_cover.py), and its
#                                               limit-* seeds, kept whatever they cover
set -eu
mode=$1
seconds=$2
shift 2
build=build-fuzz
status=0
pids=
for target in "$@"; do
  program=$build/fuzz/${target}_fuzzer
  work=$build/corpus/$target
  saved=fuzz/corpus/$target
  mkdir -p "$work" "$saved" "$build/artifacts"
  case $mode in
    run)
      # Files of many lines and blocks matter to these two from the start.
      options=
      case $target in passes|line_reader) options=-len_control=0 ;; esac
      echo "fuzzing $target for $seconds s (log: $build/$target.log)"
      "$program" "$work" "$saved" -max_total_time="$seconds" -print_final_stats=1 $options \
        -artifact_prefix="$build/artifacts/$target-" >"$build/$target.log" 2>&1 &
      pids="$pids $!"
      ;;
    merge)
      merged=$build/merged/$target
      rm -rf "$merged" "$merged.all" "$merged.ctl"
      mkdir -p "$merged" "$merged.all"
      "$program" -merge=1 -use_counters=0 -merge_control_file="$merged.ctl" "$merged.all" "$saved" "$work" \
        >"$build/$target.merge.log" 2>&1
      /usr/bin/python3 fuzz/smallest_cover.py "$merged.ctl" 40 2>"$build/$target.cover.log" |
        while IFS= read -r input; do cp "$input" "$merged/"; done
      find "$saved" -type f ! -name 'limit-*' -delete
      cp "$merged"/* "$saved"/
      echo "$target: $(cat "$build/$target.cover.log")"
      ;;
  esac
done
if [ "$mode" = run ]; then
  for pid in $pids; do
    wait "$pid" || status=1
  done
  for target in "$@"; do
    echo "== $target"
    grep -E "^#[0-9]+" "$build/$target.log" | tail -n 1 || true
    grep -E "ERROR|property broken|SUMMARY" "$build/$target.log" || true
  done
fi
exit $status
