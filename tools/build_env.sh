# Shared by ./run.sh and ./test.sh (sourced): the one configuration of the
# build tree `build`, the compiler cache, and timed phases.

# One configuration for both scripts, so that what ./run.sh compiled is what
# ./test.sh needs too (different flags would compile everything again).
quvar_cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUVAR_WERROR=ON)

# ccache (installed by tools/deps.sh): the machine's own settings stand
# (cache_dir, CCACHE_DIR); precompiled headers are cached only with these
# sloppiness settings, so they are added when missing.
quvar_ccache_setup() {
  command -v ccache >/dev/null || return 0
  quvar_cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  local slop
  slop=$(ccache -k sloppiness 2>/dev/null || true)
  local need s
  for need in pch_defines time_macros; do
    case ",$slop," in *",$need,"*) ;; *) slop=${slop:+$slop,}$need ;; esac
  done
  export CCACHE_SLOPPINESS=$slop
}

# phase NAME COMMAND...: runs a phase, then prints its time.
quvar_phase_times=()
phase() {
  local name=$1 start=$SECONDS r=0
  shift
  echo "==> $name"
  "$@" || r=$?
  local t=$((SECONDS - start))
  quvar_phase_times+=("$(printf '%-40s %3d:%02d%s' "$name" $((t / 60)) $((t % 60)) "$([ $r -eq 0 ] || echo "  (failed: $r)")")")
  printf '<== %s: %d:%02d\n' "$name" $((t / 60)) $((t % 60))
  return $r
}

phase_summary() {
  echo "Times:"
  printf '  %s\n' "${quvar_phase_times[@]}"
  printf '  %-40s %3d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
