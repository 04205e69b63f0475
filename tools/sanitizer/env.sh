# Sourced by test.sh: the sanitizers' settings for every process of the test run.
# A report exits with its own status (86), never the 1 of an ordinary rejection of a test runner,
# and stops the process that made it (the build uses -fno-sanitize-recover=all).
suppressions="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:exitcode=86"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86:suppressions=$suppressions/ubsan.supp"
unset suppressions
