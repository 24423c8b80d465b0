#!/usr/bin/env bash
# The icon font fetch, against a fake npm that serves a local package and
# counts how often it was asked.
#   $1: the fetch script
fetch="$1"
source "$(dirname "$0")/ScriptTest.sh"

tarball=fortawesome-fontawesome-free-6.7.2.tgz
mkdir -p "$tmp/pkg/package/webfonts"
printf 'not really a font, but bytes with a checksum\n' > "$tmp/pkg/package/webfonts/fa-solid-900.ttf"
tar -czf "$tmp/$tarball" -C "$tmp/pkg" package
cat > "$tmp/npm" <<NPM
#!/usr/bin/env bash
echo "\$*" >> "$tmp/npm.calls"
[ -f "$tmp/npm.offline" ] && exit 1
[ "\$1" = pack ] && [ "\$2" = --silent ] && [ "\$3" = @fortawesome/fontawesome-free@6.7.2 ] || exit 2
cp "$tmp/$tarball" .
NPM
chmod +x "$tmp/npm"
good_sums="$tmp/good.sha256"
(cd "$tmp" && sha256sum "$tarball" && cd pkg/package/webfonts && sha256sum fa-solid-900.ttf) > "$good_sums"
calls() { [ -f "$tmp/npm.calls" ] && wc -l < "$tmp/npm.calls" || echo 0; }
run() { # cache sums -> exit code; output in $tmp/out
  PL_NPM="$tmp/npm" PL_FONT_CACHE_DIR="$1" PL_FONT_CHECKSUMS="$2" "$fetch" > "$tmp/out" 2>&1
}

# Run twice: fetched once.
run "$tmp/cache" "$good_sums" || fail "first run failed: $(cat "$tmp/out")"
cmp -s "$tmp/cache/fa-solid-900.ttf" "$tmp/pkg/package/webfonts/fa-solid-900.ttf" || fail "font not in the cache"
run "$tmp/cache" "$good_sums" || fail "second run failed: $(cat "$tmp/out")"
[ "$(calls)" -eq 1 ] || fail "npm asked $(calls) times, expected once"

# A checksum that does not match: refused, no font left, failure naming the package.
sed "s/^[0-9a-f]\{8\}/00000000/" "$good_sums" > "$tmp/bad.sha256"
mkdir -p "$tmp/cache2"
if run "$tmp/cache2" "$tmp/bad.sha256"; then fail "a wrong checksum succeeded"; fi
grep -q "@fortawesome/fontawesome-free@6.7.2" "$tmp/out" || fail "message does not name the package: $(cat "$tmp/out")"
[ -z "$(ls -A "$tmp/cache2")" ] || fail "a refused download left files: $(ls -A "$tmp/cache2")"
# The same when the wrong checksum is the font's: an earlier copy goes too.
awk 'NR==1 {print; next} {print "0000" substr($1, 5) "  " $2}' "$good_sums" > "$tmp/badfont.sha256"
cp "$tmp/cache/fa-solid-900.ttf" "$tmp/cache2/"
if run "$tmp/cache2" "$tmp/badfont.sha256"; then fail "a wrong font checksum succeeded"; fi
[ -z "$(ls -A "$tmp/cache2")" ] || fail "a refused font was left in place"

# No network: set-up goes on; an earlier copy stays.
touch "$tmp/npm.offline"
run "$tmp/cache3" "$good_sums" || fail "an offline fetch failed set-up"
grep -q "could not fetch" "$tmp/out" || fail "offline and no copy: not said"
[ ! -e "$tmp/cache3/fa-solid-900.ttf" ] || fail "offline fetch made a font"
mkdir -p "$tmp/cache4" && echo older > "$tmp/cache4/fa-solid-900.ttf"
run "$tmp/cache4" "$good_sums" || fail "an offline fetch with a copy failed set-up"
[ "$(cat "$tmp/cache4/fa-solid-900.ttf")" = older ] || fail "the earlier copy was not kept"

finish
