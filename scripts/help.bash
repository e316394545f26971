# Sourced first by the scripts of scripts/ and bench/ that take arguments, with
# their own arguments: --help prints the script's opening comment, which holds
# its usage, and exits 0 before the script does anything else.
if [ "${1:-}" = --help ]; then
  sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
  exit 0
fi
