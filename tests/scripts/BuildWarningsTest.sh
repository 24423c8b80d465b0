#!/usr/bin/env bash
# The Release build's warnings: scripts/run configures with warnings as errors
# only when PL_WERROR asks (and again whenever that changes), and
# scripts/check-run stops before starting anything when the build warns,
# naming the warning. Against a fake cmake, scripts/setup, scripts/run and
# xvfb-run.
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

finish
