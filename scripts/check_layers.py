#!/usr/bin/env python3
"""Checks that the folders under src/ form layers: every include points down, never up or sideways.

The order below is the one the README's layout picture shows, bottom first. A folder's library names the
libraries it uses in its CMakeLists.txt (qirano_layer(... USES ...)); this check fails when
  - a library uses one that is not strictly below it in this order,
  - a source includes a header from a folder its library does not use (directly or through a lower one),
  - a source includes a header by a path that climbs out of its folder (".."),
  - anything but main() and the native ports includes the native port factories (platform/native.h).
Includes that only point down cannot form a cycle, so no folder cycle passes either.

Run from anywhere: python3 scripts/check_layers.py [source root]. Exit status 1 lists every offending line.
"""
import pathlib
import re
import sys

# Bottom to top; folders on one row are siblings and may not use each other.
ORDER = [
    ["types", "diagnostics"],
    ["platform"],
    ["ui", "bridge"],
    ["backend"],
    ["shell"],
    ["platform/posix", "platform/curl", "platform/gtk", "platform/win32"],
    ["app"],
]
NATIVE_ONLY = {"platform/native.h": {"app", "platform/posix", "platform/gtk", "platform/win32"}}

RANK = {folder: rank for rank, row in enumerate(ORDER) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LAYER_CALL = re.compile(r"qirano_layer\s*\((.*?)\)", re.S)
KEYWORDS = {"FOLDER", "USES", "LINKS", "SOURCES"}


def read_layers(src):
    """target -> (folder, [used targets]) from every qirano_layer() call under src/."""
    layers = {}
    for cmake in sorted(src.rglob("CMakeLists.txt")):
        text = re.sub(r"#[^\n]*", "", cmake.read_text())
        for call in LAYER_CALL.finditer(text):
            words = call.group(1).split()
            target, folder, uses, key = words[0], None, [], None
            for word in words[1:]:
                if word in KEYWORDS:
                    key = word
                elif key == "FOLDER":
                    folder = word
                elif key == "USES" and not word.startswith("${"):
                    uses.append(word)
            layers[target] = (folder, uses)
    return layers


def folder_of(path, src):
    """The layer folder a file under src/ belongs to: the longest known folder that holds it."""
    relative = path.parent.relative_to(src).as_posix()
    candidates = [f for f in RANK if relative == f or relative.startswith(f + "/")]
    return max(candidates, key=len) if candidates else None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    layers = read_layers(src)
    by_folder = {folder: target for target, (folder, _) in layers.items()}
    problems = []

    for target, (folder, uses) in sorted(layers.items()):
        if folder not in RANK:
            problems.append(f"{target}: folder {folder} has no place in the layer order of {__file__}")
            continue
        for used in uses:
            used_folder = layers.get(used, (None, None))[0]
            if used_folder is None:
                problems.append(f"{target}: uses {used}, which is no layer")
            elif RANK.get(used_folder, len(ORDER)) >= RANK[folder]:
                problems.append(f"{target} ({folder}) uses {used} ({used_folder}), which is not below it")

    def reachable(folder):
        seen, stack = set(), [by_folder.get(folder)]
        while stack:
            target = stack.pop()
            if target is None or target in seen:
                continue
            seen.add(target)
            stack.extend(layers[target][1])
        return {layers[t][0] for t in seen}

    for path in sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp")):
        folder = folder_of(path, src)
        if folder is None:
            problems.append(f"{path.relative_to(root)}: in no layer folder")
            continue
        allowed = reachable(folder)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            where = f"{path.relative_to(root)}:{number}"
            if ".." in pathlib.PurePosixPath(name).parts:
                problems.append(f"{where}: includes {name} by climbing out of its folder")
                continue
            if "/" not in name:
                continue  # a header beside the source
            included = folder_of(src / name, src)
            if included is None:
                continue  # not one of ours
            if included != folder and (included not in allowed or RANK[included] >= RANK[folder]):
                problems.append(f"{where}: {folder} includes {name} from {included}, which is not below it")
            elif name in NATIVE_ONLY and folder not in NATIVE_ONLY[name]:
                problems.append(f"{where}: {folder} includes {name}, which only main() and the native ports use")

    if problems:
        print("layer check failed:", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        return 1
    print("layers: " + " -> ".join(" | ".join(row) for row in ORDER))
    return 0


if __name__ == "__main__":
    sys.exit(main())
