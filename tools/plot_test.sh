#!/bin/sh
# Tests scripts/plot.
#   plot_test.sh errors PLOT QUADRATIC LINEAR EXACT   bad input fails cleanly (needs no gnuplot)
#   plot_test.sh png    PLOT QUADRATIC LINEAR EXACT   the picture; exits 77 (skipped) without gnuplot,
#                                                     1 where TRAJECTORY_REQUIRE_FIXTURES is set
# Every run happens in a directory holding the caller's Res.txt, which must stay as it was.
set -u
# Our own arithmetic and the tools' numbers use a full stop as decimal point, whatever the caller's locale.
export LC_ALL=C

mode=$1 plot=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run" "$work/tmp"
for program in "$@"; do ln -s "$program" "$work/bin/"; done
cd "$work/run" || exit 1
echo "the caller's own listing" >Res.txt

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs scripts/plot with the given arguments, the test's programs and a private TMPDIR; leaves
# the status in $status and standard error in $work/stderr.
run_plot() {
  status=0
  TRAJECTORY_BIN=${bin:-$work/bin} TMPDIR=$work/tmp "$plot" "$@" >"$work/stdout" 2>"$work/stderr" ||
    status=$?
}

# Checks what every run must leave behind: the caller's Res.txt as it was, no temporary files.
check_clean() {
  [ "$(cat Res.txt)" = "the caller's own listing" ] || fail "$1: the caller's Res.txt changed"
  [ -z "$(ls -A "$work/tmp")" ] || fail "$1: temporary files left behind"
}

# Runs scripts/plot and checks that it failed cleanly: status 1, a message, no picture.
expect_failure() {
  what=$1
  shift
  run_plot "$@"
  [ "$status" -eq 1 ] || fail "$what: status $status, expected 1"
  [ -s "$work/stderr" ] || fail "$what: no message on stderr"
  [ -z "$(find . -type f -name '*.png')" ] || fail "$what: a picture was written"
  [ ! -e pwned ] || fail "$what: an argument was run as a command"
  check_clean "$what"
}

# Prints "WIDTH HEIGHT" of a PNG file; fails unless it starts with the PNG signature and an IHDR
# chunk (whose first fields are the width and height, big-endian).
png_size() {
  [ "$(od -An -tx1 -N16 "$1" | tr -d ' \n')" = 89504e470d0a1a0a0000000d49484452 ] || return 1
  # shellcheck disable=SC2046 # the eight byte values, one argument each
  set -- $(od -An -tu1 -j16 -N8 "$1")
  echo "$(($1 << 24 | $2 << 16 | $3 << 8 | $4)) $(($5 << 24 | $6 << 16 | $7 << 8 | $8))"
}

case $mode in
errors)
  expect_failure "no arguments"
  expect_failure "three numbers" 20 45 0.1
  expect_failure "six arguments" 20 45 0.1 1 out.png more
  # shellcheck disable=SC2016 # the command substitutions must stay text
  for bad in '' abc 4x5 1e-3 nan inf -inf 0x10 . - + 1.2.3 ' 20' '20 ' '1,5' \
    '20;touch pwned' '$(touch pwned)' '`touch pwned`'; do
    expect_failure "speed '$bad'" "$bad" 45 0.1 1 out.png
    expect_failure "mass '$bad'" 20 45 0.1 "$bad" out.png
  done
  expect_failure "empty output name" 20 45 0.1 1 ''
  mkdir dir.png
  expect_failure "output is a directory" 20 45 0.1 1 dir.png
  rmdir dir.png

  # A missing program; the programs are looked for before gnuplot, so this fails the same way
  # with or without it.
  mkdir "$work/partial"
  for program in "$@"; do
    [ "$(basename "$program")" = trajectory_exact ] || ln -s "$program" "$work/partial/"
  done
  bin=$work/partial
  expect_failure "missing trajectory_exact" 20 45 0.1 1 out.png
  grep -q trajectory_exact "$work/stderr" || fail "the message does not name the missing program"
  bin=$work/nowhere
  expect_failure "no program directory" 20 45 0.1 1 out.png
  unset bin
  export GNUPLOT="$work/no-gnuplot"
  expect_failure "missing gnuplot" 20 45 0.1 1 out.png
  grep -q gnuplot "$work/stderr" || fail "the message does not name gnuplot"
  unset GNUPLOT
  ;;

png)
  if ! command -v gnuplot >/dev/null 2>&1; then
    # CI must not pass by skipping: there a missing gnuplot is a failure.
    [ -z "${TRAJECTORY_REQUIRE_FIXTURES:-}" ] || { echo "FAIL: gnuplot is not installed" >&2; exit 1; }
    echo "gnuplot is not installed (Debian package gnuplot-nox): skipped"
    exit 77
  fi
  # A normal launch, a plain decimal of every form, one whose paths are not numbers (m = 0), and
  # launches that list few or no points.
  for numbers in "20 45 0.1 1" "+020 45. .5 08" "20 45 0.1 0" "20 0 0.1 1" "0 45 0.1 1" "20 45 0 1"; do
    rm -f out.png
    # shellcheck disable=SC2086 # the numbers, one argument each
    run_plot $numbers out.png
    [ "$status" -eq 0 ] || { fail "$numbers: status $status"; cat "$work/stderr" >&2; }
    [ "$(png_size out.png)" = "1200 800" ] || fail "$numbers: not a 1200x800 PNG"
    check_clean "$numbers"
  done
  [ -z "$(find . -type f -name '*.png' ! -name out.png)" ] || fail "a picture was written elsewhere"

  run_plot 20 45 0.1 1
  [ "$status" -eq 0 ] || fail "no output file named: status $status"
  [ "$(png_size trajectory.png)" = "1200 800" ] || fail "no 1200x800 trajectory.png when no output file is named"

  # The programs get the four numbers as typed, each in a directory of its own.
  mkdir "$work/fake"
  for name in trajectory_quadratic trajectory_linear trajectory_exact; do
    printf '#!/bin/sh\ncat >"%s/%s.in"\npwd >>"%s/%s.in"\necho "1 1" >Res.txt\n' \
      "$work" "$name" "$work" "$name" >"$work/fake/$name"
    chmod +x "$work/fake/$name"
  done
  rm -f ./*.png
  bin=$work/fake
  run_plot 20.50 045 0.01 3 fake.png
  [ "$status" -eq 0 ] || fail "fake programs: status $status"
  for name in trajectory_quadratic trajectory_linear trajectory_exact; do
    [ "$(sed -n 1p "$work/$name.in")" = "20.50 045 0.01 3" ] || fail "$name did not get the numbers"
    [ "$(sed -n 2p "$work/$name.in")" != "$work/run" ] || fail "$name ran in the caller's directory"
  done
  check_clean "fake programs"
  rm -f fake.png

  # A program that fails, and a picture that cannot be put in place.
  rm "$work/fake/trajectory_linear"
  printf '#!/bin/sh\nexit 1\n' >"$work/fake/trajectory_linear"
  chmod +x "$work/fake/trajectory_linear"
  expect_failure "failing trajectory_linear" 20 45 0.1 1 out.png
  unset bin
  expect_failure "output directory missing" 20 45 0.1 1 no-such-dir/out.png
  ;;

*)
  echo "usage: plot_test.sh errors|png PLOT QUADRATIC LINEAR EXACT" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "plot $mode: all checks passed"
