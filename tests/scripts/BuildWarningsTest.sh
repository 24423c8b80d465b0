#!/usr/bin/env bash
# The Release build's warnings: scripts/run configures with warnings as errors
# only when PL_WERROR asks (and again whenever that changes), and
# scripts/check-run stops before starting anything when the build warns,
# naming the warning, or when a test source the last change brought warns
# compiled in that build. Against a fake cmake, git, ninja, scripts/setup,
# scripts/run and xvfb-run.
#   $1: the repository's scripts folder
scripts="$1"
source "$(dirname "$0")/ScriptTest.sh"

# scripts/run: which configures happen, with which PL_WERROR.
repo="$tmp/repo"
mkdir -p "$repo/scripts" "$repo/build/run/Sample" "$tmp/bin"
cp "$scripts/run" "$repo/scripts/"
printf '#!/usr/bin/env bash\nexit 0\n' > "$repo/scripts/setup"
cat > "$tmp/bin/cmake" <<CMAKE
#!/usr/bin/env bash
echo "cmake \$*" >> "$tmp/calls"
# The test sources' build, once a case gives its output.
if [ "\$1" = --build ] && [ -f "$tmp/test-build-rc" ] && [[ "\$*" == *"--target tests/"* ]]; then
  cat "$tmp/test-build-output"
  exit "\$(cat "$tmp/test-build-rc")"
fi
if [ "\$1" = -S ]; then
  for a in "\$@"; do case "\$a" in -DPL_WERROR=*) value="\${a#-DPL_WERROR=}" ;; esac; done
  touch "\$4/build.ninja"
  echo "PL_WERROR:BOOL=\$value" > "\$4/CMakeCache.txt"
fi
CMAKE
chmod +x "$repo/scripts/setup" "$tmp/bin/cmake"
configure() { # PL_WERROR value or "unset"; sets $got: the PL_WERROR of each configure, space separated, - for none
  rm -f "$tmp/calls"
  if [ "$1" = unset ]; then
    PATH="$tmp/bin:$PATH" "$repo/scripts/run" --build-only > "$tmp/out" 2>&1 || fail "run failed: $(cat "$tmp/out")"
  else
    PL_WERROR="$1" PATH="$tmp/bin:$PATH" "$repo/scripts/run" --build-only > "$tmp/out" 2>&1 \
      || fail "run failed: $(cat "$tmp/out")"
  fi
  got="$(grep '^cmake -S' "$tmp/calls" | grep -o -- '-DPL_WERROR=[A-Z]*' | sed 's/-DPL_WERROR=//' | xargs)"
  got="${got:--}"
}
while read -r werror expected what; do
  configure "$werror"
  [ "$got" = "$expected" ] || fail "$what: configured '$got', expected '$expected'"
done <<'ROWS'
unset OFF a fresh build is configured tolerant
unset - a configured build is not configured again
ON ON check-run's strict build configures again
on - the same setting in other words changes nothing
ON - nor does it twice
unset OFF a plain run is tolerant again
ROWS
grep -q -- '--target plotloom make_sample' "$tmp/calls" || fail "run no longer builds the editor: $(cat "$tmp/calls")"

# scripts/check-run: the build's outcome decides; the editor starts only
# after a clean build.
check="$tmp/check"
mkdir -p "$check/scripts" "$check/build/run/Sample"
cp "$scripts/check-run" "$check/scripts/"
cat > "$check/scripts/run" <<RUN
#!/usr/bin/env bash
echo "run \$* PL_WERROR=\${PL_WERROR:-}" >> "$tmp/calls"
cat "$tmp/build-output"
exit "\$(cat "$tmp/build-rc")"
RUN
printf '#!/usr/bin/env bash\necho "xvfb-run" >> "%s/calls"\n' "$tmp" > "$tmp/bin/xvfb-run"
chmod +x "$check/scripts/run" "$tmp/bin/xvfb-run"
werror_error='../../engine/text/Talk.cpp:32:17: error: '"'"'void* __builtin_memcpy'"'"' may overlap [-Werror=restrict]'
check() { # build output, build exit code, expected exit, what the output must hold, what it must not, case
  printf '%s\n' "$1" > "$tmp/build-output"
  echo "$2" > "$tmp/build-rc"
  rm -f "$tmp/calls"
  PATH="$tmp/bin:$PATH" "$check/scripts/check-run" > "$tmp/out" 2>&1
  local rc=$?
  # What check-run says, after the build's own output.
  sed -n '/^check-run:/,$p' "$tmp/out" > "$tmp/said"
  if [ "$3" = 0 ]; then [ "$rc" = 0 ] || fail "$6: check-run failed: $(cat "$tmp/out")"
  else [ "$rc" != 0 ] || fail "$6: check-run passed: $(cat "$tmp/out")"; fi
  grep -qF -- "$4" "$tmp/said" || fail "$6: check-run does not say '$4': $(cat "$tmp/out")"
  [ -z "$5" ] || ! grep -qF -- "$5" "$tmp/said" || fail "$6: check-run says '$5': $(cat "$tmp/out")"
  grep -q '^run --build-only PL_WERROR=ON$' "$tmp/calls" || fail "$6: not built strict: $(cat "$tmp/calls")"
  if [ "$3" = 0 ]; then grep -qx xvfb-run "$tmp/calls" || fail "$6: the editor was not started"
  else ! grep -qx xvfb-run "$tmp/calls" || fail "$6: the editor was started after a failed check"; fi
}
check "[1/2] Building CXX object Talk.cpp.o
$werror_error
cc1plus: all warnings being treated as errors
ninja: build stopped: subcommand failed." 1 1 "Talk.cpp:32:17: error: 'void* __builtin_memcpy' may overlap [-Werror=restrict]" \
  "" "a compiler warning"
grep -q "prints a compiler warning" "$tmp/said" || fail "a compiler warning is not called one: $(cat "$tmp/out")"
check "[1/2] Building CXX object Talk.cpp.o
../../engine/text/Talk.cpp:3:1: error: expected ';' before '}' token
ninja: build stopped: subcommand failed." 1 1 "build failed" "warning" "a plain compile error"
check "[2/2] Linking CXX executable plotloom
/usr/bin/ld: warning: libfoo.so.1, needed by libbar.so, may conflict" 0 1 \
  "/usr/bin/ld: warning: libfoo.so.1, needed by libbar.so, may conflict" "" "a linker warning"
check "[1/2] Building CXX object Talk.cpp.o
[2/2] Linking CXX executable plotloom" 0 0 "check-run: passed" "warning" "a clean build"

# The test sources the last change brought: compiled in the Release build
# after the editor, and their warnings fail the check. A fake git names the
# changed and untracked files; a fake ninja lists the build's objects.
cat > "$tmp/bin/git" <<GIT
#!/usr/bin/env bash
shift 2 # -C <folder>
case "\$1" in
  rev-parse) [ -f "$tmp/git-base" ] ;;
  diff) if [ "\$3" = "newest~1" ]; then cat "$tmp/git-changed-newest"; else cat "$tmp/git-changed"; fi ;;
  ls-files) cat "$tmp/git-untracked" ;;
  log) [ -f "$tmp/git-changed-newest" ] && echo newest || true ;;
esac
GIT
printf '#!/usr/bin/env bash\ncat "%s/ninja-targets"\n' "$tmp" > "$tmp/bin/ninja"
chmod +x "$tmp/bin/git" "$tmp/bin/ninja"
mkdir -p "$check/tests/platform" "$check/tests/examples" "$check/tests/fuzz"
for f in platform/NewTest.cpp platform/OldTest.cpp platform/UntrackedTest.cpp examples/OtherTest.cpp fuzz/Fuzz.cpp \
  examples/Window.h; do
  echo "// $f" > "$check/tests/$f"
done
echo '#include "Window.h"' > "$check/tests/examples/UsesWindowTest.cpp"
object() { echo "tests/CMakeFiles/test_$1.dir/$1/$2.cpp.o"; }
for o in "platform NewTest" "platform OldTest" "platform UntrackedTest" "examples OtherTest" "examples UsesWindowTest"; do
  echo "$(object $o): CXX_COMPILER__test_${o%% *}_unscanned_Release"
done > "$tmp/ninja-targets"
printf '%s\n' tests/platform/NewTest.cpp tests/platform/GoneTest.cpp tests/examples/Window.h tests/fuzz/Fuzz.cpp \
  > "$tmp/git-changed"
echo tests/platform/UntrackedTest.cpp > "$tmp/git-untracked"
restrict="In static member function 'static constexpr char* std::char_traits<char>::copy(char*, const char*, size_t)',
    inlined from 'std::string std::operator+(const char*, std::string&&)' at /usr/include/c++/12/bits/basic_string.h:3541:36,
    inlined from 'std::string PL::Describe()' at ../../tests/platform/NewTest.cpp:12:40:
/usr/include/c++/12/bits/char_traits.h:431:56: error: 'void* __builtin_memcpy' may overlap [-Werror=restrict]"
check_tests() { # base commit (yes/no), test build output, its exit code, expected exit, what check-run says, case
  if [ "$1" = yes ]; then touch "$tmp/git-base"; else rm -f "$tmp/git-base"; fi
  printf '%s\n' "$2" > "$tmp/test-build-output"
  echo "$3" > "$tmp/test-build-rc"
  echo "[2/2] Linking CXX executable plotloom" > "$tmp/build-output"
  echo 0 > "$tmp/build-rc"
  rm -f "$tmp/calls"
  PATH="$tmp/bin:$PATH" "$check/scripts/check-run" > "$tmp/out" 2>&1
  local rc=$?
  if [ "$4" = 0 ]; then [ "$rc" = 0 ] || fail "$6: check-run failed: $(cat "$tmp/out")"
  else [ "$rc" != 0 ] || fail "$6: check-run passed: $(cat "$tmp/out")"; fi
  sed -n '/^check-run:/,$p' "$tmp/out" > "$tmp/said"
  grep -qF -- "$5" "$tmp/said" || fail "$6: check-run does not say '$5': $(cat "$tmp/out")"
  built="$(grep '^cmake --build .*--target tests/' "$tmp/calls" || true)"
  if [ "$4" = 0 ]; then grep -qx xvfb-run "$tmp/calls" || fail "$6: the editor was not started"
  else ! grep -qx xvfb-run "$tmp/calls" || fail "$6: the editor was started after a failed check"; fi
}
check_tests yes "[1/3] Building CXX object $(object platform NewTest)" 0 0 "check-run: passed" "clean test sources"
grep -q -- "^cmake -S $check -B $check/build/run -DPL_BUILD_TESTS=ON\$" "$tmp/calls" \
  || fail "the build was not configured with the tests: $(cat "$tmp/calls")"
for o in "platform NewTest" "platform UntrackedTest" "examples UsesWindowTest"; do
  [[ " $built " == *" $(object $o) "* ]] || fail "$(object $o) was not compiled: $built"
done
for o in "platform OldTest" "examples OtherTest"; do
  [[ " $built " != *" $(object $o) "* ]] || fail "$(object $o), unchanged, was compiled: $built"
done
check_tests yes "[1/3] Building CXX object $(object platform NewTest)
$restrict
cc1plus: all warnings being treated as errors
ninja: build stopped: subcommand failed." 1 1 "char_traits.h:431:56: error: 'void* __builtin_memcpy' may overlap" \
  "a warning in a changed test source"
grep -qx "  inlined from ../../tests/platform/NewTest.cpp:12:40" "$tmp/said" \
  || fail "the test source's line of a warning in a library header is not named: $(cat "$tmp/said")"
! grep -q "inlined from /usr/" "$tmp/said" || fail "a library's own line is named: $(cat "$tmp/said")"
check_tests no "$restrict" 1 0 "no commit HEAD~1 to compare with" "no earlier commit"
[ -z "$built" ] || fail "test sources compiled with no commit to compare with: $built"
: > "$tmp/git-changed"
: > "$tmp/git-untracked"
check_tests yes "$restrict" 1 0 "check-run: passed" "no test source changed"
[ -z "$built" ] && ! grep -q -- '-DPL_BUILD_TESTS=ON' "$tmp/calls" \
  || fail "the tests were configured or compiled with none changed: $(cat "$tmp/calls")"
# The last commit changed no test (a README's): the newest that did is checked.
echo tests/platform/NewTest.cpp > "$tmp/git-changed-newest"
check_tests yes "[1/3] Building CXX object $(object platform NewTest)" 0 0 "check-run: passed" \
  "the last commit changed no test"
[[ " $built " == *" $(object platform NewTest) "* ]] \
  || fail "the newest commit's test source was not compiled: $(cat "$tmp/calls")"
PL_TESTS_SINCE=HEAD~1 check_tests yes "$restrict" 1 0 "check-run: passed" "a range asked for holds no test"
[ -z "$built" ] || fail "test sources compiled outside the range asked for: $built"
rm -f "$tmp/git-changed-newest"

finish
