# Sample arithmetic must be bit-for-bit repeatable: no fused multiply-adds, no
# fast-math reassociation, on every target that processes audio.
function (dravik_deterministic_maths target)
    target_compile_options (${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction ()

add_compile_options (-ffp-contract=off -fno-fast-math)
