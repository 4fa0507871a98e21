#!/usr/bin/env bash
# Instructions per frame (a sample of every channel) of each stage of the chain, counted by
# callgrind in the chain benchmarks: where the work goes, stage by stage.
#
#   bash scripts/count-stage-instructions.sh BENCH [FILTER (default: Kingston, 96 kHz, 512, at rest and at work)]
#
# BENCH must be built as the release is, with line tables added (CMAKE_CXX_FLAGS=-g, which
# changes no instruction), since the wah voice and the electronics are inlined into the
# processor's loop and are told apart by the source file each instruction comes from. A stage's
# count includes the maths library calls it makes; "frame" is the rest of the processor's block:
# the pedal and its drivers, engaging, the bypass's history and the output gain.
set -euo pipefail

bench=${1:?usage: count-stage-instructions.sh BENCH [FILTER]}
filter=${2:-'^chain/mode:0/ch:[12]/block:512/rate:96000/load:[05]$'}
command -v valgrind >/dev/null || { echo "valgrind is needed to count instructions" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
block='ZelmarAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)'

printf '%-50s %8s %8s %8s %8s %8s %8s\n' benchmark wah electr hush airglow frame total
"$bench" --benchmark_list_tests --benchmark_filter="$filter" | while read -r name; do
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect="$block" \
        "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.05 </dev/null >/dev/null 2>&1
    callgrind_annotate --threshold=100 --auto=no "$work/out" >"$work/self"
    callgrind_annotate --tree=caller --inclusive=yes --auto=no "$work/out" >"$work/tree"
    python3 - "$name" "$work/self" "$work/tree" <<'EOF'
import re, sys
from collections import defaultdict

name, selfCosts, tree = sys.argv[1:]
block = "ZelmarAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)"
entry = re.compile (r"\s*([\d,]+) \([ \d.]+%\)\s+(<|\*)?\s*(.*?)(?: \(([\d,]+)x\))?(?: \[.*\])?$")

def number (text):
    return int (text.replace (",", ""))

# Each function's own instructions, split by the source file they come from ("file:function":
# code inlined into the processor's loop keeps the file of the stage it belongs to).
own = defaultdict (int)
for line in open (selfCosts):
    m = entry.match (line)
    if m and m.group (2) is None and "PROGRAM TOTALS" not in line and ":" in m.group (3):
        own[m.group (3)] += number (m.group (1))

# Who calls whom: each caller with the instructions and the number of its calls.
callers = defaultdict (list)
pending = []
for line in open (tree):
    m = entry.match (line)
    if not m:
        pending = []
    elif m.group (2) == "<":
        pending.append ((m.group (3), number (m.group (1)), number (m.group (4) or "0")))
    elif m.group (2) == "*":
        callers[m.group (3)] += pending
        pending = []

def ourStage (key):
    file, function = key.split (":", 1)
    if function == block:
        if file.endswith (("WahVoice.h", "StateVariableStep.h", "cmath", "stl_algobase.h")):
            return "wah"
        if file.endswith (("ElectronicsStage.h", "OnePole.h", "StageControls.h", "std_abs.h", "juce_SmoothedValue.h")):
            return "electronics"
        return "frame"
    if function.startswith ("dravik::WahVoice::") and "mapPedal" not in function:
        return "wah"
    if function.startswith ("dravik::ElectronicsStage::"):
        return "electronics"
    if function.startswith (("dravik::HushStage::", "dravik::ExpanderBand")):
        return "hush"
    if function.startswith ("dravik::AirGlowStage::"):
        return "airglow"
    if function.startswith (("dravik::", "ZelmarAudioProcessor::")):
        return "frame"
    return None

shares = {}

def shareOf (key, depth = 0):
    # A function of the plug-in's belongs to its stage; any other (the maths library, the
    # framework) to the stages of its callers, by the instructions of their calls.
    if key in shares:
        return shares[key]
    result = defaultdict (float)
    stage = ourStage (key) if ":" in key else None
    if stage is not None:
        result[stage] = 1.0
    elif depth < 20 and callers.get (key):
        total = sum (c for _, c, _ in callers[key]) or 1
        for caller, cost, _ in callers[key]:
            for s, f in shareOf (caller, depth + 1).items():
                result[s] += f * cost / total
    else:
        result["frame"] = 1.0
    shares[key] = result
    return result

stages = defaultdict (float)
for key, cost in own.items():
    for s, f in shareOf (key).items():
        stages[s] += cost * f

# The block's calls: those from outside it (the benchmark's loop) into its own source file.
calls = max (sum (n for caller, _, n in lines if caller.split (":", 1)[-1] != block)
             for key, lines in callers.items() if key.split (":", 1)[-1] == block)
frames = calls * int (re.search (r"block:(\d+)", name).group (1))
order = ("wah", "electronics", "hush", "airglow", "frame")
row = [stages[k] / frames for k in order] + [sum (own.values()) / frames]
print (f"{name:50s} " + " ".join (f"{v:8.0f}" for v in row))
EOF
done
