#!/bin/sh
# Tests a program's manual page against the program.
#   man_page_test.sh PAGE.1.gz PROGRAM VERSION
# The page renders without a warning, names the program and the version, shows every option and
# subcommand of --help, and an example listing is what the program lists. Exits 77 (skipped) without man.
set -u

page=$1 program=$2 version=$3
name=$(basename "$program")
case $program in /*) ;; *) program=$PWD/$program ;; esac
command -v man >/dev/null 2>&1 || { echo "man is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $name: $*" >&2
  failures=$((failures + 1))
}

# Rendered as a person sees it and as plain ASCII: groff warns about characters a device lacks.
for locale in C.UTF-8 C; do
  if ! LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings"; then
    fail "man exited with status $? in $locale"
  fi
  [ ! -s "$work/warnings" ] || { fail "warnings in $locale:"; cat "$work/warnings" >&2; }
done

# The NAME line starts with the program; the footer carries the project's version.
grep -A1 '^NAME' "$work/page.txt" | grep -q "^ *$name  *- " || fail "NAME does not start with '$name - '"
tail -n 1 "$work/page.txt" | grep -q "trajectory $version" || fail "the footer lacks 'trajectory $version'"

# Every option the help lists is described on the page.
"$program" --help >"$work/help" || fail "--help failed"
for option in $(grep -o -- '--[a-z-]*' "$work/help" | sort -u); do
  grep -q -- "^ *$option" "$work/page.txt" || fail "the page does not describe $option"
done

# The listing programs' example: the lines the page shows after "head -n 3 Res.txt" are the
# program's first three.
case $name in trajectory_*)
  gzip -dc "$page" | sed -n '/^\$ head \\-n 3 Res.txt$/,/^\.EE$/p' | sed '1d;$d' >"$work/shown"
  [ "$(wc -l <"$work/shown")" -eq 3 ] || fail "no three example lines after 'head -n 3 Res.txt'"
  (cd "$work" && echo 20 45 0.1 1 | "$program" >/dev/null 2>&1) || fail "the example run failed"
  head -n 3 "$work/Res.txt" | cmp -s - "$work/shown" || fail "the example lines differ from the program's"
  ;;
esac

# A command with subcommands: each has a section, and each of its options is described.
for subcommand in $(sed -n '/^Subcommands:/,/^$/p' "$work/help" | awk 'NR > 1 && NF { print $1 }'); do
  grep -q "^ *$subcommand\( \|$\)" "$work/page.txt" || fail "the page does not describe the subcommand $subcommand"
  "$program" "$subcommand" --help >"$work/sub_help" || fail "$subcommand --help failed"
  for option in $(grep -o -- '--[a-z-]*' "$work/sub_help" | sort -u); do
    grep -q -- "^ *\(-[a-z], \)\?$option" "$work/page.txt" || fail "the page does not describe $option of $subcommand"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "$name: manual page checked"
